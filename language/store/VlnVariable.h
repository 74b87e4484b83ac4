// The variables of the language's store: scalars, expression-defined
// variables, statistic functions, user aggregates and arrays, and the 52-byte
// dimension block that describes an array.
//
// Names are 8-bit texts (Windows-1252 for identifiers; statistic functions and
// user aggregates are named by the bytes of their definition code).  A single
// variable's value and an array's element store are shared, never copied,
// when a by-reference variable is bound to them (Assign), so a binding can
// never outlive the storage it reads.
//
// Element storage: Integer, Real, Time and DateTime 8 bytes, Date 4 bytes,
// Object and class types 4 bytes (the object handle), String 4 bytes in the
// block's sizes (the texts themselves are kept beside the buffer, at most 255
// characters each; an absent text is empty), Bit one bit per element.  The
// last index varies fastest.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/session/VlnCoder.h"
#include "engine/session/VlnTableSet.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvObject.h"
#include "foundation/hvStream.h"

// Variable flags.
constexpr uint8_t kVlnVarReference = 1;
constexpr uint8_t kVlnVarArray = 2;
constexpr uint8_t kVlnVarStatistic = 8;
constexpr uint8_t kVlnVarConstant = 16;
// Declared by a "let"/"var" at module level together with its value: a
// loaded program gives it that value before anything else runs.
constexpr uint8_t kVlnVarDeclaredValue = 32;

constexpr int kVlnMaxDimensions = 10;
constexpr int kVlnDimensionBlockSize = 52;
constexpr int kVlnMaxArrayText = 255;

struct TVlnDimensionBlock {
  std::array<int32_t, kVlnMaxDimensions> bounds{};  // each index runs 0..bound
  int32_t elementSize = 0;  // bytes; 1 for Bit arrays, whose elements are bits
  int32_t bufferSize = 0;   // bytes
  uint8_t dimensions = 0;   // 1..10

  bool operator==(const TVlnDimensionBlock&) const = default;
  std::array<uint8_t, kVlnDimensionBlockSize> ToBytes() const;
  static TVlnDimensionBlock FromBytes(const uint8_t* bytes);
  // Product of (bound + 1) over the dimensions.
  int64_t ElementCount() const;
};

// Element size of a type in an array (1 for Bit, meaning one bit).
int32_t VlnArrayElementSize(uint16_t type);
// Buffer bytes for count elements of a type.
int64_t VlnArrayBufferSize(uint16_t type, int64_t count);
// The block of an array of a type with the given bounds (1..10 of them).
TVlnDimensionBlock VlnMakeDimensionBlock(uint16_t type, const std::vector<int32_t>& bounds);

// Raised for values a variable cannot take ("Incompatible types") or stored
// values of an unknown type ("Incompatible type").
class EVlnIncompatibleType : public Exception {
 public:
  using Exception::Exception;
};

// What a variable is, fixed by its class when it is made: the store and
// the solver read and assign variables for every evaluated operand and
// dispatch on this instead of asking the type system each time.
enum class TVlnVariableKind : uint8_t { Single, Defined, Statistic, UserAggregate, Array };

class TVlnVariable : public TObject {
 public:
  TVlnVariable(std::string name, uint16_t type, uint8_t flags, TVlnVariableKind kind)
      : name_(std::move(name)), type_(type), flags_(flags), kind_(kind) {}

  TVlnVariableKind Kind() const { return kind_; }
  // A single value (a plain, defined, statistic or aggregate variable).
  bool IsSingle() const { return kind_ != TVlnVariableKind::Array; }

  const std::string& Name() const { return name_; }
  uint16_t Type() const { return type_; }
  uint8_t Flags() const { return flags_; }
  void SetFlags(uint8_t flags) { flags_ = flags; }
  uint8_t Module() const { return module_; }
  void SetModule(uint8_t module) { module_ = module; }

  virtual void LoadValue(ThvStream& stream) = 0;
  // Name, type code (16 bits) and module number (byte).
  virtual void SaveDefinition(ThvStream& stream) const;
  virtual void SaveValue(ThvStream& stream) const = 0;
  virtual void Assign(TVlnVariable& other) = 0;
  virtual void Clear() = 0;
  virtual void GetValue(TVlnVariant& value) const = 0;
  virtual void SetValue(const TVlnVariant& value) = 0;

