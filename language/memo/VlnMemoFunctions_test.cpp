// Memo and blob functions on real tables, compiled from text by the coder
// and run by the solver as a program runs them: file contents carried into
// memo, wide-memo and blob chains and back out byte for byte at the sizes
// where the chains change shape (empty, one byte, around a block, many
// blocks), linked and embedded blobs, and the errors and neutral results.
// Every case runs on a directory database and on a single-file database.
#include "language/memo/VlnMemoFunctions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/relations/testsupport/LinkedFileCases.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnRamText.h"
#include "language/system/VlnSystemFunctions.h"
#include "language/testsupport/LanguageSession.h"
#include "engine/storage/testsupport/DatabaseKindName.h"

namespace {

// Printable Windows-1252 text in lines ending with CR LF: what a memo keeps
// as it is (a memo ends at a byte 0 or 26 and keeps line ends as one byte).
std::string MemoText(size_t size) {
  // Each pass adds either a two-byte line end or one character, so i counts passes, not bytes, and
  // the loop stops at exactly size bytes. Size 0 gives an empty string.
  std::string s;
  s.reserve(size);
  for (size_t i = 0; s.size() < size; ++i) {
    // The room check keeps the text from overshooting. At i = 96 with size 97, 96 bytes are
    // written and a line end would make 98, so one plain character goes in instead.
    if (i % 97 == 96 && s.size() + 2 <= size) {
      s += "\r\n";
    } else {
      // i * 7 modulo 224 yields multiples of 7 from 0 to 217, so the characters run from 32 to 249
      // and never hit 0, 10, 13 or 26, which a memo treats specially. For i = 96, 672 is 3 × 224
      // and the character is a space.
      s += static_cast<char>(32 + (i * 7) % 224);
    }
  }
  return s;
}

// Every byte value, in a sequence that does not repeat with the block size.
std::string BlobBytes(size_t size) {
  std::string s(size, '\0');
  // A 32-bit xorshift generator with a fixed start value: every call yields the same sequence, so
  // a shorter result is a prefix of a longer one. The start must not be 0, because the three
  // shifts would then produce only zeros.
  uint32_t x = 2463534242u;
  for (char& c : s) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x);
  }
  return s;
}

// Fixture for every case: a fresh database of the kind the bool parameter selects, with table Doku
// holding two empty records and standing on record 1. Expressions run against that table through
// Run, Integer and String.
class MemoFunctionsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(db.Ok());
    session = db.session;
    solver = db.solver;
    // Column numbers count from 1 in this order. The tests address Bild as column 5 when they use
    // the accessor directly, so a column inserted before it would break them.
    slot = db.MakeTable("Doku", {{"Nr", kTypeRecordId},
                                 {"Name", kTypeString, 20},
                                 {"Notiz", kTypeMemo},
                                 {"Breit", kTypeWideMemo},
                                 {"Bild", kTypeBlob}});
    ASSERT_GT(slot, 0) << session->Services()->GetErrorText();
    TVlnAccessor& a = Accessor();
    // Record 1 is the one the tests work on. Record 2 serves as a second position to move to, and
    // as the target of the link test.
    for (int i = 0; i < 2; ++i) {
      ASSERT_EQ(a.Append(), 0);
      ASSERT_GE(a.Post(), 0);
    }
    ASSERT_EQ(a.GoToRecord(1), 0);
  }
  void TearDown() override {
    // The sound player and the RAM text are set through free functions and outlive the fixture. A
    // player left installed would also keep a reference to a local vector of the test that set it.
    VlnSetSoundPlayer(nullptr);
    VlnRamTextClear();
  }

  TVlnAccessor& Accessor() { return db.Accessor(slot); }
  // The defaults, mode 3 and executing, let functions really read and write. Tests of neutral
  // results pass another mode or executing = false.
  LanguageOutcome Run(const std::u16string& text, uint8_t mode = 3, bool executing = true) {
    return db.Run(slot, text, mode, executing);
  }
  // Checks only that evaluation raised no error. A function's own failure code, such as ReadMemo's
  // 19, is an ordinary value and is returned for the caller to compare.
  int64_t Integer(const std::u16string& text) {
    LanguageOutcome o = Run(text);
    EXPECT_EQ(o.error, 0) << hvWideToUtf8(text) << ": " << hvWideToUtf8(o.errorText);
    return o.value.Num;
  }
  std::u16string String(const std::u16string& text, uint8_t mode = 3) {
    LanguageOutcome o = Run(text, mode);
    EXPECT_EQ(o.error, 0) << hvWideToUtf8(text);
    return o.value.Str;
  }
  std::string File(const std::string& name) { return db.temp.File(name); }
  // Puts the full path between single quotes as a string literal of the language. Nothing is
  // escaped, so the path must hold no single quote.
  std::u16string Quoted(const std::string& name) { return u"'" + hvAnsiToWide(File(name)) + u"'"; }

  LanguageSession db{GetParam()};
  TVlnLocalSession* session = nullptr;
  TVlnCoreSolver* solver = nullptr;
  int slot = 0;
};

