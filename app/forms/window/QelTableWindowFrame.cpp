// The frame's table windows; see QelDataWindowFrame.h.
#include "app/forms/window/QelDataWindowFrame.h"

#include <memory>
#include <stdexcept>

#include "app/forms/window/QelTableWindow.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelTextFolding.h"
#include "components/table/VlnTable.h"
#include "foundation/hvCodePage.h"

namespace {

std::string WithoutExtension(const std::string& name) {
  // Only the last dot counts: "a.b.c" becomes "a.b", and a name without a dot comes back whole.
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

// Returns a window the caller takes over, or null when the table did not open, and throws when the
// table is unknown or a step fails.
TQelTableWindow* TQelDataWindowFrame::CreateTableWindow(QWidget* owner, const std::string& tableName) {
  TQelProject* project = Project();
  TQelProjectFamily* family = nullptr;
  const std::string wanted = QelFoldText(WithoutExtension(tableName));
  // Without a project the loop does not run and the name counts as not found.
  for (int i = 0; project != nullptr && i < project->GetFamilyCount(); ++i)
    if (QelFoldText(project->GetFamily(i).Name) == wanted) family = &project->GetFamily(i);
  if (family == nullptr) throw std::runtime_error("Tabelle '" + hvAnsiToUtf8(tableName) + "' nicht gefunden");
  auto window = std::make_unique<TQelTableWindow>(owner);
  try {
    window->setWindowTitle(GetWindowCaption(tableName, 3, 0));
    // The standard grid's page: the workspace sizes the sub-window by it.
    window->resize(640, 400);
    window->ElementName = tableName;
    // The frame's element windows store kind 3 once made; the linked-records
    // runs keep this one.
    window->WindowKind = 4;
    window->UserModeFlag = UserMode;
    window->Caption = family->Name;
    // The window gets a pointer to the frame's own list, so refilling it changes what earlier
    // windows with that pointer see as well.
    projectTables_.clear();
    for (const auto& t : OpenTables()) projectTables_.push_back(t.get());
    window->ProjectTables = &projectTables_;
    std::unique_ptr<TQelTableComponent> table = CreateTableComponent(*family);
    // Taken before the move: the window owns the component from then on, and the reference still
    // reaches it.
    TQelTableComponent& opened = *table;
    window->SetTable(std::move(table));
    // Keeps the low three bits only: 13 becomes 5.
    window->SetTableRights(static_cast<uint8_t>(family->GetRights() & 7));
    window->SetScripting(Scripting());
    if (TQelProjectModule* module = family->FindModule()) window->ModuleFileName = module->FileName;
    InstallWindowEvents(*window);
    // A table that does not open was reported: no window.
    if (!OpenProjectTable(opened, *family, false)) return nullptr;
    window->OpenDataSets();
  } catch (const std::exception& e) {
    // The window goes before the error travels on, and only the error's message text is kept.
    window.reset();
    throw std::runtime_error(e.what());
  }
  return window.release();
}
