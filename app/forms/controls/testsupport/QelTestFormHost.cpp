// The data window stand-in of the control tests; see QelTestFormHost.h.
#include "app/forms/controls/testsupport/QelTestFormHost.h"

#include <QPointer>

#include <filesystem>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/controls/QelLookupTableEdit.h"
#include "app/forms/controls/QelRelationEdit.h"
#include "app/forms/controls/QelMaskControl.h"
#include "app/forms/model/QelMaskElement.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelFontRecord.h"
#include "components/base/DataSet.h"
#include "components/table/VlnTable.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"

TQelTestFormHost::TQelTestFormHost(QWidget* parent) : QWidget(parent) {
  setObjectName("TestFormHost");
  resize(400, 300);
}

// Deletes the controls while Mask and Source still exist. Left to the QWidget destructor, they
// would go only after these members, to which they are still connected.
TQelTestFormHost::~TQelTestFormHost() { ClearControls(); }

std::vector<QWidget*> TQelTestFormHost::OwnedControls() {
  std::vector<QWidget*> controls;
  // The search goes through all levels, so widgets inside a control turn up too; the owner test
  // keeps only the mask controls that belong to this host and drops those of another host nested
  // in it.
  for (QWidget* w : findChildren<QWidget*>()) {
    IQelMaskControl* mask = QelMaskControlOf(w);
    if (mask != nullptr && mask->GetOwner() == this) controls.push_back(w);
  }
  return controls;
}

// Builds in the order of the page's elements. A form without pages gives no controls, and an
// element for which the factory returns null is skipped.
void TQelTestFormHost::BuildControls() {
  if (Mask.GetPageCount() == 0) return;
  const TQelMaskPage& page = Mask.GetPage(0);
  for (int i = 0; i < page.GetElementCount(); ++i) {
    QWidget* control = CreateControlForElement(page.GetElement(i), this, this, &Source);
    if (control == nullptr) continue;
    built_.push_back(control);
    ConnectControl(control);
  }
}

// Can be called for a control made outside BuildControls as well; a widget without the mask
// contract is left alone.
void TQelTestFormHost::ConnectControl(QWidget* control) {
  IQelMaskControl* mask = QelMaskControlOf(control);
  if (mask == nullptr) return;
  // Makes a handler that logs "<what>:<objectName>". It keeps only the pointer, so what must be a
  // string literal or live as long as the handler.
  auto record = [this](const char* what) {
    return [this, what](QObject* sender) { Calls.push_back(std::string(what) + ":" + sender->objectName().toStdString()); };
  };
  mask->SetOnDblClick(record("dblclick"));
  // A button's click is run later, as the data window posts it to itself.
  std::string type;
  mask->GetElementType(type);
  if (type == "Button") {
    mask->SetOnClick([this](QObject* sender) {
      // The button may be deleted between the click and the queued run; the QPointer is then null
      // and nothing is recorded.
      QPointer<QObject> button(sender);
      // Queued on the host, so the "run:" entry appears only after the event loop has run, not
      // straight after the click.
      QMetaObject::invokeMethod(
          this,
          [this, button] {
            IQelMaskControl* clicked = button ? QelMaskControlOf(button.data()) : nullptr;
            if (clicked == nullptr) return;
            std::string action;
            clicked->GetOnClickAction(action);
            Calls.push_back("run:" + button->objectName().toStdString() + ":" + action);
          },
          Qt::QueuedConnection);
    });
  }
  if (auto* lookup = dynamic_cast<TQelLookupTableEdit*>(control))
    lookup->LookupCallback = [this](QObject* sender) { ControlLookup(sender); };
  if (auto* relation = dynamic_cast<TQelDBRelationEdit*>(control))
    relation->LookupCallback = [this](QObject* sender) { ControlLookup(sender); };
  mask->SetOnEnter(record("enter"));
  mask->SetOnExit(record("exit"));
  mask->SetDataSource(&Source);
  // The form's formats: a number beyond them falls back to the first; a
  // negative one keeps the control's own font.
  if (Mask.GetFormatCount() > 0 && mask->GetFontNo() >= 0) {
    // With three formats, FontNo 2 is used as it is and 3 becomes 0. The number is corrected in
    // the control itself, so a form captured later carries 0, and the log entry below shows it
    // too.
    if (mask->GetFontNo() >= Mask.GetFormatCount()) mask->SetFontNo(0);
    mask->SetFont(QelFontFromRecord(Mask.GetFormat(mask->GetFontNo()).Font.Bytes));
    Calls.push_back("font:" + control->objectName().toStdString() + ":" + std::to_string(mask->GetFontNo()));
  }
  // Comes after the handlers, source and font, so the language object stands for a finished
  // control. A data grid gets none here.
  if (ScriptingSession != nullptr && type != "DataGrid") mask->RegisterScriptObject(*ScriptingSession);
}

