// Member descriptors; see VlnMemberDescriptor.h.
#include "language/declarations/VlnMemberDescriptor.h"

#include <algorithm>

#include "foundation/hvMemory.h"
#include "language/declarations/EasyPars.h"
#include "language/declarations/VlnTypeNames.h"

namespace {

// Converts fixed-width binary member records to and from structures, and turns a list of them into
// members with typed signatures. The fields lie end to end: two-byte numbers, 41-byte names and
// 256-byte texts, so 2 + 41 gives 43 and 385 + 256 gives a record end of 641. The conversion reads
// each record, resolves its result type by name and has its parameter text parsed, stopping at the
// first error.
constexpr size_t kNumberOffset = 0;
constexpr size_t kEnglishOffset = 2;
constexpr size_t kGermanOffset = 43;
constexpr size_t kParametersOffset = 84;
constexpr size_t kRequiredOffset = 340;
constexpr size_t kFlagsOffset = 342;
constexpr size_t kResultTypeOffset = 344;
constexpr size_t kDescriptionOffset = 385;
constexpr size_t kNameWidth = 41;
constexpr size_t kLongWidth = 256;

// Ends at the first zero byte or at the field width, so a field filled to its last byte is still
// read whole.
std::string ReadField(const TVlnMemberDescriptorBytes& bytes, size_t offset, size_t width) {
  const auto* first = reinterpret_cast<const char*>(bytes.data() + offset);
  const auto* last = std::find(first, first + width, '\0');
  return std::string(first, last);
}

void WriteField(TVlnMemberDescriptorBytes& bytes, size_t offset, size_t width, const std::string& text) {
  // Holds back one byte for the terminator: a 41-byte name keeps at most 40 characters.
  const size_t n = std::min(text.size(), width - 1);
  std::fill(bytes.begin() + static_cast<ptrdiff_t>(offset), bytes.begin() + static_cast<ptrdiff_t>(offset + width), 0);
  std::copy(text.begin(), text.begin() + static_cast<ptrdiff_t>(n), bytes.begin() + static_cast<ptrdiff_t>(offset));
}

}  // namespace

TVlnMemberDescriptor VlnReadMemberDescriptor(const TVlnMemberDescriptorBytes& bytes) {
  TVlnMemberDescriptor d;
  d.Number = ThvMemory::ReadWord(bytes.data(), kNumberOffset);
  d.EnglishName = ReadField(bytes, kEnglishOffset, kNameWidth);
  d.GermanName = ReadField(bytes, kGermanOffset, kNameWidth);
  d.Parameters = ReadField(bytes, kParametersOffset, kLongWidth);
  d.RequiredCount = ThvMemory::ReadWord(bytes.data(), kRequiredOffset);
  d.Flags = ThvMemory::ReadWord(bytes.data(), kFlagsOffset);
  d.ResultType = ReadField(bytes, kResultTypeOffset, kNameWidth);
  d.Description = ReadField(bytes, kDescriptionOffset, kLongWidth);
  return d;
}

void VlnWriteMemberDescriptor(const TVlnMemberDescriptor& d, TVlnMemberDescriptorBytes& bytes) {
  bytes.fill(0);
  ThvMemory::WriteWord(bytes.data(), kNumberOffset, d.Number);
  WriteField(bytes, kEnglishOffset, kNameWidth, d.EnglishName);
  WriteField(bytes, kGermanOffset, kNameWidth, d.GermanName);
  WriteField(bytes, kParametersOffset, kLongWidth, d.Parameters);
  ThvMemory::WriteWord(bytes.data(), kRequiredOffset, d.RequiredCount);
  ThvMemory::WriteWord(bytes.data(), kFlagsOffset, d.Flags);
  WriteField(bytes, kResultTypeOffset, kNameWidth, d.ResultType);
  WriteField(bytes, kDescriptionOffset, kLongWidth, d.Description);
}

int VlnMembersFromDescriptors(const std::vector<TVlnMemberDescriptorBytes>& descriptors,
                              std::vector<TVlnDescribedMember>& members) {
  // Sized before the loop, so entries after a failing one exist with default values and the
  // reference m stays valid throughout.
  members.assign(descriptors.size(), TVlnDescribedMember());
  for (size_t i = 0; i < descriptors.size(); ++i) {
    const TVlnMemberDescriptor d = VlnReadMemberDescriptor(descriptors[i]);
    TVlnDescribedMember& m = members[i];
    m.Number = d.Number;
    m.Name = d.EnglishName;
    m.SecondName = d.GermanName;
    // Bit 0 marks a property and bit 1 sets the describer flag: flags of 3 set both, 1 sets the
    // first alone.
    m.PropertyFlag = static_cast<uint8_t>(d.Flags & 1);
    m.Reserved = 0;
    m.DescriberFlag = static_cast<uint8_t>((d.Flags >> 1) & 1);
    TVlnDescribedSignature result;
    if (!d.ResultType.empty()) {
      const int code = VlnTypeCodeOfName(d.ResultType);
      // Returns with this entry half filled: number, names and flags are set, but its signature is
      // still empty.
      if (code == 0) return -kEasyUnknownType;
      result.TypeCode = static_cast<uint16_t>(code);
    }
    // Pushed even when no result type is given, so index 0 is the result and parameters start at
    // 1.
    m.Signature.push_back(result);
    if (!d.Parameters.empty()) {
      std::vector<TEasyDeclaredName> names;
      try {
        EasyParseDeclarations(d.Parameters, names);
      } catch (const EParser& e) {
        // The parser's error number is negated to keep it apart from 0 for success; exceptions of
        // other types pass on to the caller.
        return -e.ErrorNumber();
      }
      for (const TEasyDeclaredName& n : names) {
        TVlnDescribedSignature s;
        s.Name = n.Name;
        s.TypeCode = n.TypeCode;
        s.ReferenceKind = n.ByReference ? 2 : 0;
        s.DimensionCount = static_cast<uint8_t>(n.DimensionCount);
        m.Signature.push_back(s);
      }
    }
    m.RequiredCount = d.RequiredCount;
    m.Description = d.Description;
  }
  return 0;
}
