// The frame of the flat engine interface: its start and end, the helpers
// for callers and the status messages (see VlnEngineApi.h).
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnApiStatements.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/cursor/VlnCursorStatus.h"
#include "engine/relations/cursor/VlnCursorTable.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/session/VlnSession.h"
#include "engine/sql/VlnSql.h"
#include "engine/storage/VlnEncryption.h"
#include "foundation/hvCodePage.h"
#include "language/VlnLanguage.h"
#include "language/flat/VlnFlatGuard.h"

namespace {

// Becomes true after the last start step has succeeded. While it is false the end function returns
// at once; while it is true a further start returns OK without creating the lists again.
bool started = false;

constexpr int32_t kNewestTableLevel = 5;
constexpr int32_t kEngineVersion = 7017;

// The header before the elements of a length-prefixed array: 8 bytes, so
// that 8-byte elements stay aligned, the count in the last 4.
constexpr size_t kArrayHeader = 8;

// Returns 0 for a type code without array storage; VlnSetArrayLength takes that as the order to
// free the array.
size_t ElementSize(int32_t typeCode) {
  switch (typeCode) {
    case kVlnArrayFloat:
    case kVlnArrayLargeInt:
      return 8;
    case kVlnArrayWideString:
      return sizeof(uint16_t*);
    default:
      return 0;
  }
}

// The array must not be null: the count is addressed relative to the first element, at offset 4 of
// the 8-byte header.
int32_t* CountOf(void* array) { return reinterpret_cast<int32_t*>(static_cast<uint8_t*>(array) - 4); }

// Steps back over the header to the address that realloc and free expect. Null stays null, so that
// realloc then allocates a first block.
void* BlockOf(void* array) { return array == nullptr ? nullptr : static_cast<uint8_t*>(array) - kArrayHeader; }

// The last results of a thread's text conversions; a slot is wiped before
// it is used again, since the texts passed in may be passwords.
template <typename Char>
const Char* KeptText(const Char* characters, int32_t length) {
  // Handed out when memory runs out, so that callers get a terminated text instead of null.
  static const Char empty[1] = {0};
  constexpr size_t kKept = 8;
  // Each thread has a ring of eight slots per character type. A returned pointer therefore
  // survives seven further conversions of that type on the same thread; the eighth reuses its
  // slot.
  thread_local std::vector<Char> kept[kKept];
  thread_local size_t next = 0;
  try {
    std::vector<Char>& slot = kept[next];
    next = (next + 1) % kKept;
    // The fill must come before clear(), which resets the size but leaves the old characters in
    // the storage.
    std::fill(slot.begin(), slot.end(), Char{0});
    slot.clear();
    // The length decides, not a terminator, so zeros inside the text are copied too. Null or a
    // length of 0 or less gives an empty text.
    if (characters != nullptr && length > 0) slot.assign(characters, characters + length);
    slot.push_back(Char{0});
    return slot.data();
  } catch (...) {
    return empty;
  }
}

}  // namespace

// Exceptions are turned into a status here and do not reach the caller. After one, started is
// still false, so the next call runs the steps from the top.
int32_t VlnStartEngineInterface(void) {
  if (started) return kVlnStatusOk;
  try {
    VlnCreateSessionList();
    VlnCreateRelationList();
    VlnStartLanguage();
    VlnStartSql();
    VlnCursorUnitDone();
    VlnCreateStatementList();
    started = true;
    return kVlnStatusOk;
  } catch (...) {
    return kVlnStatusException;
  }
}

// Statements go before the sessions, and the relation list created near the start goes last. An
// exception ends the sequence, but started is cleared in either case.
void VlnEndEngineInterface(void) {
  if (!started) return;
  try {
    VlnCursorUnitDone();
    VlnFreeStatementList();
    // A session's compiler works on its services: it goes first.
    for (int session = 1; session <= kVlnMaxSessions; ++session) VlnFlat::FreeCompilerOf(session);
    VlnFreeSessionList();
    VlnEndSql();
    VlnEndLanguage();
    VlnFreeRelationList();
  } catch (...) {
  }
  started = false;
}

const char* VlnStrToPChar(const char* characters, int32_t length) { return KeptText(characters, length); }

const uint16_t* VlnWideStrToPWideChar(const uint16_t* characters, int32_t length) {
  return KeptText(characters, length);
}

// The destination needs room for n + 1 bytes: with n = 5, "abcdefghij" becomes "abcde" and the
// terminator lands at index 5. A null source or a negative n gives an empty text.
void VlnStrPLCopy(char* destination, const char* source, int32_t n) {
  if (destination == nullptr) return;
  int32_t length = 0;
  if (source != nullptr)
    while (length < n && source[length] != '\0') ++length;
  if (length > 0) std::memmove(destination, source, static_cast<size_t>(length));
  destination[length] = '\0';
}

