// Linked records and lookups; see QelDataWindowLinks.h.
#include "app/forms/window/QelDataWindowLinks.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>
#include <memory>

#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelLookupTableEdit.h"
#include "app/forms/controls/QelRelationEdit.h"
#include "app/forms/dialogs/QelLinkedTableDialog.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowEditing.h"
#include "app/forms/window/QelDataWindowSearch.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

namespace {

using VlnDataSet::TVlnTable;

// A text of this file in the window's text.
std::string Ansi(const char* utf8) { return hvUtf8ToAnsi(utf8); }

// The search goes on behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty. With "," and ";" the text "Word,Id"
// becomes "Word;Id".
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Empty parts are kept, so n separators give n + 1 parts: "a,,b" yields "a", "" and "b", and an
// empty text yields one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// The comparison is made on the converted Unicode text, so umlauts are also matched without regard
// to case.
bool SameText(const std::string& a, const std::string& b) {
  return QelAnsiToQString(a).compare(QelAnsiToQString(b), Qt::CaseInsensitive) == 0;
}

void Inform(TQelDataWindow& window, const char* utf8) {
  QelMessageBox(&window, QString::fromUtf8(utf8), QStringLiteral("Information"), mbOK, miInformation);
}

// Null when the window has no flow or one of another class; the callers test for it.
TQelDataWindowEditing* FlowOf(TQelDataWindow& window) { return dynamic_cast<TQelDataWindowEditing*>(window.Flow); }

bool Editing(TQelDataWindow& window) { return window.EditMode || window.AppendMode; }

QWidget* FocusedControl(TQelDataWindow& window) {
  TQelDataWindowEditing* flow = FlowOf(window);
  return flow != nullptr ? flow->FocusedFormControl() : nullptr;
}

// The table component the host gives for a table name; freed by the caller.
std::unique_ptr<TVlnTable> HostTable(TQelDataWindow& window, const std::string& name) {
  if (!window.OnGetTable) return nullptr;
  return std::unique_ptr<TVlnTable>(window.OnGetTable(window, name));
}

// An empty name stays empty, so that a request without a form does not ask for a file called
// ".frm".
std::string FormFile(const std::string& formName) { return formName.empty() ? formName : formName + ".frm"; }

// An empty filter replaces the filter text but leaves the switch for filtering as it was.
void SetFilter(TVlnTable& table, const std::string& filter) {
  table.SetFilterText(filter);
  if (!filter.empty()) table.SetFiltered(true);
}

// The name of the first auto-increment field, or an empty string when there is none.
// PositionLookup uses it to look up a record by its link number.
std::string AutoIncField(TVlnTable& table) {
  TVlnFieldDefs& defs = table.FieldDefsVln();
  for (int i = 0; i < defs.Count(); ++i)
    if (defs[i].DataTypeVln() == dtAutoInc) return defs[i].Name();
  return std::string();
}

// Enters key state, gives the key fields the parts in order (a part that
// does not fit its field is left out) and goes to the nearest record.
void GotoNearestKey(TVlnTable& table, const std::vector<std::string>& fields, const std::vector<std::string>& parts) {
  table.SetKey();
  // The shorter list sets the limit: one typed part against two key fields fills the first field
  // and leaves the second unset.
  for (size_t i = 0; i < fields.size() && i < parts.size(); ++i) {
    try {
      if (TField* field = table.FieldByName(fields[i])) field->SetAsString(parts[i]);
    } catch (const std::exception&) {
    }
  }
  table.GotoNearest();
}

// The index whose fields are the ";"-separated names, compared without case.
std::string IndexForFields(TVlnTable& table, const std::string& fields) {
  // The definitions are refreshed before they are read. The order of the names counts: an index on
  // "Word;Id" does not answer for "Id;Word".
  table.UpdateIndexDefs();
  TIndexDefs& defs = table.IndexDefs();
  for (int i = 0; i < defs.Count(); ++i)
    if (SameText(defs[i].Fields, fields)) return defs[i].Name;
  return std::string();
}

// Positions the lookup table before the choice window opens: near the
// typed text, or on the record the link field points to now.  Errors only
// leave the table where it is.
void PositionLookup(TVlnTable& table, TDataSet& dataSet, TField* field, TVlnFieldDef& def, const std::string& typed,
                    const std::string& lookupColumns, bool linkEdit) {
  const std::vector<std::string> parts = Split(typed, ',');
  // A link field is positioned in two attempts. The first goes near the typed parts through one
  // system index; the second, if it applies, overrides that with the exact record the link points
  // to.
  if (def.DataTypeVln() == dtLink && linkEdit) {
    try {
      const std::string index = QelSystemIndexName(table, false);
      table.SetIndexName(index);
      table.UpdateIndexDefs();
      const TIndexDef* key = table.IndexDefs().Find(index);
      GotoNearestKey(table, key != nullptr ? Split(key->Fields, ';') : std::vector<std::string>(), parts);
    } catch (const std::exception&) {
    }
    try {
      auto* links = dynamic_cast<TVlnDataSet*>(&dataSet);
      const int32_t linked = field != nullptr && links != nullptr ? links->GetLinkId(*field) : 0;
      // Only when the typed text is still the field's own text does the stored link count. Once
      // the user has typed something else, the position near that text stays.
      if (linked > 0 && SameText(typed, field->AsString())) {
        table.SetIndexName(QelSystemIndexName(table, true));
        table.SetKey();
        if (TField* id = table.FieldByName(AutoIncField(table))) id->SetAsInteger(linked);
        table.GotoKey();
      }
    } catch (const std::exception&) {
      // An error after SetKey would leave the table waiting for key values; Cancel takes it out of
      // that state so that the caller can go on using it.
      if (table.State() == dsSetKey) table.Cancel();
    }
    return;
  }
  try {
    // Lookup columns are separated by commas, index fields by semicolons, so the list is converted
    // before the index is sought. Without a matching index the table is not moved.
    const std::string fields = Replaced(lookupColumns, ",", ";");
    const std::string index = IndexForFields(table, fields);
    if (index.empty()) return;
    table.SetIndexName(index);
    GotoNearestKey(table, Split(fields, ';'), parts);
  } catch (const std::exception&) {
    if (table.State() == dsSetKey) table.Cancel();
  }
}

// The data set is put into editing before the value is set, and a name without a field leaves it
// untouched.
void WriteField(TDataSet& dataSet, const std::string& fieldName, const std::string& text) {
  TField* field = dataSet.FieldByName(fieldName);
  if (field == nullptr) return;
  dataSet.Edit();
  field->SetAsString(text);
}

TQelLinkedTableDialog& LinkedTableDialog() {
  // Long-lived, like the other choosers: it keeps its size.
  static QPointer<TQelLinkedTableDialog> dialog;
  // The QPointer turns null if the dialog is destroyed elsewhere, and the next call then creates a
  // new one.
  if (!dialog) dialog = new TQelLinkedTableDialog();
  return *dialog;
}

// The handler gets the window's data source as master and works on the caller's request, which is
// how a selection gets back to QelAppendLinkedRecords. Without a handler the request keeps its
// empty selection.
void RaiseShowLinkedRecords(TQelDataWindow& window, TQelLinkedRecordsRequest& request) {
  request.MasterSource = window.ControlDataSource();
  if (window.OnShowLinkedRecords) window.OnShowLinkedRecords(window, request);
}

}  // namespace

