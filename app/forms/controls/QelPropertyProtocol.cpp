// The inspector companion of the form controls; see QelPropertyProtocol.h.
#include "app/forms/controls/QelPropertyProtocol.h"

#include <QWidget>

#include <algorithm>
#include <cstring>
#include <utility>

#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/model/QelMask.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelMessageBox.h"
#include "components/base/DataSource.h"
#include "components/dataset/VlnDataSet.h"
#include "foundation/hvCodePage.h"
#include "language/declarations/EasyPars.h"
#include "language/scripting/VlnEasyScripting.h"
#include "language/scripting/VlnScriptingEvaluate.h"

// Answers an inspector's questions about the properties form controls share, translating between
// internal names and German display texts. Static tables supply display names and procedure
// suffixes, while the control's values are reached through its IQelMaskControl, looked up anew by
// Mask() when a method needs it. SetPropertyValue is the centre: it applies frame names and the
// two special list entries itself, has RefuseName check a new control name, and sends change
// notices for values it did not handle. Strings passed in and out are ANSI, whereas the literals
// with umlauts here are UTF-8 and get converted on the way.
const char* const kQelNewMacroEntry = "<Neues Makro>";
const char* const kQelFormulaAssistEntry = "<Formel-Assistent>";

namespace {

// Looked up in this order, the first match wins.
const std::pair<const char*, const char*> kDisplayNames[] = {
    {"Anchors", "Anker"}, {"akLeft", "Links"}, {"akTop", "Oben"},
    {"akRight", "Rechts"}, {"akBottom", "Unten"}, {"QelName", "Name"},
    {"Color", "Farbe"}, {"ColorFocused", "SelektierteFarbe"}, {"Constraint", "Gültigkeitsbedingung"},
    {"DataField", "DatenfeldName"}, {"EditAlignment", "Ausrichtung"}, {"ElementType", "TypName"},
    {"EnableCondition", "Aktivierungsbedingung"}, {"EnableNewOnly", "NurNeueingabe"}, {"ErrorMessage", "Ungültigkeitsmeldung"},
    {"Font", "Schriftart"}, {"FrameType", "Rahmen"}, {"Hint", "Hinweis"},
    {"Left", "Links"}, {"LineCount", "Zeilen"}, {"DecNum", "Nachkommastellen"},
    {"MaxValue", "MaximalerWert"}, {"MinValue", "MinimalerWert"}, {"OnChangeAction", "BeimÄndern"},
    {"OnDblClickAction", "BeiDoppelklick"}, {"OnEnterAction", "BeimBetreten"}, {"OnExitAction", "BeimVerlassen"},
    {"Pattern", "Muster"}, {"Preset", "Vorgabe"}, {"AutoEntry", "AutomatischerEintrag"},
    {"ReadOnly", "NurLesen"}, {"Top", "Oben"}, {"Visible", "Sichtbar"},
    {"Width", "Breite"}, {"Height", "Höhe"}, {"Picture", "Bild"},
    {"ShowMode", "Anzeige"}, {"Caption", "Text"}, {"Alignment", "Ausrichtung"},
    {"Glyph", "Bild"}, {"OnClickAction", "BeimAnklicken"}, {"ValueList", "Werteliste"},
    {"ShowTabs", "LaschenAnzeigen"}, {"AlignClient", "GanzeSeite"}, {"PageIndex", "Position"},
    {"DataGridColumns", "Spalten"}, {"TableName", "Tabelle"}, {"Formula", "Formel"},
    {"Interval", "Intervall"}, {"Enabled", "Aktiviert"}, {"OnTimerAction", "Aktion"},
    {"ValueListMode", "Wertelistentyp"}, {"AllowExport", "ExportZulassen"}, {"Formatting", "Formatierbar"},
    {"WantReturns", "NeueZeileMitReturn"}, {"WordWrap", "Zeilenumbruch"}, {"ShowNowButton", "JetztAnzeigen"},
    {"ShowClearButton", "LeerenAnzeigen"}, {"TimePortion", "ZeitAnteilAnzeigen"}, {"Comment", "Kommentar"},
    {"LookupColumns", "NachschlageSpalten"}, {"LookupFilter", "NachschlageFilter"}, {"LookupFormName", "NachschlageFormular"},
    {"LookupIndexName", "NachschlageSortierung"}, {"LookupTable", "NachschlageTabelle"}, {"Embedded", "Eingebettet"},
    {"FileName", "Quelle"}, {"ActionType", "Aktion"}, {"CaptionFormula", "Formel"},
    {"Direction", "Richtung"}, {"Orientation", "Ausrichtung"}, {"Style", "Linienart"},
    {"Password", "VerdeckteEingabe"}, {"MasterName", "Master"}, {"Sorting", "Sortierung"},
    {"ShowIndicator", "Markierungsleiste"}, {"ShowHeader", "Kopfzeile"}, {"AllowScrolling", "Rollbalken"},
    {"AllowFormat", "FormatierenZulassen"}, {"AllowAppend", "EinfügenErlauben"}, {"AllowEdit", "ÄndernErlauben"},
    {"AllowDelete", "LöschenErlauben"}, {"Columns", "Spalten"},
};

// The eight action and condition properties with the suffix of their
// generated procedure names.
const std::pair<const char*, const char*> kActionSuffixes[] = {
    {"Constraint", "Gültigkeitsbedingung"}, {"EnableCondition", "Aktivierungsbedingung"},
    {"OnClickAction", "BeimAnklicken"},     {"OnChangeAction", "BeimÄndern"},
    {"OnDblClickAction", "BeiDoppelklick"}, {"OnEnterAction", "BeimBetreten"},
    {"OnExitAction", "BeimVerlassen"},      {"Preset", "Vorgabe"},
};

// Besides giving the suffix, this serves as the test for the eight action and condition
// properties: nullptr means the name is not one of them.
const char* ActionSuffix(const std::string& name) {
  for (const auto& [property, suffix] : kActionSuffixes)
    if (name == property) return suffix;
  return nullptr;
}

bool OneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}

