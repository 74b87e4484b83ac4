/*
 * Keeps a database application in memory as an ordered list of tables with their elements, and
 * finds these by name, path or script handle. Project-wide searches ask the tables in list order
 * and stop at the first match, so the order decides between duplicates. Putting an element into a
 * table also sets its link back to that table, which complete names and later searches rely on. A
 * position outside a list raises EListError, while a search without a match returns null, -1 or
 * false. Passwords go through one scramble for both directions, and table keys are held combined
 * with the master key, so the two must change together.
 */
#include "app/shell/model/QelProject.h"

#include <sys/stat.h>

#include <algorithm>

#include "app/shell/model/QelProjectPaths.h"
#include "app/shell/model/QelTextFolding.h"
#include "engine/storage/VlnEncryption.h"
#include "foundation/hvObject.h"
#include "platform/hvOSPath.h"

// The cut comes before the scrambling, so a password of 45 characters is held, and later read
// back, as its first 40, without any notice to the caller.
std::string QelScramblePassword(const std::string& text) {
  std::string s = text.substr(0, std::min(text.size(), kQelMaxPasswordLength));
  VlnScrambleMarker(s);
  return s;
}

namespace {

// Never returns, so callers can use the index right after their range check without an else
// branch.
[[noreturn]] void RaiseIndex(int index) { throw EListError("List index out of bounds (" + std::to_string(index) + ")"); }

}  // namespace

// ---- elements

std::string TQelProjectElement::GetCompleteName() const { return (Family ? Family->Name : std::string()) + "." + Name; }

void TQelProjectElement::MakeAbsolute(const std::string& base) { FileName = QelMakeAbsolutePath(base, FileName); }
void TQelProjectElement::MakeRelative(const std::string& base) { FileName = QelMakeRelativePath(base, FileName); }

// Leaves out Family, because a clone is constructed with the table it is meant for. The script
// handle is copied, so the copy and its source carry the same number until one of them is set
// anew.
void TQelProjectElement::CopyBaseTo(TQelProjectElement& target) const {
  target.Name = Name;
  target.FileName = FileName;
  target.ScriptObject = ScriptObject;
}

std::unique_ptr<TQelProjectElement> TQelProjectReport::Clone(TQelProjectFamily* family) const {
  auto e = std::make_unique<TQelProjectReport>(family);
  CopyBaseTo(*e);
  return e;
}

std::unique_ptr<TQelProjectElement> TQelProjectJob::Clone(TQelProjectFamily* family) const {
  auto e = std::make_unique<TQelProjectJob>(family);
  CopyBaseTo(*e);
  return e;
}

std::string TQelProjectModule::GetCompleteName() const {
  // A module of its own is named like other elements. A form-bound one puts the form's name in
  // between, as in "Kunden.Eingabe.Modul_Eingabe".
  if (!Form) return TQelProjectElement::GetCompleteName();
  return (Family ? Family->Name : std::string()) + "." + Form->Name + "." + Name;
}

// Form stays null in the copy, so cloning a form-bound module by itself yields an independent one.
// TQelProjectForm::Clone therefore fills the new form's own module instead of calling this.
std::unique_ptr<TQelProjectElement> TQelProjectModule::Clone(TQelProjectFamily* family) const {
  auto e = std::make_unique<TQelProjectModule>(family);
  CopyBaseTo(*e);
  return e;
}

// The module is created with the form and lives as long as it does, so GetModule can return a
// reference even when no module file is named. HasModule tells the two situations apart.
TQelProjectForm::TQelProjectForm(TQelProjectFamily* family)
    : TQelProjectElement(family), module_(std::make_unique<TQelProjectModule>(family)) {
  module_->Form = this;
}

// The module has its own pointer to the table and builds its complete name from it, so both have
// to change together.
void TQelProjectForm::SetFamily(TQelProjectFamily* family) {
  Family = family;
  module_->Family = family;
}

