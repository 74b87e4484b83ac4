// The control factory and the class registry; see QelControlFactory.h.
#include "app/forms/controls/QelControlFactory.h"

#include <QWidget>

#include <map>
#include <mutex>

#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelFormControlClasses.h"
#include "app/forms/controls/QelPlaceholderControl.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/ui/QelFormUnits.h"
#include "app/ui/QelGraphicFactory.h"
#include "app/ui/QelMemoFont.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelSoundPlayer.h"
#include "components/base/DataSource.h"
#include "components/pictures/VlnBlobProvider.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvObject.h"

// Turns a form element into a live control. A class name is chosen from the element's type code,
// subtype and binding, its creator is looked up in a registry keyed by that name, and the new
// control then reads the element; a class without a creator becomes a placeholder. Cloning takes
// the same path with an element written by the source control. QelStartControls fills the registry
// and QelStopControls empties it, so controls are meant to be made between the two.
const char* const kQelElementReadError = "Element-Eigenschaften können nicht gelesen werden.";

namespace {

std::map<std::string, TQelControlCreator>& Registry() {
  // A local static is built on first use, so registering works even from another file's static
  // initializer, whatever the order.
  static std::map<std::string, TQelControlCreator> registry;
  return registry;
}

// Control classes and their language classes.
const std::map<std::string, std::string>& ScriptClasses() {
  // Bound and plain variants share a language class, so a script sees "Edit" for both TQelDBEdit
  // and TQelEdit. The button forms differ: TQelMemoGridButton is a "Memo", TQelDBMemoButton a
  // "Button".
  static const std::map<std::string, std::string> classes = {
      {"TQelEdit", "Edit"},
      {"TQelDBEdit", "Edit"},
      {"TQelComboBox", "ComboBox"},
      {"TQelDBComboBox", "ComboBox"},
      {"TQelLookupTableEdit", "LookupTable"},
      {"TQelDBLookupTableEdit", "LookupTable"},
      {"TQelImageGridButton", "Image"},
      {"TQelDBImageButton", "Button"},
      {"TQelImage", "Image"},
      {"TQelCheckBox", "CheckBox"},
      {"TQelDBCheckBox", "CheckBox"},
      {"TQelRadioGroup", "RadioGroup"},
      {"TQelDBRadioGroup", "RadioGroup"},
      {"TQelDateTimePicker", "DateTimePicker"},
      {"TQelDBDateTimePicker", "DateTimePicker"},
      {"TQelMemoGridButton", "Memo"},
      {"TQelDBMemoButton", "Button"},
      {"TQelMemo", "Memo"},
      {"TQelDBMemo", "Memo"},
      {"TQelDBRelationEdit", "MultiLinkEdit"},
      {"TQelPageControl", "PageControl"},
      {"TQelTimer", "Timer"},
      {"TQelReferenceLabel", "Reference"},
      {"TQelLine", "Line"},
      {"TQelButton", "Button"},
      {"TQelFormulaLabel", "CalcLabel"},
      {"TQelLabel", "Label"},
      {"TQelLabeledBevel", "Frame"},
      {"TQelDataGrid", "DataGrid"},
  };
  return classes;
}

// Decides by the element type the parent reports, not by its C++ class; a parent that is no mask
// control counts as outside a grid.
bool InDataGrid(QWidget* parent) {
  IQelMaskControl* mask = QelMaskControlOf(parent);
  if (mask == nullptr) return false;
  std::string type;
  mask->GetElementType(type);
  return type == "DataGrid";
}

bool IsTextLikeField(TVlnDataType type) { return type == dtString || type == dtLink || type == dtRelation; }

}  // namespace

// A second registration under the same name replaces the first; controls already made are not
// touched.
void QelRegisterControlClass(const std::string& className, TQelControlCreator creator) {
  Registry()[className] = std::move(creator);
}

void QelUnregisterControlClass(const std::string& className) { Registry().erase(className); }

bool QelControlClassRegistered(const std::string& className) { return Registry().count(className) != 0; }

// A name missing from the table gives "Control", the same text TQelControlBase reports by default.
std::string QelScriptClassOfControlClass(const std::string& className) {
  const auto found = ScriptClasses().find(className);
  return found != ScriptClasses().end() ? found->second : "Control";
}