// Memo payloads are 252 bytes a block, blob chains 4088 bytes in the first
// block (the length word before them) and 4092 in every further one; a blob
// value is the file's bytes after a 2-byte tag.
const size_t kSizes[] = {0, 1, 251, 252, 253, 4085, 4086, 4087, 4095, 4096, 4097, 70000, 1000000};

TEST_P(MemoFunctionsTest, MemoChainsCarryFilesBothWays) {
  for (size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string text = MemoText(size);
    WriteTestFile(File("in.txt"), text);
    // The 1 replaces the memo. Without it each size would be appended to the text of the sizes
    // before.
    EXPECT_EQ(Integer(u"ReadMemo(Notiz, " + Quoted("in.txt") + u", 1)"), 0);
    EXPECT_EQ(Accessor().State(), kAccessorBrowse) << "the record was posted";
    // The length equals the file's size, so a CR LF counts as two characters although the memo
    // keeps it as one byte.
    EXPECT_EQ(Integer(u"MemoLen(Notiz)"), static_cast<int64_t>(size));
    EXPECT_EQ(Integer(u"CopyMemo(Notiz, " + Quoted("out.txt") + u")"), 0);
    EXPECT_EQ(ReadTestFile(File("out.txt")), text);
    // Length 0 asks for the whole text. With no length given, the next check expects at most the
    // first 255 characters.
    EXPECT_EQ(String(u"MemoStr(Notiz, 0)"), hvAnsiToWide(text));
    EXPECT_EQ(String(u"MemoStr(Notiz)"), hvAnsiToWide(text.substr(0, 255)));

    EXPECT_EQ(Integer(u"ReadMemo(Breit, " + Quoted("in.txt") + u", 1)"), 0);
    // The wide memo's length counts characters, not stored bytes: each Windows-1252 byte of the
    // file becomes one character, and CopyMemo turns it back into the same byte.
    EXPECT_EQ(Integer(u"MemoLen(Breit)"), static_cast<int64_t>(size));
    EXPECT_EQ(Integer(u"CopyMemo(Breit, " + Quoted("wout.txt") + u")"), 0);
    EXPECT_EQ(ReadTestFile(File("wout.txt")), text);
  }
  // Stored: another record and back reads the last text again.
  ASSERT_EQ(Accessor().GoToRecord(2), 0);
  // Record 2 never received a memo, so 0 shows that the answer follows the position and is not
  // left over from record 1.
  EXPECT_EQ(Integer(u"MemoLen(Notiz)"), 0);
  ASSERT_EQ(Accessor().GoToRecord(1), 0);
  // This is the last entry of kSizes and must change with it.
  EXPECT_EQ(Integer(u"MemoLen(Notiz)"), 1000000);
}

TEST_P(MemoFunctionsTest, BlobChainsCarryFilesBothWays) {
  // With the 2-byte tag, 4086 bytes make a value of 4088 and just fill the first block, while 4087
  // bytes make 4089 and need a second one.
  for (size_t size : kSizes) {
    SCOPED_TRACE(size);
    const std::string bytes = BlobBytes(size);
    WriteTestFile(File("in.jpg"), bytes);
    // The test opens the edit and posts by itself around EmbedBlob, unlike ReadMemo and LinkBlob,
    // which leave a browsed record already posted.
    ASSERT_EQ(Accessor().Edit(), 0);
    EXPECT_EQ(Integer(u"EmbedBlob(Bild, " + Quoted("in.jpg") + u")"), static_cast<int64_t>(size));
    EXPECT_EQ(Integer(u"BlobSize(Bild)"), static_cast<int64_t>(size)) << "the pending value";
    ASSERT_GE(Accessor().Post(), 0);
    // The tag is not counted. For size 0 the answer is 0, which differs from the -2 of a field
    // without any blob.
    EXPECT_EQ(Integer(u"BlobSize(Bild)"), static_cast<int64_t>(size)) << "the stored value";
    // The extension jpg selects kind 6, and embedded data gets the even tag 2 × 6 = 12.
    EXPECT_EQ(Accessor().GetBlobFormatTag(5), 12) << "embedded JPEG";
    // Without this, the copy from the previous size could hide a CopyBlob that writes nothing.
    std::filesystem::remove(File("out.bin"));
    EXPECT_EQ(Integer(u"CopyBlob(Bild, " + Quoted("out.bin") + u")"), 0);
    EXPECT_EQ(ReadTestFile(File("out.bin")), bytes);
    EXPECT_EQ(String(u"GetLinkedFile(Bild)"), u"");
  }
}

