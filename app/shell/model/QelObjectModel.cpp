// Registering and removing the object model; see QelObjectModel.h.
#include "app/shell/model/QelObjectModel.h"

#include "app/shell/model/QelControlScriptClasses.h"
#include "app/shell/model/QelDataWindowCommands.h"
#include "app/shell/model/QelHostFrame.h"
#include "app/shell/model/QelMessenger.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelProjectPaths.h"
#include "app/shell/model/QelScriptNames.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

// Member number of a table's first index: the index at position 0 becomes 50, the one at position
// 2 becomes 52. Elements count from 1.
constexpr int16_t kFirstIndexMember = 50;

// A module file's name without folder and extension.
std::string ModuleName(const std::string& fileName) {
  const std::string file = QelExtractFileName(fileName);
  return file.substr(0, file.size() - QelExtractFileExt(file).size());
}

// The comma goes in front of every name but the first, so "A" and then "B" give "A,B" with no
// comma at either end.
void Append(std::string& list, const std::string& name) {
  if (!list.empty()) list += ",";
  list += name;
}

}  // namespace

// objects_ is built from host_, so host_ must stay declared before it in the class: members are
// initialised in the order of declaration, not of this list. The project, session, frame and
// messenger are held by reference and must outlive the model.
TQelObjectModel::TQelObjectModel(TQelProject& project, TVlnEasyScripting& scripting, TQelHostFrame& frame,
                                 TQelMessenger& messages, TQelFormClassLoader* forms)
    : project_(project),
      scripting_(scripting),
      frame_(frame),
      messages_(messages),
      forms_(forms),
      host_(project, scripting, frame, messages),
      objects_(project, host_) {}

TQelObjectModel::~TQelObjectModel() {
  // The session's handlers refer to this model: they go with it.
  try {
    // TakeBack walks the project and calls the session, so both must still exist here. An
    // exception must not leave a destructor, hence the catch around it.
    if (registered_ || !classes_.empty()) TakeBack();
  } catch (...) {
    // A session already closed has nothing left to take back.
  }
}

std::string TQelObjectModel::GetFormClassName(const TQelProjectForm& form) { return QelFormClassName(form); }

int32_t TQelObjectModel::NewObject(const std::string& className, TEasyObjectHandler handler) {
  return scripting_.RegisterObject(className, std::move(handler));
}

// Takes the handle by reference and sets it to 0, so dropping it again does nothing. This lets
// TakeBack run over a model that was only partly registered.
void TQelObjectModel::DropObject(int32_t& handle) {
  if (handle > 0) scripting_.UnregisterObject(handle);
  handle = 0;
}

void TQelObjectModel::DropClass(const std::string& name) { scripting_.UnregisterClass(name); }

// Each class is registered before objects are made of it, and the tables come before "Project"
// because RegisterTable collects the members of that class. A model already registered is removed
// first, so no handle is overwritten while its object still lives.
void TQelObjectModel::RegisterObjectModel() {
  if (registered_) UnregisterObjectModel();
  try {
    TQelMemberTable elementMembers = {QelPropertyRecord(1, "FileName", "String"),
                                      QelPropertyRecord(2, "CompleteName", "String")};
    elementClass_ = QelRegisterMemberClass(scripting_, "ProjectElement", "", elementMembers);
    // A name enters classes_ only after its registration succeeded, so TakeBack never tries to
    // remove a class that was refused.
    classes_.push_back("ProjectElement");

    // Registered one by one so that a failure leaves only the ones made
    // to be taken back.
    for (const std::string& name : QelControlScriptClassNames()) {
      QelRegisterMemberClass(scripting_, name, "", QelControlScriptClassMembers(name));
      classes_.push_back(name);
    }

    QelRegisterMemberClass(scripting_, "DataWnd", "", QelDataWindowClassMembers());
    classes_.push_back("DataWnd");
    QelRegisterMemberClass(scripting_, "Report", "", {});
    classes_.push_back("Report");

    TQelMemberTable projectMembers;
    // Filled in step with projectMembers: the table at position n here is member n + 1 of
    // "Project".
    objects_.ProjectMembers.clear();
    for (int i = 0; i < project_.GetFamilyCount(); ++i) RegisterTable(project_.GetFamily(i), projectMembers);

    projectClass_ = QelRegisterMemberClass(scripting_, "Project", "", projectMembers);
    classes_.push_back("Project");

    globalClass_ = QelRegisterMemberClass(scripting_, ":QelGlobal", "", TQelHostLibrary::Members());
    classes_.push_back(":QelGlobal");

    globalObject_ = NewObject(":QelGlobal", [this](int32_t kind, int32_t member, int16_t& status,
                                                   TUserStackBuilder* frame, bool execute) {
      host_.CallHostFunction(kind, member, status, frame, execute);
    });
    projectObject_ = NewObject("Project", [this](int32_t, int32_t member, int16_t& status, TUserStackBuilder* frame,
                                                 bool) { objects_.CallProjectFunction(member, status, frame); });
    // The host library gets the handle only once the project object exists; TakeBack sets it back
    // to 0.
    host_.ProjectObject = projectObject_;
    // Set last, so Registered() stays false while anything can still fail.
    registered_ = true;
  } catch (...) {
    TakeBack();
    throw;
  }
}