void TQelTestFormHost::ClearControls() {
  // All language objects are released first, while every control still exists; only then are the
  // controls deleted.
  for (QWidget* control : OwnedControls()) {
    IQelMaskControl* mask = QelMaskControlOf(control);
    if (ScriptingSession != nullptr && mask->GetScriptObject() > 0) mask->UnregisterScriptObject(*ScriptingSession);
  }
  // Deleting a control also deletes its children, which may be in this list themselves. The
  // guarded pointer turns null in that case, and deleting null does nothing.
  std::vector<QPointer<QWidget>> controls;
  for (QWidget* control : OwnedControls()) controls.emplace_back(control);
  for (QPointer<QWidget>& control : controls) delete control.data();
  built_.clear();
}

void TQelTestFormHost::ControlLookup(QObject* control) {
  // Counted before any check, so a lookup that is refused still counts as a run.
  ++LookupRuns;
  if (auto* relation = dynamic_cast<TQelDBRelationEdit*>(control)) {
    TDataSet* data = relation->Link().DataSource() != nullptr ? relation->Link().DataSource()->DataSet() : nullptr;
    if (data == nullptr || (data->State() != dsEdit && data->State() != dsInsert)) return;
    // Shows the choice, marks the link as modified and then moves it into the record, in that
    // order: UpdateRecord has to find both the new entries and the mark.
    relation->ShowEntries(RelationChoice);
    relation->Link().Modified();
    relation->UpdateRecord();
    return;
  }
  auto* edit = dynamic_cast<TQelLookupTableEdit*>(control);
  if (edit == nullptr) return;
  // A bound edit works on its own link's source; an unbound one uses the host's source, which here
  // only decides whether editing is going on.
  TDataSource* source = edit->Bound() && edit->Link().DataSource() != nullptr ? edit->Link().DataSource() : &Source;
  auto* window = dynamic_cast<TVlnDataSet*>(source->DataSet());
  if (window == nullptr || (window->State() != dsEdit && window->State() != dsInsert)) return;
  // Folder and extension do not count: "data/Orders.dat" and "orders" name the same table.
  const std::string wanted = std::filesystem::path(edit->LookupTable()).stem().string();
  VlnDataSet::TVlnTable* lookup = nullptr;
  // Entries that are not a TVlnTable are passed over, and if several names match, the last one is
  // taken.
  for (TDataSet* dataSet : LookupTables) {
    auto* table = dynamic_cast<VlnDataSet::TVlnTable*>(dataSet);
    if (table != nullptr && QelSameText(std::filesystem::path(table->TableName()).stem().string(), wanted))
      lookup = table;
  }
  TVlnVariant pick;
  VlnVarSetString(pick, hvUtf8ToWide(LookupPickValue), false);
  // Moves the lookup table to the wanted record, from which the code below reads. Without a table
  // or a matching record the field and the edit stay unchanged.
  if (lookup == nullptr || !lookup->Locate(LookupPickColumn, {pick}, 0)) return;
  std::string name;
  edit->GetDataField(name);
  // Null for an unbound edit, an empty field name or a name the data set does not have; the picked
  // text then goes into the edit itself.
  TField* field = edit->Bound() && !name.empty() ? window->FindField(name) : nullptr;
  if (field != nullptr && edit->LinkMode()) {
    // A link column stores the id of the picked record, not its text, so LookupColumns plays no
    // part in this case.
    window->SetLinkId(*field, lookup->GetRecordId(lookup->GetActiveRecordBuffer()));
    return;
  }
  std::string text;
  size_t start = 0;
  const std::string& columns = edit->LookupColumns;
  // Splits at the commas. For "Name,City" the first round takes 0 to 4, the second 5 to 9, and
  // start 10 is then past the size 9 and ends the loop. An empty list never enters it and gives an
  // empty text.
  while (start <= columns.size() && !columns.empty()) {
    size_t end = columns.find(',', start);
    if (end == std::string::npos) end = columns.size();
    if (start > 0) text += ",";
    text += lookup->FieldByName(hvAnsiToUtf8(columns.substr(start, end - start)))->AsString();
    start = end + 1;
  }
  // The joined text is UTF-8, as the field takes it; the edit's shown text needs ANSI.
  if (field != nullptr) field->SetAsString(text);
  else edit->SetShownText(hvUtf8ToAnsi(text));
}

