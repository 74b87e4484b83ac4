// The project model: one database application in memory, its header, its
// passwords (held scrambled), its database and one family per table with the
// table's forms, reports, jobs and modules.  QelProjectFile.cpp reads and
// writes it as a .vln file.
//
// Ownership: the project owns its families and its database record, a
// family owns its elements, a form owns its form-bound module.  Elements know
// their family, a form-bound module its form (plain pointers).  In memory
// every table and element path is absolute (see QelProjectPaths.h).
//
// Keys are 32-bit patterns: a family stores its table key XOR the master key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum TApplicationType : uint8_t { atMDI = 0, atSDI = 1 };
enum THelpLevel : uint8_t { hlNone = 0, hlStandard = 1, hlContext = 2 };
enum TTablePosition : uint8_t { tpLocal = 0, tpProject = 1, tpInstall = 2 };
enum TDatabaseType : uint8_t { dtDirectory = 0, dtSingleFile = 1 };

// Sets as their bits in the stored flag words.
enum : uint16_t {
  trAppend = 0x0001,
  trEdit = 0x0002,
  trDelete = 0x0004,
  trIndex = 0x0008,
  kTableRightsMask = 0x000F,
  kTableExclusiveBit = 0x0010,
};
enum : uint16_t {
  frAppend = 0x0001,
  frEdit = 0x0002,
  frDelete = 0x0004,
  kFormRightsMask = 0x0007,
  fuFormContext = 0x0100,
  fuUserMode = 0x1000,
  fuLinkedRecords = 0x2000,
  fuAllowClose = 0x4000,
  fuShowPanel = 0x8000,
  kFormUsageMask = 0xF100,
};
using TTableRights = uint16_t;
using TFormRights = uint16_t;
using TFormUsage = uint16_t;

constexpr size_t kQelMaxPasswordLength = 40;
constexpr uint16_t kQelNewFormFlags = 0xFEFF;

class TQelProjectFamily;
class TQelProjectForm;

class TQelProjectElement {
 public:
  explicit TQelProjectElement(TQelProjectFamily* family = nullptr) : Family(family) {}
  virtual ~TQelProjectElement() = default;
  TQelProjectElement(const TQelProjectElement&) = delete;
  TQelProjectElement& operator=(const TQelProjectElement&) = delete;

  // Table name, ".", element name.
  virtual std::string GetCompleteName() const;
  virtual void SetFamily(TQelProjectFamily* family) { Family = family; }
  // A new element of the same class with `family` as its table.
  virtual std::unique_ptr<TQelProjectElement> Clone(TQelProjectFamily* family) const = 0;
  virtual void MakeAbsolute(const std::string& base);
  virtual void MakeRelative(const std::string& base);

  TQelProjectFamily* Family;
  std::string Name;
  std::string FileName;
  int32_t ScriptObject = 0;

 protected:
  void CopyBaseTo(TQelProjectElement& target) const;
};

class TQelProjectReport : public TQelProjectElement {
 public:
  using TQelProjectElement::TQelProjectElement;
  std::unique_ptr<TQelProjectElement> Clone(TQelProjectFamily* family) const override;
};

class TQelProjectJob : public TQelProjectElement {
 public:
  using TQelProjectElement::TQelProjectElement;
  std::unique_ptr<TQelProjectElement> Clone(TQelProjectFamily* family) const override;
};

class TQelProjectModule : public TQelProjectElement {
 public:
  using TQelProjectElement::TQelProjectElement;
  // Table, ".", form, ".", module for a form-bound module.
  std::string GetCompleteName() const override;
  std::unique_ptr<TQelProjectElement> Clone(TQelProjectFamily* family) const override;

  TQelProjectForm* Form = nullptr;  // set for a form-bound module
};

class TQelProjectForm : public TQelProjectElement {
 public:
  explicit TQelProjectForm(TQelProjectFamily* family = nullptr);
  void SetFamily(TQelProjectFamily* family) override;
  std::unique_ptr<TQelProjectElement> Clone(TQelProjectFamily* family) const override;
  void MakeAbsolute(const std::string& base) override;
  void MakeRelative(const std::string& base) override;

  TQelProjectModule& GetModule() { return *module_; }
  const TQelProjectModule& GetModule() const { return *module_; }
  // Whether the form-bound module names a file.
  bool HasModule() const;