// Sets one of the eight through the control's contract.
void SetActionProperty(IQelMaskControl& mask, const std::string& name, const std::string& value) {
  if (name == "Constraint") mask.SetConstraint(value);
  else if (name == "EnableCondition") mask.SetEnableCondition(value);
  else if (name == "OnClickAction") mask.SetOnClickAction(value);
  else if (name == "OnChangeAction") mask.SetOnChangeAction(value);
  else if (name == "OnDblClickAction") mask.SetOnDblClickAction(value);
  else if (name == "OnEnterAction") mask.SetOnEnterAction(value);
  else if (name == "OnExitAction") mask.SetOnExitAction(value);
  else if (name == "Preset") mask.SetPreset(value);
}

std::string GetActionProperty(IQelMaskControl& mask, const std::string& name) {
  std::string value;
  // A name outside the eight falls through the chain and leaves the result empty.
  if (name == "Constraint") mask.GetConstraint(value);
  else if (name == "EnableCondition") mask.GetEnableCondition(value);
  else if (name == "OnClickAction") mask.GetOnClickAction(value);
  else if (name == "OnChangeAction") mask.GetOnChangeAction(value);
  else if (name == "OnDblClickAction") mask.GetOnDblClickAction(value);
  else if (name == "OnEnterAction") mask.GetOnEnterAction(value);
  else if (name == "OnExitAction") mask.GetOnExitAction(value);
  else if (name == "Preset") mask.GetPreset(value);
  return value;
}

// Replaces in place, comparing without regard to case: "[akLeft,akTop]" becomes "[Links,akTop]"
// after the first call for Anchors. The search word must not be empty, because the loop advances
// by the length of the replacement while the text grows by the same amount.
void ReplaceAllIgnoringCase(std::string& text, const std::string& what, const std::string& with) {
  // Adding on the left avoids an unsigned subtraction that would wrap around when the text is
  // shorter than the search word.
  for (size_t at = 0; at + what.size() <= text.size();) {
    if (QelSameText(std::string_view(text).substr(at, what.size()), what)) {
      text.replace(at, what.size(), with);
      // Continues behind the inserted text, so a replacement is not searched again.
      at += with.size();
    } else {
      ++at;
    }
  }
}