std::unique_ptr<TQelProjectElement> TQelProjectForm::Clone(TQelProjectFamily* family) const {
  auto e = std::make_unique<TQelProjectForm>(family);
  CopyBaseTo(*e);
  // The setters replace only the bits of their own masks; the remaining bits of Flags keep the
  // value of a new form. ScriptClass is not copied and stays 0.
  e->SetRights(GetRights());
  e->SetUsage(GetUsage());
  e->Extra = Extra;
  e->module_->Family = module_->Family;
  // Copied field by field, because the new form already has a module whose Form points to it;
  // taking over the source's module object would tie it to the wrong form.
  e->module_->Name = module_->Name;
  e->module_->FileName = module_->FileName;
  e->module_->ScriptObject = module_->ScriptObject;
  return e;
}

// The search by path covers the form-bound module too, so its path has to be converted along with
// the form's.
void TQelProjectForm::MakeAbsolute(const std::string& base) {
  TQelProjectElement::MakeAbsolute(base);
  module_->MakeAbsolute(base);
}

void TQelProjectForm::MakeRelative(const std::string& base) {
  TQelProjectElement::MakeRelative(base);
  module_->MakeRelative(base);
}

// Looks at the file name part and not at the whole path, so a path whose name part is empty counts
// as no module.
bool TQelProjectForm::HasModule() const { return !QelExtractFileName(module_->FileName).empty(); }

// ---- families

void TQelProjectFamily::AddElement(std::unique_ptr<TQelProjectElement> element) {
  element->SetFamily(this);
  elements_.push_back(std::move(element));
}

void TQelProjectFamily::InsertElement(int index, std::unique_ptr<TQelProjectElement> element) {
  // An index equal to the count is allowed and appends. The check comes before any change, so
  // after a failure the list is as it was, but the element passed in is destroyed.
  if (index < 0 || index > GetElementCount()) RaiseIndex(index);
  element->SetFamily(this);
  elements_.insert(elements_.begin() + index, std::move(element));
}

// Removing destroys the element, so the caller's pointer is invalid afterwards. An element that is
// not in this table is ignored.
void TQelProjectFamily::RemoveElement(const TQelProjectElement* element) {
  int i = IndexOfElement(element);
  if (i >= 0) elements_.erase(elements_.begin() + i);
}

// Compares addresses, not names. A form-bound module is not in the list itself and gives -1, which
// also makes FindFamilyOfElement return null for it.
int TQelProjectFamily::IndexOfElement(const TQelProjectElement* element) const {
  for (size_t i = 0; i < elements_.size(); ++i)
    if (elements_[i].get() == element) return static_cast<int>(i);
  return -1;
}

TQelProjectElement& TQelProjectFamily::GetElement(int index) const {
  if (index < 0 || index >= GetElementCount()) RaiseIndex(index);
  return *elements_[static_cast<size_t>(index)];
}

// Form-bound modules are not searched here, unlike in the searches by path and by handle.
TQelProjectElement* TQelProjectFamily::FindElementByName(const std::string& name) const {
  for (const auto& e : elements_)
    if (QelSameText(e->Name, name)) return e.get();
  return nullptr;
}

TQelProjectElement* TQelProjectFamily::FindElementByFileName(const std::string& path) const {
  for (const auto& e : elements_) {
    if (QelSameText(e->FileName, path)) return e.get();
    if (auto* form = dynamic_cast<TQelProjectForm*>(e.get()))
      if (QelSameText(form->GetModule().FileName, path)) return &form->GetModule();
  }
  return nullptr;
}

// Folders are ignored on both sides, so a full path may be passed; with equal file names in
// different folders the first element wins.
TQelProjectElement* TQelProjectFamily::FindElementByFileNameOnly(const std::string& fileName) const {
  const std::string wanted = QelExtractFileName(fileName);
  for (const auto& e : elements_) {
    if (QelSameText(QelExtractFileName(e->FileName), wanted)) return e.get();
    if (auto* form = dynamic_cast<TQelProjectForm*>(e.get()))
      if (QelSameText(QelExtractFileName(form->GetModule().FileName), wanted)) return &form->GetModule();
  }
  return nullptr;
}