TEST_P(MemoFunctionsTest, ReadMemoAppendsOrReplaces) {
  WriteTestFile(File("a.txt"), "Zeile\r\n");
  // Without the third argument the text is appended, so two calls leave the line twice. MemoStr
  // with -1 returns the whole text, as 0 does.
  EXPECT_EQ(Integer(u"ReadMemo(Notiz, " + Quoted("a.txt") + u")"), 0);
  EXPECT_EQ(Integer(u"ReadMemo(Notiz, " + Quoted("a.txt") + u")"), 0);
  EXPECT_EQ(String(u"MemoStr(Notiz, -1)"), u"Zeile\r\nZeile\r\n");
  EXPECT_EQ(Integer(u"ReadMemo(Notiz, " + Quoted("a.txt") + u", 1)"), 0);
  EXPECT_EQ(String(u"MemoStr(Notiz, -1)"), u"Zeile\r\n");
  EXPECT_EQ(Integer(u"ReadMemo(Notiz, '')"), 0) << "an empty name appends nothing";
  EXPECT_EQ(String(u"MemoStr(Notiz, -1)"), u"Zeile\r\n");
  // An empty name supplies no text, so replacing with it empties the memo.
  EXPECT_EQ(Integer(u"ReadMemo(Notiz, '', 1)"), 0);
  EXPECT_EQ(Integer(u"MemoLen(Notiz)"), 0);

  VlnRamTextClear();
  VlnRamTextWrite(u"aus dem Speicher");
  // The name RAMTEXT stands for the text in memory instead of a file, in any letter case, as the
  // lower-case call below shows.
  EXPECT_EQ(Integer(u"ReadMemo(Breit, 'RAMTEXT', 1)"), 0);
  EXPECT_EQ(String(u"MemoStr(Breit, 3)"), u"aus");
  VlnRamTextClear();
  // Notiz was emptied above, so this copies an empty text. The check looks only at the first
  // VlnRamTextLength characters of the buffer.
  EXPECT_EQ(Integer(u"CopyMemo(Notiz, 'ramtext')"), 0);
  EXPECT_EQ(VlnRamText().text.substr(0, static_cast<size_t>(VlnRamTextLength())), u"");

  // A file that cannot be read leaves the record as it was, not in an edit.
  EXPECT_EQ(Integer(u"ReadMemo(Notiz, " + Quoted("a.txt") + u", 1)"), 0);
  // An unreadable file is reported as result 1 with the file in the error text, while the
  // evaluation error stays 0. Integer would hide that text, hence Run.
  LanguageOutcome missing = Run(u"ReadMemo(Notiz, " + Quoted("none.txt") + u")");
  EXPECT_EQ(missing.error, 0);
  EXPECT_EQ(missing.value.Num, 1);
  EXPECT_NE(missing.errorText.find(u"none.txt"), std::u16string::npos);
  EXPECT_EQ(Accessor().State(), kAccessorBrowse);
  EXPECT_EQ(String(u"MemoStr(Notiz, -1)"), u"Zeile\r\n");

  // While inserting, the text waits in the new record until it is posted.
  ASSERT_EQ(Accessor().Append(), 0);
  EXPECT_EQ(Integer(u"ReadMemo(Notiz, " + Quoted("a.txt") + u")"), 0);
  EXPECT_EQ(Accessor().State(), kAccessorInserting);
  ASSERT_GE(Accessor().Post(), 0);
  // Two records from SetUp and the one just inserted.
  EXPECT_EQ(session->GetRelation(slot)->GetRecordCount(), 3);
  EXPECT_EQ(String(u"MemoStr(Notiz, -1)"), u"Zeile\r\n");

  Accessor().Unposition();
  // With no current record ReadMemo refuses with result 19; LinkBlob answers 105 in the same
  // situation.
  EXPECT_EQ(Integer(u"ReadMemo(Notiz, " + Quoted("a.txt") + u")"), 19);
}

