#include "engine/relations/relation/VlnKeyComparePlan.h"

#include <algorithm>
#include <array>
#include <utility>

#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/session/VlnServices.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnCollation.h"
#include "foundation/VlnCollationShortcut.h"
#include "foundation/hvMemory.h"

namespace {

constexpr uint16_t kVariablePart = 0x4000;

template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

// Words sorted by their upper halves, which are at most `spread`, keeping
// the order of equal ones: a pass per byte of the spread, over a histogram
// of every pass made in one read, where a compare sort would look at each
// word about log2(count) times.  Few words sort faster by compares.
void SortByHigherHalf(std::vector<uint64_t>& words, uint64_t spread) {
  constexpr size_t kCompareSortWords = 64;
  constexpr size_t kDigits = 256;
  const size_t count = words.size();
  if (count <= kCompareSortWords) {
    std::sort(words.begin(), words.end());
    return;
  }
  int passes = 0;
  while (passes < 4 && (spread >> (8 * passes)) != 0) ++passes;
  std::vector<std::array<uint32_t, kDigits>> starts(static_cast<size_t>(passes));
  for (auto& start : starts) start.fill(0);
  for (const uint64_t word : words)
    for (int pass = 0; pass < passes; ++pass) ++starts[static_cast<size_t>(pass)][(word >> (32 + 8 * pass)) & 0xFF];
  std::vector<uint64_t> second(count);
  for (int pass = 0; pass < passes; ++pass) {
    auto& start = starts[static_cast<size_t>(pass)];
    const int shift = 32 + 8 * pass;
    // A byte all words share moves nothing.
    if (start[(words[0] >> shift) & 0xFF] == count) continue;
    uint32_t sum = 0;
    for (size_t d = 0; d < kDigits; ++d) sum += std::exchange(start[d], sum);
    for (const uint64_t word : words) second[start[(word >> shift) & 0xFF]++] = word;
    words.swap(second);
  }
}

}  // namespace

std::string_view VlnKeyPartText(const uint8_t* p, int32_t dataLength) {
  if (dataLength <= 0) return {};
  if (dataLength >= 257) {
    int32_t n = std::min<int32_t>(ThvMemory::ReadWord(p, 0), dataLength - 2);
    return std::string_view(reinterpret_cast<const char*>(p + 2), static_cast<size_t>(std::max<int32_t>(n, 0)));
  }
  int32_t n = std::min<int32_t>(p[0], dataLength - 1);
  return std::string_view(reinterpret_cast<const char*>(p + 1), static_cast<size_t>(n));
}

std::u16string VlnKeyPartWideText(const uint8_t* p, int32_t dataLength) {
  if (dataLength < 2) return {};
  int32_t n = std::min<int32_t>(ThvMemory::ReadWord(p, 0), (dataLength - 2) / 2);
  std::u16string s(static_cast<size_t>(n), u'\0');
  for (int32_t i = 0; i < n; ++i) s[static_cast<size_t>(i)] = ThvMemory::ReadWord(p, 2 + 2 * static_cast<size_t>(i));
  return s;
}

