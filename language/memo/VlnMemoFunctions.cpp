// Memo and blob functions; see VlnMemoFunctions.h.
#include "language/memo/VlnMemoFunctions.h"

#include <algorithm>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnLinkedFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnCommon.h"
#include "foundation/VlnFileHelpers.h"
#include "foundation/VlnRamText.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "language/files/VlnEasyFile.h"
#include "language/vocabulary/VlnResWordTokens.h"
#include "platform/hvOSFile.h"
#include "platform/hvOSPath.h"

namespace {

// Carries out the language's functions on memo and blob fields of an accessor's current record.
// VlnCallFieldFunction first checks that the column's type fits the function and then passes the
// call to the one function for its code. Functions that write fields, touch files or call the host
// do so only while Executing is set; a call that is only checked gets a neutral result. A stored
// blob begins with a two-byte tag: an odd tag marks a link, followed by a length word and a file
// name, and an even tag is followed by the content itself. The sound player and the HTML hook are
// shared by the whole process.
constexpr int kMemoExpected = 169;
constexpr int kBlobExpected = 168;
constexpr int kNotPositioned = 19;
constexpr int kRecordExpected = 105;
constexpr int kBlobOpen = 111;
constexpr size_t kMaxLinkedName = 255;
constexpr size_t kMaxHookText = 255;
// 64 KB, the most that one read or write call moves.
constexpr int32_t kCopyBlock = 1 << 16;
// A blob holds at most 2 GB; a file beyond that cannot be embedded.
constexpr int64_t kMaxEmbedded = INT32_MAX - 2;

// The static is made at first use, so a player can be set at any time; returning a reference lets
// VlnSetSoundPlayer assign to it.
TVlnSoundPlayer& SoundPlayer() {
  static TVlnSoundPlayer player;
  return player;
}
TVlnMemoToHtml& MemoToHtml() {
  static TVlnMemoToHtml hook;
  return hook;
}

bool IsBlobFunction(uint8_t code) {
  switch (code) {
    case mcCopyBlob: case mcClearBlob: case mcGetLinkedFile: case mcPlaySound:
    case mcLinkBlob: case mcEmbedBlob: case mcBlobSize:
      return true;
    default:
      return false;
  }
}

int ColumnType(TVlnAccessor& a, int column) {
  TVlnRelation* relation = a.GetRelation();
  return relation ? relation->ColumnType(column) : 0;
}

// A missing argument succeeds with the fallback; false comes back only when an argument is present
// and cannot be read as an integer.
bool OptionalInteger(TVlnFunctionContext& ctx, TVlnFunctionArgs args, size_t i, int64_t fallback, int64_t& value) {
  value = fallback;
  return i >= args.size() || VlnArgInteger(ctx, args[i], value);
}

bool Text(TVlnFunctionContext& ctx, TVlnFunctionArgs args, size_t i, std::u16string& value) {
  value.clear();
  return i >= args.size() || VlnArgString(ctx, args[i], value);
}

// The memo's whole text as wide characters; 0 or the read status.
int32_t ReadMemoText(TVlnAccessor& a, int column, std::u16string& text, int32_t maximum) {
  // A maximum of -1 asks for the whole memo. Callers must look at the status before they use the
  // text.
  if (ColumnType(a, column) == kTypeWideMemo) return a.ReadWideMemo(column, text, maximum);
  std::string bytes;
  const int32_t status = a.ReadMemo(column, bytes, maximum);
  text = hvAnsiToWide(bytes);
  return status;
}

int16_t WriteMemoText(TVlnAccessor& a, int column, const std::u16string& text) {
  if (ColumnType(a, column) == kTypeWideMemo) return a.WriteWideMemo(column, text);
  return a.WriteMemo(column, hvWideToAnsi(text));
}

// A whole text file through the language's file objects: every byte read
// ("RAMTEXT": the RAM text).  Raises the file object's engine error.
std::u16string ReadTextFile(const std::string& name) {
  // The RAM text is cut to its stated length, and no file is opened for it.
  if (IsRamTextName(name)) return VlnRamText().text.substr(0, static_cast<size_t>(VlnRamTextLength()));
  TVlnEasyFile file(name, kVlnFileRead, kVlnFileAnsi);
  std::u16string text;
  while (!file.EndOfFile()) text += file.ReadChars(kCopyBlock);
  file.Close();
  return text;
}

void WriteTextFile(const std::string& name, const std::u16string& text) {
  if (IsRamTextName(name)) {
    // Cleared first, so the new text replaces the old one as creating a file would.
    VlnRamTextClear();
    VlnRamTextWrite(text);
    return;
  }
  TVlnEasyFile file(name, kVlnFileCreate, kVlnFileAnsi);
  file.WriteText(text);
  file.Close();
}

// The whole content of a file; false when it cannot be opened or read.
bool ReadFileBytes(const std::string& name, uint8_t mode, std::vector<uint8_t>& bytes) {
  bytes.clear();
  const int32_t handle = hvFileOpen(name, mode);
  if (handle < 0) return false;
  bool ok = true;
  const int64_t size = hvGetFileSize64(handle);
  // Checked before the buffer is sized. The limit leaves two bytes free for the tag that EmbedBlob
  // puts in front of the content.
  if (size < 0 || size > kMaxEmbedded) {
    ok = false;
  } else {
    bytes.resize(static_cast<size_t>(size));
    int64_t at = 0;
    while (ok && at < size) {
      // A short read is continued at the new offset. A read that yields nothing before the stated
      // size is reached makes the whole call fail, so no partial content is reported as success.
      const int32_t got = hvFileRead(handle, bytes.data() + at, at, static_cast<int32_t>(std::min<int64_t>(kCopyBlock, size - at)));
      if (got <= 0) ok = false;
      at += got > 0 ? got : 0;
    }
  }
  hvFileClose(handle);
  return ok;
}

// Writes from the start of the file in blocks: 150000 bytes go out as 65536, 65536 and 18928. A
// block written short is a failure, and a count of 0 succeeds without writing.
bool WriteAll(int32_t handle, const uint8_t* data, size_t count) {
  for (size_t at = 0; at < count;) {
    const int32_t n = static_cast<int32_t>(std::min<size_t>(kCopyBlock, count - at));
    if (hvFileWrite(handle, data + at, static_cast<int64_t>(at), n) != n) return false;
    at += static_cast<size_t>(n);
  }
  return true;
}

// The name a linked blob holds (from the fifth byte on, at most its stated
// length), resolved against the folder of an engine table's data file by
// the one linked-file resolver: the file's full path, or empty for another
// relation and for a name the resolver does not follow (outside the
// database's folder tree, not a regular file, too large).
TVlnLinkedFile ResolveLinked(TVlnAccessor& a, const std::vector<uint8_t>& blob) {
  TVlnTable* table = dynamic_cast<TVlnTable*>(a.GetRelation());
  if (!table || blob.size() < 4) return TVlnLinkedFile();
  // The stated length is held to the bytes present: a blob of 14 bytes has room for a name of 10
  // at most, whatever its length word says.
  const size_t length = std::min<size_t>(ThvMemory::ReadWord(blob.data(), 2), blob.size() - 4);
  const std::string name(reinterpret_cast<const char*>(blob.data()) + 4, length);
  // A single-file database's tables count as sitting in its folder.
  return VlnResolveLinkedFile(table->StorageDirectory(), name);
}

// Callers get an empty name for every outcome but a followed link, so they need not look at the
// reason.
std::string LinkedFileName(TVlnAccessor& a, const std::vector<uint8_t>& blob) {
  const TVlnLinkedFile linked = ResolveLinked(a, blob);
  return linked.Reason == lfrFollowed ? linked.Path : std::string();
}

// GetLinkedFile's name; the read status.
int32_t LinkedName(TVlnAccessor& a, int column, std::string& name) {
  name.clear();
  std::vector<uint8_t> blob;
  const int32_t status = a.ReadBlob(column, blob, -1);
  // An even tag is embedded content, which has no file name: the status is then a success and the
  // name stays empty.
  if (status < 0 || blob.size() < 2 || (ThvMemory::ReadWord(blob.data(), 0) & 1) == 0) return status;
  name = LinkedFileName(a, blob);
  return status;
}

// ---- memo functions ----------------------------------------------------------------

void ReadMemo(TVlnFieldCall& c, TVlnVariant& result) {
  // The file's text is added to the end of the memo in mode 0 and replaces the memo in other
  // modes. Failures after the argument checks come back as the function's result, not as a raised
  // error.
  if (!VlnCheckArgCount(c.Ctx, c.Args, 1, 2)) return;
  std::u16string fileName;
  int64_t mode = 0;
  if (!Text(c.Ctx, c.Args, 0, fileName) || !OptionalInteger(c.Ctx, c.Args, 1, 0, mode)) return;
  if (!c.Ctx.Executing) return VlnSetIntegerResult(result, 0);
  TVlnAccessor& a = c.Accessor;
  if (a.CurrentRecord() < 0) return VlnSetIntegerResult(result, kNotPositioned);
  const uint8_t before = a.State();
  // An edit is begun here only for a real record that is merely being browsed. An edit the program
  // already has open is left to the program, and this flag decides later who posts or cancels.
  const bool editedHere = before == kAccessorBrowse && a.CurrentRecord() > 0;
  if (editedHere) {
    const int16_t status = a.Edit();
    if (status < 0) return VlnSetIntegerResult(result, status);
  }
  std::u16string text;
  try {
    // An empty file name gives an empty text, so a mode other than 0 then empties the memo.
    if (!fileName.empty()) text = ReadTextFile(hvWideToAnsi(fileName));
  } catch (const EVlnEngine& e) {
    // Without this the record would stay in the edit begun above although nothing was written.
    if (editedHere) a.Cancel();
    c.Ctx.ErrorText = e.Description();
    return VlnSetIntegerResult(result, e.ErrorNumber());
  }
  int32_t status = 0;
  if (mode == 0) {
    std::u16string present;
    status = ReadMemoText(a, c.Column, present, -1);
    text = present + text;
  }
  if (status >= 0) status = WriteMemoText(a, c.Column, text);
  // The memo is written by now and the record has to follow. An edit begun here is posted; one
  // that was already open is rewritten in place and not posted. In states other than editing and
  // browsing nothing is stored here.
  if (status >= 0) {
    if (editedHere) status = a.Post();
    else if (before == kAccessorEditing) status = a.RewriteRecord(a.CurrentRecord());
    else if (before == kAccessorBrowse) status = a.RewriteRecord(0);
  }
  // A failed step can leave the edit open, so the state is asked again, and only an edit begun
  // here is cancelled.
  if (status < 0 && editedHere && a.State() != kAccessorBrowse) a.Cancel();
  VlnSetIntegerResult(result, status < 0 ? status : 0);
}

void CopyMemo(TVlnFieldCall& c, TVlnVariant& result) {
  if (!VlnCheckArgCount(c.Ctx, c.Args, 1, 2)) return;
  std::u16string fileName;
  int64_t charSet = 0;
  if (!Text(c.Ctx, c.Args, 0, fileName) || !OptionalInteger(c.Ctx, c.Args, 1, 0, charSet)) return;
  if (!c.Ctx.Executing) return VlnSetIntegerResult(result, 0);
  std::u16string text;
  // The memo is read before the file is created, so a read error leaves an existing file as it
  // was.
  const int32_t status = ReadMemoText(c.Accessor, c.Column, text, -1);
  if (status < 0) return VlnSetIntegerResult(result, status);
  try {
    // A wide memo goes to the file in the 8-bit code page.
    WriteTextFile(hvWideToAnsi(fileName), text);
  } catch (const EVlnEngine& e) {
    c.Ctx.ErrorText = e.Description();
    return VlnSetIntegerResult(result, e.ErrorNumber());
  }
  VlnSetIntegerResult(result, 0);
}

void MemoStr(TVlnFieldCall& c, TVlnVariant& result) {
  if (!VlnCheckArgCount(c.Ctx, c.Args, 0, 1)) return;
  int64_t length = 255;
  if (!OptionalInteger(c.Ctx, c.Args, 0, 255, length)) return;
  std::u16string text;
  // The memo is read in mode 3 only; other modes give an empty text without touching the data.
  if (c.Mode == 3) {
    // A length below 1 means the whole memo. Larger ones are held to INT32_MAX so that the cast
    // cannot overflow.
    const int32_t maximum = length < 1 ? -1 : static_cast<int32_t>(std::min<int64_t>(length, INT32_MAX));
    const int32_t status = ReadMemoText(c.Accessor, c.Column, text, maximum);
    if (status < 0) return c.Ctx.SetError(-status);
    if (!VlnCheckTextLength(c.Ctx, text.size())) return;
  }
  VlnSetTextResult(result, std::move(text));
}

void MemoLen(TVlnFieldCall& c, TVlnVariant& result) {
  if (!VlnCheckArgCount(c.Ctx, c.Args, 0, 0)) return;
  int32_t size = 0;
  if (c.Mode == 3) {
    size = c.Accessor.GetBlobSize(c.Column);
    if (size < 0) return c.Ctx.SetError(-size);
    // The size is in bytes and a wide memo has two per character, so 10 bytes are 5 characters.
    if (ColumnType(c.Accessor, c.Column) == kTypeWideMemo) size /= 2;
  }
  VlnSetIntegerResult(result, size);
}

void Memo2Html(TVlnFieldCall& c, TVlnVariant& result) {
  if (!VlnCheckArgCount(c.Ctx, c.Args, 5, 5)) return;
  std::vector<std::u16string> given(5);
  for (size_t i = 0; i < 5; ++i) {
    if (!Text(c.Ctx, c.Args, i, given[i])) return;
    if (given[i].size() > kMaxHookText) given[i].resize(kMaxHookText);
  }
  // Without a host to render it the memo stays where it is: result 0.
  if (!c.Ctx.Executing || !MemoToHtml()) return VlnSetIntegerResult(result, 0);
  // The host expects another order than the language: arguments A, B, C, D, E are handed over as
  // A, an empty text, E, D, C, B.
  const std::vector<std::u16string> texts{given[0], u"", given[4], given[3], given[2], given[1]};
  VlnSetIntegerResult(result, MemoToHtml()(c.Accessor.Slot(), c.Column, texts));
}

// ---- blob functions ----------------------------------------------------------------

void CopyBlob(TVlnFieldCall& c, TVlnVariant& result) {
  if (!VlnCheckArgCount(c.Ctx, c.Args, 1, 1)) return;
  std::u16string fileName;
  if (!Text(c.Ctx, c.Args, 0, fileName)) return;
  if (!c.Ctx.Executing) return VlnSetIntegerResult(result, 0);
  std::vector<uint8_t> blob;
  const int32_t status = c.Accessor.ReadBlob(c.Column, blob, -1);
  if (status < 0) return VlnSetIntegerResult(result, status);
  // Tested before the target is created, so a blob without even a tag does not overwrite an
  // existing file.
  if (blob.size() < 2) return VlnSetIntegerResult(result, 0);
  const int32_t target = hvFileCreate(hvWideToAnsi(fileName));
  if (target < 0) return VlnSetIntegerResult(result, -3);
  // The outcome is 0 for success, -2 when a linked file cannot be followed, read or copied, and -3
  // when embedded content cannot be written.
  int64_t outcome = 0;
  // For a link it is the content of the linked file that is copied, not the stored name. Embedded
  // content is written from the third byte on, behind the tag.
  if (ThvMemory::ReadWord(blob.data(), 0) & 1) {
    TVlnTable* table = dynamic_cast<TVlnTable*>(c.Accessor.GetRelation());
    const size_t length = std::min<size_t>(ThvMemory::ReadWord(blob.data(), 2), blob.size() >= 4 ? blob.size() - 4 : 0);
    const std::string name = blob.size() >= 4 ? std::string(reinterpret_cast<const char*>(blob.data()) + 4, length)
                                               : std::string();
    std::vector<uint8_t> bytes;
    TVlnLinkedFile linked;
    // A name the resolver does not follow fails like a missing file.
    if (table != nullptr && !name.empty() &&
        (!VlnReadLinkedFile(table->StorageDirectory(), name, bytes, linked) ||
         !WriteAll(target, bytes.data(), bytes.size())))
      outcome = -2;
  } else if (!WriteAll(target, blob.data() + 2, blob.size() - 2)) {
    outcome = -3;
  }
  hvFileClose(target);
  VlnSetIntegerResult(result, outcome);
}

void ClearBlob(TVlnFieldCall& c, TVlnVariant& result) {
  if (!VlnCheckArgCount(c.Ctx, c.Args, 0, 0)) return;
  // Set before the test for execution, so a checked call answers 0 as well.
  VlnSetIntegerResult(result, 0);
  if (!c.Ctx.Executing) return;
  const int16_t status = c.Accessor.WriteBlob(c.Column, {});
  if (status < 0) c.Ctx.SetError(-status);
}

void GetLinkedFile(TVlnFieldCall& c, TVlnVariant& result) {
  if (!VlnCheckArgCount(c.Ctx, c.Args, 0, 0)) return;
  std::string name;
  if (c.Mode == 3) {
    // A blob that is no link gives an empty name without an error.
    const int32_t status = LinkedName(c.Accessor, c.Column, name);
    if (status < 0) c.Ctx.SetError(-status);
  }
  VlnSetTextResult(result, hvAnsiToWide(name));
}

void PlaySound(TVlnFieldCall& c, TVlnVariant& result) {
  if (!VlnCheckArgCount(c.Ctx, c.Args, 0, 0)) return;
  if (!c.Ctx.Executing) return VlnSetIntegerResult(result, 0);
  const uint16_t tag = c.Accessor.GetBlobFormatTag(c.Column);
  // Tags 5 and 6 are the linked and the embedded form of format 3, and both give 3 here; 4 gives 2
  // and 7 gives 4. Other formats end with 0 and nothing is played.
  if ((tag + 1) / 2 != 3) return VlnSetIntegerResult(result, 0);
  std::vector<uint8_t> blob;
  if (c.Accessor.ReadBlob(c.Column, blob, -1) < 0 || blob.size() < 2) return VlnSetIntegerResult(result, 255);
  bool played = false;
  // Embedded sound goes to the player as bytes without the tag, linked sound as a path with no
  // bytes. The result is 254 when no player is set or the player reports failure, and 255 when the
  // blob cannot be read.
  if (SoundPlayer()) {
    if (tag == 6) played = SoundPlayer()(std::vector<uint8_t>(blob.begin() + 2, blob.end()), std::string());
    else played = SoundPlayer()({}, LinkedFileName(c.Accessor, blob));
  }
  VlnSetIntegerResult(result, played ? 0 : 254);
}

// The blob value's format tag: the one given, else the file's kind.
bool FormatOf(const std::string& name, int64_t& format) {
  if (format == 0) format = VlnMediaTypeOfFile(name);
  // The upper bound keeps 2 * format within the 16-bit tag: 0x7FFF gives 0xFFFE. A format of 0
  // that the file name does not settle is refused too.
  return format > 0 && format < 0x8000;
}

void LinkBlob(TVlnFieldCall& c, TVlnVariant& result) {
  if (!VlnCheckArgCount(c.Ctx, c.Args, 1, 2)) return;
  std::u16string fileName;
  int64_t format = 0;
  if (!Text(c.Ctx, c.Args, 0, fileName) || !OptionalInteger(c.Ctx, c.Args, 1, 0, format)) return;
  if (!c.Ctx.Executing) return VlnSetIntegerResult(result, 0);
  TVlnAccessor& a = c.Accessor;
  const int32_t current = a.CurrentRecord();
  // Only a record that exists in the table can take a link, since the record is stored again
  // below.
  if (current < 1 || current > a.GetRecordCount()) return VlnSetIntegerResult(result, kRecordExpected);
  std::string name = hvWideToAnsi(fileName);
  if (!FormatOf(name, format)) {
    c.Ctx.ErrorText = fileName;
    return VlnSetIntegerResult(result, kBlobOpen);
  }
  if (name.size() > kMaxLinkedName) name.resize(kMaxLinkedName);
  // Tag, length word, then the name. Format 3 with a name of 8 characters gives the tag 5, the
  // length 8 and 12 bytes in all.
  std::vector<uint8_t> value(4 + name.size());
  ThvMemory::WriteWord(value.data(), 0, static_cast<uint16_t>(2 * format - 1));
  ThvMemory::WriteWord(value.data(), 2, static_cast<uint16_t>(name.size()));
  std::copy(name.begin(), name.end(), value.begin() + 4);
  // A record not yet in an edit is taken into one, so that its lock is held
  // while it is rewritten.
  const bool editedHere = a.State() == kAccessorBrowse;
  int16_t status = editedHere ? a.Edit() : 0;
  if (status >= 0) status = a.WriteBlob(c.Column, value);
  if (status >= 0) {
    // A record that cannot be stored raises an error, while a failure to begin the edit or write
    // the blob comes back as the result. An edit the program had open is rewritten and stays open.
    const int16_t stored = editedHere ? a.Post() : a.RewriteRecord(current);
    if (stored < 0) c.Ctx.SetError(-stored);
  } else if (editedHere && a.State() != kAccessorBrowse) {
    a.Cancel();
  }
  VlnSetIntegerResult(result, status < 0 ? status : 0);
}

void EmbedBlob(TVlnFieldCall& c, TVlnVariant& result) {
  if (!VlnCheckArgCount(c.Ctx, c.Args, 1, 2)) return;
  std::u16string fileName;
  int64_t format = 0;
  if (!Text(c.Ctx, c.Args, 0, fileName) || !OptionalInteger(c.Ctx, c.Args, 1, 0, format)) return;
  if (!c.Ctx.Executing) return VlnSetIntegerResult(result, 0);
  // Set early so that the error returns below leave 0 as the result.
  VlnSetIntegerResult(result, 0);
  std::vector<uint8_t> value;
  int64_t read = 0;
  // With an empty file name the value stays empty: the blob is cleared and the result is 0.
  if (!fileName.empty()) {
    const std::string name = hvWideToAnsi(fileName);
    std::vector<uint8_t> bytes;
    if (!FormatOf(name, format) || !ReadFileBytes(name, fmOpenRead | fmShareExclusive, bytes))
      return c.Ctx.SetError(kBlobOpen, fileName);
    value.resize(2 + bytes.size());
    // Twice the format gives the even tag of embedded content, so format 3 is stored as 6.
    ThvMemory::WriteWord(value.data(), 0, static_cast<uint16_t>(2 * format));
    std::copy(bytes.begin(), bytes.end(), value.begin() + 2);
    read = static_cast<int64_t>(bytes.size());
  }
  // Unlike LinkBlob, this begins no edit and posts no record itself.
  const int16_t status = c.Accessor.WriteBlob(c.Column, value);
  if (status < 0) return c.Ctx.SetError(-status);
  VlnSetIntegerResult(result, read);
}

void BlobSize(TVlnFieldCall& c, TVlnVariant& result) {
  if (!VlnCheckArgCount(c.Ctx, c.Args, 0, 0)) return;
  const int32_t size = c.Accessor.GetBlobSize(c.Column);
  if (size < 0) return c.Ctx.SetError(-size);
  // The tag is not part of the content, so a stored value of 10 bytes counts as 8.
  VlnSetIntegerResult(result, static_cast<int64_t>(size) - 2);
}

}  // namespace