TEST_P(MemoFunctionsTest, LinkedBlobsNameFilesBesideTheTable) {
  // Linked names are relative to the table's folder, which is the temp folder itself or its db
  // subfolder, depending on the database kind.
  const std::string folder = GetParam() ? db.temp.Path().string() + "/" : File("db") + "/";
  WriteTestFile(folder + "ton.wav", "RIFF-wave");
  LanguageOutcome unknown = Run(u"LinkBlob(Bild, 'ton.xyz')");
  EXPECT_EQ(unknown.value.Num, 111);
  EXPECT_EQ(unknown.errorText, u"ton.xyz");
  // The third argument names the kind when the extension does not: kind 3 linked gives tag 2 × 3 −
  // 1 = 5. The file ton.xyz was never written, so linking does not need it to exist.
  EXPECT_EQ(Integer(u"LinkBlob(Bild, 'ton.xyz', 3)"), 0);
  EXPECT_EQ(Accessor().GetBlobFormatTag(5), 5) << "a linked wave sound";
  EXPECT_EQ(Integer(u"LinkBlob(Bild, 'ton.wav')"), 0);
  EXPECT_EQ(Accessor().State(), kAccessorBrowse) << "the record is rewritten at once";
  EXPECT_EQ(String(u"GetLinkedFile(Bild)"), hvAnsiToWide(folder + "ton.wav"));
  EXPECT_EQ(Integer(u"BlobSize(Bild)"), 2 + 7) << "length word and name";
  // CopyBlob follows the link and copies the named file's bytes, not the stored name.
  EXPECT_EQ(Integer(u"CopyBlob(Bild, " + Quoted("kopie.wav") + u")"), 0);
  EXPECT_EQ(ReadTestFile(File("kopie.wav")), "RIFF-wave");

  EXPECT_EQ(Integer(u"PlaySound(Bild)"), 254) << "no host plays sounds";
  std::vector<std::string> played;
  VlnSetSoundPlayer([&](const std::vector<uint8_t>& wave, const std::string& name) {
    // A linked sound arrives as a file name, an embedded one as bytes with an empty name.
    // Recording whichever is given lets one list check both paths.
    played.push_back(name.empty() ? std::string(wave.begin(), wave.end()) : name);
    return true;
  });
  EXPECT_EQ(Integer(u"PlaySound(Bild)"), 0);
  WriteTestFile(File("ton2.wav"), "RIFF-mem");
  ASSERT_EQ(Accessor().Edit(), 0);
  EXPECT_EQ(Integer(u"EmbedBlob(Bild, " + Quoted("ton2.wav") + u")"), 8);
  ASSERT_GE(Accessor().Post(), 0);
  EXPECT_EQ(Integer(u"PlaySound(Bild)"), 0);
  WriteTestFile(File("bild.jpg"), "JPEG");
  ASSERT_EQ(Accessor().Edit(), 0);
  EXPECT_EQ(Integer(u"EmbedBlob(Bild, " + Quoted("bild.jpg") + u")"), 4);
  ASSERT_GE(Accessor().Post(), 0);
  // The result is 0 although the player is not called, which is why the list below has two entries
  // and not three.
  EXPECT_EQ(Integer(u"PlaySound(Bild)"), 0) << "a picture plays nothing";
  EXPECT_EQ(played, (std::vector<std::string>{folder + "ton.wav", "RIFF-mem"}));

  Accessor().Unposition();
  EXPECT_EQ(Integer(u"LinkBlob(Bild, 'ton.wav')"), 105);
}