// Expects UTF-8, so callers convert ANSI names before building them into the message.
void ShowError(QWidget* control, const std::string& utf8) {
  QelMessageBox(control, QString::fromStdString(utf8), QStringLiteral("Fehler"), mbOK, miError);
}

}  // namespace

std::string QelPropertyDisplayName(const std::string& name) {
  for (const auto& [property, shown] : kDisplayNames)
    if (name == property) return hvUtf8ToAnsi(shown);
  return name;
}

const std::vector<std::string>& QelFrameTypeNames() {
  // The position in this list is the numeric value of TQelFrameType: GetPropertyValue indexes it
  // with the frame type and SetPropertyValue casts the found position back. Reordering or
  // inserting a name would therefore change which frame is set. Only "DünnerRahmen" needs
  // converting, since the other names are plain ASCII.
  static const std::vector<std::string> names = {"Keiner", "Standard", hvUtf8ToAnsi("DünnerRahmen"),
                                                 "DickerRahmen", "Unterstrichen", "Flach", "UltraFlach"};
  return names;
}

IQelMaskControl* TQelInspectableImpl::Mask() const { return QelMaskControlOf(control_); }

// Only the hint is edited here, and only if the control supplies a text editor. The result tells
// whether an edited text was taken over; doDefault is true on every return.
bool TQelInspectableImpl::EditPropertyInDialog(const std::string& name, bool& doDefault) {
  doDefault = true;
  IQelMaskControl* mask = Mask();
  if (name != "Hint" || mask == nullptr) return false;
  TQelTextEditor editor = mask->GetTextEditor();
  if (!editor) return false;
  // The editor works on an ANSI copy, so when it returns false the tooltip keeps its old text.
  std::string text = QelQStringToAnsi(control_->toolTip());
  if (!editor(control_, text)) return false;
  control_->setToolTip(QelAnsiToQString(text));
  return true;
}

bool TQelInspectableImpl::HasPropertyDialog(const std::string& name, bool& hasDialog) {
  // For other names hasDialog stays as the caller set it, and false says the question was not
  // answered here.
  if (!OneOf(name, {"Hint", "Color", "ColorFocused", "Font"})) return false;
  hasDialog = true;
  return true;
}

void TQelInspectableImpl::GetPropertyDisplayName(const std::string& name, std::string& displayName) {
  displayName = QelPropertyDisplayName(name);
}

uint8_t TQelInspectableImpl::GetPropertyEditorKind(const std::string& name) {
  // The same four names for which HasPropertyDialog reports a dialog.
  if (OneOf(name, {"Color", "ColorFocused", "Hint", "Font"})) return 3;
  // Apart from DataField, these are the names GetPropertyValues can supply a list for: the frame
  // type and the eight actions and conditions.
  if (OneOf(name, {"DataField", "FrameType", "OnClickAction", "OnChangeAction", "OnDblClickAction", "OnEnterAction",
                   "OnExitAction", "Preset", "Constraint", "EnableCondition"}))
    return 1;
  return 0;
}

// The value is both input and output. For Anchors the caller's text is translated in place; for a
// name not covered, or when a lookup finds nothing, it stays as it came in.
void TQelInspectableImpl::GetPropertyValue(const std::string& name, std::string& value) {
  IQelMaskControl* mask = Mask();
  if (name == "FrameType" && mask != nullptr) {
    // The cast turns a negative frame type into a very large index, so the single upper bound
    // check below covers both ends.
    const size_t index = static_cast<size_t>(mask->GetFrameType());
    if (index < QelFrameTypeNames().size()) value = QelFrameTypeNames()[index];
  } else if (name == "Anchors") {
    ReplaceAllIgnoringCase(value, "akLeft", "Links");
    ReplaceAllIgnoringCase(value, "akTop", "Oben");
    ReplaceAllIgnoringCase(value, "akRight", "Rechts");
    ReplaceAllIgnoringCase(value, "akBottom", "Unten");
  } else if (name == "Font" && mask != nullptr) {
    IQelFormHost* owner = mask->GetOwner();
    const TQelMask* form = owner != nullptr ? owner->FormMask() : nullptr;
    const int32_t fontNo = mask->GetFontNo();
    // The font number is an index into the form's formats and is checked at both ends before use.
    // Without an owner, or without a form mask, the font's name cannot be resolved and the value
    // stays as it was.
    if (form != nullptr && fontNo >= 0 && fontNo < form->GetFormatCount()) value = form->GetFormat(fontNo).Name;
  }
}