void TVlnKeyComparePlan::Build(const std::function<bool(int)>& nullable, uint64_t columnsStamp) {
  parts_.clear();
  Choose<&LessByParts>();
  columnsStamp_ = columnsStamp;
  if (!descriptor_) return;
  const TVlnKeyDescriptor& descriptor = *descriptor_;
  const int16_t level = level_;
  int32_t position = 4;
  for (int e = 0; e < kVlnKeyDescriptorEntries; ++e) {
    const uint16_t word = descriptor.Column(e);
    if (word == 0) break;
    Part part;
    part.offset = position;
    part.length = descriptor.Length(e);
    const bool expression = word == kVlnKeyExpressionColumn;
    const bool columnPart = !expression && (word & 0xC000) != kVariablePart;
    const bool isNullable = columnPart && nullable(word & 0x7FFF);
    part.descending = columnPart && (word & kVlnKeyDescending) != 0;
    part.nullFirst = isNullable && level >= 4;
    part.nullLast = isNullable && level < 4;
    part.data = part.length - (part.nullFirst ? 1 : 0);
    const auto fits = [&](int32_t n) { return part.data >= n; };
    switch (descriptor.Type(e)) {
      case kTypeChar:
      case kTypeByte:
      case kTypeBoolean:
      case kTypeEnum:
        part.kind = Kind::Byte;
        break;
      case kTypeSmallInt:
        if (fits(2)) part.kind = Kind::Int16;
        break;
      case kTypeDate:
      case kTypeRecordId:
      case kTypeLink:
      case kTypeLongInt:
      case kKeyTypeLinkedRecord:
        if (fits(4)) part.kind = Kind::Int32;
        break;
      case kTypeTime:
        part.kind = fits(8) ? Kind::Int64 : fits(4) ? Kind::Int32 : fits(2) ? Kind::Int16 : Kind::None;
        break;
      case kTypeDateTime:
        if (fits(8)) part.kind = Kind::DateTime;
        break;
      case kTypeLargeInt:
        if (fits(8)) part.kind = Kind::Int64;
        break;
      case kTypeFloat:
        if (level == 1 && fits(6)) part.kind = Kind::Real48;
        else if (level > 1 && fits(8)) part.kind = Kind::Double;
        break;
      case kTypeGuid:
        if (fits(16)) part.kind = Kind::Guid;
        break;
      case kTypeString:
        part.kind = level == 1 ? Kind::OemText : Kind::Text;
        break;
      case kTypeWideString:
        part.kind = Kind::WideText;
        break;
      default:
        break;
    }
    // A part of no length compares equal and takes no bytes.
    if (part.length > 0) parts_.push_back(part);
    position += part.length;
    if (expression) break;
  }
  ChooseLess();
}

// The kinds that need a call or a copy of their values anyway.  Kept out
// of the compare every tree step makes, which then needs neither their
// stack room nor their registers.
[[gnu::noinline]] int TVlnKeyComparePlan::CompareRareValues(const Part& part, const uint8_t* a, const uint8_t* b,
                                                            const TVlnServices* services) {
  switch (part.kind) {
    case Kind::Real48:
      return Sign(ThvMemory::ReadReal48(a, 0), ThvMemory::ReadReal48(b, 0));
    case Kind::Double:
      return Sign(ThvMemory::ReadDouble(a, 0), ThvMemory::ReadDouble(b, 0));
    case Kind::Guid:
      return VlnCompareGuid(ThvMemory::Read16Bytes(a, 0), ThvMemory::Read16Bytes(b, 0));
    case Kind::OemText:
      return VlnCompareOemShortStr(VlnKeyPartText(a, part.data), VlnKeyPartText(b, part.data));
    case Kind::WideText: {
      const std::u16string sa = VlnKeyPartWideText(a, part.data), sb = VlnKeyPartWideText(b, part.data);
      return services ? services->CompareWideStrings(sa, sb, 0) : VlnCompareWStr(sa, sb);
    }
    default:
      return 0;
  }
}

// One part whose kind is K; a rare kind stands for all of them.
template <TVlnKeyComparePlan::Kind K>
inline int TVlnKeyComparePlan::ComparePart(const Part& part, const uint8_t* a, const uint8_t* b,
                                           const TVlnServices* services) {
  const int32_t last = part.length - 1;
  const int fa = a[last] != 0 ? 1 : 0;
  const int fb = b[last] != 0 ? 1 : 0;
  if (part.nullFirst && (fa == 0 || fb == 0)) return Sign(fa, fb);
  int r;
  if constexpr (K == Kind::None) {
    r = 0;
  } else if constexpr (K == Kind::Byte) {
    r = Sign(a[0], b[0]);
  } else if constexpr (K == Kind::Int16) {
    r = Sign(static_cast<int16_t>(ThvMemory::ReadWord(a, 0)), static_cast<int16_t>(ThvMemory::ReadWord(b, 0)));
  } else if constexpr (K == Kind::Int32) {
    r = Sign(ThvMemory::ReadInteger(a, 0), ThvMemory::ReadInteger(b, 0));
  } else if constexpr (K == Kind::Int64) {
    r = Sign(ThvMemory::ReadInt64(a, 0), ThvMemory::ReadInt64(b, 0));
  } else if constexpr (K == Kind::DateTime) {
    r = Sign(ThvMemory::ReadInteger(a, 0), ThvMemory::ReadInteger(b, 0));
    if (r == 0) r = Sign(ThvMemory::ReadInteger(a, 4), ThvMemory::ReadInteger(b, 4));
  } else if constexpr (K == Kind::Text) {
    const std::string_view sa = VlnKeyPartText(a, part.data), sb = VlnKeyPartText(b, part.data);
    // The built-in collation inline: the services' compare would come to
    // the same one through two calls.
    r = services && services->DriverComparesText()
            ? services->CompareStrA(sa.data(), static_cast<int32_t>(sa.size()), sb.data(),
                                    static_cast<int32_t>(sb.size()), 0)
            : VlnCompareTextInline(sa, sb);
  } else {
    r = CompareRareValues(part, a, b, services);
  }
  r = r < 0 ? -1 : (r > 0 ? 1 : 0);
  if (r == 0 && part.nullLast) return Sign(fa, fb);
  return r;
}

