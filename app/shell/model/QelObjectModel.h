// The object model of the open project: the script classes and objects
// through which the project's programs reach the application, registered
// with the frame's scripting session when a project opens and removed
// before it closes or its structure changes.
//
// Registration order: "ProjectElement", the control classes, "DataWnd",
// "Report", per active table its elements' and indexes' objects, the form
// classes, its "FamilyClass_" class and object, then "Project" and
// ":QelGlobal" with their objects.  The handles live where the project
// model keeps them (elements, tables, forms); the model's own are below.
//
// Invariants:
// - Registered() exactly while the classes and objects are registered; a
//   registration that fails part-way is taken back before its error passes
//   on, so the next registration starts from nothing.
// - Every handle and class id is 0 while not registered.
// - Object handles belong to the scripting session the model was given;
//   the session reaches its host objects only while it is the most
//   recently opened one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/model/QelHostLibrary.h"
#include "app/shell/model/QelProjectScriptObjects.h"
#include "language/scripting/VlnEasyScripting.h"

class TQelHostFrame;
class TQelMessenger;
class TQelProject;
class TQelProjectFamily;
class TQelProjectForm;
class TVlnEasyModule;
class TVlnEasyScripting;

// Registers the language class of a form (the forms' layer implements it
// over the form model).
class TQelFormClassLoader {
 public:
  virtual ~TQelFormClassLoader() = default;
  // Reads the form's file and registers its class under the name, derived
  // from "DataWnd": the class id, 0 when the class could not be registered
  // (reported by the loader).  Raises when the form file cannot be read.
  virtual int32_t LoadFormClass(TVlnEasyScripting& scripting, const TQelProjectForm& form,
                                const std::string& className) = 0;
};

class TQelObjectModel {
 public:
  // Without a form-class loader forms get no class (class id 0).
  TQelObjectModel(TQelProject& project, TVlnEasyScripting& scripting, TQelHostFrame& frame, TQelMessenger& messages,
                  TQelFormClassLoader* forms = nullptr);
  ~TQelObjectModel();
  TQelObjectModel(const TQelObjectModel&) = delete;
  TQelObjectModel& operator=(const TQelObjectModel&) = delete;

  // Registers everything for the project; the scripting session's errors
  // pass on (after what was registered is taken back).
  void RegisterObjectModel();
  // Unloads the program; when registered, removes every object and class.
  void UnregisterObjectModel();
  bool Registered() const { return registered_; }

  static std::string GetFormClassName(const TQelProjectForm& form);
  // The modules a module may use, as the comma-separated list handed to
  // the scripting session: for an element's qualified name or a table
  // name; restricted lists leave out the other tables' modules.
  std::string ModuleUsesList(const std::string& name, const std::string& moduleFileName, bool restricted) const;
  // Hands the list to the module's session; a failure is shown ("Modul
  // nicht gefunden. ...") and not passed on.
  void GetModuleUses(const std::string& name, TVlnEasyModule& module, bool restricted);

  TQelHostLibrary& Host() { return host_; }
  TQelProjectScriptObjects& ProjectObjects() { return objects_; }
  TVlnEasyScripting& Scripting() { return scripting_; }
  TQelProject& Project() { return project_; }
  TQelHostFrame& Frame() { return frame_; }
  TQelMessenger& Messages() { return messages_; }

  int32_t GlobalClass() const { return globalClass_; }
  int32_t GlobalObject() const { return globalObject_; }
  int32_t ProjectClass() const { return projectClass_; }
  int32_t ProjectObject() const { return projectObject_; }
  int32_t ProjectElementClass() const { return elementClass_; }

 private:
  void RegisterTable(TQelProjectFamily& family, TQelMemberTable& projectMembers);
  int32_t RegisterFormClass(TQelProjectForm& form);
  int32_t NewObject(const std::string& className, TEasyObjectHandler handler);
  void DropObject(int32_t& handle);
  void DropClass(const std::string& name);
  void TakeBack();

  TQelProject& project_;
  TVlnEasyScripting& scripting_;
  TQelHostFrame& frame_;
  TQelMessenger& messages_;
  TQelFormClassLoader* forms_;
  TQelHostLibrary host_;
  TQelProjectScriptObjects objects_;
  bool registered_ = false;
  int32_t globalClass_ = 0;
  int32_t globalObject_ = 0;
  int32_t projectClass_ = 0;
  int32_t projectObject_ = 0;
  int32_t elementClass_ = 0;
  // Classes in the order registered, taken back in the same order.
  std::vector<std::string> classes_;
};
