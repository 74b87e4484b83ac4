// The variable classes of the store; see VlnVariable.h.
#include "language/store/VlnVariable.h"

#include <cmath>

#include "foundation/hvMemory.h"
#include "foundation/hvStreamStrings.h"

// Implements the variables of the store: single values, expression-defined variables, statistic
// functions and arrays, along with their form in program files. Values sit behind shared pointers,
// so assigning by reference makes two variables use one value, while assigning by value goes
// through SetValue, which converts or raises. An array takes its storage size from a dimension
// block that is computed once from type and bounds. Definitions and values are written separately,
// and a load must read the fields in the order and width in which the save wrote them.
std::array<uint8_t, kVlnDimensionBlockSize> TVlnDimensionBlock::ToBytes() const {
  std::array<uint8_t, kVlnDimensionBlockSize> bytes{};
  for (int d = 0; d < kVlnMaxDimensions; ++d) ThvMemory::WriteInteger(bytes.data(), 4 * d, bounds[d]);
  ThvMemory::WriteInteger(bytes.data(), 40, elementSize);
  ThvMemory::WriteInteger(bytes.data(), 44, bufferSize);
  bytes[48] = dimensions;
  return bytes;
}

// The layout mirrors ToBytes: ten bounds at offsets 0 to 39, element size at 40, buffer size at
// 44, dimension count at 48. The caller must supply at least 49 bytes, and the sizes are taken as
// stored, not recomputed.
TVlnDimensionBlock TVlnDimensionBlock::FromBytes(const uint8_t* bytes) {
  TVlnDimensionBlock block;
  for (int d = 0; d < kVlnMaxDimensions; ++d) block.bounds[d] = ThvMemory::ReadInteger(bytes, 4 * d);
  block.elementSize = ThvMemory::ReadInteger(bytes, 40);
  block.bufferSize = ThvMemory::ReadInteger(bytes, 44);
  block.dimensions = bytes[48];
  return block;
}

int64_t TVlnDimensionBlock::ElementCount() const {
  int64_t count = 1;
  // A bound is the highest index, counted from 0, so bounds 1 and 2 give 2 * 3 = 6 elements. The
  // second condition stops a stored count above ten from reading past the bounds, and widening
  // before the + 1 keeps the largest bound from overflowing.
  for (int d = 0; d < dimensions && d < kVlnMaxDimensions; ++d) count *= static_cast<int64_t>(bounds[d]) + 1;
  return count;
}

int32_t VlnArrayElementSize(uint16_t type) {
  switch (type) {
    case ValueType::Integer:
    case ValueType::Float:
    case ValueType::Time:
    case ValueType::TimeStamp:
      return 8;
    case kVlnTypeBit:
      return 1;
    // Strings land here too; their text is kept apart in Texts, not in the buffer.
    default:
      return 4;
  }
}

int64_t VlnArrayBufferSize(uint16_t type, int64_t count) {
  // Bits are packed eight to a byte and rounded up, so 9 elements take (9 + 7) / 8 = 2 bytes. The
  // element size of 1 for this type is therefore not a factor here.
  if (type == kVlnTypeBit) return (count + 7) / 8;
  return count * VlnArrayElementSize(type);
}

TVlnDimensionBlock VlnMakeDimensionBlock(uint16_t type, const std::vector<int32_t>& bounds) {
  hvCheckPrecondition(!bounds.empty() && bounds.size() <= kVlnMaxDimensions, "An array has 1 to 10 dimensions");
  TVlnDimensionBlock block;
  block.dimensions = static_cast<uint8_t>(bounds.size());
  for (size_t d = 0; d < bounds.size(); ++d) {
    // Zero is valid and means a single element.
    hvCheckPrecondition(bounds[d] >= 0, "An array bound is not negative");
    block.bounds[d] = bounds[d];
  }
  block.elementSize = VlnArrayElementSize(type);
  const int64_t size = VlnArrayBufferSize(type, block.ElementCount());
  // The size is checked in 64 bits before it is narrowed. One dimension of an 8-byte type with
  // bound 268435455 needs 2147483648 bytes, one more than fits, and is refused.
  hvCheckPrecondition(size <= INT32_MAX, "An array buffer fits 32 bits");
  block.bufferSize = static_cast<int32_t>(size);
  return block;
}

void VlnWriteProgramString(ThvStream& stream, const std::string& text) {
  // The prefix counts bytes, and an empty text is just the four zero bytes of its length.
  hvWriteI32(stream, static_cast<int32_t>(text.size()));
  if (!text.empty()) stream.WriteBuffer(text.data(), static_cast<int32_t>(text.size()));
}

std::string VlnReadProgramString(ThvStream& stream) {
  const int32_t n = hvReadI32(stream);
  // The length is checked against what the stream still holds before memory is reserved: with 10
  // bytes left, a length of 11 throws.
  if (n < 0 || n > stream.GetSize() - stream.GetPosition()) throw EStreamError("Bad string length");
  std::string text(static_cast<size_t>(n), '\0');
  if (n > 0) stream.ReadBuffer(text.data(), n);
  return text;
}