int TVlnKeyComparePlan::CompareAnyPart(const Part& part, const uint8_t* a, const uint8_t* b,
                                       const TVlnServices* services) {
  switch (part.kind) {
    case Kind::None: return ComparePart<Kind::None>(part, a, b, services);
    case Kind::Byte: return ComparePart<Kind::Byte>(part, a, b, services);
    case Kind::Int16: return ComparePart<Kind::Int16>(part, a, b, services);
    case Kind::Int32: return ComparePart<Kind::Int32>(part, a, b, services);
    case Kind::Int64: return ComparePart<Kind::Int64>(part, a, b, services);
    case Kind::DateTime: return ComparePart<Kind::DateTime>(part, a, b, services);
    case Kind::Text: return ComparePart<Kind::Text>(part, a, b, services);
    default: return ComparePart<Kind::WideText>(part, a, b, services);
  }
}

// Keys whose parts are equal: the record numbers decide, and the flag says so.
static inline bool LessByRecordNumber(const uint8_t* a, const uint8_t* b, uint8_t& flag) {
  flag = 0;
  return ThvMemory::ReadInteger(a, 0) < ThvMemory::ReadInteger(b, 0);
}

bool TVlnKeyComparePlan::LessByParts(const TVlnKeyComparePlan& plan, const uint8_t* a, const uint8_t* b,
                                     const TVlnServices* services, uint8_t& flag) {
  for (const Part& part : plan.parts_) {
    int r = CompareAnyPart(part, a + part.offset, b + part.offset, services);
    if (part.descending) r = -r;
    if (r != 0) return r < 0;
  }
  return LessByRecordNumber(a, b, flag);
}

// The same order as LessByParts for a plan of one part of kind K.
template <TVlnKeyComparePlan::Kind K>
bool TVlnKeyComparePlan::LessByOnePart(const TVlnKeyComparePlan& plan, const uint8_t* a, const uint8_t* b,
                                       const TVlnServices* services, uint8_t& flag) {
  const Part& part = plan.parts_.front();
  int r = ComparePart<K>(part, a + part.offset, b + part.offset, services);
  if (part.descending) r = -r;
  if (r != 0) return r < 0;
  return LessByRecordNumber(a, b, flag);
}

bool TVlnKeyComparePlan::HasLeadingImage() const {
  if (parts_.empty()) return false;
  const Kind kind = parts_.front().kind;
  return kind == Kind::Byte || kind == Kind::Int16 || kind == Kind::Int32 || kind == Kind::Int64;
}

uint32_t TVlnKeyComparePlan::LeadingImage(const uint8_t* key) const {
  const Part& part = parts_.front();
  const uint8_t* p = key + part.offset;
  uint32_t image = 0;
  // A NULL that sorts first takes 0, below every value's image; a NULL that
  // decides only between equal values keeps its value's image.
  if (!part.nullFirst || p[part.length - 1] != 0) {
    // The value turned into an unsigned number of the same order.
    uint32_t value;
    bool wide = true;
    switch (part.kind) {
      case Kind::Byte:
        value = p[0];
        wide = false;
        break;
      case Kind::Int16:
        value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(ThvMemory::ReadWord(p, 0))) + 32768);
        wide = false;
        break;
      case Kind::Int32:
        value = static_cast<uint32_t>(ThvMemory::ReadInteger(p, 0)) ^ 0x80000000u;
        break;
      default:
        // The upper half: values that share it are left to Less.
        value = static_cast<uint32_t>((static_cast<uint64_t>(ThvMemory::ReadInt64(p, 0)) ^ (uint64_t{1} << 63)) >> 32);
        break;
    }
    // Making room for the NULLs below may merge two neighbouring values.
    image = !part.nullFirst ? value : wide ? (value >> 1) + 1 : value + 1;
  }
  return part.descending ? ~image : image;
}