// Makes the objects of the table's elements and indexes and gathers their member records, then
// registers the table's class from these records and makes its object. Finally it adds the table
// to the members of "Project".
void TQelObjectModel::RegisterTable(TQelProjectFamily& family, TQelMemberTable& projectMembers) {
  TQelOpenTable* table = frame_.FindTableByName(family.Name);
  // A table that is not open in the frame is left out entirely: no class, no objects and no
  // project member.
  if (table == nullptr || !table->Active()) return;

  // An object's handler finds its element or table through the handle kept
  // there, which is known only once the object is made.
  auto elementHandler = [this](const TQelProjectElement* element) {
    // The handler keeps the element's address and reads ScriptObject at each call. The elements
    // must therefore not move or be destroyed while the model is registered.
    return [this, element](int32_t, int32_t member, int16_t& status, TUserStackBuilder* frame, bool) {
      objects_.CallProjectElementClass(element != nullptr ? element->ScriptObject : 0, member, status, frame);
    };
  };

  TQelMemberTable members;
  for (int i = 0; i < family.GetElementCount(); ++i) {
    TQelProjectElement& element = family.GetElement(i);
    const std::string name = QelScriptMemberName(element.Name);
    // A skipped element still uses up its number, because the number comes from the position. If
    // the second of three names is unusable, the other two are members 1 and 3.
    if (!QelIsScriptMemberName(name)) continue;
    element.ScriptObject = NewObject("ProjectElement", elementHandler(&element));
    if (auto* form = dynamic_cast<TQelProjectForm*>(&element)) {
      // The form's class is registered while its table is still being gathered, so it stands
      // before the table's class in classes_.
      form->ScriptClass = RegisterFormClass(*form);
      // A form-bound module is no member of its table; its object lets a
      // program in the module's class ask for its names all the same.
      if (form->HasModule())
        form->GetModule().ScriptObject = NewObject("ProjectElement", elementHandler(&form->GetModule()));
    }
    members.push_back(QelPropertyRecord(static_cast<int16_t>(i + 1), name, "ProjectElement"));
  }

  family.ClearIndexObjects();
  const std::vector<std::string> indexes = table->IndexNames();
  for (size_t i = 0; i < indexes.size(); ++i) {
    const std::string name = QelIndexMemberName(indexes[i]);
    // As with elements, a skipped index leaves a gap: both the number and the slot in the family
    // follow the position in IndexNames.
    if (!QelIsScriptMemberName(name)) continue;
    // Index objects belong to no element: their members answer status -1.
    family.SetIndexObject(static_cast<int>(i), NewObject("ProjectElement", elementHandler(nullptr)));
    members.push_back(QelPropertyRecord(static_cast<int16_t>(kFirstIndexMember + i), name, "ProjectElement"));
  }

  const std::string className = QelTableClassName(family.Name);
  family.ScriptClass = QelRegisterMemberClass(scripting_, className, "", members);
  classes_.push_back(className);
  // The family is captured by reference and its handle read at call time, because ScriptObject is
  // assigned only after NewObject returns.
  family.ScriptObject =
      NewObject(className, [this, &family](int32_t, int32_t member, int16_t& status, TUserStackBuilder* frame, bool) {
        objects_.CallFamilyClass(family.ScriptObject, member, status, frame);
      });

  const std::string tableMember = QelScriptMemberName(family.Name);
  // A table whose name cannot be a member name keeps its class and object but gets no property in
  // "Project".
  if (!QelIsScriptMemberName(tableMember)) return;
  // Pushed before the size is read, so the first table gets number 1. Tables left out use no
  // number here, unlike skipped elements: if the first table is closed, the second becomes member
  // 1.
  objects_.ProjectMembers.push_back(&family);
  projectMembers.push_back(
      QelPropertyRecord(static_cast<int16_t>(objects_.ProjectMembers.size()), tableMember, className));
}

// A form that fails to load does not stop the registration: the error is shown, the form gets
// class id 0 and the remaining elements follow.
int32_t TQelObjectModel::RegisterFormClass(TQelProjectForm& form) {
  if (forms_ == nullptr) return 0;
  const std::string className = GetFormClassName(form);
  try {
    const int32_t id = forms_->LoadFormClass(scripting_, form, className);
    // Only a class that was really made is remembered for removal.
    if (id > 0) classes_.push_back(className);
    return id > 0 ? id : 0;
  } catch (const std::exception& e) {
    messages_.ShowError("Fehler beim Registrieren der Formularklasse " + std::string(e.what()));
    return 0;
  }
}

