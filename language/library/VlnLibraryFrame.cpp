// Argument frames of library member calls; see VlnLibraryFrame.h.
#include "language/library/VlnLibraryFrame.h"

#include <algorithm>
#include <new>
#include <vector>

#include "language/declarations/VlnMemberDescriptor.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/scanner/UserStackBuilder.h"

// Builds member lists from static records and gives library members typed access to their call
// frame. Records are first written as descriptor bytes and then parsed by
// VlnMembersFromDescriptors, where 0 means success. In a frame, entry 0 takes the result and
// argument i sits in entry i + 2. Getters answer 0 or empty text for a missing or unsuitable entry
// instead of failing, so callers needing the difference ask VlnFrameHasArg first.
bool VlnLibraryMembers(const TVlnLibraryMemberRecord* records, size_t count, TMemberAttributesList& members) {
  std::vector<TVlnMemberDescriptorBytes> bytes;
  for (size_t i = 0; i < count; ++i) {
    const TVlnLibraryMemberRecord& m = records[i];
    TVlnMemberDescriptor d;
    d.Number = m.Number;
    d.EnglishName = m.Name;
    d.GermanName = m.GermanName;
    d.Parameters = m.Parameters;
    d.RequiredCount = m.Required;
    d.ResultType = m.Result;
    VlnWriteMemberDescriptor(d, bytes.emplace_back());
  }
  return VlnMembersFromDescriptors(bytes, members) == 0;
}

int VlnRegisterLibrary(std::unique_ptr<TEasyObjectClass> cls) {
  return cls ? VlnRegisterEasyClass(std::move(cls)) : 0;
}

bool VlnFrameHasArg(TUserStackBuilder& frame, int i) { return frame.Entry(i + 2) != nullptr; }

int64_t VlnFrameInteger(TUserStackBuilder& frame, int i) {
  const TUserStackEntry* e = frame.Entry(i + 2);
  if (!e || (e->Flags & kUserStackOwnsArray)) return 0;
  switch (e->Type) {
    case kUserStackInt64:
    case kUserStackInt32:
      return e->Integer;
    // The fraction is dropped toward zero: 2.9 gives 2 and -2.9 gives -2. NaN fails both
    // comparisons and gives 0.
    case kUserStackFloat:
      // Beyond the 64-bit range a real names no number a member could use.
      return e->Float >= -9.2e18 && e->Float <= 9.2e18 ? static_cast<int64_t>(e->Float) : 0;
    default:
      return 0;
  }
}

double VlnFrameReal(TUserStackBuilder& frame, int i) {
  const TUserStackEntry* e = frame.Entry(i + 2);
  if (!e || (e->Flags & kUserStackOwnsArray)) return 0;
  if (e->Type == kUserStackFloat) return e->Float;
  if (e->Type == kUserStackInt64 || e->Type == kUserStackInt32) return static_cast<double>(e->Integer);
  return 0;
}

// The copy ends at the first zero character of the entry's buffer.
std::u16string VlnFrameText(TUserStackBuilder& frame, int i) {
  const TUserStackEntry* e = frame.Entry(i + 2);
  if (!e || e->Type != kUserStackWideText || (e->Flags & kUserStackOwnsArray) || e->Text == nullptr) return {};
  return std::u16string(e->Text);
}

void VlnFrameSetInteger(TUserStackEntry* r, int64_t value) {
  if (!r) return;
  // A text or array slot is left untouched, and the caller is not told.
  if (r->Type == kUserStackWideText || (r->Flags & kUserStackOwnsArray)) return;
  r->Type = kUserStackInt64;
  r->Flags |= kUserStackHasValue;
  r->Integer = value;
}

void VlnFrameSetReal(TUserStackEntry* r, double value) {
  if (!r) return;
  if (r->Type == kUserStackWideText || (r->Flags & kUserStackOwnsArray)) return;
  r->Type = kUserStackFloat;
  r->Flags |= kUserStackHasValue;
  r->Float = value;
}

bool VlnFrameEnsureTextRoom(TUserStackEntry& r, size_t needed) {
  if (r.Flags & kUserStackOwnsArray) return false;
  if (r.Type != kUserStackWideText) {
    if (r.Type != kUserStackEmpty) return false;
    r.Type = kUserStackWideText;
    r.Text = nullptr;
    r.TextRoom = 0;
  }
  // TextRoom includes the terminator, hence the strict comparison: 10 characters need a room of at
  // least 11.
  if (r.Text != nullptr && r.TextRoom > needed) return true;
  // The buffer is the entry's own, allocated with new[] like the frame's.
  char16_t* buffer = new (std::nothrow) char16_t[needed + 1]();
  // The old buffer is released only after the new one exists, so a failed allocation leaves
  // existing text intact. After a successful one the old text is gone, not copied over.
  if (!buffer) return false;
  delete[] r.Text;
  r.Text = buffer;
  r.TextRoom = needed + 1;
  return true;
}

bool VlnFrameSetText(TUserStackEntry* r, const std::u16string& text) {
  if (!r) return false;
  size_t length = text.size();
  if (r->Flags & kUserStackByReference) {
    // A variable's buffer keeps its room: the variable takes what fits.
    if (r->Type != kUserStackWideText || r->Text == nullptr || r->TextRoom == 0) return false;
    // One place is kept for the terminator: with a room of 5, a text of 8 characters is cut to 4,
    // and the call still answers true.
    length = std::min(length, r->TextRoom - 1);
  } else if (!VlnFrameEnsureTextRoom(*r, length)) {
    return false;
  }
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), r->Text);
  r->Text[length] = 0;
  r->Flags |= kUserStackHasValue;
  return true;
}