// --- TVlnVariable ----------------------------------------------------------------------

void TVlnVariable::SaveDefinition(ThvStream& stream) const {
  // These fields open every definition, and derived classes append theirs after them. Flags and
  // kind are not written here.
  VlnWriteProgramString(stream, name_);
  hvWriteU16(stream, type_);
  hvWriteU8(stream, module_);
}

// --- TVlnSingleVariable ----------------------------------------------------------------

namespace {

bool IsSingleType(uint16_t type) {
  // The range test relies on the numeric order of the type constants; a new constant between
  // Integer and TimeStamp would be accepted without a change here.
  return (type >= ValueType::Integer && type <= ValueType::TimeStamp) || type == ValueType::OleObject ||
         type == kVlnTypeAny || VlnIsObjectType(type);
}

[[noreturn]] void RaiseIncompatibleTypes() { throw EVlnIncompatibleType(std::string("Incompatible types")); }
[[noreturn]] void RaiseIncompatibleType() { throw EVlnIncompatibleType(std::string("Incompatible type")); }

// Object types start with reference 0 and OLE objects with a null pointer. The "any" type gets no
// default and stays as VlnVarClear leaves it.
void SetDefaultOf(TVlnVariant& value, uint16_t type) {
  VlnVarClear(value);
  if (VlnIsObjectType(type)) {
    VlnVarSetOrdinal(value, type, 0, false);
  } else if (type == ValueType::OleObject) {
    VlnVarSetOleObject(value, nullptr, false);
  } else if (type != kVlnTypeAny) {
    VlnVarSetDefault(value, type);
  }
}

}  // namespace

TVlnSingleVariable::TVlnSingleVariable(std::string name, uint16_t type, uint8_t flags, TVlnVariableKind kind)
    : TVlnVariable(std::move(name), type, flags, kind), value_(std::make_shared<TVlnVariant>()) {
  hvCheckPrecondition(IsSingleType(type), "Invalid variable data type in TVlnSingleVariable.Create");
  SetDefaultOf(*value_, type);
}

void TVlnSingleVariable::SaveDefinition(ThvStream& stream) const {
  TVlnVariable::SaveDefinition(stream);
  stream.WriteBuffer(tableSet_.bits.data(), static_cast<int32_t>(tableSet_.bits.size()));
}

void TVlnSingleVariable::SaveValue(ThvStream& stream) const {
  const TVlnVariant& v = *value_;
  switch (Type()) {
    case ValueType::Integer:
    case ValueType::Time:
      hvWriteI64(stream, v.Num);
      return;
    case ValueType::Float:
      hvWriteI64(stream, v.Num);  // the double's bits
      return;
    case ValueType::Date:
      hvWriteI32(stream, static_cast<int32_t>(v.Num));
      return;
    case ValueType::TimeStamp:
      // A time stamp keeps its date in Ref and its time in Num; LoadValue reads them back in this
      // order, 4 bytes each.
      hvWriteI32(stream, v.Ref);
      hvWriteI32(stream, static_cast<int32_t>(v.Num));
      return;
    case ValueType::String:
      hvWriteWideStr(stream, v.Str);
      return;
    default:
      // Object, OLE and "any" values have no stored form, so saving one raises.
      RaiseIncompatibleType();
  }
}

void TVlnSingleVariable::LoadValue(ThvStream& stream) {
  TVlnVariant& v = *value_;
  switch (Type()) {
    case ValueType::Integer:
      VlnVarSetInt64(v, false, hvReadI64(stream));
      return;
    case ValueType::Time:
      VlnVarSetTime(v, hvReadI64(stream));
      return;
    case ValueType::Float: {
      // The fields are set directly so that the double's bits return exactly as saved, without a
      // numeric conversion.
      VlnVarClear(v);
      v.VType = ValueType::Float;
      v.Num = hvReadI64(stream);
      return;
    }
    case ValueType::Date:
      VlnVarSetDate(v, hvReadI32(stream));
      return;
    case ValueType::TimeStamp: {
      TVlnTimeStamp t;
      t.Date = hvReadI32(stream);
      t.Time = hvReadI32(stream);
      VlnVarSetTimeStamp(v, t);
      return;
    }
    case ValueType::String:
      VlnVarSetString(v, hvReadWideStr(stream), false);
      return;
    default:
      RaiseIncompatibleType();
  }
}

void TVlnSingleVariable::Assign(TVlnVariable& other) {
  auto* single = VlnAsSingle(&other);
  if (!single) RaiseIncompatibleTypes();
  if (Flags() & kVlnVarReference) {
    // From here on both variables use one value, and a change through either shows in both.
    value_ = single->value_;
  } else {
    SetValue(*single->value_);
  }
}

// The shared value is reset in place, so variables that refer to it see the default as well.
void TVlnSingleVariable::Clear() { SetDefaultOf(*value_, Type()); }

void TVlnSingleVariable::GetValue(TVlnVariant& value) const { VlnVarAssign(value, *value_); }