  TFormRights GetRights() const { return Flags & kFormRightsMask; }
  void SetRights(TFormRights rights) { Flags = (Flags & ~kFormRightsMask) | (rights & kFormRightsMask); }
  TFormUsage GetUsage() const { return Flags & kFormUsageMask; }
  void SetUsage(TFormUsage usage) { Flags = (Flags & ~kFormUsageMask) | (usage & kFormUsageMask); }

  uint16_t Flags = kQelNewFormFlags;
  int32_t Extra = 0;  // copied with the form, read by nothing
  int32_t ScriptClass = 0;  // the form's language class while registered

 private:
  std::unique_ptr<TQelProjectModule> module_;
};

class TQelProjectFamily {
 public:
  TQelProjectFamily() = default;
  TQelProjectFamily(const TQelProjectFamily&) = delete;
  TQelProjectFamily& operator=(const TQelProjectFamily&) = delete;

  void AddElement(std::unique_ptr<TQelProjectElement> element);
  void InsertElement(int index, std::unique_ptr<TQelProjectElement> element);
  void RemoveElement(const TQelProjectElement* element);
  int IndexOfElement(const TQelProjectElement* element) const;
  // Raises EListError outside the list.
  TQelProjectElement& GetElement(int index) const;
  int GetElementCount() const { return static_cast<int>(elements_.size()); }

  TQelProjectElement* FindElementByName(const std::string& name) const;
  // Form-bound modules are found too (the module is returned).
  TQelProjectElement* FindElementByFileName(const std::string& path) const;
  TQelProjectElement* FindElementByFileNameOnly(const std::string& fileName) const;
  // Form-bound modules are found too; handle 0 or below finds nothing.
  TQelProjectElement* FindElementByScriptObject(int32_t handle) const;
  TQelProjectModule* FindModule() const;
  TQelProjectForm* FindUserModeForm() const;
  TQelProjectForm* FindLinkedRecordsForm() const;

  std::string GetTableFileName() const;
  TTablePosition GetPosition() const { return static_cast<TTablePosition>(PositionWord & 0xFF); }
  void SetPosition(TTablePosition p) { PositionWord = static_cast<uint16_t>((PositionWord & ~0x7F) | (p & 0x7F)); }
  TTableRights GetRights() const { return Flags & kTableRightsMask; }
  void SetRights(TTableRights rights) { Flags = (Flags & ~kTableRightsMask) | (rights & kTableRightsMask); }
  bool GetExclusive() const { return (Flags & kTableExclusiveBit) != 0; }
  void SetExclusive(bool on) { Flags = on ? (Flags | kTableExclusiveBit) : (Flags & ~kTableExclusiveBit); }

  std::string GetPassword() const;
  void SetPassword(const std::string& clearText);
  uint32_t UnwrapKey(uint32_t masterKey) const { return StoredKey ^ masterKey; }
  void SetKey(uint32_t masterKey, uint32_t tableKey) { StoredKey = masterKey ^ tableKey; }

  int32_t GetIndexObject(int index) const;
  void SetIndexObject(int index, int32_t handle);
  int GetIndexObjectCount() const { return static_cast<int>(indexObjects_.size()); }
  // -1 for a handle of 0 or below (an index without an object).
  int IndexOfIndexObject(int32_t handle) const;
  void ClearIndexObjects() { indexObjects_.clear(); }

  // Table path against the database folder, element paths against the
  // project folder.
  void MakeAbsolute(const std::string& databaseFolder, const std::string& projectFolder);
  void MakeRelative(const std::string& databaseFolder, const std::string& projectFolder);

  std::string Name;
  std::string FileName;
  uint16_t PositionWord = tpProject;  // the high byte travels unchanged
  uint16_t Flags = kTableRightsMask;
  std::string ScrambledPassword;
  uint32_t StoredKey = 0;
  int32_t ScriptObject = 0;
  int32_t ScriptClass = 0;  // the table's language class while registered

 private:
  std::vector<std::unique_ptr<TQelProjectElement>> elements_;
  std::vector<int32_t> indexObjects_;
};

class TQelProjectDatabase {
 public:
  TDatabaseType GetDatabaseType() const;
  std::string Name;
  std::string Location;
};