// The three texts are written only after the dialog was accepted. False means no main table, no
// suitable linked table, a cancelled dialog or an empty table name.
bool QelChooseLinkedTable(TQelDataWindow& window, int32_t purpose, std::string& table, std::string& detailFields,
                          std::string& masterFields) {
  TVlnTable* main = window.MainTable();
  if (main == nullptr) return false;
  // The dialog is shared by both purposes and outlives the call, so database, table and LinksOnly
  // are set anew each time, and before the tables are counted, because they determine what it
  // offers.
  TQelLinkedTableDialog& dialog = LinkedTableDialog();
  dialog.SetDatabase(main->GetDatabase());
  dialog.SetTable(main);
  // Only tables whose records can take a link are offered for entering.
  dialog.LinksOnly = purpose == kQelLinkedForAppending;
  if (dialog.GetTableCount() == 0) {
    Inform(window, "Es sind keine geeigneten verknüpften Tabellen vorhanden.");
    return false;
  }
  const bool chosen = QelExecDialog(dialog) == QDialog::Accepted;
  window.update();
  if (!chosen) return false;
  table = dialog.GetSelectedTableName();
  detailFields = dialog.GetForeignLinkField();
  masterFields = dialog.GetSelectedLinkField();
  return !table.empty();
}

// A given table name skips the choice, and the link fields of the request then stay at their
// defaults. Cancelling the choice ends the call before the handler is reached.
void QelViewLinkedRecords(TQelDataWindow& window, const std::string& table, bool formView, const std::string& formName,
                          const std::string& comment) {
  TQelLinkedRecordsRequest request;
  request.LinkedTable = table;
  if (table.empty() && !QelChooseLinkedTable(window, kQelLinkedForViewing, request.LinkedTable, request.DetailFields,
                                             request.MasterFields))
    return;
  request.FormView = formView;
  request.FormName = formName;
  request.Comment = comment;
  request.Mode = 10;
  RaiseShowLinkedRecords(window, request);
}