void TVlnSingleVariable::SetValue(const TVlnVariant& value) {
  const uint16_t type = Type();
  TVlnVariant& target = *value_;
  // Null is accepted whatever the declared type, and a variable of type "any" takes on the type of
  // the value.
  if (value.VType == ValueType::Null || type == kVlnTypeAny || value.VType == type) {
    VlnVarAssign(target, value);
  } else if (type == ValueType::Integer && value.VType == ValueType::Float) {
    const double d = VlnVarAsFloat(value);
    // Written as a negated "less than" so that NaN is refused too. The limit lies just under the
    // 64-bit maximum of about 9.223e18, so llround cannot overflow.
    if (!(std::fabs(d) < 9.2e18)) RaiseIncompatibleTypes();
    VlnVarSetInt64(target, false, static_cast<int64_t>(std::llround(d)));
  } else if (type == ValueType::Float && value.VType == ValueType::Integer) {
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    VlnVarSetFloat(target, false, ValueType::Float, static_cast<double>(value.Num));
  } else if (VlnIsObjectType(type) && VlnIsObjectType(value.VType)) {
    // Only the reference crosses over; the target keeps its own declared object type.
    VlnVarSetOrdinal(target, type, static_cast<uint32_t>(value.Ref), false);
  } else {
    RaiseIncompatibleTypes();
  }
}

void TVlnSingleVariable::SetText(const std::u16string& text) {
  if (Type() != ValueType::String) RaiseIncompatibleTypes();
  VlnVarSetString(*value_, text, false);
}

// Accepts Float and object types only. An Integer variable raises here, whereas SetValue would
// round a Float into it.
void TVlnSingleVariable::SetReal(double value) {
  if (Type() == ValueType::Float) {
    VlnVarSetFloat(*value_, false, ValueType::Float, value);
  } else if (VlnIsObjectType(Type())) {
    if (!(std::fabs(value) < 4.3e9)) RaiseIncompatibleTypes();
    VlnVarSetOrdinal(*value_, Type(), static_cast<uint32_t>(std::llround(value)), false);
  } else {
    RaiseIncompatibleTypes();
  }
}

// --- expression-defined variables and statistic functions ------------------------------

TVlnDefVariable::TVlnDefVariable(std::string name)
    : TVlnSingleVariable(std::move(name), kVlnTypeAny, kVlnVarConstant, TVlnVariableKind::Defined) {}

// The definition text is stored in place of a value; the inherited method would raise, since the
// type is "any".
void TVlnDefVariable::SaveValue(ThvStream& stream) const { VlnWriteProgramString(stream, definition_); }

void TVlnDefVariable::LoadValue(ThvStream& stream) { definition_ = VlnReadProgramString(stream); }

TVlnStatisticFunction::TVlnStatisticFunction(std::string key, uint16_t type)
    : TVlnSingleVariable(std::move(key), type, kVlnVarStatistic, TVlnVariableKind::Statistic) {
  const uint8_t code = FunctionCode();
  // Only these three function codes get two entries in Extra; code that wants them for another
  // function must size it first.
  if (code == kVlnStatMaxN || code == kVlnStatMinN || code == kVlnStatAvg) Extra.resize(2);
}

// --- arrays -----------------------------------------------------------------------------

TVlnArrayValue::TVlnArrayValue(uint16_t type, const TVlnDimensionBlock& block) : Block(block) {
  // A block read from bytes can carry a negative size, which would become a huge count when cast;
  // it gives an empty buffer instead.
  Buffer.assign(static_cast<size_t>(std::max(block.bufferSize, 0)), 0);
  // There is one text slot per element, counted from the bounds and not from the buffer size.
  if (type == ValueType::String) Texts.resize(static_cast<size_t>(block.ElementCount()));
}

// A reference array also allocates its own storage, which serves until Assign replaces it.
TVlnArrayVariable::TVlnArrayVariable(std::string name, uint16_t type, const TVlnDimensionBlock& block, bool reference)
    : TVlnVariable(std::move(name), type, reference ? (kVlnVarArray | kVlnVarReference) : kVlnVarArray,
                   TVlnVariableKind::Array),
      store_(std::make_shared<TVlnArrayValue>(type, block)) {}

void TVlnArrayVariable::SaveDefinition(ThvStream& stream) const {
  TVlnVariable::SaveDefinition(stream);
  const auto bytes = store_->Block.ToBytes();
  stream.WriteBuffer(bytes.data(), kVlnDimensionBlockSize);
}

void TVlnArrayVariable::Assign(TVlnVariable& other) {
  auto* array = VlnAsArray(&other);
  if (!array) RaiseIncompatibleTypes();
  // Arrays share storage on every assignment, whatever the reference flag says, unlike single
  // variables; no elements are copied.
  store_ = array->store_;
}

void TVlnArrayVariable::Clear() {
  // Elements are zeroed in place, so the size stays and each variable sharing the storage sees the
  // cleared array. All-zero bytes also read as 0.0 for Float elements.
  std::fill(store_->Buffer.begin(), store_->Buffer.end(), 0);
  for (auto& text : store_->Texts) text.reset();
}