  void SetType(uint16_t type) {
    type_ = type;
    Clear();
  }

 protected:
  void SetTypeOnly(uint16_t type) { type_ = type; }

 private:
  std::string name_;
  uint16_t type_;
  uint8_t flags_;
  uint8_t module_ = 0;
  TVlnVariableKind kind_;
};

class TVlnSingleVariable : public TVlnVariable {
 public:
  // EhvPreconditionFailed "Invalid variable data type in
  // TVlnSingleVariable.Create" for a type other than 1..6, 8, 254 and object
  // types.
  TVlnSingleVariable(std::string name, uint16_t type, uint8_t flags)
      : TVlnSingleVariable(std::move(name), type, flags, TVlnVariableKind::Single) {}

  void LoadValue(ThvStream& stream) override;
  void SaveDefinition(ThvStream& stream) const override;
  void SaveValue(ThvStream& stream) const override;
  // A by-reference variable shares the other's value; any other takes a
  // copy of it.
  void Assign(TVlnVariable& other) override;
  void Clear() override;
  void GetValue(TVlnVariant& value) const override;
  // Integer and Real convert into each other (Integer rounds); object types
  // take each other; a null value stays null; anything else raises.
  void SetValue(const TVlnVariant& value) override;
  virtual void Refresh() {}
  // String variables only.
  virtual void SetText(const std::u16string& text);
  // Real, or for an Object variable the handle rounded from the double.
  void SetReal(double value);

  const TVlnTableSet& TableSet() const { return tableSet_; }
  void SetTableSet(const TVlnTableSet& set) { tableSet_ = set; }
  TVlnVariant& Value() { return *value_; }
  const TVlnVariant& Value() const { return *value_; }

 protected:
  TVlnSingleVariable(std::string name, uint16_t type, uint8_t flags, TVlnVariableKind kind);

 private:
  std::shared_ptr<TVlnVariant> value_;
  TVlnTableSet tableSet_;
};

class TVlnDefVariable : public TVlnSingleVariable {
 public:
  explicit TVlnDefVariable(std::string name);

  void LoadValue(ThvStream& stream) override;
  void SaveValue(ThvStream& stream) const override;
  void SetValue(const TVlnVariant&) override {}
  void SetText(const std::u16string&) override {}
  void Refresh() override {}
  void SetDefinition(const TVlnCode& code) { definition_ = code; }
  const TVlnCode& Definition() const { return definition_; }
  // The type of the definition's first result.
  void SetResultType(uint16_t type) { SetTypeOnly(type); }

 private:
  TVlnCode definition_;
};

// Statistic function codes of the vocabulary's statistic group.
constexpr uint8_t kVlnStatisticMarker = 227;
constexpr uint8_t kVlnStatMaxN = 7;
constexpr uint8_t kVlnStatMinN = 8;
constexpr uint8_t kVlnStatAvg = 10;

class TVlnStatisticFunction : public TVlnSingleVariable {
 public:
  // The key is the definition code: marker, function code, level, argument.
  TVlnStatisticFunction(std::string key, uint16_t type);

  uint8_t FunctionCode() const { return Name().size() > 1 ? static_cast<uint8_t>(Name()[1]) : 0; }
  uint8_t Level() const { return Name().size() > 2 ? static_cast<uint8_t>(Name()[2]) : 0; }
  // A 5-byte key whose byte 3 is 255: a bare variable reference.
  bool IsBareReference() const { return Name().size() == 5 && static_cast<uint8_t>(Name()[2]) == 255; }

  uint8_t HasValue = 0;
  uint8_t Active = 1;
  std::vector<TVlnVariant> Extra;
};

// An aggregate of a language class with the members Reset and Calculate.
// Its name is its key: the user-aggregate marker 236, the class id as a word
// and the code of the argument list.  Programs store it as a plain variable
// under that key; loading turns the key back into the aggregate.
class TVlnUserAggregate : public TVlnSingleVariable {
 public:
  TVlnUserAggregate(std::string key, uint16_t resultType)
      : TVlnSingleVariable(std::move(key), resultType, 0, TVlnVariableKind::UserAggregate) {}