TEST_P(MemoFunctionsTest, EmptyBlobsAndClearing) {
  EXPECT_EQ(Integer(u"BlobSize(Bild)"), -2);
  // Copying an absent blob counts as success but creates no file.
  EXPECT_EQ(Integer(u"CopyBlob(Bild, " + Quoted("leer.bin") + u")"), 0);
  EXPECT_FALSE(std::filesystem::exists(File("leer.bin")));
  WriteTestFile(File("b.gif"), "GIF89a");
  ASSERT_EQ(Accessor().Edit(), 0);
  EXPECT_EQ(Integer(u"EmbedBlob(Bild, " + Quoted("b.gif") + u")"), 6);
  ASSERT_GE(Accessor().Post(), 0);
  EXPECT_EQ(Integer(u"BlobSize(Bild)"), 6);
  ASSERT_EQ(Accessor().Edit(), 0);
  EXPECT_EQ(Integer(u"ClearBlob(Bild)"), 0);
  ASSERT_GE(Accessor().Post(), 0);
  EXPECT_EQ(Integer(u"BlobSize(Bild)"), -2);
  // EmbedBlob raises 111 as an evaluation error, whereas LinkBlob returns 111 as its result for an
  // unknown extension.
  LanguageOutcome unreadable = Run(u"EmbedBlob(Bild, " + Quoted("none.gif") + u")");
  EXPECT_EQ(unreadable.error, 111);
  EXPECT_EQ(unreadable.errorText, hvAnsiToWide(File("none.gif")));
  LanguageOutcome unknownKind = Run(u"EmbedBlob(Bild, " + Quoted("b.xyz") + u")");
  EXPECT_EQ(unknownKind.error, 111);
}

TEST_P(MemoFunctionsTest, WrongFieldsNeutralModesAndTableLevel) {
  // Each function group is tried with a column of the wrong type and with a literal that is no
  // field. The kind check comes first, so the files named 'x' need not exist.
  const struct {
    const char16_t* text;
    int error;
  } wrong[] = {
      {u"ReadMemo(Name, 'x')", 169}, {u"MemoLen(Bild)", 169}, {u"MemoStr(1)", 169},
      {u"BlobSize(Notiz)", 168},     {u"CopyBlob(Breit, 'x')", 168}, {u"GetLinkedFile('x')", 168},
  };
  for (const auto& c : wrong) EXPECT_EQ(Run(c.text).error, c.error) << hvWideToUtf8(c.text);

  WriteTestFile(File("a.txt"), "abc");
  LanguageOutcome idle = Run(u"ReadMemo(Notiz, " + Quoted("a.txt") + u")", 3, false);
  EXPECT_EQ(idle.error, 0);
  EXPECT_EQ(idle.value.Num, 0);
  EXPECT_EQ(Integer(u"MemoLen(Notiz)"), 0) << "nothing read when not executing";
  // Fills the memo so that the empty text and zero length expected in mode 2 come from the mode
  // and not from an empty field.
  EXPECT_EQ(Integer(u"ReadMemo(Notiz, " + Quoted("a.txt") + u")"), 0);
  EXPECT_EQ(Run(u"MemoStr(Notiz)", 2).value.Str, u"") << "only mode 3 reads the text";
  EXPECT_EQ(Run(u"MemoLen(Notiz)", 2).value.Num, 0);
  EXPECT_EQ(Run(u"BlobSize(Bild)", 2).value.Num, -2) << "BlobSize answers in every mode";
  EXPECT_EQ(Run(u"CopyMemo(Notiz, " + Quoted("nie.txt") + u")", 3, false).value.Num, 0);
  EXPECT_FALSE(std::filesystem::exists(File("nie.txt")));

  // Level 1 makes the solver treat the text as table-level code. ReadMemo writes a record and is
  // refused, while MemoLen only reads and still works.
  solver->TableLevel = 1;
  EXPECT_EQ(Run(u"ReadMemo(Notiz, " + Quoted("a.txt") + u")").error, 45) << "table-level code writes no records";
  EXPECT_EQ(Run(u"MemoLen(Notiz)").error, 0);
  solver->TableLevel = 0;
}