// As in viewing, an empty table name leads to the choice dialog, which also replaces the detail
// fields passed in. The result is what the handler left in the request's selection, empty when
// cancelled.
std::vector<int32_t> QelAppendLinkedRecords(TQelDataWindow& window, const std::string& table,
                                            const std::string& detailFields, int32_t mode, const std::string& formName,
                                            const std::string& comment, bool formView) {
  TQelLinkedRecordsRequest request;
  request.LinkedTable = table;
  request.DetailFields = detailFields;
  if (table.empty() && !QelChooseLinkedTable(window, kQelLinkedForAppending, request.LinkedTable, request.DetailFields,
                                             request.MasterFields))
    return {};
  request.FormView = formView;
  request.FormName = formName;
  request.Comment = comment;
  request.Mode = mode;
  RaiseShowLinkedRecords(window, request);
  // The handler may have added records, so the enabled state of the controls and the formulas are
  // brought up to date before returning.
  if (TQelDataWindowEditing* flow = FlowOf(window)) flow->UpdateControlEnabled();
  window.RefreshFormulas();
  return request.Selection;
}

// The lookup has three stages: place the table near the present value, let the handler of the
// window choose a record, and write the choice back. A link field receives the record's id; other
// fields, or an edit without a field, receive the text of the lookup columns.
void QelLookupLinkField(TQelDataWindow& window, TDataSet* dataSet, const std::string& fieldName,
                        const std::string& typed, const std::string& lookupColumns, const std::string& indexName,
                        const std::string& filter, const std::string& lookupTable, const std::string& comment,
                        const std::string& formName, TQelLookupTableEdit* edit) {
  std::unique_ptr<TVlnTable> table = HostTable(window, lookupTable);
  if (!table) return;
  auto* fields = dynamic_cast<TVlnDataSet*>(dataSet);
  TVlnFieldDef* def = fields != nullptr && !fieldName.empty() ? fields->FieldDefsVln().Find(fieldName) : nullptr;
  // A field name must be known to the data set, while an empty name is accepted and sends the
  // result to the edit. From here on, a definition that is not null implies that both data set
  // pointers are valid too.
  if (!fieldName.empty() && def == nullptr) return;
  SetFilter(*table, filter);
  if (def != nullptr) {
    table->Open();
    PositionLookup(*table, *dataSet, dataSet->FieldByName(fieldName), *def, typed, lookupColumns, edit != nullptr);
  }
  // The choosing window opens on the record found, in the given order.
  const int32_t found = table->Active() && !table->IsEmpty() ? table->GetCurrentRecordNo() : 0;
  table->SetIndexName(indexName);
  // Setting the index can move the table, so the position is carried over as a record number,
  // which does not depend on the order. Zero stands for no record.
  if (found > 0) table->GotoRecordNo(found);
  TQelSelectRecordsRequest request;
  request.Comment = !comment.empty() ? comment
                                     : Replaced(Ansi("Datensatz für '%s' selektieren oder neu eingeben und übernehmen"),
                                                "%s", fieldName);
  request.FormFile = FormFile(formName);
  request.LinkValues = typed;
  // The request borrows the table; the pointer remains valid until this function returns and frees
  // it.
  request.Table = table.get();
  // Without a field definition the positioning was skipped, and this is the first time the table
  // is opened here.
  table->Open();
  const int32_t result = window.OnSelectLinkedRecords ? window.OnSelectLinkedRecords(window, request) : 0;
  // Result 1 together with at least one record counts as a choice; a window without a handler
  // yields 0 and changes nothing.
  if (result != 1 || request.Selection.empty()) return;
  // With the filter off, the chosen record can be reached even if it does not match the filter, as
  // may happen with one newly entered. Of several records the first is taken.
  table->SetFiltered(false);
  table->GotoRecordNo(request.Selection.front());
  if (def != nullptr && def->DataTypeVln() == dtLink) {
    // The id is read through the engine's cursor, so that cursor must first be moved to the record
    // the table component stands on.
    table->UpdateCursorPos();
    const int32_t id = VlnGetRecordId(table->CursorHandle());
    dataSet->Edit();
    if (TField* field = dataSet->FieldByName(fieldName)) fields->SetLinkId(*field, id);
    return;
  }
  // The values are joined in the order of the columns: "rot" and "5" give "rot,5", the same comma
  // form that PositionLookup splits.
  std::string joined;
  for (const std::string& column : Split(lookupColumns, ',')) {
    TField* field = table->FieldByName(column);
    if (!joined.empty()) joined += ",";
    if (field != nullptr) joined += field->AsString();
  }
  // With a field name the text goes through the data set into the record; without one it is just
  // shown in the edit.
  if (!fieldName.empty())
    WriteField(*dataSet, fieldName, joined);
  else if (edit != nullptr)
    edit->SetShownText(joined);
}

