// Language class names of form elements; see QelScriptClassNames.h.
#include "app/forms/model/QelScriptClassNames.h"

#include "app/forms/model/QelMaskFields.h"

// The type code selects the case; for input, picture, yes/no, selection, radio and memo elements
// the entry help or the subtype decides further. Different elements can share a class: a macro, a
// picture of subtype 2 and a memo of subtype 2 are all "Button".
std::string QelScriptClassNameForElement(const TQelMaskElement& element) {
  switch (element.TypeCode) {
    case qtInput: {
      // The type code does not guarantee the C++ class. If the cast fails, the element counts as
      // having no entry help and becomes an "Edit".
      const auto* input = dynamic_cast<const TQelInputField*>(&element);
      const int16_t kind = input != nullptr ? input->EntryHelpKind : static_cast<int16_t>(ehNone);
      if (kind == ehValueList || kind == ehValueListOnly) return "ComboBox";
      if (kind == ehLookup || kind == ehLookupOnly) return "LookupTable";
      return "Edit";
    }
    case qtPicture:
      return element.Subtype == 2 ? "Button" : "Image";
    case qtYesNo:
      return element.Subtype == 3 ? "CheckBox" : "ComboBox";
    case qtSelection:
    case qtRadio:
      return element.Subtype == 5 ? "ComboBox" : "RadioGroup";
    case qtLink:
      return "LookupTable";
    case qtDateTime:
    case qtDateTime2:  // made and saved as a date-time field
      return "DateTimePicker";
    case qtMemo:
      return element.Subtype == 2 ? "Button" : "Memo";
    case qtRelation:
      return "MultiLinkEdit";
    case qtPageControl:
      return "PageControl";
    case qtTimer:
      return "Timer";
    case qtReference:
      return "Reference";
    case qtLine:
      return "Line";
    case qtMacro:
      return "Button";
    case qtLogo:
      return "Image";
    case qtExpression:
      return "CalcLabel";
    case qtLabel:
      return "Label";
    case qtFrame:
      return "Frame";
    case qtConnection:
      return "DataGrid";
    // An unlisted type code still gets a usable name, so the result is not empty for any element.
    default:
      return "Control";
  }
}

void GetScriptClassNameForElement(const TQelMaskElement& element, std::string& name) {
  name = QelScriptClassNameForElement(element);
}
