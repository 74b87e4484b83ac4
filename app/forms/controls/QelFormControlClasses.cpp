// The built control classes; see QelFormControlClasses.h.
#include "app/forms/controls/QelFormControlClasses.h"

#include "app/forms/controls/QelCheckBox.h"
#include "app/forms/controls/QelLabel.h"

void QelRegisterFormControlClasses() {
  QelRegisterLabelClasses();
  QelRegisterCheckBoxClasses();
}