bool TVlnKeyComparePlan::HasExactImage(const Part& part) {
  return part.kind == Kind::Byte || part.kind == Kind::Int16 || part.kind == Kind::Int32;
}

// Orders as ComparePart: a NULL that sorts first below every value, one
// that decides only between equal values just below its value.
template <TVlnKeyComparePlan::Kind K>
inline uint64_t TVlnKeyComparePlan::ExactImageOf(const Part& part, const uint8_t* key) {
  const uint8_t* p = key + part.offset;
  const uint64_t present = p[part.length - 1] != 0 ? 1 : 0;
  uint64_t image = 0;
  if (!part.nullFirst || present) {
    uint64_t value;
    if constexpr (K == Kind::Byte) {
      value = p[0];
    } else if constexpr (K == Kind::Int16) {
      value = static_cast<uint64_t>(static_cast<int32_t>(static_cast<int16_t>(ThvMemory::ReadWord(p, 0))) + 32768);
    } else {
      value = static_cast<uint32_t>(ThvMemory::ReadInteger(p, 0)) ^ 0x80000000u;
    }
    image = part.nullFirst ? value + 1 : part.nullLast ? (value << 1) | present : value;
  }
  return part.descending ? ~image : image;
}

uint64_t TVlnKeyComparePlan::ExactImage(const Part& part, const uint8_t* key) {
  switch (part.kind) {
    case Kind::Byte: return ExactImageOf<Kind::Byte>(part, key);
    case Kind::Int16: return ExactImageOf<Kind::Int16>(part, key);
    default: return ExactImageOf<Kind::Int32>(part, key);
  }
}

void TVlnKeyComparePlan::SortPlaces(uint32_t* places, size_t count, const uint8_t* keys, size_t stride,
                                    const TVlnServices* services) const {
  SortRun(places, places + count, 0, keys, stride, services);
}

void TVlnKeyComparePlan::SortRun(uint32_t* first, uint32_t* last, size_t part, const uint8_t* keys, size_t stride,
                                 const TVlnServices* services) const {
  if (last - first < 2) return;
  auto keyAt = [&](uint32_t place) { return keys + static_cast<size_t>(place) * stride; };
  auto less = [&](uint32_t a, uint32_t b) {
    uint8_t flag = 1;
    return Less(keyAt(a), keyAt(b), services, flag);
  };
  // A few keys sort faster by Less than by images made for them.
  constexpr std::ptrdiff_t kFewKeys = 8;
  const bool exact = part < parts_.size() && HasExactImage(parts_[part]);
  const bool leading = !exact && part == 0 && HasLeadingImage();
  if ((!exact && !leading) || last - first <= kFewKeys) {
    // Keys whose places ascend with their record numbers, as a build
    // reads them, are often in order already.
    if (!std::is_sorted(first, last, less)) std::sort(first, last, less);
    return;
  }
  const size_t count = static_cast<size_t>(last - first);
  std::vector<uint64_t> images(count);
  uint64_t lowest = UINT64_MAX, highest = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint64_t image = exact ? ExactImage(parts_[part], keyAt(first[i])) : LeadingImage(keyAt(first[i]));
    images[i] = image;
    lowest = std::min(lowest, image);
    highest = std::max(highest, image);
  }
  // Equal exact images are equal parts: the next part decides, and after
  // the last one the record numbers alone, without a walk over the parts
  // per pair.  Equal leading images may still hold other values: Less
  // decides.
  const size_t next = exact ? part + 1 : parts_.size();
  const bool byNumber = exact && next == parts_.size();
  auto earlierRecord = [&](uint32_t a, uint32_t b) {
    return ThvMemory::ReadInteger(keyAt(a), 0) < ThvMemory::ReadInteger(keyAt(b), 0);
  };
  auto sortEqualImages = [&](uint32_t* from, uint32_t* to) {
    if (!byNumber) {
      SortRun(from, to, next, keys, stride, services);
    } else if (!std::is_sorted(from, to, earlierRecord)) {
      std::sort(from, to, earlierRecord);
    }
  };
  if (highest - lowest > UINT32_MAX || count > UINT32_MAX) {
    // Images as wide as an exact image may be (a whole number of 32 bits
    // and its NULL): sorted with their places.
    struct Imaged {
      uint64_t image;
      uint32_t place;
      bool operator<(const Imaged& other) const {
        return image != other.image ? image < other.image : place < other.place;
      }
    };
    std::vector<Imaged> imaged(count);
    for (size_t i = 0; i < count; ++i) imaged[i] = {images[i], first[i]};
    std::sort(imaged.begin(), imaged.end());
    for (size_t i = 0; i < count; ++i) first[i] = imaged[i].place;
    for (size_t start = 0; start < count;) {
      size_t end = start + 1;
      while (end < count && imaged[end].image == imaged[start].image) ++end;
      sortEqualImages(first + start, first + end);
      start = end;
    }
    return;
  }
  // The image's distance from the lowest above the key's number in the run:
  // one word per key, whose order is the images' with equal ones in the
  // run's order.
  for (size_t i = 0; i < count; ++i) images[i] = ((images[i] - lowest) << 32) | i;
  SortByHigherHalf(images, highest - lowest);
  const std::vector<uint32_t> before(first, last);
  for (size_t i = 0; i < count; ++i) first[i] = before[static_cast<uint32_t>(images[i])];
  for (size_t start = 0; start < count;) {
    size_t end = start + 1;
    while (end < count && images[end] >> 32 == images[start] >> 32) ++end;
    sortEqualImages(first + start, first + end);
    start = end;
  }
}