class TQelProject {
 public:
  static constexpr int16_t kFormatVersion = 20;

  TQelProject() = default;
  TQelProject(const TQelProject&) = delete;
  TQelProject& operator=(const TQelProject&) = delete;

  int AddFamily(std::unique_ptr<TQelProjectFamily> family);
  int IndexOfFamily(const TQelProjectFamily* family) const;
  void MoveFamily(int from, int to);
  void RemoveFamily(const TQelProjectFamily* family);
  TQelProjectFamily& GetFamily(int index) const;
  int GetFamilyCount() const { return static_cast<int>(families_.size()); }
  void ClearFamilies() { families_.clear(); }

  TQelProjectFamily* FindFamilyByName(const std::string& nameOrFileName) const;
  TQelProjectFamily* FindFamilyByFileName(const std::string& path) const;
  TQelProjectFamily* FindFamilyByScriptObject(int32_t handle) const;
  bool FindFamilyByIndexObject(int32_t handle, TQelProjectFamily*& family, int& index) const;
  TQelProjectFamily* FindFamilyOfElement(const TQelProjectElement* element) const;
  TQelProjectElement* FindElementByQualifiedName(const std::string& text) const;
  TQelProjectElement* FindElementByName(const std::string& text) const;
  TQelProjectElement* FindElementByFileName(const std::string& path) const;
  TQelProjectElement* FindElementByFileNameOnly(const std::string& fileName) const;
  TQelProjectElement* FindElementByScriptObject(int32_t handle) const;

  std::string GetMasterPassword() const;
  // Holds the new password and re-wraps every table key from the old
  // master key to the new one.
  void SetMasterPassword(const std::string& clearText, uint32_t newMasterKey);
  std::string GetAdminPassword() const;
  void SetAdminPassword(const std::string& clearText);

  TApplicationType GetApplicationType() const { return ApplicationTypeWord == 1 ? atSDI : atMDI; }
  void SetApplicationType(TApplicationType t) { ApplicationTypeWord = t; }
  THelpLevel GetHelpLevel() const;
  void SetHelpLevel(THelpLevel level) { HelpLevelWord = level; }
  bool GetIncludePassword() const { return IncludePasswordWord != 0; }
  void SetIncludePassword(bool on) { IncludePasswordWord = on ? 0xFFFF : 0; }

  // The database record's location, else a single-file database beside the
  // project (".vlnd"), else the project's folder without a trailing
  // delimiter.
  std::string GetDatabaseLocation() const;
  void SetDatabaseLocation(const std::string& path) { Database.Location = path; }
  // The project file's folder with its trailing delimiter.
  std::string ProjectFolder() const;
  // The folder that table paths are stored relative to: that of the
  // database location, the project folder while there is none.
  std::string DatabaseFolder() const;

  // QelProjectFile.cpp.  LoadFromFile raises on a file that cannot be read
  // or is no valid project file; the project is then incomplete.
  void LoadFromFile();
  // Raises when the file cannot be written (the old one stays).  Without a
  // master password the file holds no table passwords or keys: the names
  // of the tables whose passwords were therefore not stored are returned.
  std::vector<std::string> SaveToFile();
  // The file's bytes, as SaveToFile writes them.
  std::string SaveToBytes(std::vector<std::string>* unsavedPasswords = nullptr);
  void LoadFromBytes(const std::string& bytes);

  std::string FileName;
  std::string Name;
  std::string ScrambledMasterPassword;
  uint32_t MasterKey = 0;  // never stored in the file
  std::string ScrambledAdminPassword;
  std::string Copyright;
  std::string Edition;
  std::string Authors;
  int16_t Version = 1;
  int16_t Revision = 1;
  std::string Description;
  std::string Reserved;  // carried through unchanged
  uint16_t ApplicationTypeWord = 0;
  uint16_t IncludePasswordWord = 0;
  std::string IconFile;
  uint16_t HelpLevelWord = 0;
  TQelProjectDatabase Database;
  std::string LinkConditions;
  int16_t FormatVersion = kFormatVersion;

 private:
  std::vector<std::unique_ptr<TQelProjectFamily>> families_;
};

// Scrambles or unscrambles (the same operation) a password as the project
// holds it, cut to its first 40 characters.
std::string QelScramblePassword(const std::string& text);