// This list stands apart from the windowed flag a control class passes to TQelControlBase, so a
// new windowless class has to be entered in both places.
bool QelControlClassIsWindowless(const std::string& className) {
  return className == "TQelTimer" || className == "TQelLine";
}

std::string QelControlClassForElement(const TQelMaskElement& element, bool designing, bool inDataGrid) {
  const auto* field = dynamic_cast<const TQelMaskField*>(&element);
  // An input field with an empty DataField and no entry help is a TQelEdit on a running form but a
  // TQelDBEdit in the designer. An element that is no data field is never bound, even while
  // designing.
  const bool bound = field != nullptr && (!field->DataField.empty() || designing);
  auto pick = [bound](const char* db, const char* plain) { return std::string(bound ? db : plain); };
  switch (element.TypeCode) {
    case qtInput: {
      const auto* input = dynamic_cast<const TQelInputField*>(&element);
      // An element with the input type code that is not a TQelInputField is treated as having no
      // entry help.
      const int16_t kind = input != nullptr ? input->EntryHelpKind : static_cast<int16_t>(ehNone);
      if (kind == ehNone) return pick("TQelDBEdit", "TQelEdit");
      if (kind == ehValueList || kind == ehValueListOnly) return pick("TQelDBComboBox", "TQelComboBox");
      if (kind == ehLookup || kind == ehLookupOnly) return pick("TQelDBLookupTableEdit", "TQelLookupTableEdit");
      // CreateControlForElement picks the class outside its try block, so this exception reaches
      // the caller and no control is made.
      throw Exception("Undefined entry help for mask element " + element.Name);
    }
    case qtPicture:
      // Tested before the subtype, so inside a grid a picture of subtype 2 is a grid button too.
      if (inDataGrid) return "TQelImageGridButton";
      return element.Subtype == 2 ? "TQelDBImageButton" : "TQelImage";
    case qtYesNo:
      return element.Subtype == 3 ? pick("TQelDBCheckBox", "TQelCheckBox") : pick("TQelDBComboBox", "TQelComboBox");
    case qtSelection:
    case qtRadio:
      return element.Subtype == 5 ? pick("TQelDBComboBox", "TQelComboBox") : pick("TQelDBRadioGroup", "TQelRadioGroup");
    // Always the bound class, even without a field name; CreateControlForElement passes the source
    // to it by class name for that reason.
    case qtLink: return "TQelDBLookupTableEdit";
    case qtDateTime:
    case qtDateTime2: return pick("TQelDBDateTimePicker", "TQelDateTimePicker");
    case qtAutoNo: return "TQelDBEdit";
    case qtMemo:
      if (inDataGrid) return "TQelMemoGridButton";
      if (element.Subtype == 2) return "TQelDBMemoButton";
      return pick("TQelDBMemo", "TQelMemo");
    case qtRelation: return "TQelDBRelationEdit";
    case qtPageControl: return "TQelPageControl";
    case qtTimer: return "TQelTimer";
    case qtReference: return "TQelReferenceLabel";
    case qtLine: return "TQelLine";
    // A macro with Visible 0 is a reference label on a running form and stays a button in the
    // designer.
    case qtMacro: return element.Visible != 0 || designing ? "TQelButton" : "TQelReferenceLabel";
    case qtLogo: return "TQelImage";
    case qtExpression: return "TQelFormulaLabel";
    case qtLabel: return "TQelLabel";
    case qtFrame: return "TQelLabeledBevel";
    case qtConnection: return "TQelDataGrid";
    // The empty name makes CreateControlForElement return nullptr.
    default: return "";
  }
}