// Returns the first match in the order of OwnedControls, or null if there is none.
QWidget* TQelTestFormHost::FindControl(const std::string& name) {
  for (QWidget* control : OwnedControls())
    if (QelSameText(control->objectName().toStdString(), name)) return control;
  return nullptr;
}

// Each control creates its own kind of element and writes itself into it. The elements follow the
// order of OwnedControls, and a host without controls still gives a form with one empty page.
std::unique_ptr<TQelMask> TQelTestFormHost::CaptureMask() {
  auto mask = std::make_unique<TQelMask>();
  auto page = QelCreateMaskPage(0);
  for (QWidget* control : OwnedControls()) {
    IQelMaskControl* contract = QelMaskControlOf(control);
    std::unique_ptr<TQelMaskElement> element = contract->CreateMaskElement();
    contract->WriteProperties(element);
    if (element) page->AddElement(std::move(element));
  }
  mask->AddPage(std::move(page));
  return mask;
}

void TQelTestFormHost::EvaluateFormulas() {
  for (QWidget* control : OwnedControls()) {
    auto* label = dynamic_cast<TQelFormulaLabel*>(control);
    // A label without a formula keeps its caption; one with a formula gets a new caption in any
    // case, an empty one when there is no session.
    if (label == nullptr || label->Formula().empty()) continue;
    std::string text;
    if (ScriptingSession != nullptr) {
      try {
        TVlnVariant value;
        ScriptingSession->Evaluate(0, label->Formula(), value, ScriptModule);
        label->FormatValue(value, text);
      } catch (const std::exception&) {
        // Drops whatever FormatValue may have put in before the exception, and the loop goes on
        // with the next label.
        text.clear();
      }
    }
    label->SetCaptionText(text);
  }
}

namespace {

// Turns the contract's getters, which fill a parameter, into a returned value. The call through
// the member pointer is still virtual, so the control's own override answers.
std::string Getter(IQelMaskControl& mask, void (IQelMaskControl::*get)(std::string&)) {
  std::string text;
  (mask.*get)(text);
  return text;
}

// A bound as the language reads it: a number as it is, any other text
// quoted.
std::string BoundOperand(const std::string& bound) {
  // Looks only at the characters used: 12.5 goes in as it is, while M becomes "M" in quotes and an
  // empty bound a pair of quotes.
  const bool number = !bound.empty() && bound.find_first_not_of("+-0123456789.eE") == std::string::npos;
  return number ? bound : "\"" + bound + "\"";
}

}  // namespace

// The module sees the record the window's tables show, edits included.
bool TQelTestFormHost::Holds(const std::string& condition) {
  // Prefers the module. Without one the session is used directly, so callers make sure beforehand
  // that there is a session.
  if (ScriptModule != nullptr) return ScriptModule->EvaluateCondition(0, condition);
  return ScriptingSession->EvaluateCondition(0, condition, nullptr);
}