void TQelObjectModel::UnregisterObjectModel() {
  // The program is unloaded before the objects it may use are removed, and this happens even when
  // nothing is registered.
  scripting_.UnloadProgram();
  if (!registered_ && classes_.empty()) return;
  TakeBack();
}

// Also cleans up after a registration that broke off half-way, so it relies on no step having been
// completed. Objects go before the classes they were made of.
void TQelObjectModel::TakeBack() {
  registered_ = false;
  DropObject(globalObject_);
  DropObject(projectObject_);
  host_.ProjectObject = 0;
  for (int i = 0; i < project_.GetFamilyCount(); ++i) {
    TQelProjectFamily& family = project_.GetFamily(i);
    for (int k = 0; k < family.GetIndexObjectCount(); ++k) {
      // DropObject zeroes only this local copy; the family's own list is emptied by
      // ClearIndexObjects after the loop.
      int32_t handle = family.GetIndexObject(k);
      DropObject(handle);
    }
    family.ClearIndexObjects();
    for (int k = 0; k < family.GetElementCount(); ++k) {
      TQelProjectElement& element = family.GetElement(k);
      DropObject(element.ScriptObject);
      if (auto* form = dynamic_cast<TQelProjectForm*>(&element)) {
        DropObject(form->GetModule().ScriptObject);
        // Only the id is reset here; the class itself is dropped by name through classes_ further
        // down.
        form->ScriptClass = 0;
      }
    }
    DropObject(family.ScriptObject);
    family.ScriptClass = 0;
  }
  objects_.ProjectMembers.clear();
  // The fixed classes first (":QelGlobal", "Project", "ProjectElement",
  // the controls, "DataWnd", "Report"), then the tables' and forms'.
  std::vector<std::string> fixed = {":QelGlobal", "Project", "ProjectElement"};
  for (const std::string& name : QelControlScriptClassNames()) fixed.push_back(name);
  fixed.push_back("DataWnd");
  fixed.push_back("Report");
  // A fixed class that was never registered is simply not found. The break is needed because erase
  // invalidates the iterator. What then remains in classes_ are the form and table classes.
  for (const std::string& name : fixed)
    for (auto it = classes_.begin(); it != classes_.end(); ++it)
      if (*it == name) {
        DropClass(name);
        classes_.erase(it);
        break;
      }
  for (const std::string& name : classes_) DropClass(name);
  classes_.clear();
  globalClass_ = projectClass_ = elementClass_ = 0;
}

// A name with a dot is looked up as an element, one without as a table. The list runs from the
// other tables' modules through the table's own to its main module, and ends with the form's
// module.
std::string TQelObjectModel::ModuleUsesList(const std::string& name, const std::string& moduleFileName,
                                            bool restricted) const {
  const TQelProjectFamily* table = nullptr;
  const TQelProjectForm* form = nullptr;
  if (name.find('.') != std::string::npos) {
    const TQelProjectElement* element = project_.FindElementByQualifiedName(name);
    form = dynamic_cast<const TQelProjectForm*>(element);
    // An element that is not a form leaves the table null, so the result is just the module's own
    // name.
    if (form != nullptr) table = form->Family;
  } else {
    table = project_.FindFamilyByName(name);
  }
  if (table == nullptr) return ModuleName(moduleFileName);

  std::string list;
  const TQelProjectModule* main = table->FindModule();
  // A restricted list skips this loop altogether.
  for (int i = 0; i < project_.GetFamilyCount() && !restricted; ++i) {
    const TQelProjectFamily& other = project_.GetFamily(i);
    if (&other == table) continue;
    for (int k = 0; k < other.GetElementCount(); ++k)
      if (const auto* m = dynamic_cast<const TQelProjectModule*>(&other.GetElement(k))) Append(list, ModuleName(m->FileName));
  }
  for (int k = 0; k < table->GetElementCount(); ++k) {
    const auto* m = dynamic_cast<const TQelProjectModule*>(&table->GetElement(k));
    // The main module is held back here so that it follows its table's other modules.
    if (m != nullptr && m != main) Append(list, ModuleName(m->FileName));
  }
  if (main != nullptr) Append(list, ModuleName(main->FileName));
  // A form's module is not among the table's elements, so the loops above do not add it.
  if (form != nullptr && form->HasModule()) Append(list, ModuleName(form->GetModule().FileName));
  return list;
}

// The module's file name matters only when the name leads to no table; otherwise the list comes
// from the project alone.
void TQelObjectModel::GetModuleUses(const std::string& name, TVlnEasyModule& module, bool restricted) {
  try {
    const std::string list = ModuleUsesList(name, module.FileName, restricted);
    if (module.Scripting == nullptr) throw Exception("EasyScripting not open");
    module.Scripting->UseUnits(list);
  } catch (const std::exception&) {
    // The text is the same whatever was caught, so the cause does not reach the user.
    messages_.ShowInformation("Modul nicht gefunden. Übersetzen Sie die Anwendung neu.");
  }
}
