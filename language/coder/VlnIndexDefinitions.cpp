// Index definitions of the coder: the key description (CodeIndexDefinition)
// and the packed key descriptor of index files (IndexKeyDescriptor and its
// checked form).  Field lists of plain columns are the engine's own
// compiler's work (engine/relations/relation/VlnIndexDefinition); the coder
// adds what needs the language: expression keys and parts that are defined
// variables.
//
// Every fixed-size table is checked: 256 elements of the description, 256 or
// 10 items of the descriptor, 255 bytes of the expression text.
#include <cstring>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnIndexDefinition.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "language/code/VlnCodeWalk.h"
#include "language/code/VlnExpressionCode.h"
#include "language/coder/VlnCoderNames.h"
#include "language/coder/VlnCoreCoder.h"
#include "language/store/VlnVariables.h"

namespace {

// Turns an index definition into a key description of 8-byte elements, and that description into a
// packed descriptor. CodeIndexDefinition compiles the text with Code and then walks the resulting
// bytes: a definition in parentheses becomes one expression key, anything else a list of columns
// and variables. PackDescriptor offers plain lists to the engine's compiler first and calls
// CodeIndexDefinition for expressions or when that compiler answers -98. The two public descriptor
// methods differ only in the item limit they pass, which also selects the full or the checked
// form.
constexpr int kDescriptionElements = 256;
// This bit in an element's column word marks a variable handle instead of a column number, so
// handles must stay below 0x4000.
constexpr uint16_t kVariablePart = 0x4000;
// The expression text starts here with a length byte, behind the first two 8-byte elements. An
// expression key fills only the first of them.
constexpr int kExpressionTextOffset = 16;

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

std::u16string Trim(const std::u16string& s) {
  size_t b = 0;
  size_t e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// The engine column type that holds a value type.
uint8_t ColumnTypeOfValue(uint16_t type) {
  switch (type) {
    case 1: return kTypeLargeInt;
    case 2: return kTypeFloat;
    case 4: return kTypeTime;
    case 5: return kTypeDate;
    case 6: return kTypeDateTime;
    default: return kTypeString;
  }
}

// A format suffix at p (58, an integer width, optionally more): the width,
// and p moved past the suffix.  0 when there is none.
int FormatWidth(const TVlnCode& code, int32_t& p) {
  if (p > static_cast<int32_t>(code.size()) || static_cast<uint8_t>(code[static_cast<size_t>(p - 1)]) != CodeByte::FormatSuffix)
    return 0;
  // A trial position is used so that p stays where it was when no readable width follows the
  // suffix byte.
  int32_t q = p + 1;
  int64_t width = 0;
  if (VlnReadIntOperand(code, q, width) != 0) return 0;
  // Decimals or the "F" mark may follow the width.
  if (q <= static_cast<int32_t>(code.size())) {
    const uint8_t b = static_cast<uint8_t>(code[static_cast<size_t>(q - 1)]);
    if (b == CodeByte::FormatFlag) {
      ++q;
    } else if (b == CodeByte::Dot || b == CodeByte::DateConstant) {
      int32_t r = q + 1;
      int64_t decimals = 0;
      if (VlnReadIntOperand(code, r, decimals) == 0) q = r;
    }
  }
  // From here the suffix counts as consumed even if its width is out of range and 0 is returned,
  // so the caller goes on behind it.
  p = q;
  return width > 0 && width < 65536 ? static_cast<int>(width) : 0;
}

// An element holds the slot at byte 0, the column word at 2, the length at 4 and the type at 6.
// Element 3, for example, starts at byte 24.
void PutElement(TVlnKeyDescription& description, int index, int slot, uint16_t column, uint16_t length, uint8_t type) {
  const size_t offset = static_cast<size_t>(index) * 8;
  ThvMemory::WriteWord(description.data(), offset, static_cast<uint16_t>(slot));
  ThvMemory::WriteWord(description.data(), offset + 2, column);
  ThvMemory::WriteWord(description.data(), offset + 4, length);
  ThvMemory::WriteByte(description.data(), offset + 6, type);
}

}  // namespace

int TVlnCoreCoder::CodeIndexDefinition(const std::u16string& definition, int tableSlot,
                                       const TVlnTableSet& allowedTables, TVlnKeyDescription& description) {
  description.fill(0);
  // Clearing again on failure keeps a half-filled description from reaching the caller.
  auto fail = [&](int error, const std::u16string& argument) {
    description.fill(0);
    ErrorText = argument;
    services_.SetError(error, argument);
    return -error;
  };
  const std::u16string text = Trim(definition);
  if (text.empty()) return fail(41, std::u16string());
  TVlnRelation* table = TableAt(tableSlot);
  if (!table) return fail(88, definition);
  // The setting is switched off while Code runs and must be put back on every path that leaves
  // after this point, including the early error returns.
  const uint8_t collect = CollectDefinitionSets;
  CollectDefinitionSets = 0;
  TVlnCode code;
  TVlnTableSet used{};
  int status = 0;
  if (text[0] == u'(') {
    std::u16string expression = text.substr(1);
    // Only one closing parenthesis is removed, so "(@Upper(Name))" keeps the one that belongs to
    // the call and gives "@Upper(Name)".
    if (!expression.empty() && expression.back() == u')') expression.pop_back();
    expression = Trim(expression);
    // Tables of level 5 and above require "@" in front of the expression. It is cut off before
    // compiling and is not part of the text stored in the description.
    if (table->GetLevel() >= 5) {
      if (expression.empty() || expression[0] != u'@') {
        CollectDefinitionSets = collect;
        return fail(56, u"@");
      }
      expression = Trim(expression.substr(1));
    }
    if (expression.empty()) {
      CollectDefinitionSets = collect;
      return fail(98, expression);
    }
    if (expression.size() >= 256) {
      CollectDefinitionSets = collect;
      return fail(60, std::u16string());
    }
    int32_t position = 1;
    status = Code(0, tableSlot, position, expression, allowedTables, code, used);
    CollectDefinitionSets = collect;
    if (status != 0) return status;
    // The width of a closing format suffix, else the width of the type.
    int width = 0;
    // The walk goes element by element, because a byte inside an operand could equal the suffix
    // byte by chance. A width counts only when its suffix ends the code: with 12 code bytes, q
    // must come out as 13. Suffixes further in belong to a part of the expression and do not set
    // the key's length.
    for (int32_t p = 1; p <= static_cast<int32_t>(code.size());) {
      if (static_cast<uint8_t>(code[static_cast<size_t>(p - 1)]) == CodeByte::FormatSuffix) {
        int32_t q = p;
        const int w = FormatWidth(code, q);
        if (q == static_cast<int32_t>(code.size()) + 1) width = w;
      }
      std::u16string ignored;
      if (VlnSkipCodeElement(code, p, ignored) != 0) break;
    }
    uint16_t type = VlnCoderTypeOf(*this, code);
    if (type == 254) type = 3;
    // Text keys take the closing width, or 256 without one; all other types take 8 bytes. An
    // expression without a type was made text just above.
    const int length = type == 3 ? (width > 0 ? width : 256) : 8;
    ThvMemory::WriteWord(description.data(), 2, kVlnKeyExpressionColumn);
    ThvMemory::WriteWord(description.data(), 4, static_cast<uint16_t>(length));
    ThvMemory::WriteByte(description.data(), 6, ColumnTypeOfValue(type));
    const std::string shortText = hvWideToAnsi(expression);
    description[kExpressionTextOffset] = static_cast<uint8_t>(shortText.size());
    std::memcpy(description.data() + kExpressionTextOffset + 1, shortText.data(), shortText.size());
    return 0;
  }
  int32_t position = 1;
  status = Code(0, tableSlot, position, text, allowedTables, code, used);
  CollectDefinitionSets = collect;
  if (status != 0) return status;
  auto& store = VlnVariablesOf(services_);
  const int32_t end = static_cast<int32_t>(code.size()) + 1;
  int elements = 0;
  // Each round takes an optional sign, one variable or field, an optional format suffix and the
  // comma behind it. Anything else, such as a constant or an operator between two fields, is
  // refused with 98.
  for (int32_t p = 1; p < end;) {
    bool descending = false;
    uint8_t b = static_cast<uint8_t>(code[static_cast<size_t>(p - 1)]);
    if (b == CodeByte::Minus || b == CodeByte::Plus) {
      descending = b == CodeByte::Minus;
      ++p;
      if (p >= end) return fail(98, definition);
      b = static_cast<uint8_t>(code[static_cast<size_t>(p - 1)]);
    }
    if (elements >= kDescriptionElements) return fail(61, definition);
    uint16_t columnWord = 0;
    uint16_t length = 0;
    uint8_t type = 0;
    int slot = tableSlot;
    if (b == CodeByte::Variable) {
      uint16_t handle = 0;
      ++p;
      if (VlnReadCodeWord(code, p, handle) != 0 || handle >= kVariablePart) return fail(98, definition);
      const uint16_t valueType = store.VariableTypeCode(store.ResolveHandle(handle));
      columnWord = static_cast<uint16_t>(handle | kVariablePart);
      type = ColumnTypeOfValue(valueType);
      // The suffix has to be read even for floats, whose length is then fixed at 8, because this
      // call also moves p on to the separator.
      const int width = FormatWidth(code, p);
      length = static_cast<uint16_t>(width > 0 ? width : 8);
      if (valueType == 2) length = 8;
    } else if (b == CodeByte::Field) {
      TVlnFieldRef field;
      if (VlnReadCodeOperand(code, p, field) != 0) return fail(98, definition);
      TVlnRelation* owner = TableAt(field.Slot);
      TVlnColumnDef* def = owner ? owner->ColumnDef(field.Column) : nullptr;
      if (!def) return fail(98, definition);
      // Only column types stored inline in the record can be part of a key; for others the error
      // names the column.
      if (!TVlnRelation::IsInlineType(def->ColumnType)) return fail(162, hvAnsiToWide(def->Name));
      slot = field.Slot;
      columnWord = field.Column;
      type = static_cast<uint8_t>(def->ColumnType);
      length = static_cast<uint16_t>(owner->ColumnSize(field.Column));
      const int width = FormatWidth(code, p);
      // A width can only shorten a text column. For a column of 30, a width of 10 gives 10, while
      // 1 or 40 leaves it at 30. Other column types keep their full size.
      if ((type == kTypeString || type == kTypeWideString) && width >= 2 && width <= length)
        length = static_cast<uint16_t>(width);
    } else {
      return fail(98, definition);
    }
    // The direction is a flag in the column word, so it is added after the column or the variable
    // mark has been set.
    if (descending) columnWord |= kVlnKeyDescending;
    PutElement(description, elements++, slot, columnWord, length, type);
    // One separator between the elements.
    if (p < end) {
      if (static_cast<uint8_t>(code[static_cast<size_t>(p - 1)]) != CodeByte::Comma) return fail(98, definition);
      ++p;
    }
  }
  if (elements == 0) return fail(98, definition);
  return 0;
}

namespace {

// The descriptor is built from the description, leaving out the slots, since it describes keys of
// one table. Returns 0 or a negated error number.
int PackDescriptor(TVlnCoreCoder& coder, const std::u16string& definition, int tableSlot,
                   TVlnKeyDescriptor& descriptor, int maxItems) {
  VlnClearKeyDescriptor(descriptor);
  TVlnRelation* table = coder.TableAt(tableSlot);
  const std::u16string text = Trim(definition);
  // Field lists of plain columns are the engine's compiler's.
  const bool expression = !text.empty() && text[0] == u'(';
  if (table && !expression) {
    const int16_t status = maxItems == kVlnKeyDescriptorEntries
                               ? VlnIndexKeyDescriptor(*table, definition, descriptor)
                               : VlnIndexKeyDescriptorChecked(*table, definition, descriptor);
    // Only -98 sends the definition on to the language's coder, which also knows variables.
    // Success and every other error of the engine's compiler are final.
    if (status != -98) return status;
  }
  TVlnTableSet only{};
  // Allowing just this table keeps columns of other tables out of the key, whose entries could not
  // tell them apart.
  VlnSetInclude(only, tableSlot);
  TVlnKeyDescription description{};
  int status = coder.CodeIndexDefinition(definition, tableSlot, only, description);
  if (status != 0) return status;
  auto fail = [&](int error) {
    VlnClearKeyDescriptor(descriptor);
    coder.ErrorText = definition;
    coder.Services().SetError(error, definition);
    return -error;
  };
  // The table pointer can be used without a test here, because CodeIndexDefinition has already
  // failed with 88 for a slot without a table.
  const int level = table->GetLevel();
  if (ThvMemory::ReadWord(description.data(), 2) == kVlnKeyExpressionColumn) {
    const uint8_t textLength = description[kExpressionTextOffset];
    // The checked form limits the expression text to 40 bytes up to level 3, and to 255 above
    // that.
    if (maxItems != kVlnKeyDescriptorEntries && textLength > (level > 3 ? 255 : 40)) return fail(60);
    descriptor.SetEntry(0, kVlnKeyExpressionColumn, ThvMemory::ReadWord(description.data(), 4), description[6]);
    const size_t room = descriptor.bytes.size() - 10;
    // The full form copies the length byte and the whole 255-byte text area, with zeros behind a
    // shorter text. The checked form copies only what is used: a text of 20 bytes makes 21. Both
    // are cut to the room left behind the first 10 bytes.
    const size_t copy = maxItems == kVlnKeyDescriptorEntries ? 256 : static_cast<size_t>(textLength) + 1;
    std::memcpy(descriptor.Data() + 10, description.data() + kExpressionTextOffset, copy < room ? copy : room);
    return 0;
  }
  int64_t total = 0;
  int items = 0;
  for (int i = 0; i < kDescriptionElements; ++i) {
    const size_t offset = static_cast<size_t>(i) * 8;
    const uint16_t column = ThvMemory::ReadWord(description.data(), offset + 2);
    // A zero column word ends the list, which relies on the description having been cleared before
    // it was filled. A list of 256 elements has no such end mark, so the loop bound stops it.
    if (column == 0) break;
    if (items >= maxItems) return fail(61);
    const uint16_t length = ThvMemory::ReadWord(description.data(), offset + 4);
    descriptor.SetEntry(items++, column, length, description[offset + 6]);
    total += length;
  }
  // The limit applies to the sum of all items. Three items of 200 bytes make 600, which is refused
  // up to level 3 and accepted above it.
  if (total > (level > 3 ? 32767 : 512)) return fail(11);
  return 0;
}

}  // namespace

int TVlnCoreCoder::IndexKeyDescriptor(const std::u16string& definition, int tableSlot,
                                      TVlnKeyDescriptor& descriptor) {
  return PackDescriptor(*this, definition, tableSlot, descriptor, kVlnKeyDescriptorEntries);
}

int TVlnCoreCoder::IndexKeyDescriptorChecked(const std::u16string& definition, int tableSlot,
                                             TVlnKeyDescriptor& descriptor) {
  return PackDescriptor(*this, definition, tableSlot, descriptor, kVlnShortKeyDescriptorEntries);
}