std::vector<std::string> TQelInspectableImpl::GetPropertyValues(const std::string& name) {
  if (name == "FrameType") return QelFrameTypeNames();
  std::vector<std::string> list;
  IQelMaskControl* mask = Mask();
  // The suffix itself is not used here; its presence only restricts the provider to the eight
  // action and condition properties.
  if (ActionSuffix(name) != nullptr && mask != nullptr) {
    if (TQelValueListProvider provider = mask->GetValueListProvider()) provider(control_, list);
  }
  return list;
}

bool TQelInspectableImpl::IsCommonPropertyVisible(const std::string& name) {
  return OneOf(name, {"Anchors", "Color", "ColorFocused", "ElementType", "Font", "FrameType", "Height", "Hint", "Left",
                      "QelName", "ReadOnly", "Top", "Transparent", "Visible", "Width"});
}

bool TQelInspectableImpl::IsPropertyReadOnly(const std::string& name) {
  // This list does not block SetPropertyValue, which still accepts a frame name for FrameType.
  return OneOf(name, {"ElementType", "Anchors", "Alignment", "Color", "ColorFocused", "Font", "FrameType"});
}

// Returns true when the name must not be used, after the user has been told why. The checks run
// from the syntax of the name, through the identifiers known to the table's cursor, to the names
// of the owner's other controls. A missing data set, scripting object or owner skips the check
// that depends on it.
bool TQelInspectableImpl::RefuseName(const std::string& value) {
  // This comes first because the later check compiles the name as an expression, and a text such
  // as "1+2" is no name although it could compile.
  if (!EasyIsIdentifier(value)) {
    const std::string text = "Der Bezeichner '" + hvAnsiToUtf8(value) +
                             "' ist kein gültiger VorlanePL Bezeichner. Um das Formularelement in VorlanePL verwenden "
                             "zu können, muss der Name geändert werden.\n\rEin gültiger Bezeichner wäre z.B: '" +
                             hvAnsiToUtf8(EasyMakeIdentifier(value)) + "'.";
    ShowError(control_, text);
    return true;
  }
  IQelMaskControl* mask = Mask();
  IQelFormHost* owner = mask != nullptr ? mask->GetOwner() : nullptr;
  // Built ahead because both remaining checks report the same message.
  const std::string taken = "Es gibt bereits einen Bezeichner mit diesem Namen: '" + hvAnsiToUtf8(value) + "'";
  // A name that compiles on the table's cursor is a field, function or
  // other identifier already; it is only compiled, never run.
  TDataSource* source = FindControlDataSource(control_);
  auto* table = source != nullptr ? dynamic_cast<TVlnDataSet*>(source->DataSet()) : nullptr;
  TVlnEasyScripting* scripting = owner != nullptr ? owner->Scripting() : nullptr;
  // Compiling needs an active table with a cursor handle above zero and an open scripting session;
  // otherwise only the comparison with the other controls is left.
  if (table != nullptr && table->Active() && table->CursorHandle() > 0 && scripting != nullptr && scripting->IsOpen()) {
    std::vector<uint8_t> code;
    const int result = VlnEvaluate(scripting->GetSessionNo(), 0, {static_cast<int16_t>(table->CursorHandle())}, code,
                                   hvAnsiToWide(value), 8192);
    // Zero means the name compiled and is therefore taken; any other result lets the checks go on.
    // The generated code is dropped.
    if (result == 0) {
      ShowError(control_, taken);
      return true;
    }
  }
  if (owner != nullptr) {
    for (QWidget* other : owner->OwnedControls()) {
      IQelMaskControl* otherMask = QelMaskControlOf(other);
      // The control itself is passed over, so confirming its present name or changing only its
      // case is not reported as a duplicate.
      if (other == control_ || otherMask == nullptr) continue;
      std::string otherName;
      otherMask->GetQelName(otherName);
      // Names that differ only in case clash, so "Feld1" is refused beside "FELD1".
      if (QelSameText(otherName, value)) {
        ShowError(control_, taken);
        return true;
      }
    }
  }
  return false;
}

