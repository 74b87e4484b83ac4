// The key order of one key descriptor, decided once: each part's place,
// length, value form, null rule and direction are read from the descriptor,
// the relation's level and its columns when the plan is made, so that a
// compare only walks the parts.  The order is exactly that of
// TVlnRelation::CompareKeys (parts in turn, then the record numbers); text
// parts still ask the session's services for their collation at each
// compare, as the services may change it.
//
// A plan holds the descriptor entries it was made from and the level:
// Matches tells whether it still serves a descriptor.  The columns' null
// flags it took are the relation's business: a relation forgets its plans
// whenever its columns are loaded again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/session/VlnTableSet.h"

class TVlnServices;

// A "String" part's text: 16-bit length form from 257 data bytes, else a
// length byte; the length is bounded by the part's data bytes.
std::string_view VlnKeyPartText(const uint8_t* p, int32_t dataLength);
// A "WideString" part's text: 16-bit length, then UTF-16 units.
std::u16string VlnKeyPartWideText(const uint8_t* p, int32_t dataLength);

class TVlnKeyComparePlan {
 public:
  // nullable(column) answers for the part's column (descriptor column word
  // without its direction bit).
  void Build(const TVlnKeyDescriptor& descriptor, int16_t level, const std::function<bool(int)>& nullable);
  bool Matches(const TVlnKeyDescriptor& descriptor, int16_t level) const;
  // Whether key a sorts before key b; equal parts clear equal and leave the
  // record numbers to decide.
  bool Less(const uint8_t* a, const uint8_t* b, const TVlnServices* services, bool& equal) const;

 private:
  enum class Kind : uint8_t { None, Byte, Int16, Int32, Int64, DateTime, Real48, Double, Guid, OemText, Text, WideText };
  struct Part {
    Kind kind = Kind::None;
    // Level 4 and above: the null byte decides first; below: it decides
    // equal values.
    bool nullFirst = false;
    bool nullLast = false;
    bool descending = false;
    int32_t offset = 0;
    int32_t length = 0;
    int32_t data = 0;  // the value's bytes: the length less a null byte
  };
  int ComparePart(const Part& part, const uint8_t* a, const uint8_t* b, const TVlnServices* services) const;

  std::vector<Part> parts_;
  std::vector<uint8_t> entries_;  // the descriptor bytes the plan was made from
  int16_t level_ = -1;
};