// The text is replaced by the keys of the chosen records only when true is returned; the records
// already related are handed over as the initial selection.
bool QelLookupRelationField(TQelDataWindow& window, std::string& text, const std::string& indexName,
                            const std::string& filter, const std::string& lookupTable, const std::string& comment,
                            const std::string& formName) {
  std::unique_ptr<TVlnTable> table = HostTable(window, lookupTable);
  if (!table) return false;
  TQelSelectRecordsRequest request;
  table->Open();
  // The master source limits the table to the records related to the current one. Their numbers
  // are collected, and the limit is then lifted so that the user can choose among others as well.
  table->SetMasterSource(window.ControlDataSource());
  for (table->First(); !table->Eof(); table->Next()) request.Selection.push_back(table->GetCurrentRecordNo());
  table->SetMasterSource(nullptr);
  request.Comment = !comment.empty() ? comment
                                     : Replaced(Ansi("Datensätze für '%s' markieren oder neu eingeben und übernehmen"),
                                                "%s", lookupTable);
  // Filter and index come after the collecting, so a related record outside the filter still gets
  // into the initial selection.
  SetFilter(*table, filter);
  table->SetIndexName(indexName);
  request.FormFile = FormFile(formName);
  request.Marking = true;
  request.Table = table.get();
  const int32_t result = window.OnSelectLinkedRecords ? window.OnSelectLinkedRecords(window, request) : 0;
  if (result != 1) return false;
  std::string joined;
  for (size_t i = 0; i < request.Selection.size(); ++i) {
    table->GotoRecordNo(request.Selection[i]);
    table->UpdateCursorPos();
    // The buffer is zeroed and one byte longer than the length passed, so the text read from it
    // ends with a NUL. The cursor was synchronized just before, as the key comes from the engine's
    // current record.
    char key[256] = {};
    VlnGetKeyText(table->CursorHandle(), key, 255);
    // Keys are separated by a slash, so the records "rot" and "blau" give "rot/blau".
    if (i > 0) joined += "/";
    joined += key;
  }
  text = joined;
  return true;
}