TQelProjectElement* TQelProjectFamily::FindElementByScriptObject(int32_t handle) const {
  // Handle 0 is every element that has no object: it names none of them.
  if (handle <= 0) return nullptr;
  for (const auto& e : elements_) {
    if (e->ScriptObject == handle) return e.get();
    if (auto* form = dynamic_cast<TQelProjectForm*>(e.get()))
      if (form->GetModule().ScriptObject == handle) return &form->GetModule();
  }
  return nullptr;
}

// Returns the first module in element order, so inserting another one before it changes the
// result. Form-bound modules are not considered, as they are reached only through their forms.
TQelProjectModule* TQelProjectFamily::FindModule() const {
  for (const auto& e : elements_)
    if (auto* m = dynamic_cast<TQelProjectModule*>(e.get())) return m;
  return nullptr;
}

// A new form starts with the flags 0xFEFF, which include 0x1000 and 0x2000, so it answers to this
// search and to FindLinkedRecordsForm until its usage is set otherwise.
TQelProjectForm* TQelProjectFamily::FindUserModeForm() const {
  for (const auto& e : elements_)
    if (auto* f = dynamic_cast<TQelProjectForm*>(e.get()); f && (f->GetUsage() & fuUserMode)) return f;
  return nullptr;
}

TQelProjectForm* TQelProjectFamily::FindLinkedRecordsForm() const {
  for (const auto& e : elements_)
    if (auto* f = dynamic_cast<TQelProjectForm*>(e.get()); f && (f->GetUsage() & fuLinkedRecords)) return f;
  return nullptr;
}

std::string TQelProjectFamily::GetTableFileName() const { return QelExtractFileName(FileName); }

std::string TQelProjectFamily::GetPassword() const { return QelScramblePassword(ScrambledPassword); }
void TQelProjectFamily::SetPassword(const std::string& clearText) { ScrambledPassword = QelScramblePassword(clearText); }

int32_t TQelProjectFamily::GetIndexObject(int index) const {
  if (index < 0 || index >= GetIndexObjectCount()) RaiseIndex(index);
  return indexObjects_[static_cast<size_t>(index)];
}

// Grows the list as needed and fills the gap with 0: setting position 3 in an empty list makes
// four entries, the first three without an object. Reading does not grow it; GetIndexObject raises
// beyond the end.
void TQelProjectFamily::SetIndexObject(int index, int32_t handle) {
  if (index < 0) RaiseIndex(index);
  if (index >= GetIndexObjectCount()) indexObjects_.resize(static_cast<size_t>(index) + 1, 0);
  indexObjects_[static_cast<size_t>(index)] = handle;
}

int TQelProjectFamily::IndexOfIndexObject(int32_t handle) const {
  // Entries without an object hold 0, so a search for 0 would otherwise report the first of them
  // as a match.
  if (handle <= 0) return -1;
  for (size_t i = 0; i < indexObjects_.size(); ++i)
    if (indexObjects_[i] == handle) return static_cast<int>(i);
  return -1;
}

// The table file and the elements are relative to different folders, as the database may lie
// outside the project's folder. MakeRelative needs the same two folders to undo this.
void TQelProjectFamily::MakeAbsolute(const std::string& databaseFolder, const std::string& projectFolder) {
  FileName = QelMakeAbsolutePath(databaseFolder, FileName);
  for (auto& e : elements_) e->MakeAbsolute(projectFolder);
}

void TQelProjectFamily::MakeRelative(const std::string& databaseFolder, const std::string& projectFolder) {
  FileName = QelMakeRelativePath(databaseFolder, FileName);
  for (auto& e : elements_) e->MakeRelative(projectFolder);
}

// ---- database

TDatabaseType TQelProjectDatabase::GetDatabaseType() const {
  return QelExtractFileExt(Location).empty() ? dtDirectory : dtSingleFile;
}

// ---- project