QWidget* CreateControlForElement(const TQelMaskElement& element, IQelFormHost* owner, QWidget* parent,
                                 TDataSource* source) {
  // Without an owner the form counts as running, not designed.
  const bool designing = owner != nullptr && owner->Designing();
  const std::string className = QelControlClassForElement(element, designing, InDataGrid(parent));
  if (className.empty()) return nullptr;

  TQelControlRequest request;
  request.Owner = owner;
  request.Parent = parent;
  const auto* field = dynamic_cast<const TQelMaskField*>(&element);
  // The same test as in QelControlClassForElement. The two must stay alike, or a bound class could
  // be made without its source.
  const bool bound = field != nullptr && (!field->DataField.empty() || designing);
  // Classes bound always, and bound ones where the element asks for it.
  if (bound || className == "TQelDBLookupTableEdit" || className == "TQelDBEdit" ||
      className == "TQelDBRelationEdit" || className == "TQelDBImageButton" || className == "TQelDBMemoButton")
    request.Source = source;
  if (const auto* input = dynamic_cast<const TQelInputField*>(&element);
      input != nullptr && element.TypeCode == qtInput && input->LineCount > 1) {
    // An unbound edit with several lines is always multi-line; a bound one only over a string,
    // link or relation field. The order matters: field is read only when bound is true, which
    // implies that it is not null.
    request.MultiLine = !bound || IsTextLikeField(GetFieldDataType(source != nullptr ? source->DataSet() : nullptr,
                                                                   field->DataField));
  }

  QWidget* control = nullptr;
  const auto creator = Registry().find(className);
  if (creator != Registry().end()) control = creator->second(request);
  // Covers both a missing creator and a creator that returned nullptr, so control is set from here
  // on.
  if (control == nullptr) control = new TQelPlaceholderControl(className, request);
  // For creators that did not use request.Parent; a parent they did set is left alone.
  if (control->parentWidget() == nullptr && parent != nullptr) control->setParent(parent);

  // Owns the converted macro until the read below is done, as read is only a bare pointer to it.
  std::unique_ptr<TQelReferenceElement> converted;
  const TQelMaskElement* read = &element;
  // A reference label reads a reference element, so a macro shown as one is converted first.
  // Without the conversion, read stays on the original element.
  if (element.TypeCode == qtMacro && className == "TQelReferenceLabel") {
    if (const auto* macro = dynamic_cast<const TQelMacroField*>(&element)) {
      converted = MacroFieldToReferenceElement(*macro);
      read = converted.get();
    }
  }
  if (IQelMaskControl* mask = QelMaskControlOf(control)) {
    // Only the read is guarded, and only against standard exceptions; after a failure the control
    // is still returned.
    try {
      mask->ReadProperties(*read);
    } catch (const std::exception& error) {
      // The control holds only part of its element; a designer's save
      // writes the element back from what was read.
      control->setProperty("QelElementUnread", true);
      QelMessageBox(parent, QString::fromUtf8(kQelElementReadError) + "\n" + QString::fromUtf8(error.what()),
                    QStringLiteral("Information"), mbOK, miInformation);
    }
  }
  return control;
}

// Unlike CreateControlForElement there is no placeholder here: an unknown class, or a creator that
// returns nullptr, gives nullptr.
QWidget* QelCreateControlOfClass(const std::string& className, QWidget* parent) {
  const auto creator = Registry().find(className);
  if (creator == Registry().end()) return nullptr;
  TQelControlRequest request;
  request.Parent = parent;
  QWidget* control = creator->second(request);
  if (control != nullptr && control->parentWidget() == nullptr && parent != nullptr) control->setParent(parent);
  return control;
}

// The class is chosen anew from the written element, the new owner and the new parent, so the copy
// can differ in class: an unbound TQelEdit copied to a designing owner becomes a TQelDBEdit.
QWidget* QelCloneControl(IQelMaskControl& source, IQelFormHost* owner, QWidget* parent) {
  std::unique_ptr<TQelMaskElement> element = source.CreateMaskElement();
  // Takes the pointer itself by reference, so it is tested only afterwards; an empty one means
  // there is nothing to clone.
  source.WriteProperties(element);
  if (!element) return nullptr;
  QWidget* copy = CreateControlForElement(*element, owner, parent, nullptr);
  if (IQelMaskControl* mask = QelMaskControlOf(copy)) {
    TDataSource* dataSource = FindControlDataSource(parent);
    std::string field;
    source.GetDataField(field);
    // The copy was made without a source. It gets the one found from its new parent, and only when
    // the original names a data field.
    if (!field.empty()) mask->SetDataSource(dataSource);
  }
  return copy;
}

// The control classes are registered last. Before that, an element whose class nobody else
// registered comes out as a placeholder.
void QelStartControls() {
  QelSetControlsLastError(std::u16string());
  QelTakeFormUnitScaleFromScreen();
  VlnRegisterStartupImageFormats();
  QelInstallGraphicFactory();
  QelInstallSoundPlayer();
  QelRegisterFormControlClasses();
}

// Empties the whole registry, including classes registered from elsewhere; those have to be
// registered again after a new start.
void QelStopControls() {
  QelSetControlsLastError(std::u16string());
  QelMemoFontName.clear();
  Registry().clear();
}
