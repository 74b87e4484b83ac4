// The key order of one key descriptor, decided once: each part's place,
// length, value form, null rule and direction are read from the descriptor,
// the key level and the relation's columns when the plan is made, so that a
// compare only walks the parts.  The order is exactly that of
// TVlnRelation::CompareKeys (parts in turn, then the record numbers); text
// parts still ask the session's services for their collation at each
// compare, as the services may change it.
//
// A plan lives beside the descriptor it follows (an index keeps one for its
// own descriptor and hands it to its tree as the compare's context).  The
// owner of the descriptor says when the descriptor or the level changed
// (Follow, Forget): the plan is then made again at its next use.  The null
// flags it takes belong to the relation's columns: a plan remembers the
// stamp of the columns it was made from, and a relation takes a new stamp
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
  // The descriptor to follow (it must outlive the plan's use) and the key
  // level; the plan is made again at its next use.
  void Follow(const TVlnKeyDescriptor* descriptor, int16_t level) {
    descriptor_ = descriptor;
    level_ = level;
    columnsStamp_ = 0;
  }
  // The followed descriptor changed in place.
  void Forget() { columnsStamp_ = 0; }
  const TVlnKeyDescriptor* Descriptor() const { return descriptor_; }
  int16_t Level() const { return level_; }
  // The columns' stamp the plan was made under; 0 while it must be made.
  uint64_t ColumnsStamp() const { return columnsStamp_; }
  // Makes the plan from the followed descriptor and level; nullable(column)
  // answers for the part's column (descriptor column word without its
  // direction bit) under the given columns' stamp (never 0).
  void Build(const std::function<bool(int)>& nullable, uint64_t columnsStamp);
  // Whether key a sorts before key b; equal parts clear the flag and leave
  // the record numbers to decide.
  bool Less(const uint8_t* a, const uint8_t* b, const TVlnServices* services, uint8_t& flag) const {
    return less_(*this, a, b, services, flag);
  }
  // Whether count keys laid out stride bytes apart from first ascend
  // strictly in the order of Less.
  bool Ascending(const uint8_t* first, int32_t count, size_t stride, const TVlnServices* services) const {
    return ascending_(*this, first, count, stride, services);
  }
  // Of count keys laid out stride bytes apart from first, in the order of
  // Less, the number that do not sort after key; found when one equals it.
  // A binary search by Less (its probes and the flag as Less leaves it).
  int32_t Search(const uint8_t* first, int32_t count, size_t stride, const uint8_t* key,
                 const TVlnServices* services, uint8_t& flag, bool& found) const {
    return search_(*this, first, count, stride, key, services, flag, found);
  }
  // Whether the first part has an image: a whole number of one of the
  // plain integer kinds.
  bool HasLeadingImage() const;
  // An unsigned image of the key's first part that never orders two keys
  // against Less: where the images of a and b differ, the smaller one's key
  // sorts first; equal images leave the order to Less.  A sort compares the
  // images it made once per key before it walks the parts.  Only where
  // HasLeadingImage.
  uint32_t LeadingImage(const uint8_t* key) const;
  // Puts places (numbers of keys laid out stride bytes apart from keys) in
  // the order of Less.  Part by part, over runs of keys equal in the parts
  // before: a whole number of at most 32 bits sorts by an image that keeps
  // its every value and NULL apart, a first part of another whole number by
  // its leading image; from the first other part on, Less decides.
  void SortPlaces(uint32_t* places, size_t count, const uint8_t* keys, size_t stride,
                  const TVlnServices* services) const;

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
  using LessFunction = bool (*)(const TVlnKeyComparePlan& plan, const uint8_t* a, const uint8_t* b,
                                const TVlnServices* services, uint8_t& flag);
  using AscendingFunction = bool (*)(const TVlnKeyComparePlan& plan, const uint8_t* first, int32_t count,
                                     size_t stride, const TVlnServices* services);
  using SearchFunction = int32_t (*)(const TVlnKeyComparePlan& plan, const uint8_t* first, int32_t count,
                                     size_t stride, const uint8_t* key, const TVlnServices* services, uint8_t& flag,
                                     bool& found);

  template <Kind K>
  static int ComparePart(const Part& part, const uint8_t* a, const uint8_t* b, const TVlnServices* services);
  static int CompareAnyPart(const Part& part, const uint8_t* a, const uint8_t* b, const TVlnServices* services);
  static int CompareRareValues(const Part& part, const uint8_t* a, const uint8_t* b, const TVlnServices* services);
  static bool LessByParts(const TVlnKeyComparePlan& plan, const uint8_t* a, const uint8_t* b,
                          const TVlnServices* services, uint8_t& flag);
  template <Kind K>
  static bool LessByOnePart(const TVlnKeyComparePlan& plan, const uint8_t* a, const uint8_t* b,
                            const TVlnServices* services, uint8_t& flag);
  template <LessFunction L>
  static bool AscendingBy(const TVlnKeyComparePlan& plan, const uint8_t* first, int32_t count, size_t stride,
                          const TVlnServices* services);
  template <LessFunction L>
  static int32_t SearchBy(const TVlnKeyComparePlan& plan, const uint8_t* first, int32_t count, size_t stride,
                          const uint8_t* key, const TVlnServices* services, uint8_t& flag, bool& found);
  template <LessFunction L>
  void Choose();
  void ChooseLess();
  static bool HasExactImage(const Part& part);
  static uint64_t ExactImage(const Part& part, const uint8_t* key);
  template <Kind K>
  static uint64_t ExactImageOf(const Part& part, const uint8_t* key);
  template <Kind K>
  static int32_t SearchByImage(const TVlnKeyComparePlan& plan, const uint8_t* first, int32_t count, size_t stride,
                               const uint8_t* key, const TVlnServices* services, uint8_t& flag, bool& found);
  void SortRun(uint32_t* first, uint32_t* last, size_t part, const uint8_t* keys, size_t stride,
               const TVlnServices* services) const;

  std::vector<Part> parts_;
  LessFunction less_ = &LessByParts;
  AscendingFunction ascending_ = &AscendingBy<&LessByParts>;
  SearchFunction search_ = &SearchBy<&LessByParts>;
  const TVlnKeyDescriptor* descriptor_ = nullptr;
  int16_t level_ = 5;
  uint64_t columnsStamp_ = 0;
};