// Works only while the window is editing or appending. A bound control uses the source of its own
// link, any other the source found for it. An abort ends the lookup silently, and other standard
// exceptions become a message instead of leaving the callback.
void QelControlLookup(TQelDataWindow& window, QObject* sender) {
  auto* edit = qobject_cast<TQelLookupTableEdit*>(sender);
  if (edit == nullptr || !Editing(window)) return;
  TDataSource* source =
      edit->Bound() && edit->Link().DataSource() != nullptr ? edit->Link().DataSource() : FindControlDataSource(edit);
  std::string field;
  edit->GetDataField(field);
  try {
    QelLookupLinkField(window, source != nullptr ? source->DataSet() : nullptr, field, edit->ShownText(),
                       edit->LookupColumns, edit->LookupIndexName, edit->LookupFilter, edit->LookupTable(),
                       edit->Comment, edit->LookupFormName, edit);
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    QelShowError(&window, QString::fromUtf8(e.what()) + QStringLiteral("."));
  }
}

void QelControlLookupRelation(TQelDataWindow& window, QObject* sender) {
  auto* edit = qobject_cast<TQelDBRelationEdit*>(sender);
  if (edit == nullptr || !Editing(window)) return;
  std::string text = edit->EntriesText();
  try {
    if (!QelLookupRelationField(window, text, edit->LookupIndexName, edit->LookupFilter, edit->LookupTable(),
                                edit->Comment, edit->LookupFormName))
      return;
    // Into editing first: entering it shows the field's value again.
    if (!edit->Link().Edit()) return;
    edit->ShowEntries(text);
    // The shown entries are not yet in the field; this call passes them on, after the link has
    // gone into editing.
    edit->UpdateRecord();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    QelShowError(&window, QString::fromUtf8(e.what()) + QStringLiteral("."));
  }
}

// The callback holds the window through a QPointer, so a control that outlives its window calls
// nothing. Without install an empty callback replaces the earlier one; controls of other classes
// are left alone.
void QelHookLookupControl(TQelDataWindow& window, QWidget* control, bool install) {
  QPointer<TQelDataWindow> owner(&window);
  if (auto* lookup = qobject_cast<TQelLookupTableEdit*>(control))
    lookup->LookupCallback = install ? TQelNotifyEvent([owner](QObject* sender) {
      if (owner) QelControlLookup(*owner, sender);
    })
                                     : TQelNotifyEvent();
  else if (auto* relation = qobject_cast<TQelDBRelationEdit*>(control))
    relation->LookupCallback = install ? TQelNotifyEvent([owner](QObject* sender) {
      if (owner) QelControlLookupRelation(*owner, sender);
    })
                                       : TQelNotifyEvent();
}

// Outside of editing the control is null, the casts below then give null as well, and the call
// ends in the message at the bottom. The same message appears when the focus is in a control of
// another kind.
void QelCouplingAction(TQelDataWindow& window) {
  QWidget* control = Editing(window) ? FocusedControl(window) : nullptr;
  // In a grid the command acts on the cell being edited.
  if (auto* grid = qobject_cast<TQelDataGrid*>(control))
    if (QWidget* cell = grid->OpenCellEditor()) control = cell;
  if (auto* relation = qobject_cast<TQelDBRelationEdit*>(control)) {
    relation->DoLookup();
    return;
  }
  // An edit that is not bound to a field is passed over here and leads to the message.
  if (auto* lookup = qobject_cast<TQelLookupTableEdit*>(control); lookup != nullptr && lookup->Bound()) {
    lookup->DoLookup();
    return;
  }
  Inform(window,
         "Um diesen Befehl ausführen zu können, muss der Editier- oder Neueingabemodus aktiviert sein.\r\nDer "
         "Eingabe-Cursor musss sich außerdem in einem Link- oder Relationsfeld befinden.");
}