// True means the value was dealt with here, which includes a refused name and a cancelled
// assistant. False means this method has stored nothing, as with an accepted QelName or an
// ordinary action text; a change notice may still have gone out.
bool TQelInspectableImpl::SetPropertyValue(const std::string& name, const std::string& value) {
  IQelMaskControl* mask = Mask();
  if (mask == nullptr) return false;
  bool handled = false;
  const char* suffix = ActionSuffix(name);
  if (name == "FrameType") {
    const std::vector<std::string>& names = QelFrameTypeNames();
    const auto found = std::find(names.begin(), names.end(), value);
    if (found != names.end()) {
      // The offset in the list becomes the enum value, so "Flach" gives 5. A text not in the list
      // leaves the value unhandled.
      mask->SetFrameType(static_cast<TQelFrameType>(found - names.begin()));
      handled = true;
    }
  } else if (name == "QelName" && !value.empty()) {
    // Only a refusal counts as handled. An accepted name yields false and is not set here; an
    // empty name never reaches this check.
    handled = RefuseName(value);
  } else if (suffix != nullptr && value == kQelNewMacroEntry) {
    // The procedure name is the control's name plus the property's suffix, without spaces: "Feld
    // 1" and OnClickAction give "Feld1BeimAnklicken". The suffix is converted first because the
    // control's name is ANSI.
    std::string procedure;
    mask->GetQelName(procedure);
    procedure += hvUtf8ToAnsi(suffix);
    procedure.erase(std::remove(procedure.begin(), procedure.end(), ' '), procedure.end());
    // The property is set before the creator runs, so the control already refers to the procedure
    // by then, and it is set even if no creator is present.
    SetActionProperty(*mask, name, procedure);
    handled = true;
    if (TQelNewMacroCreator creator = mask->GetNewMacroCreator()) creator(control_, procedure);
  } else if (suffix != nullptr && value == kQelFormulaAssistEntry) {
    // The assistant starts from the property's present value, not from the list entry that was
    // chosen, and is told whether it edits a condition. The result is written back only when it
    // returns true.
    std::u16string text = hvAnsiToWide(GetActionProperty(*mask, name));
    const bool isCondition = name == "Constraint" || name == "EnableCondition";
    if (TQelFormulaAssistant assistant = mask->GetFormulaAssistant()) {
      if (assistant(control_, isCondition, text)) SetActionProperty(*mask, name, hvWideToAnsi(text));
    }
    // Set even when the assistant is absent or cancelled, so the entry text "<Formel-Assistent>"
    // is not treated as the new value.
    handled = true;
  }
  // Notices are sent only for controls with a data source and for values not handled above, so a
  // refused name, a new macro and the assistant's result send none from here.
  if (!handled && FindControlDataSource(control_) != nullptr) {
    TQelPropertyNotify notify;
    // Conditions go to one callback and actions with formulas to the other. For a remaining name
    // notify stays empty and nothing is called.
    if (OneOf(name, {"Constraint", "EnableCondition", "RestrictionNewEntryOnly"})) {
      notify = mask->GetPropertyChanged();
    } else if (OneOf(name, {"OnChangeAction", "OnDblClickAction", "OnEnterAction", "OnExitAction", "Preset",
                            "OnClickAction", "Formula", "OnTimerAction", "CaptionFormula"})) {
      notify = mask->GetActionChanged();
    }
    if (notify) {
      std::string controlName;
      mask->GetQelName(controlName);
      // Reports the control's name, the German display name of the property and the new value,
      // each converted from ANSI to wide text.
      notify(control_, hvAnsiToWide(controlName), hvAnsiToWide(QelPropertyDisplayName(name)), hvAnsiToWide(value));
    }
  }
  return handled;
}