// Codes are compared only within the group rgMisc, since the same number in another group is
// another function.
bool VlnIsFieldFunction(uint8_t group, uint8_t code) {
  if (group != rgMisc) return false;
  switch (code) {
    case mcReadMemo: case mcCopyMemo: case mcMemoStr: case mcMemoNoEffect: case mcMemo2Html: case mcMemoLen:
      return true;
    default:
      return IsBlobFunction(code);
  }
}

// A code that is not in the blob list gets the memo error, which also covers unknown codes.
int VlnFieldKindError(uint8_t code) { return IsBlobFunction(code) ? kBlobExpected : kMemoExpected; }

// These are the functions that hold back their work unless Executing is set. A new function with
// such effects belongs in this list, in the dispatch below and in VlnIsFieldFunction or
// IsBlobFunction.
bool VlnFieldFunctionHasOutsideEffects(uint8_t code) {
  switch (code) {
    case mcReadMemo: case mcCopyMemo: case mcMemo2Html: case mcCopyBlob: case mcClearBlob:
    case mcPlaySound: case mcLinkBlob: case mcEmbedBlob:
      return true;
    default:
      return false;
  }
}

void VlnCallFieldFunction(uint8_t code, TVlnFieldCall& call, TVlnVariant& result) {
  // Set before any check, so that even a refused call is not taken for a constant: the value
  // depends on the current record.
  call.Ctx.NotConstant = true;
  const int type = ColumnType(call.Accessor, call.Column);
  const bool blob = IsBlobFunction(code);
  if (blob ? type != kTypeBlob : type != kTypeMemo && type != kTypeWideMemo)
    return call.Ctx.SetError(VlnFieldKindError(code));
  switch (code) {
    case mcReadMemo: return ReadMemo(call, result);
    case mcCopyMemo: return CopyMemo(call, result);
    case mcMemoStr: return MemoStr(call, result);
    // Leaves the result as the caller passed it in.
    case mcMemoNoEffect: return;
    case mcMemo2Html: return Memo2Html(call, result);
    case mcMemoLen: return MemoLen(call, result);
    case mcCopyBlob: return CopyBlob(call, result);
    case mcClearBlob: return ClearBlob(call, result);
    case mcGetLinkedFile: return GetLinkedFile(call, result);
    case mcPlaySound: return PlaySound(call, result);
    case mcLinkBlob: return LinkBlob(call, result);
    case mcEmbedBlob: return EmbedBlob(call, result);
    case mcBlobSize: return BlobSize(call, result);
    default: return call.Ctx.SetError(VlnFieldKindError(code));
  }
}

// Setting an empty function takes the player away again; PlaySound then answers 254 for a sound it
// could read.
void VlnSetSoundPlayer(TVlnSoundPlayer player) { SoundPlayer() = std::move(player); }
void VlnSetMemoToHtml(TVlnMemoToHtml hook) { MemoToHtml() = std::move(hook); }
