// The built control classes; see QelFormControlClasses.h.
#include "app/forms/controls/QelFormControlClasses.h"

#include "app/forms/controls/QelButton.h"
#include "app/forms/controls/QelCheckBox.h"
#include "app/forms/controls/QelComboBox.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelDateTimePicker.h"
#include "app/forms/controls/QelEdit.h"
#include "app/forms/controls/QelImage.h"
#include "app/forms/controls/QelImageButtons.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/controls/QelLabeledBevel.h"
#include "app/forms/controls/QelLine.h"
#include "app/forms/controls/QelLookupTableEdit.h"
#include "app/forms/controls/QelMemo.h"
#include "app/forms/controls/QelMemoButton.h"
#include "app/forms/controls/QelMemoGridButton.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelRadioGroup.h"
#include "app/forms/controls/QelRelationEdit.h"
#include "app/forms/controls/QelTimer.h"

// Makes the built control classes known to the control factory by calling the registration
// function of each control's own header in turn. The functions take no arguments and hand nothing
// back, so the class names and the way a control is made stay with the control, and this list only
// decides which controls take part. It has to run before a form is built, since a class still
// unregistered then comes out as a placeholder. A new control needs its header included and its
// call added here.
void QelRegisterFormControlClasses() {
  QelRegisterLabelClasses();
  QelRegisterEditClasses();
  QelRegisterDateTimePickerClasses();
  QelRegisterCheckBoxClasses();
  QelRegisterComboBoxClasses();
  QelRegisterLineClass();
  QelRegisterFrameClass();
  QelRegisterButtonClass();
  QelRegisterPageControlClass();
  QelRegisterRadioGroupClasses();
  QelRegisterLookupTableEditClasses();
  QelRegisterRelationEditClass();
  QelRegisterMemoClasses();
  QelRegisterMemoButtonClass();
  QelRegisterMemoGridButtonClass();
  QelRegisterTimerClass();
  QelRegisterImageClass();
  QelRegisterImageButtonClasses();
  QelRegisterDataGridClass();
}