// The compare of each neighbouring pair inline: a node's check costs one
// call, not the calls of a compare per pair.
template <TVlnKeyComparePlan::LessFunction L>
bool TVlnKeyComparePlan::AscendingBy(const TVlnKeyComparePlan& plan, const uint8_t* first, int32_t count,
                                     size_t stride, const TVlnServices* services) {
  for (int32_t i = 1; i < count; ++i) {
    const uint8_t* key = first + static_cast<size_t>(i) * stride;
    uint8_t flag = 1;
    if (!L(plan, key - stride, key, services, flag)) return false;
  }
  return true;
}

// The compare of each probe inline: a node's search costs one call, not
// the calls of a compare per probe.  The probes are those of the tree's own
// binary search, so the flag ends as its compares would leave it.
template <TVlnKeyComparePlan::LessFunction L>
int32_t TVlnKeyComparePlan::SearchBy(const TVlnKeyComparePlan& plan, const uint8_t* first, int32_t count,
                                     size_t stride, const uint8_t* key, const TVlnServices* services,
                                     uint8_t& flag, bool& found) {
  found = false;
  if (count <= 0) return 0;
  // The flag in a local: a store through the caller's byte could alias the
  // plan, whose parts each probe would then read again.
  uint8_t equalFlag = flag;
  // The first key that does not sort before the search key.
  int32_t lo = 1, hi = count + 1;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (L(plan, first + static_cast<size_t>(mid - 1) * stride, key, services, equalFlag)) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const bool equal = lo <= count && !L(plan, key, first + static_cast<size_t>(lo - 1) * stride, services, equalFlag);
  flag = equalFlag;
  found = equal;
  return equal ? lo : lo - 1;
}