int TQelProject::AddFamily(std::unique_ptr<TQelProjectFamily> family) {
  families_.push_back(std::move(family));
  return GetFamilyCount() - 1;
}

int TQelProject::IndexOfFamily(const TQelProjectFamily* family) const {
  for (size_t i = 0; i < families_.size(); ++i)
    if (families_[i].get() == family) return static_cast<int>(i);
  return -1;
}

// `to` is the position the family has afterwards: moving 0 to 2 in A, B, C, D first leaves B, C, D
// and then gives B, C, A, D. Both positions are checked before anything is taken out, so a failure
// leaves the list unchanged.
void TQelProject::MoveFamily(int from, int to) {
  if (from < 0 || from >= GetFamilyCount()) RaiseIndex(from);
  if (to < 0 || to >= GetFamilyCount()) RaiseIndex(to);
  auto moved = std::move(families_[static_cast<size_t>(from)]);
  families_.erase(families_.begin() + from);
  families_.insert(families_.begin() + to, std::move(moved));
}

// Destroys the family together with its elements, so pointers to any of them must not be used
// afterwards.
void TQelProject::RemoveFamily(const TQelProjectFamily* family) {
  int i = IndexOfFamily(family);
  if (i >= 0) families_.erase(families_.begin() + i);
}

TQelProjectFamily& TQelProject::GetFamily(int index) const {
  if (index < 0 || index >= GetFamilyCount()) RaiseIndex(index);
  return *families_[static_cast<size_t>(index)];
}

TQelProjectFamily* TQelProject::FindFamilyByName(const std::string& nameOrFileName) const {
  // An extension in the argument switches from table names to file names, with the folder ignored.
  // A table whose own name contains an extension is therefore not found by that name.
  const bool byFile = !QelExtractFileExt(nameOrFileName).empty();
  const std::string fileName = QelExtractFileName(nameOrFileName);
  for (const auto& f : families_) {
    if (byFile ? QelSameText(QelExtractFileName(f->FileName), fileName) : QelSameText(f->Name, nameOrFileName))
      return f.get();
  }
  return nullptr;
}

TQelProjectFamily* TQelProject::FindFamilyByFileName(const std::string& path) const {
  for (const auto& f : families_)
    if (QelSameText(f->FileName, path)) return f.get();
  return nullptr;
}

TQelProjectFamily* TQelProject::FindFamilyByScriptObject(int32_t handle) const {
  if (handle <= 0) return nullptr;
  for (const auto& f : families_)
    if (f->ScriptObject == handle) return f.get();
  return nullptr;
}

bool TQelProject::FindFamilyByIndexObject(int32_t handle, TQelProjectFamily*& family, int& index) const {
  for (const auto& f : families_) {
    int i = f->IndexOfIndexObject(handle);
    if (i >= 0) {
      family = f.get();
      index = i;
      return true;
    }
  }
  // Both results are set on failure too, so a caller never keeps values from an earlier search.
  family = nullptr;
  index = -1;
  return false;
}

TQelProjectFamily* TQelProject::FindFamilyOfElement(const TQelProjectElement* element) const {
  for (const auto& f : families_)
    if (f->IndexOfElement(element) >= 0) return f.get();
  return nullptr;
}

// Splits at the first dot only: in "Kunden.A.B" the element sought is "A.B". The part before the
// dot has no extension, so FindFamilyByName compares it with table names. Text that has no dot or
// starts with one finds nothing.
TQelProjectElement* TQelProject::FindElementByQualifiedName(const std::string& text) const {
  size_t dot = text.find('.');
  if (dot == std::string::npos || dot == 0) return nullptr;
  TQelProjectFamily* family = FindFamilyByName(text.substr(0, dot));
  if (!family) return nullptr;
  const std::string rest = text.substr(dot + 1);
  for (int i = 0; i < family->GetElementCount(); ++i)
    if (QelSameText(family->GetElement(i).Name, rest)) return &family->GetElement(i);
  return nullptr;
}