// An empty field name stands for the field of the focused control. The field is sought in the main
// table, and nothing happens if it is missing or is neither a link nor a relation.
void QelCoupling(TQelDataWindow& window, const std::string& fieldName, const std::string& comment,
                 const std::string& formName) {
  std::string name = fieldName;
  if (name.empty())
    if (QWidget* control = FocusedControl(window))
      if (IQelMaskControl* mask = QelMaskControlOf(control)) mask->GetDataField(name);
  TVlnTable* main = window.MainTable();
  if (name.empty() || main == nullptr) return;
  TVlnFieldDef* def = main->FieldDefsVln().Find(name);
  TField* field = main->FindField(name);
  if (def == nullptr || field == nullptr) return;
  if (def->DataTypeVln() == dtLink) {
    // The definition's Specification serves as the name of the lookup table. The focused control
    // is passed if it is a lookup edit; otherwise it is null, and PositionLookup does not try the
    // typed text or the stored link.
    QelLookupLinkField(window, main, name, field->AsString(), std::string(), std::string(), std::string(),
                       def->Specification, comment, formName,
                       qobject_cast<TQelLookupTableEdit*>(FocusedControl(window)));
  } else if (def->DataTypeVln() == dtRelation) {
    std::string text = field->AsString();
    // The field is written only after an accepted choice, so cancelling does not put the main
    // table into editing.
    if (QelLookupRelationField(window, text, std::string(), std::string(), def->Specification, comment, formName))
      WriteField(*main, name, text);
  }
}

// True means that the name was one of the three handled here, even when the action was aborted;
// false leaves it to the caller. Exceptions other than EAbort pass through.
bool QelLinkedRecordsAction(TQelDataWindow& window, const QString& name) {
  try {
    if (name == QLatin1String("ActEditAddLinkedRecords")) {
      QelCouplingAction(window);
    } else if (name == QLatin1String("ActEditAppendLinkedRecords")) {
      // The empty table name brings up the choice dialog; mode 9 is also what command 1023 uses.
      QelAppendLinkedRecords(window, std::string(), std::string(), 9, std::string(),
                             Ansi("Verknüpfte Datensätze hinzufügen"), true);
    } else if (name == QLatin1String("ActViewLinkedRecords")) {
      const std::string base = window.MainTable() != nullptr ? window.MainTable()->GetTableBaseName() : std::string();
      QelViewLinkedRecords(window, std::string(), true, std::string(),
                           Replaced(Ansi("Verknüpfte Datensätze für %s betrachten"), "%s", base));
    } else {
      return false;
    }
  } catch (const EAbort&) {
  }
  return true;
}

// Runs a command with arguments from the caller's stack, counted from 1, and returns false for
// numbers it does not handle. Texts are converted to ANSI, the form the functions above work with.
bool QelLinkedRecordsCommand(TQelDataWindow& window, int32_t command, TUserStackBuilder* frame) {
  const auto text = [frame](int n) { return hvWideToAnsi(QelArgText(frame, n)); };
  switch (command) {
    case 1018:
      QelCoupling(window, text(1), text(2), text(3));
      return true;
    case 1022:
    case 1023: {
      // Both commands differ in the mode alone, 8 for 1022 and 9 for 1023. The comment is argument
      // 2 and the form argument 3, and the result is the number of selected records.
      const std::vector<int32_t> selection =
          QelAppendLinkedRecords(window, text(1), std::string(), command == 1022 ? 8 : 9, text(3), text(2), true);
      QelSetResultInteger(frame, static_cast<int64_t>(selection.size()));
      return true;
    }
    case 1028:
      // Argument 2 must be exactly 1 for the form view. Here the comment is argument 3 and the
      // form argument 4, and no result is set.
      QelViewLinkedRecords(window, text(1), QelArgInteger(frame, 2) == 1, text(4), text(3));
      return true;
    default:
      return false;
  }
}