TEST_P(MemoFunctionsTest, FieldsReachedThroughALink) {
  const int orders = db.MakeTable("Auftrag", {{"Nr", kTypeRecordId}, {"Dok", kTypeLink, 0, 0, u"Doku"}});
  ASSERT_GT(orders, 0) << session->Services()->GetErrorText();
  TVlnAccessor& order = db.Accessor(orders);
  ASSERT_EQ(order.Append(), 0);
  TVlnVariant id;
  // The link field stores the id of the Doku record it points to, here record 2.
  VlnVarSetInt64(id, false, 2);
  ASSERT_GE(order.SetFieldValue(2, id), 0);
  ASSERT_GE(order.Post(), 0);
  ASSERT_EQ(order.GoToRecord(1), 0);
  ASSERT_EQ(Accessor().GoToRecord(2), 0);
  WriteTestFile(File("b.txt"), "zu Auftrag");
  EXPECT_EQ(Integer(u"ReadMemo(Notiz, " + Quoted("b.txt") + u")"), 0);
  // Doku now stands on record 1, whose memo is empty, so the text can only be found by following
  // the link to record 2.
  ASSERT_EQ(Accessor().GoToRecord(1), 0);
  LanguageOutcome linked = db.Run(orders, u"MemoStr(Dok.Notiz)");
  EXPECT_EQ(linked.error, 0) << hvWideToUtf8(linked.errorText);
  EXPECT_EQ(linked.value.Str, u"zu Auftrag");
  EXPECT_EQ(Accessor().CurrentRecord(), 1) << "the linked table's position comes back";
  EXPECT_EQ(db.Run(orders, u"MemoLen(Dok.Notiz)").value.Num, 10);
  EXPECT_EQ(db.Run(orders, u"BlobSize(Dok.Notiz)").error, 168);
}

TEST_P(MemoFunctionsTest, ProgramTextFromAMemo) {
  WriteTestFile(File("p.txt"), "x := 1\r\ny := 2\r\n");
  EXPECT_EQ(Integer(u"ReadMemo(Breit, " + Quoted("p.txt") + u", 1)"), 0);
  std::vector<std::u16string> ran;
  TVlnSystemHooks hooks;
  // The hook receives the memo split into lines without their line ends, and its return value
  // becomes ExecProg's result. The final CR LF adds no empty line.
  hooks.RunText = [&](uint16_t, const std::vector<std::u16string>& lines) {
    ran = lines;
    return int64_t{3};
  };
  VlnSetSystemHooks(hooks);
  EXPECT_EQ(Integer(u"ExecProg(Breit)"), 3);
  // The hooks capture locals of this test and must be removed before it ends; TearDown does not do
  // it.
  VlnSetSystemHooks({});
  EXPECT_EQ(ran, (std::vector<std::u16string>{u"x := 1", u"y := 2"}));
  EXPECT_EQ(Run(u"ExecProg(Bild)").error, 169);
}

// GetLinkedFile and CopyBlob resolve a stored name as every reader of a
// linked value does: only a regular file inside the database's folder
// tree is followed; anything else reads like a missing file.
TEST_P(MemoFunctionsTest, LinkedNamesResolveAsEveryReaderResolvesThem) {
  const std::string folder = GetParam() ? db.temp.Path().string() : File("db");
  for (const LinkedFileCase& c : MakeLinkedFileCases(folder)) {
    SCOPED_TRACE(c.stored);
    // Builds a linked value by hand: tag 1, which is 2 × 1 − 1 for kind 1, then the name length
    // and the name from byte 4. WriteBlob stores it directly, so the name does not pass through
    // LinkBlob.
    std::vector<uint8_t> value(4 + c.stored.size());
    ThvMemory::WriteWord(value.data(), 0, 1);
    ThvMemory::WriteWord(value.data(), 2, static_cast<uint16_t>(c.stored.size()));
    std::copy(c.stored.begin(), c.stored.end(), value.begin() + 4);
    ASSERT_EQ(Accessor().Edit(), 0);
    ASSERT_EQ(Accessor().WriteBlob(5, value), 0);
    ASSERT_GE(Accessor().Post(), 0);
    const std::u16string linked = String(u"GetLinkedFile(Bild)");
    if (c.reason == lfrFollowed)
      EXPECT_EQ(hvWideToUtf8(linked), VlnResolveLinkedFile(folder, c.stored).Path);
    else
      EXPECT_EQ(linked, u"");
    std::filesystem::remove(File("kopie.bin"));
    // A link that is not followed gives -2, the same number BlobSize returns for an empty blob.
    EXPECT_EQ(Integer(u"CopyBlob(Bild, " + Quoted("kopie.bin") + u")"), c.reason == lfrFollowed ? 0 : -2);
    EXPECT_EQ(ReadTestFile(File("kopie.bin")), c.content);
  }
  RemoveLinkedFileOutside(folder);
}

// Bool() supplies false and true, so each TEST_P above runs once per database kind.
INSTANTIATE_TEST_SUITE_P(BothKinds, MemoFunctionsTest, ::testing::Bool(), DatabaseKindName);

}  // namespace