TQelProjectElement* TQelProject::FindElementByName(const std::string& text) const {
  // The qualified reading comes first, so "Kunden.Liste" means that table's element even if an
  // earlier table has an element with this whole text as its name. A plain name falls through to
  // the loop.
  if (TQelProjectElement* e = FindElementByQualifiedName(text)) return e;
  for (const auto& f : families_)
    if (TQelProjectElement* e = f->FindElementByName(text)) return e;
  return nullptr;
}

TQelProjectElement* TQelProject::FindElementByFileName(const std::string& path) const {
  for (const auto& f : families_)
    if (TQelProjectElement* e = f->FindElementByFileName(path)) return e;
  return nullptr;
}

TQelProjectElement* TQelProject::FindElementByFileNameOnly(const std::string& fileName) const {
  for (const auto& f : families_)
    if (TQelProjectElement* e = f->FindElementByFileNameOnly(fileName)) return e;
  return nullptr;
}

TQelProjectElement* TQelProject::FindElementByScriptObject(int32_t handle) const {
  for (const auto& f : families_) {
    if (TQelProjectElement* e = f->FindElementByScriptObject(handle)) return e;
  }
  return nullptr;
}

std::string TQelProject::GetMasterPassword() const { return QelScramblePassword(ScrambledMasterPassword); }

void TQelProject::SetMasterPassword(const std::string& clearText, uint32_t newMasterKey) {
  ScrambledMasterPassword = QelScramblePassword(clearText);
  // MasterKey must still hold the old key during this loop and is replaced only after it. With
  // master key 5 and table key 12 the stored value is 9; for the new master key 6 it becomes 6 XOR
  // 12 = 10, which again unwraps to 12.
  for (auto& f : families_) f->SetKey(newMasterKey, f->UnwrapKey(MasterKey));
  MasterKey = newMasterKey;
}

std::string TQelProject::GetAdminPassword() const { return QelScramblePassword(ScrambledAdminPassword); }
void TQelProject::SetAdminPassword(const std::string& clearText) { ScrambledAdminPassword = QelScramblePassword(clearText); }

// A word other than 1 or 2, such as 3 from a file, reads as no help; the word itself is left
// unchanged.
THelpLevel TQelProject::GetHelpLevel() const {
  return HelpLevelWord == 1 ? hlStandard : HelpLevelWord == 2 ? hlContext : hlNone;
}

std::string TQelProject::ProjectFolder() const {
  std::string folder = QelExtractFilePath(FileName);
  // A project file given without a folder means the current one, written with its delimiter so
  // that callers can append a name directly.
  return folder.empty() ? std::string("./") : folder;
}

std::string TQelProject::GetDatabaseLocation() const {
  if (!Database.Location.empty()) return Database.Location;
  const std::string single = QelChangeFileExt(FileName, ".vlnd");
  struct stat st;
  // Only a regular file counts, so a folder of that name is passed over. The resolved path serves
  // the check alone; the caller gets the path in the project's own notation.
  if (!FileName.empty() && ::stat(hvResolveNativePath(single).c_str(), &st) == 0 && S_ISREG(st.st_mode)) return single;
  std::string folder = ProjectFolder();
  // The size check keeps a lone "/" whole, while "./" becomes ".".
  if (folder.size() > 1) folder.pop_back();
  return folder;
}

std::string TQelProject::DatabaseFolder() const {
  if (Database.Location.empty()) return ProjectFolder();
  // A location without extension is a folder, with or without its trailing
  // delimiter (it is stored with one).
  if (Database.GetDatabaseType() == dtDirectory) {
    std::string folder = Database.Location;
    // Either delimiter is accepted as the end. The location is not empty at this point, so there
    // is a last character to read.
    if (folder.back() != '/' && folder.back() != '\\') folder += '/';
    return folder;
  }
  // For a single-file database the tables are relative to the folder that contains it; a bare file
  // name has none and falls back to the project's folder.
  std::string folder = QelExtractFilePath(Database.Location);
  return folder.empty() ? ProjectFolder() : folder;
}