  // Whether a name is such a key (no identifier starts with byte 236).
  static bool IsKey(const std::string& name) {
    return name.size() >= 3 && static_cast<uint8_t>(name[0]) == 236;
  }
  uint16_t ClassId() const {
    return static_cast<uint16_t>(static_cast<uint8_t>(Name()[1]) | (static_cast<uint8_t>(Name()[2]) << 8));
  }

  // The instance the codes run for: made by the solver that first runs
  // them, 0 until then.
  uint16_t ObjectHandle = 0;
  TVlnCode ResetCode;
  TVlnCode CalculateCode;
};

class TVlnArrayValue : public TObject {
 public:
  TVlnArrayValue(uint16_t type, const TVlnDimensionBlock& block);

  TVlnDimensionBlock Block;
  std::vector<uint8_t> Buffer;
  std::vector<std::unique_ptr<std::u16string>> Texts;  // String arrays: one per element
};

class TVlnArrayVariable : public TVlnVariable {
 public:
  // Flags 2, or 3 for a by-reference array.
  TVlnArrayVariable(std::string name, uint16_t type, const TVlnDimensionBlock& block, bool reference);

  void LoadValue(ThvStream&) override {}
  void SaveDefinition(ThvStream& stream) const override;
  void SaveValue(ThvStream&) const override {}
  // Shares the other array's element store.
  void Assign(TVlnVariable& other) override;
  // Zeroes the elements; frees every text of a String array.
  void Clear() override;
  void GetValue(TVlnVariant&) const override {}
  void SetValue(const TVlnVariant&) override {}

  TVlnArrayValue& Store() { return *store_; }
  const TVlnArrayValue& Store() const { return *store_; }

 private:
  std::shared_ptr<TVlnArrayValue> store_;
};

// The variable as its class, or nullptr when it is not one (the kind
// decides: no type-system lookup).
inline TVlnSingleVariable* VlnAsSingle(TVlnVariable* v) {
  return v && v->IsSingle() ? static_cast<TVlnSingleVariable*>(v) : nullptr;
}
inline const TVlnSingleVariable* VlnAsSingle(const TVlnVariable* v) {
  return v && v->IsSingle() ? static_cast<const TVlnSingleVariable*>(v) : nullptr;
}
inline TVlnDefVariable* VlnAsDefined(TVlnVariable* v) {
  return v && v->Kind() == TVlnVariableKind::Defined ? static_cast<TVlnDefVariable*>(v) : nullptr;
}
inline const TVlnDefVariable* VlnAsDefined(const TVlnVariable* v) {
  return v && v->Kind() == TVlnVariableKind::Defined ? static_cast<const TVlnDefVariable*>(v) : nullptr;
}
inline TVlnStatisticFunction* VlnAsStatistic(TVlnVariable* v) {
  return v && v->Kind() == TVlnVariableKind::Statistic ? static_cast<TVlnStatisticFunction*>(v) : nullptr;
}
inline const TVlnStatisticFunction* VlnAsStatistic(const TVlnVariable* v) {
  return v && v->Kind() == TVlnVariableKind::Statistic ? static_cast<const TVlnStatisticFunction*>(v) : nullptr;
}
inline TVlnUserAggregate* VlnAsUserAggregate(TVlnVariable* v) {
  return v && v->Kind() == TVlnVariableKind::UserAggregate ? static_cast<TVlnUserAggregate*>(v) : nullptr;
}
inline const TVlnUserAggregate* VlnAsUserAggregate(const TVlnVariable* v) {
  return v && v->Kind() == TVlnVariableKind::UserAggregate ? static_cast<const TVlnUserAggregate*>(v) : nullptr;
}
inline TVlnArrayVariable* VlnAsArray(TVlnVariable* v) {
  return v && v->Kind() == TVlnVariableKind::Array ? static_cast<TVlnArrayVariable*>(v) : nullptr;
}
inline const TVlnArrayVariable* VlnAsArray(const TVlnVariable* v) {
  return v && v->Kind() == TVlnVariableKind::Array ? static_cast<const TVlnArrayVariable*>(v) : nullptr;
}

// Program-file strings: an int32 length and the bytes.
void VlnWriteProgramString(ThvStream& stream, const std::string& text);
// EStreamError for a negative length or one beyond the stream's end.
std::string VlnReadProgramString(ThvStream& stream);