// Here n counts 16-bit units, not bytes, and the terminator again comes on top of it.
void VlnStrCopyW(uint16_t* destination, const uint16_t* source, int32_t n) {
  if (destination == nullptr) return;
  int32_t length = 0;
  if (source != nullptr)
    while (length < n && source[length] != 0) ++length;
  if (length > 0) std::memmove(destination, source, static_cast<size_t>(length) * sizeof(uint16_t));
  destination[length] = 0;
}

int32_t VlnGetNewestTableLevel(void) { return kNewestTableLevel; }

int32_t VlnGetEngineVersion(void) { return kEngineVersion; }

int32_t VlnGetErrorMessage(int16_t code, char* buffer, int32_t n) {
  try {
    const std::string text = VlnCursorStatusText(code);
    // A code without a text gets the one of status 1, so the caller still has something to show.
    const std::string message = text.empty() ? VlnCursorStatusText(1) : text;
    VlnFlat::CopyOut(hvUtf8ToAnsi(message), buffer, std::max(n, 0));
  } catch (...) {
  }
  return kVlnStatusOk;
}

int32_t VlnArrayLength(const void* array) {
  if (array == nullptr) return 0;
  int32_t count = 0;
  std::memcpy(&count, static_cast<const uint8_t*>(array) - 4, sizeof count);
  return count;
}

// The pointer must be null or come from an earlier call, since the header in front of it is read.
// The array may move, so copies of the old pointer must not be used afterwards.
int32_t VlnSetArrayLength(void** array, int32_t typeCode, int32_t count) {
  if (array == nullptr) return kVlnStatusOk;
  const size_t element = ElementSize(typeCode);
  // A count of 0 with a known type does not end here: it keeps a block with just the header, a
  // non-null array of length 0.
  if (element == 0 || count < 0) {
    std::free(BlockOf(*array));
    *array = nullptr;
    return kVlnStatusOk;
  }
  // The old count has to be read before realloc, which may release the block that holds it.
  const size_t old = static_cast<size_t>(std::max(VlnArrayLength(*array), 0));
  const size_t bytes = kArrayHeader + element * static_cast<size_t>(count);
  void* block = std::realloc(BlockOf(*array), bytes);
  // A failed realloc leaves the old block alone, and the caller's pointer still refers to it.
  if (block == nullptr) return kVlnStatusNoMemory;
  uint8_t* elements = static_cast<uint8_t*>(block) + kArrayHeader;
  // Growing from 2 to 5 elements of 8 bytes clears 24 bytes from offset 16; shrinking clears
  // nothing.
  if (static_cast<size_t>(count) > old)
    std::memset(elements + old * element, 0, (static_cast<size_t>(count) - old) * element);
  *array = elements;
  *CountOf(elements) = count;
  return kVlnStatusOk;
}

// The buffer must be null or come from malloc or realloc, and the caller releases it with free.
// The text must not lie inside it, because realloc may move it before the copy.
int32_t VlnAssignWideBuffer(uint16_t** buffer, const uint16_t* text) {
  if (buffer == nullptr) return kVlnStatusOk;
  size_t length = 0;
  if (text != nullptr)
    while (text[length] != 0) ++length;
  // An empty text still gets two units, 4 bytes; one of four characters gets five units, 10 bytes.
  void* block = std::realloc(*buffer, (std::max<size_t>(length, 1) + 1) * sizeof(uint16_t));
  if (block == nullptr) return kVlnStatusNoMemory;
  auto* wide = static_cast<uint16_t*>(block);
  if (length > 0) std::memmove(wide, text, length * sizeof(uint16_t));
  wide[length] = 0;
  *buffer = wide;
  return kVlnStatusOk;
}

// The handle's kind decides: a local statement leaves the list here, a remote one is freed through
// its remote session.
int32_t VlnFreeStatement(int32_t statement) {
  switch (VlnApi::StatementKind(statement)) {
    case VlnApi::kLocal:
      VlnRemoveStatement(statement);
      return kVlnStatusOk;
    case VlnApi::kRemote:
      return VlnApi::RemoteCursorCall(statement,
                                      [&](TVlnRemoteSession& remote) { return remote.FreeStatement(statement); });
    default:
      return kVlnStatusInvalidStatement;
  }
}

void VlnScramblePassword(char* buffer) {
  if (buffer == nullptr) return;
  try {
    std::string text(buffer);
    VlnScrambleMarker(text);
    // Just the characters are written back; the terminator already in the caller's buffer stays
    // where it is.
    std::memcpy(buffer, text.data(), text.size());
    // The clear text must not stay behind in the heap.
    std::fill(text.begin(), text.end(), '\0');
  } catch (...) {
  }
}