// SearchBy for one whole-number part of at most 32 bits: its exact image
// orders as the part's compare and is equal exactly where the parts are, so
// the search key's image is made once and each probe compares two numbers,
// then the record numbers.  The probes and the flag are SearchBy's.
template <TVlnKeyComparePlan::Kind K>
int32_t TVlnKeyComparePlan::SearchByImage(const TVlnKeyComparePlan& plan, const uint8_t* first, int32_t count,
                                          size_t stride, const uint8_t* key, const TVlnServices*, uint8_t& flag,
                                          bool& found) {
  found = false;
  if (count <= 0) return 0;
  const Part part = plan.parts_.front();
  const uint64_t image = ExactImageOf<K>(part, key);
  const int32_t number = ThvMemory::ReadInteger(key, 0);
  uint8_t equalFlag = flag;
  // -1, 0 or 1 as the stored key sorts before, equals or follows the search key.
  auto order = [&](const uint8_t* stored) {
    const uint64_t storedImage = ExactImageOf<K>(part, stored);
    if (storedImage != image) return storedImage < image ? -1 : 1;
    equalFlag = 0;
    const int32_t storedNumber = ThvMemory::ReadInteger(stored, 0);
    return storedNumber < number ? -1 : storedNumber > number ? 1 : 0;
  };
  int32_t lo = 1, hi = count + 1;
  while (lo < hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    if (order(first + static_cast<size_t>(mid - 1) * stride) < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  const bool equal = lo <= count && order(first + static_cast<size_t>(lo - 1) * stride) == 0;
  flag = equalFlag;
  found = equal;
  return equal ? lo : lo - 1;
}

template <TVlnKeyComparePlan::LessFunction L>
void TVlnKeyComparePlan::Choose() {
  less_ = L;
  ascending_ = &AscendingBy<L>;
  search_ = &SearchBy<L>;
}

// Most indexes have one part of a plain kind: their compare is made for it.
void TVlnKeyComparePlan::ChooseLess() {
  Choose<&LessByParts>();
  if (parts_.size() != 1) return;
  switch (parts_.front().kind) {
    case Kind::Byte:
      Choose<&LessByOnePart<Kind::Byte>>();
      search_ = &SearchByImage<Kind::Byte>;
      break;
    case Kind::Int16:
      Choose<&LessByOnePart<Kind::Int16>>();
      search_ = &SearchByImage<Kind::Int16>;
      break;
    case Kind::Int32:
      Choose<&LessByOnePart<Kind::Int32>>();
      search_ = &SearchByImage<Kind::Int32>;
      break;
    case Kind::Int64: Choose<&LessByOnePart<Kind::Int64>>(); break;
    case Kind::DateTime: Choose<&LessByOnePart<Kind::DateTime>>(); break;
    case Kind::Text: Choose<&LessByOnePart<Kind::Text>>(); break;
    default: break;
  }
}

// The relation's compare for its index trees lives beside the plan, so that
// the plan's compare is a jump from the call every tree step makes.
bool TVlnRelation::TreeCompare(void* relation, const uint8_t* a, const uint8_t* b, void* plan, uint8_t& flag) {
  auto* self = static_cast<TVlnRelation*>(relation);
  auto* order = static_cast<TVlnKeyComparePlan*>(plan);
  if (order->ColumnsStamp() != self->ColumnsStamp) [[unlikely]] {
    // Out of line and reached by a jump: the usual compare then keeps no
    // registers for the plan's making.
    const auto compareWithNewPlan = [](TVlnRelation* relationToAsk, TVlnKeyComparePlan* planToMake,
                                       const uint8_t* first, const uint8_t* second,
                                       uint8_t& equalFlag) __attribute__((noinline)) {
      relationToAsk->MakeComparePlan(*planToMake);
      return planToMake->Less(first, second, relationToAsk->services_, equalFlag);
    };
    return compareWithNewPlan(self, order, a, b, flag);
  }
  return order->Less(a, b, self->services_, flag);
}

namespace {

// A tree's plan as the relation's columns are now, made again first when
// they changed: for the calls over a whole node, where the making's place
// in the code costs nothing per key.
const TVlnKeyComparePlan& CurrentPlan(TVlnRelation& relation, void* plan) {
  auto* order = static_cast<TVlnKeyComparePlan*>(plan);
  if (order->ColumnsStamp() != relation.GetColumnsStamp()) [[unlikely]]
    relation.MakeComparePlan(*order);
  return *order;
}

}  // namespace

bool TVlnRelation::TreeAscending(void* relation, const uint8_t* first, int32_t count, int32_t stride, void* plan) {
  auto* self = static_cast<TVlnRelation*>(relation);
  return CurrentPlan(*self, plan).Ascending(first, count, static_cast<size_t>(stride), self->services_);
}

int32_t TVlnRelation::TreeSearch(void* relation, const uint8_t* first, int32_t count, int32_t stride,
                                 const uint8_t* key, void* plan, uint8_t& flag, bool& found) {
  auto* self = static_cast<TVlnRelation*>(relation);
  return CurrentPlan(*self, plan).Search(first, count, static_cast<size_t>(stride), key, self->services_, flag, found);
}