// The first rule that applies decides: an AutoEntry disables the control even for a new record,
// then EnableNewOnly follows inserting, and only then is the condition asked. With no rule, or a
// condition but no session, the control is enabled.
void TQelTestFormHost::ApplyEnableRules(bool inserting) {
  for (QWidget* control : OwnedControls()) {
    IQelMaskControl& mask = *QelMaskControlOf(control);
    const std::string condition = Getter(mask, &IQelMaskControl::GetEnableCondition);
    bool enabled = true;
    if (!Getter(mask, &IQelMaskControl::GetAutoEntry).empty()) enabled = false;
    else if (mask.GetEnableNewOnly()) enabled = inserting;
    else if (!condition.empty() && ScriptingSession != nullptr)
      enabled = Holds(condition);
    control->setEnabled(enabled);
  }
}

void TQelTestFormHost::ApplyPresets() {
  TDataSet* data = Source.DataSet();
  if (data == nullptr || ScriptingSession == nullptr) return;
  for (QWidget* control : OwnedControls()) {
    IQelMaskControl& mask = *QelMaskControlOf(control);
    const std::string preset = Getter(mask, &IQelMaskControl::GetPreset);
    const std::string field = Getter(mask, &IQelMaskControl::GetDataField);
    // Needs both a preset and a field to store it in; a control with only one of them is skipped.
    if (preset.empty() || field.empty()) continue;
    TVlnVariant value;
    if (ScriptModule != nullptr) ScriptModule->Evaluate(0, preset, value);
    else ScriptingSession->Evaluate(0, preset, value, nullptr);
    // A field name the data set does not know is passed over, although the preset has already been
    // evaluated.
    if (TField* target = data->FindField(field)) target->SetValue(value);
  }
}

std::string TQelTestFormHost::CheckRecord() {
  // A loop of its own, because a condition may refer to the field of another control; all edits
  // must be in the record before the first check.
  for (QWidget* control : OwnedControls()) QelMaskControlOf(control)->UpdateRecord();
  if (ScriptingSession == nullptr) return std::string();
  for (QWidget* control : OwnedControls()) {
    IQelMaskControl& mask = *QelMaskControlOf(control);
    const std::string constraint = Getter(mask, &IQelMaskControl::GetConstraint);
    // The constraint comes before the range, and the first failure in control order ends the
    // check.
    if (!constraint.empty() && !Holds(constraint)) {
      const std::string message = Getter(mask, &IQelMaskControl::GetErrorMessage);
      return message.empty() ? "Eintrag muss die Bedingung \"" + hvAnsiToUtf8(constraint) + "\" erfüllen"
                             : hvAnsiToUtf8(message);
    }
    const std::string low = Getter(mask, &IQelMaskControl::GetMinValue);
    const std::string high = Getter(mask, &IQelMaskControl::GetMaxValue);
    if (low.empty() && high.empty()) continue;
    const std::string qualified = Getter(mask, &IQelMaskControl::GetQualifiedFieldName);
    // A bound control is compared through its field, "$" and the qualified name; one without a
    // field through the number in its text.
    const std::string value =
        !qualified.empty() ? "$" + qualified : "StrToReal(" + Getter(mask, &IQelMaskControl::GetQelName) + ".Text)";
    std::string range;
    // For bounds 1 and 10 on T.N this gives "$T.N >= 1 and $T.N <= 10"; with only the upper bound,
    // "$T.N <= 10".
    if (!low.empty()) range = value + " >= " + BoundOperand(low);
    if (!high.empty()) range += (range.empty() ? "" : " and ") + value + " <= " + BoundOperand(high);
    if (!Holds(range))
      return "Eintrag muss zwischen \"" + hvAnsiToUtf8(low) + "\" und \"" + hvAnsiToUtf8(high) + "\" liegen";
  }
  return std::string();
}
