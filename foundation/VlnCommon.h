// What every engine layer shares above the foundation: the engine exception,
// table key definitions as named objects, the blob-data record handed to the
// full-text machinery, native parameter types, and the "@" name helpers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/hvObject.h"
#include "foundation/hvObjectList.h"

// The engine's exception: an error number (see VlnErrors.h) and its argument
// text.  Message: "Code = <n>, Description = <argument>".
class EVlnEngine : public Exception {
 public:
  EVlnEngine(int16_t errorNumber, std::u16string description);
  // description in the 8-bit code page
  EVlnEngine(int16_t errorNumber, const std::string& description);
  int16_t ErrorNumber() const { return errorNumber_; }
  const std::u16string& Description() const { return description_; }

 private:
  int16_t errorNumber_;
  std::u16string description_;
};

[[noreturn]] void VlnRaiseEngineError(int errorNumber, const std::string& description = std::string());
[[noreturn]] void VlnRaiseEngineErrorW(int errorNumber, const std::u16string& description);

bool VlnIsObjectType(uint16_t typeCode);
bool VlnHasQualifier(const std::string& name);
std::string VlnQualifierOf(const std::string& name);
std::string VlnNameWithoutQualifier(const std::string& name);

// Contents of a memo or blob as handed to full-text indexing.
struct TVlnBlobData {
  int32_t kind = 0;  // 0: empty
  std::string text;
  std::u16string wideText;
};
using TVlnBlobDataList = std::vector<TVlnBlobData>;
void VlnClearBlobDataList(TVlnBlobDataList& list);

enum TVlnNativeType {
  tntNone, tntI1, tntI2, tntI4, tntI8, tntR4, tntR8, tntU1, tntU2, tntU4, tntU8, tntLPStr, tntLPWStr
};

class TVlnNamedDef : public TObject {
 public:
  explicit TVlnNamedDef(std::string name) : name_(std::move(name)) {}
  const std::string& Name() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  virtual TVlnNamedDef* Clone() const = 0;

 private:
  std::string name_;
};

// Always owning.
class TVlnNamedDefs : public ThvObjectList {
 public:
  TVlnNamedDefs() : ThvObjectList(true) {}
  TVlnNamedDef* GetDef(int index) const { return ItemAs<TVlnNamedDef>(index); }
  int Add(TVlnNamedDef* def) { return ThvObjectList::Add(def); }
  // Letters A-Z compared without regard to case.
  int IndexOfName(const std::string& name) const;
  void RemoveByName(const std::string& name);
};

// PRIMARY KEY (kind 1) or UNIQUE (kind 0).  Field names are plain column
// names, without "$" and without braces.
class TVlnCandidateKeyDef : public TVlnNamedDef {
 public:
  TVlnCandidateKeyDef(const std::string& name, const std::string& fieldText, uint8_t kind);
  static TVlnCandidateKeyDef* CreateWide(const std::string& name, const std::u16string& fieldText, uint8_t kind);
  TVlnNamedDef* Clone() const override;

  uint8_t Kind() const { return kind_; }
  const std::vector<std::string>& FieldNames() const { return fields_; }
  void AddField(const std::string& name) { fields_.push_back(name); }
  // "${a},${b}"
  std::string GetFieldText() const;
  std::u16string GetFieldNamesW() const;

 private:
  uint8_t kind_;
  std::vector<std::string> fields_;
};

// Field names are stored as handed in; Create puts "$" in front of each.
class TVlnForeignKeyDef : public TVlnNamedDef {
 public:
  enum : uint8_t { NoAction = 0, Cascade = 3 };

  explicit TVlnForeignKeyDef(const std::string& name = std::string()) : TVlnNamedDef(name) {}
  static TVlnForeignKeyDef* CreateFromLists(const std::string& name, const std::string& fieldsCommaText,
                                            const std::string& parentTable, const std::string& parentFieldsCommaText,
                                            uint8_t updateAction, uint8_t deleteAction);
  static TVlnForeignKeyDef* Create(const std::string& name, const std::u16string& fields,
                                   const std::string& parentTable, const std::u16string& parentFields,
                                   uint8_t updateAction, uint8_t deleteAction);
  TVlnNamedDef* Clone() const override;

  void AddField(const std::string& name) { fields_.push_back(name); }
  void AddParentField(const std::string& name) { parentFields_.push_back(name); }
  void SetParentTable(const std::string& t) { parentTable_ = t; }
  void SetDeleteAction(uint8_t a) { deleteAction_ = a; }
  void SetUpdateAction(uint8_t a) { updateAction_ = a; }

  const std::vector<std::string>& Fields() const { return fields_; }
  const std::vector<std::string>& ParentFields() const { return parentFields_; }
  const std::string& ParentTable() const { return parentTable_; }
  uint8_t UpdateAction() const { return updateAction_; }
  uint8_t DeleteAction() const { return deleteAction_; }

  std::string GetFieldsText() const;
  std::string GetParentFieldsText() const;
  std::u16string GetFieldNamesW() const;
  std::u16string GetParentFieldNamesW() const;

 private:
  std::vector<std::string> fields_;
  std::string parentTable_;
  std::vector<std::string> parentFields_;
  uint8_t updateAction_ = NoAction;
  uint8_t deleteAction_ = NoAction;
};
