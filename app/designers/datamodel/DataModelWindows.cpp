/*
 * Builds a data model window, hands it the frame's database and tables, and wires its events to
 * lambdas that call back into the frame. The lambdas hold the frame by reference, so the frame
 * must outlive the window. Column refreshes go the other way, from the caller into the window.
 */
#include "app/designers/datamodel/DataModelWindows.h"

#include <QObject>

#include <vector>

#include "app/designers/datamodel/DataModelFrm.h"
#include "app/designers/datamodel/DataModelLinks.h"
#include "app/designers/datamodel/TableElementsFrm.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelTableComponent.h"

namespace {

// The window's list of the frame's tables, which it reads but does not own;
// it lives as long as the window.
class TableList : public QObject {
 public:
  explicit TableList(QObject* owner) : QObject(owner) {}
  std::vector<TComponent*> tables;
};

}  // namespace

TQelStandardForm* TDataModelWindows::CreateDataModelWindow(TQelFrame& frame) {
  auto* window = new TDataModelFrm;
  // Being the window's child, the list is deleted with it.
  auto* list = new TableList(window);
  // Raw pointers, collected once at creation; the frame keeps ownership.
  for (const auto& table : frame.OpenTables()) list->tables.push_back(table.get());
  window->ProjectDatabase = frame.ProjectDb();
  window->SetTables(&list->tables);
  window->EditTableStructure = [&frame](QObject*, const std::string& name) { frame.DataModelDesignTable(name); };
  window->ViewTableStructure = [&frame](QObject*, const std::string& name) {
    frame.DataModelShowTableStructure(name);
  };
  window->RenameTable = [&frame](QObject*, const std::string& name) { frame.DataModelRenameTable(name); };
  window->CreateFullTextIndex = [&frame](QObject*, const std::string& name) { frame.DataModelFulltextIndex(name); };
  window->AddTable = [&frame](QObject*, const std::string& file) { frame.DataModelAddTable(file); };
  window->LinksChanged = [&frame](QObject*) {
    // Tested when the event arrives, since both are dereferenced below.
    if (frame.Project() != nullptr && frame.ProjectDb() != nullptr)
      DataModelLinksChanged(*frame.ProjectDb(), *frame.Project(), frame.ProjectWindow());
  };
  window->RebuildTableFrames();
  return window;
}

void TDataModelWindows::RefreshTableColumns(TQelStandardForm& window, const std::string& tableName) {
  // A window of another class gives null here and is ignored.
  if (auto* dataModel = qobject_cast<TDataModelFrm*>(&window)) dataModel->RefreshTableColumns(tableName);
}

TDataModelWindows& DataModelWindows() {
  static TDataModelWindows windows;
  return windows;
}
