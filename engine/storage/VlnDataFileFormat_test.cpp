// The data file's bytes against the documented layout: for every level a
// header written down by hand, offset by offset, is compared with what the
// writer makes and is opened by the reader.
#include "engine/storage/VlnDataFileFormat.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/storage/VlnDataFile1.h"
#include "engine/storage/testsupport/DataFileTestSupport.h"
#include "foundation/VlnErrors.h"

namespace {

// Expected file bytes, placed by hand at their offsets.  Positions the
// writer fills with random lower-case letters are marked and only checked
// for being such letters.
class Hand {
 public:
  // Every position starts as an expected zero, so bytes that no later call places, padding
  // included, must be zero in the file as well.
  explicit Hand(size_t size) : bytes(size, 0), letters(size, false) {}

  // Stores the values one after another from off. at() throws on an offset past the end, so a
  // mistyped position fails loudly and does not write outside the vector.
  Hand& At(size_t off, std::initializer_list<int> values) {
    for (int v : values) bytes.at(off++) = static_cast<uint8_t>(v);
    return *this;
  }
  Hand& U16(size_t off, uint16_t v) { return At(off, {v & 0xFF, v >> 8}); }
  // Takes the value unsigned so that the shifts bring in no sign bits, and places the lowest byte
  // first: 5000 (0x1388) becomes 88 13 00 00.
  Hand& I32(size_t off, uint32_t v) { return At(off, {int(v & 0xFF), int(v >> 8 & 0xFF), int(v >> 16 & 0xFF), int(v >> 24)}); }
  Hand& Chars(size_t off, const std::string& s) {
    for (char c : s) bytes.at(off++) = static_cast<uint8_t>(c);
    return *this;
  }
  Hand& Units(size_t off, const std::u16string& s) {
    // The expression advances off and passes its old value, so units starting at 27 go to 27, 29,
    // 31 and so on. The unit count in front is placed separately by the caller.
    for (char16_t c : s) U16((off += 2) - 2, c);
    return *this;
  }
  // n UTF-16 units of random letters; the hand copy holds "q".
  Hand& RandomUnits(size_t off, size_t n) {
    for (size_t i = 0; i < n; ++i) {
      // Because of this test the fixed units must be placed before RandomUnits is called. In the
      // other order the letter mark would stay set, and a record length in that place would be
      // checked for being a letter. The test looks at the low byte alone, so a fixed unit needs a
      // nonzero one.
      if (bytes[off + 2 * i] != 0) continue;  // a fixed unit placed before
      U16(off + 2 * i, 'q');
      // Marks the low byte of the unit; the high byte stays an ordinary expected zero.
      letters[off + 2 * i] = true;
    }
    return *this;
  }

  std::vector<uint8_t> bytes;
  std::vector<bool> letters;
};

// Compares two whole files and names the offset of a mismatch. The size check comes first because
// the loop indexes both buffers by the same i. Reporting stops after ten differences, since one
// shifted field would otherwise flood the output with every byte behind it.
void ExpectBytes(const std::vector<uint8_t>& actual, const Hand& expected) {
  ASSERT_EQ(actual.size(), expected.bytes.size());
  int reported = 0;
  for (size_t i = 0; i < actual.size() && reported < 10; ++i) {
    // Reading actual[i + 1] stays inside the buffer, because RandomUnits writes both bytes of a
    // unit it marks.
    const bool ok = expected.letters[i] ? actual[i] >= 'a' && actual[i] <= 'z' && actual[i + 1] == 0
                                        : actual[i] == expected.bytes[i];
    if (!ok) {
      ADD_FAILURE() << "offset " << i << ": " << int(actual[i]) << ", expected " << int(expected.bytes[i]);
      ++reported;
    }
  }
}

class DataFileFormat : public ::testing::Test {
 protected:
  // Opens a file through a fresh object, so what a test then sees comes from the bytes and not
  // from the object that wrote them. The password has to be set before OpenFile, which checks it
  // while reading the header. The key definitions found there arrive in keys and foreign.
  std::unique_ptr<TVlnDataFile1> Open(const std::string& name, const std::u16string& password) {
    auto f = env.Make(name);
    f->SetPassword(password);
    f->OpenFile(true, false, &keys, &foreign);
    return f;
  }

  DataFileEnv env;
  // Filled by Open at the levels that store key definitions. The framework builds a new fixture
  // for each test, so the counts start from an empty list.
  TVlnNamedDefs keys;
  TVlnNamedDefs foreign;
};

// Builds a table key with a single entry; the zero column number after it ends the list. Just the
// low bytes of column and bytes are stored, so both must stay below 256. KeyOf(6, 4, 9) gives 6 0
// 4 0 9 and 45 zeros.
std::array<uint8_t, kTableKeySize> KeyOf(uint16_t column, uint16_t bytes, uint8_t type) {
  std::array<uint8_t, kTableKeySize> k{};
  k[0] = static_cast<uint8_t>(column);
  k[2] = static_cast<uint8_t>(bytes);
  k[4] = type;
  return k;
}

// --- level 1 ---------------------------------------------------------------------

Hand Level1() {
  // The header ends at 726, yet the file created without records is 8192 bytes long, with zeros
  // from there on.
  Hand h(8192);
  // The record length is the sum of the occupied bytes: 11 + 6 + 1 + 2 + 4 + 4 = 28.
  h.I32(0, 0).U16(4, 28).U16(6, 6);                        // count, record length, columns
  h.U16(8, 1).At(10, {3, 0x8E, 'R', 'A'});                 // index names: "ÄRA" in code page 850
  // Descriptors follow at steps of 46 from 75, the end of the index-name area (8 + 67). Size,
  // width and flags with type lie 43 bytes into each, here at 118. The size 10 means 11 occupied
  // bytes: a length byte and ten characters.
  h.At(75, {1, 1, 4}).Chars(78, "Name").At(118, {10, 10, 0x01});
  // 0xF2 is 0xF0 with two decimals, and 0x23 is the range flag 2 over type 3. The size 5 stands
  // for a 6-byte real.
  h.At(121, {1, 2, 5}).Chars(124, "Preis").At(164, {5, 0xF2, 0x23});
  h.At(167, {1, 3, 3}).Chars(170, "Art").At(210, {0, 2, 0x08});
  h.At(213, {1, 4, 4}).Chars(216, "Calc").At(256, {1, 2, 0x12});
  // The flag 0x40 of a link is stored as bit 3 of the nibble, which gives 0x8A with type 10.
  h.At(259, {1, 5, 15}).Chars(262, "Kunde(Adressen)").At(302, {3, 1, 0x8A});
  h.At(305, {1, 6, 2}).Chars(308, "Nr").At(348, {3, 10, 0x09});
  // The marker holds the password in upper case although the test sets it in lower case, so letter
  // case does not count when this file is opened.
  h.At(351, {6, 0xB2, 0xB6, 0xBA, 0xB7, 0xBA, 0xB8});      // "GEHEIM" scrambled
  // The width 2 of column Art announces two names. Each takes 21 bytes, so they start at 362 and
  // 383 and the expression follows at 404.
  h.At(362, {1, 'A'}).At(383, {1, 0x8E});                  // enumeration: A, Ä
  h.At(404, {7}).Chars(405, "Preis*2");                    // expression of Calc
  // The lower bound 0 is six zero bytes at 660 and needs no placing. For 100 the exponent byte
  // 0x87 gives 2 to the power 135 - 129 = 6, and 0x48 gives the fraction 72/128, so 1.5625 * 64 =
  // 100.
  h.At(666, {0x87, 0, 0, 0, 0, 0x48});                     // range 0 .. 100 as 6-byte reals
  h.At(672, {6, 0, 4, 0, 9});                              // table key
  h.I32(722, 7);                                           // counter
  return h;
}

// Checks both directions separately: the writer's file against the hand-made bytes, then the
// reader on those same bytes. An error that writer and reader share would pass a plain round trip
// but fails here.
TEST_F(DataFileFormat, Level1BytesByTheLayout) {
  auto f = env.Make("l1.dat");
  f->SetLevel(1);
  f->SetEncryptionMethod(temProtection);
  f->SetPassword(u"geheim");
  ASSERT_EQ(f->AddField("Name", 1, u"", u"", 0, 10), 0);
  // The text argument depends on the flags: with flag 2 it holds the bounds separated by ";", with
  // flag 1 the calculation.
  ASSERT_EQ(f->AddField("Preis", 3, u"0;100", u"", 2, 2), 0);
  ASSERT_EQ(f->AddField("Art", 8, u"", u"A,\u00C4", 0, 0), 0);
  // The leading "@" is not stored at this level; the file and the reopened column have "Preis*2".
  ASSERT_EQ(f->AddField("Calc", 2, u"@Preis*2", u"", 1, 0), 0);
  // Only the bare table name reaches the name field: directory and extension are dropped, which
  // leaves "Kunde(Adressen)".
  ASSERT_EQ(f->AddField("Kunde", 10, u"", u"C:\\data\\Adressen.dat", 0x40, 0), 0);
  // For the record id the last argument is the start of the counter, found at 722, while the
  // stored width is 10.
  ASSERT_EQ(f->AddField("Nr", 9, u"", u"", 0, 7), 0);
  f->IndexNames().push_back("\xC4RA");
  f->SetInfoBlock(KeyOf(6, 4, 9));
  ASSERT_EQ(f->CreateFile(nullptr, nullptr), 0);
  EXPECT_EQ(f->HeaderSize(), 726u);  // 8 + 67 + 46 * 6 + 11 + 42 + 256 + 12 + 54
  f->CloseFile();
  ExpectBytes(env.Bytes("l1.dat"), Level1());

  env.SetBytes("hand1.dat", Level1().bytes);
  auto g = Open("hand1.dat", u"GeHeIm");
  ASSERT_TRUE(g->IsOpen());
  EXPECT_EQ(g->Level(), 1);
  EXPECT_EQ(g->EncryptionMethod(), temProtection);
  EXPECT_EQ(g->RecordLength(), 28);
  EXPECT_EQ(g->HeaderSize(), 726u);
  EXPECT_EQ(g->IndexNames(), std::vector<std::string>{"\xC4RA"});
  const TTableDefinition& c = g->Columns();
  ASSERT_EQ(c.size(), 6u);
  EXPECT_EQ(c[1].name, "Preis");
  EXPECT_EQ(c[1].size, 5);
  // Only the low four bits are compared, since the stored width also carries 0xF0.
  EXPECT_EQ(c[1].width & 0x0F, 2);
  EXPECT_EQ(c[2].enumValues, u"A\n\u00C4");
  EXPECT_EQ(c[3].expression, u"Preis*2");
  EXPECT_EQ(c[3].flags, 1u);
  EXPECT_EQ(c[4].name, "Kunde");
  EXPECT_EQ(c[4].linkedTable, "Adressen");
  EXPECT_EQ(c[4].flags, 0x60u) << "bit 3 of a link becomes 0x40, with NULL declared";
  EXPECT_EQ(c[5].width, 10);
  ASSERT_EQ(g->ValueRanges().size(), 1u);
  EXPECT_EQ(g->ValueRanges()[0].column, 2);
  EXPECT_EQ(g->ValueRanges()[0].lower, 0.0);
  EXPECT_EQ(g->ValueRanges()[0].upper, 100.0);
  EXPECT_EQ(g->TableKey(), KeyOf(6, 4, 9));
  EXPECT_EQ(g->AutoIncrementStart(), 7);
  EXPECT_EQ(g->RecordIdColumn(), 6);
  // Each offset is the previous one plus that column's occupied bytes: 0 + 11, + 6, + 1, + 2, + 4.
  EXPECT_EQ(g->ColumnOffsets(), (std::vector<int16_t>{0, 11, 17, 18, 20, 24}));
}

TEST_F(DataFileFormat, Level1WithoutMagicCountsItsFirstFourBytes) {
  Hand h = Level1();
  // These bytes are the number 3 and not the magic, so the reader must take the file as level 1
  // and use them as the record count.
  h.I32(0, 3);
  // Three records of 28 bytes after the header, the first one plausible.
  h.At(726, {2, 'a', 'b'});
  env.SetBytes("count.dat", h.bytes);
  auto g = Open("count.dat", u"geheim");
  ASSERT_TRUE(g->IsOpen());
  EXPECT_EQ(g->RecordCount(), 3);
  std::vector<uint8_t> rec(28);
  ASSERT_EQ(g->ReadRecord(1, rec.data()), 0);
  EXPECT_EQ(rec[0], 2);
  EXPECT_EQ(rec[1], 'a');
}

// --- level 2 ---------------------------------------------------------------------

Hand Level2() {
  Hand h(8192);
  // 6 + 3 + 8 + 0 bytes make the record length 17; the relation column takes no room in the
  // record.
  h.At(0, {0x64, 0xAA, 0x57, 0xFF}).U16(4, 2).I32(6, 0).U16(10, 17).U16(12, 4);
  h.At(691, {1, 1, 4}).Chars(694, "Name").At(734, {5, 5, 0x01});
  // The size 2 means three bytes: the 16-bit value and its null-flag byte, which nibble 8 in 0x82
  // announces.
  h.At(737, {1, 2, 5}).Chars(740, "Menge").At(780, {2, 2, 0x82});
  h.At(783, {1, 3, 4}).Chars(786, "Wert").At(826, {7, 0xF3, 0x23});
  // The link parameters sit 38 bytes into the descriptor, in the unused tail of the name field:
  // 829 + 38 = 867. The last one, 0x1234, is stored low byte first. The size is written as 0
  // although the definition in memory holds -1.
  h.At(829, {1, 4, 8}).Chars(832, "Rel(Pos)").At(867, {9, 8, 7, 0x34, 0x12}).At(872, {0, 0, 0x0C});
  h.At(875, {3, 0xBC, 0xBD, 0xBE});                        // "ABC" scrambled
  h.At(886, {0, 0, 0, 0, 0, 0, 0xF8, 0xBF});               // -1.5
  h.At(894, {0, 0, 0, 0, 0, 0, 0x02, 0x40});               // 2.25
  return h;                                                // no table key, no counter: ends at 902
}

TEST_F(DataFileFormat, Level2BytesByTheLayout) {
  auto f = env.Make("l2.dat");
  f->SetLevel(2);
  f->SetEncryptionMethod(temClassic);
  // The part before ";" goes into the marker, in upper case, and the number after it is the key
  // for the records.
  f->SetPassword(u"abc;12");
  // Asking for NULL on a string adds no null-flag byte below level 4, so the nibble stays 0 and
  // the field is 6 bytes. The same flag on Menge in the next call enlarges that field from 2 to 3
  // bytes.
  ASSERT_EQ(f->AddField("Name", 1, u"", u"", 0x20, 5), 0);
  ASSERT_EQ(f->AddField("Menge", 2, u"", u"", 0x20, 0), 0);
  ASSERT_EQ(f->AddField("Wert", 3, u"-1.5;2.25", u"", 2, 3), 0);
  ASSERT_EQ(f->AddField("Rel", 12, u"", u"Pos", 0, 0), 0);
  ASSERT_EQ(f->CreateFile(nullptr, nullptr), 0);
  EXPECT_EQ(f->HeaderSize(), 902u);
  f->CloseFile();
  Hand expected = Level2();
  expected.At(867, {0, 0, 0, 0, 0});  // link parameters are only kept, never set here
  ExpectBytes(env.Bytes("l2.dat"), expected);

  // A hand-made record, encrypted with the classic scrambler and key 12.
  Hand h = Level2();
  // The count must be 1, or the record placed behind the header would not belong to the table.
  h.I32(6, 1);
  // Name takes bytes 0 to 5. Menge follows at 6 with 0x0539 = 1337 and its null-flag byte at 8,
  // and the remaining eight bytes are Wert as zero.
  uint8_t record[17] = {3, 'x', 'y', 'z', 0, 0, 0x39, 0x05, 1};
  VlnFastEncrypt(record, sizeof record, 12);
  std::memcpy(h.bytes.data() + 902, record, sizeof record);
  env.SetBytes("hand2.dat", h.bytes);
  auto g = Open("hand2.dat", u"ABC;12");
  ASSERT_TRUE(g->IsOpen());
  EXPECT_EQ(g->EncryptionMethod(), temClassic);
  const TTableDefinition& c = g->Columns();
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[1].flags, 0x28u);
  EXPECT_EQ(c[1].size, 2);
  EXPECT_EQ(c[3].name, "Rel");
  EXPECT_EQ(c[3].linkedTable, "Pos");
  // The stored 0 would mean one occupied byte; the reader restores -1 so that OccupiedBytes()
  // yields 0.
  EXPECT_EQ(c[3].size, -1);
  EXPECT_EQ(c[3].link1, 9);
  EXPECT_EQ(c[3].link2, 8);
  EXPECT_EQ(c[3].link3, 7);
  EXPECT_EQ(c[3].link4, 0x1234);
  EXPECT_FALSE(g->HasRecordId());
  ASSERT_EQ(g->ValueRanges().size(), 1u);
  EXPECT_EQ(g->ValueRanges()[0].lower, -1.5);
  EXPECT_EQ(g->ValueRanges()[0].upper, 2.25);
  std::vector<uint8_t> rec(17);
  ASSERT_EQ(g->ReadRecord(1, rec.data()), 0);
  EXPECT_EQ(std::string(rec.begin() + 1, rec.begin() + 4), "xyz");
  EXPECT_EQ(rec[6], 0x39);
}

// --- level 3 ---------------------------------------------------------------------

Hand Level3() {
  Hand h(8192);
  h.At(0, {0x64, 0xAA, 0x57, 0xFF}).U16(4, 3).At(6, {3, 'g', 'e', 'r'}).I32(10, 0).U16(14, 18).U16(16, 5);
  // Entries are 45 bytes long, so the second name starts at 20 + 45 = 65. The area ends at 18 +
  // 677 = 695, where the first descriptor begins.
  h.U16(18, 2).At(20, {9}).Chars(21, "Kunde.ind").At(65, {1, 'x'});
  // Descriptors are 54 bytes long here, with size and width as words at 43 and 45, and type and
  // flags in separate bytes at 47 and 48. From 695 this gives 738, 740, 742 and 743.
  h.At(695, {1, 1, 15}).Chars(698, "Kunde(Adressen)").U16(738, 3).U16(740, 1).At(742, {0x0A, 0});
  h.At(749, {1, 2, 4}).Chars(752, "Zeit").U16(792, 3).U16(794, 5).At(796, {0x0D, 0});
  h.At(803, {1, 3, 3}).Chars(806, "Bem").U16(846, 3).U16(848, 2).At(850, {0x07, 0});
  h.At(857, {1, 4, 2}).Chars(860, "Nr").U16(900, 3).U16(902, 10).At(904, {0x09, 0});
  h.At(911, {1, 5, 7}).Chars(914, "Doppelt").U16(954, 1).U16(956, 2).At(958, {0x02, 0x01});
  // 965: empty marker; 976: the expression of Doppelt.
  h.At(976, {4}).Chars(977, "Nr*2");
  // The expression field takes 256 bytes whatever the text's length, so the table key lies at 976
  // + 256 = 1232 and the counter 50 bytes later.
  h.At(1232, {4, 0, 4, 0, 9}).I32(1282, 0);
  return h;
}

TEST_F(DataFileFormat, Level3BytesByTheLayout) {
  auto f = env.Make("l3.dat");
  f->SetLevel(3);
  f->SetLanguageDriverName("ger");
  ASSERT_EQ(f->AddField("Kunde", 10, u"", u"Adressen", 0, 0), 0);
  // The precision 4 asked for here is not what the file keeps: a time column's stored width is 5.
  ASSERT_EQ(f->AddField("Zeit", 13, u"", u"", 0, 4), 0);
  ASSERT_EQ(f->AddField("Bem", 7, u"", u"", 0, 0), 0);
  ASSERT_EQ(f->AddField("Nr", 9, u"", u"", 0, 0), 0);
  ASSERT_EQ(f->AddField("Doppelt", 2, u"Nr*2", u"", 1, 0), 0);
  f->IndexNames() = {"Kunde.ind", "x"};
  f->SetInfoBlock(KeyOf(4, 4, 9));
  ASSERT_EQ(f->CreateFile(nullptr, nullptr), 0);
  EXPECT_EQ(f->HeaderSize(), 1286u);
  f->CloseFile();
  ExpectBytes(env.Bytes("l3.dat"), Level3());

  env.SetBytes("hand3.dat", Level3().bytes);
  auto g = Open("hand3.dat", u"");
  ASSERT_TRUE(g->IsOpen());
  EXPECT_EQ(g->LanguageDriverName(), "ger");
  EXPECT_EQ(g->EncryptionMethod(), temNone);
  const TTableDefinition& c = g->Columns();
  ASSERT_EQ(c.size(), 5u);
  EXPECT_EQ(c[0].name, "Kunde");
  EXPECT_EQ(c[0].linkedTable, "Adressen");
  EXPECT_EQ(c[1].width, 4) << "the stored 5 is no precision: the 4-byte field is";
  EXPECT_TRUE(g->HasMemo());
  EXPECT_EQ(c[4].expression, u"Nr*2");
  EXPECT_EQ(g->IndexNames(), (std::vector<std::string>{"Kunde.ind", "x"}));
  EXPECT_EQ(g->RecordIdColumn(), 4);
}

// --- level 4 ---------------------------------------------------------------------

Hand Level4() {
  Hand h(8192);
  // "ANSI" is set by the test, but the driver field holds three characters, so "ANS" is written
  // and read back. The record length is 22 + 8 + 1 + 4 + 4 + 2 + 4 = 45.
  h.At(0, {0x64, 0xAA, 0x57, 0xFF}).U16(4, 4).At(6, {3, 'A', 'N', 'S'}).I32(10, 0).U16(14, 45).U16(16, 7);
  h.I32(18, 5000);
  h.U16(22, 1).At(24, {4}).Chars(25, "Name");
  // From here a descriptor's length depends on its name and type, so one wrong offset moves all
  // that follow. This one runs from 2274 to 2286. The flags 0xA8 are 0x28 plus the level 4 mark
  // 0x80, and the size 21 counts the length byte, 20 characters and the null-flag byte, less one.
  h.U16(2274, 4).Chars(2276, "Name").U16(2280, 21).At(2282, {1}).I32(2283, 0xA8);
  // The float descriptor has an extra width word at its end, which the string descriptor before it
  // lacks.
  h.U16(2287, 6).Chars(2289, "Betrag").U16(2295, 7).At(2297, {3}).I32(2298, 0x82).U16(2302, 0xF2);
  h.U16(2304, 3).Chars(2306, "Art").U16(2309, 0).At(2311, {8}).I32(2312, 0x80).U16(2316, 2);
  h.U16(2318, 4).Chars(2320, "Zeit").U16(2324, 3).At(2326, {13}).I32(2327, 0x80).U16(2331, 5);
  h.U16(2333, 5).Chars(2335, "Kunde").U16(2340, 3).At(2342, {10}).I32(2343, 0x80).U16(2347, 8).Chars(2349, "Adressen");
  h.U16(2357, 5).Chars(2359, "Summe").U16(2364, 1).At(2366, {2}).I32(2367, 0x81);
  h.U16(2371, 2).Chars(2373, "Nr").U16(2375, 3).At(2377, {9}).I32(2378, 0x80);
  h.At(2382, {6, 0x92, 0x96, 0x9A, 0x97, 0x9A, 0xB8});     // "Geheim" scrambled, as written
  // Units count from 1, so unit 8 lies at 7 * 2 = 14 and unit 32 at 31 * 2 = 62. They hold the
  // record length 45 and the column count 7. The text is readable as it stands because the
  // protection method does not encrypt it.
  h.U16(2393, 40).U16(2395 + 14, 45).U16(2395 + 62, 7).RandomUnits(2395, 40);
  // Here 0xDF stands for the sharp s: the names are no longer converted to code page 850 as at
  // level 1.
  h.At(2475, {5}).Chars(2476, "klein").At(2496, {4}).Chars(2497, "gro\xDF");
  // The expression names its column by number, 6 for Summe, where lower levels rely on the order
  // of the columns.
  h.U16(2517, 1).U16(2519, 6).U16(2521, 8).Units(2523, u"Betrag*2");
  // The lower bound, 0, is the eight zero bytes from 2539 to 2546.
  h.At(2547, {0, 0, 0, 0, 0, 0x40, 0x8F, 0x40});          // range 0 .. 1000
  h.U16(2555, 1).At(2557, {1}).U16(2558, 11).Chars(2560, "sys_Primary").U16(2571, 5).Chars(2573, "${Nr}");
  h.U16(2578, 1).U16(2580, 7).Chars(2582, "Positiv").U16(2589, 10).Units(2591, u"@Betrag>=0");
  // The parent's fields come before the table's own fields, and the update action 3 is stored
  // twice ahead of the delete action 0.
  h.U16(2611, 1).U16(2613, 3).Chars(2615, "fk1").U16(2618, 8).Chars(2620, "Adressen");
  h.U16(2628, 2).Units(2630, u"Nr").U16(2634, 5).Units(2636, u"Kunde").At(2646, {3, 3, 0});
  h.At(2649, {7, 0, 4, 0, 9}).I32(2699, 1);
  return h;
}

TEST_F(DataFileFormat, Level4BytesByTheLayout) {
  auto f = env.Make("l4.dat");
  f->SetLevel(4);
  f->SetEncryptionMethod(temProtection);
  f->SetPassword(u"Geheim");
  f->SetLanguageDriverName("ANSI");
  f->SetCapacity(5000);
  ASSERT_EQ(f->AddField("Name", 1, u"", u"", 0x20, 20), 0);
  ASSERT_EQ(f->AddField("Betrag", 3, u"0;1000", u"", 2, 2), 0);
  ASSERT_EQ(f->AddField("Art", 8, u"", u"klein,gro\u00DF", 0, 0), 0);
  ASSERT_EQ(f->AddField("Zeit", 13, u"", u"", 0, 0), 0);
  ASSERT_EQ(f->AddField("Kunde", 10, u"", u"Adressen", 0, 0), 0);
  ASSERT_EQ(f->AddField("Summe", 2, u"@Betrag*2", u"", 1, 0), 0);
  ASSERT_EQ(f->AddField("Nr", 9, u"", u"", 0, 1), 0);
  ASSERT_EQ(f->AddConstraint("Positiv", u"@Betrag>=0"), 0);
  f->IndexNames().push_back("Name");
  f->SetInfoBlock(KeyOf(7, 4, 9));
  TVlnNamedDefs k, fk;
  k.Add(new TVlnCandidateKeyDef("sys_Primary", "Nr", 1));
  fk.Add(TVlnForeignKeyDef::CreateFromLists("fk1", "Kunde", "Adressen", "Nr", 3, 0));
  ASSERT_EQ(f->CreateFile(&k, &fk), 0);
  EXPECT_EQ(f->HeaderSize(), 2703u);
  f->CloseFile();
  ExpectBytes(env.Bytes("l4.dat"), Level4());

  env.SetBytes("hand4.dat", Level4().bytes);
  auto g = Open("hand4.dat", u"Geheim");
  ASSERT_TRUE(g->IsOpen());
  EXPECT_EQ(g->Capacity(), 5000);
  EXPECT_EQ(g->LanguageDriverName(), "ANS");
  const TTableDefinition& c = g->Columns();
  ASSERT_EQ(c.size(), 7u);
  // The mark 0x80 is gone after reading; it belongs to the file and not to the definition.
  EXPECT_EQ(c[0].flags, 0x28u);
  EXPECT_EQ(c[0].width, 20);
  EXPECT_EQ(c[2].enumValues, u"klein\ngro\u00DF");
  EXPECT_EQ(c[3].width, 4) << "the stored 5 keeps no precision; the 4-byte field gives 4";
  EXPECT_EQ(c[4].linkedTable, "Adressen");
  EXPECT_EQ(c[5].expression, u"Betrag*2");
  // The descriptor of a record id stores no width at this level, so the 10 is supplied by the
  // reader.
  EXPECT_EQ(c[6].width, 10);
  ASSERT_EQ(g->Constraints().size(), 1u);
  // The file keeps the "@" in front of the constraint, and the reader removes it.
  EXPECT_EQ(g->Constraints()[0].expression, u"Betrag>=0");
  ASSERT_EQ(keys.GetCount(), 1);
  auto* key = keys.ItemAs<TVlnCandidateKeyDef>(0);
  EXPECT_EQ(key->Name(), "sys_Primary");
  EXPECT_EQ(key->Kind(), 1);
  EXPECT_EQ(key->FieldNames(), std::vector<std::string>{"Nr"});
  ASSERT_EQ(foreign.GetCount(), 1);
  auto* fkey = foreign.ItemAs<TVlnForeignKeyDef>(0);
  EXPECT_EQ(fkey->ParentTable(), "Adressen");
  EXPECT_EQ(fkey->Fields(), std::vector<std::string>{"Kunde"});
  EXPECT_EQ(fkey->ParentFields(), std::vector<std::string>{"Nr"});
  EXPECT_EQ(fkey->UpdateAction(), 3);
  EXPECT_EQ(fkey->DeleteAction(), 0);

  // The check text holds the record length and the column count.
  Hand wrong = Level4();
  // The header still describes seven columns, so a check text that says 8 must be refused with the
  // same error number as bad credentials.
  wrong.U16(2395 + 62, 8);
  env.SetBytes("wrong4.dat", wrong.bytes);
  auto w = env.Make("wrong4.dat");
  w->SetPassword(u"Geheim");
  try {
    // Null lists leave the definitions collected by the earlier Open untouched. A return without
    // an exception is itself the failure, hence ADD_FAILURE behind it.
    w->OpenFile(true, false, nullptr, nullptr);
    ADD_FAILURE();
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), vleInvalidCredentials);
  }
}

TEST_F(DataFileFormat, Level4OldFlagsAreConverted) {
  // Flags without 0x80: the low nibble as below level 4.
  Hand h = Level4();
  // Without 0x80 the value is converted by column type, so the same 0x08 comes back as 0x28 for
  // the string and as 0x60 for the link.
  h.I32(2283, 0x08);  // Name: null-flag byte in the old form
  h.I32(2343, 0x08);  // Kunde: bit 3 of a link
  env.SetBytes("old4.dat", h.bytes);
  auto g = Open("old4.dat", u"Geheim");
  ASSERT_TRUE(g->IsOpen());
  EXPECT_EQ(g->Columns()[0].flags, 0x28u);
  EXPECT_EQ(g->Columns()[4].flags, 0x60u);
}

// --- level 5 ---------------------------------------------------------------------

Hand Level5() {
  Hand h(16384);
  h.At(0, {0x64, 0xAA, 0x57, 0xFF}).U16(4, 5).At(6, {2}).I32(7, 0).I32(11, 0).I32(15, 1).I32(19, 0);
  h.U16(23, 1).U16(25, 4).Units(27, u"Name");
  // The block runs to the end of the header: 16384 - 4529 = 11855.
  h.I32(4525, 11855);
  // The three fixed letters are units 8, 25 and 38, hence the offsets 14, 48 and 74, and they are
  // placed before the random ones.
  h.U16(4529, 40).U16(4531 + 14, 'v').U16(4531 + 48, 'l').U16(4531 + 74, 'n').RandomUnits(4531, 40);
  // "Geheim" scrambled, its bytes read as Windows-1252.
  h.U16(4611, 6).Units(4613, u"\u2019\u2013\u0161\u2014\u0161\u00B8");
  h.U16(4693, 4).Units(4695, u"ANSI").I32(4703, 10000000).I32(4707, 0).U16(4711, 31).U16(4713, 0);
  // The table key is stored by name here, and the reader rebuilds the binary entry from the
  // column's number, bytes and type. The zero byte at 4721 is there because the key is not empty.
  h.U16(4715, 2).Units(4717, u"Nr").At(4721, {0}).U16(4722, 6);
  // The occupied bytes are stored as they are, 12, and not less one as in the older levels: length
  // byte, ten characters and null-flag byte.
  h.At(4724, {1}).U16(4725, 4).Units(4727, u"Name").I32(4735, 0x28).U16(4739, 12).U16(4741, 0).U16(4743, 0).U16(4745, 10);
  // The decimals are a plain 2, without the 0xF0 of the older levels.
  h.At(4747, {3}).U16(4748, 5).Units(4750, u"Preis").I32(4760, 0).U16(4764, 8).U16(4766, 0).At(4768, {2});
  h.At(4769, {8}).U16(4770, 3).Units(4772, u"Art").I32(4778, 0).U16(4782, 1).U16(4784, 0).U16(4786, 3).Units(4788, u"a\nb");
  h.At(4794, {10}).U16(4795, 5).Units(4797, u"Kunde").I32(4807, 0).U16(4811, 4).U16(4813, 0);
  h.U16(4815, 8).Units(4817, u"Adressen");
  h.At(4833, {9}).U16(4834, 2).Units(4836, u"Nr").I32(4840, 0).U16(4844, 4).U16(4846, 0);
  h.At(4848, {2}).U16(4849, 4).Units(4851, u"Calc").I32(4859, 1).U16(4863, 2).U16(4865, 6).Units(4867, u"@Preis");
  // Unlike at the older levels, the calculation keeps its "@" in the file and after reading.
  h.U16(4879, 1).At(4881, {1}).U16(4882, 2).Units(4884, u"pk").U16(4888, 2).Units(4890, u"Nr");
  h.U16(4894, 1).U16(4896, 3).Units(4898, u"Pos").U16(4904, 7).Units(4906, u"Preis>0").U16(4920, 0);
  // The order differs from level 4: own fields, parent table, parent fields, then each action
  // once.
  h.U16(4922, 1).U16(4924, 2).Units(4926, u"fk").U16(4930, 5).Units(4932, u"Kunde");
  h.U16(4942, 8).Units(4944, u"Adressen").U16(4960, 2).Units(4962, u"Nr").At(4966, {0, 3});
  return h;  // content ends at 4968: 439 bytes, padded with zeros to 16384
}

TEST_F(DataFileFormat, Level5BytesByTheLayout) {
  auto f = env.Make("l5.dat");
  f->SetLevel(5);
  f->SetEncryptionMethod(temProtection);
  f->SetPassword(u"Geheim");
  f->SetLanguageDriverName("ANSI");
  ASSERT_EQ(f->AddField("Name", 1, u"", u"", 0x20, 10), 0);
  ASSERT_EQ(f->AddField("Preis", 3, u"", u"", 0, 2), 0);
  ASSERT_EQ(f->AddField("Art", 8, u"", u"a,b", 0, 0), 0);
  ASSERT_EQ(f->AddField("Kunde", 10, u"", u"Adressen", 0, 0), 0);
  ASSERT_EQ(f->AddField("Nr", 9, u"", u"", 0, 1), 0);
  ASSERT_EQ(f->AddField("Calc", 2, u"@Preis", u"", 1, 0), 0);
  ASSERT_EQ(f->AddConstraint("Pos", u"Preis>0"), 0);
  f->IndexNames().push_back("Name");
  f->SetInfoBlock(KeyOf(5, 4, 9));
  TVlnNamedDefs k, fk;
  k.Add(new TVlnCandidateKeyDef("pk", "Nr", 1));
  fk.Add(TVlnForeignKeyDef::Create("fk", u"Kunde", "Adressen", u"Nr", 0, 3));
  ASSERT_EQ(f->CreateFile(&k, &fk), 0);
  EXPECT_EQ(f->HeaderSize(), 16384u);
  f->CloseFile();
  ExpectBytes(env.Bytes("l5.dat"), Level5());

  env.SetBytes("hand5.dat", Level5().bytes);
  auto g = Open("hand5.dat", u"Geheim");
  ASSERT_TRUE(g->IsOpen());
  EXPECT_EQ(g->Level(), 5);
  EXPECT_EQ(g->EncryptionMethod(), temProtection);
  EXPECT_EQ(g->HeaderSize(), 16384u);
  // 12 + 8 + 1 + 4 + 4 + 2 bytes.
  EXPECT_EQ(g->RecordLength(), 31);
  EXPECT_EQ(g->Capacity(), 10000000);
  EXPECT_EQ(g->LanguageDriverName(), "ANSI");
  EXPECT_EQ(g->IndexNames(), std::vector<std::string>{"Name"});
  const TTableDefinition& c = g->Columns();
  ASSERT_EQ(c.size(), 6u);
  EXPECT_EQ(c[0].width, 10);
  EXPECT_EQ(c[1].width, 2);
  // No value count is stored for an enumeration at this level; the two names "a" and "b" yield it.
  EXPECT_EQ(c[2].width, 2);
  EXPECT_EQ(c[2].enumValues, u"a\nb");
  EXPECT_EQ(c[3].linkedTable, "Adressen");
  EXPECT_EQ(c[5].expression, u"@Preis");
  EXPECT_EQ(g->TableKey(), KeyOf(5, 4, 9));
  EXPECT_EQ(g->GetIdCounter(), 1);
  ASSERT_EQ(g->Constraints().size(), 1u);
  EXPECT_EQ(g->Constraints()[0].name, "Pos");
  ASSERT_EQ(keys.GetCount(), 1);
  EXPECT_EQ(keys.ItemAs<TVlnCandidateKeyDef>(0)->FieldNames(), std::vector<std::string>{"Nr"});
  ASSERT_EQ(foreign.GetCount(), 1);
  // The file holds plain "Kunde", and the reader puts "$" in front of it. The candidate key's
  // field above comes back without it.
  EXPECT_EQ(foreign.ItemAs<TVlnForeignKeyDef>(0)->Fields(), std::vector<std::string>{"$Kunde"});
  EXPECT_EQ(foreign.ItemAs<TVlnForeignKeyDef>(0)->DeleteAction(), 3);
}

// Tests the rounding on both sides of its step. With content 3662 the sum 4529 + 3662 + 16384 =
// 24575 still divides to 2, giving 16384; one byte more makes 24576, which divides to 3 and gives
// 24576.
TEST_F(DataFileFormat, Level5HeaderEndsOnAMultipleOf8192) {
  // Content: 188 bytes without columns, a float column "A" of 14 bytes plus
  // its expression, an Int16 column of 13; the padding is 8193 to 16384.
  struct Case {
    int type;
    // A text16 takes two bytes per unit, so 188 + 14 + 2 * 1730 = 3662. Two-byte steps alone
    // cannot reach 3663, which is why the last case uses a column that is one byte shorter.
    size_t expressionUnits;
    uint32_t content;
    uint32_t headerSize;
  } cases[] = {
      {3, 399, 1000, 16384},   // L = 11855
      {3, 1730, 3662, 16384},  // the least padding, 8193
      {2, 1731, 3663, 24576},  // the most, 16384
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "a" + std::to_string(n++) + ".dat";
    auto f = env.Make(name);
    f->SetLevel(5);
    ASSERT_EQ(f->AddField("A", c.type, std::u16string(c.expressionUnits, u'1'), u"", 0, 2), 0);
    ASSERT_EQ(f->CreateFile(nullptr, nullptr), 0);
    EXPECT_EQ(f->HeaderSize(), c.headerSize);
    f->CloseFile();
    const std::vector<uint8_t> bytes = env.Bytes(name);
    const uint32_t length = c.headerSize - 4529;
    EXPECT_EQ(bytes[4525] | bytes[4526] << 8 | bytes[4527] << 16 | bytes[4528] << 24, static_cast<int>(length));
    ASSERT_EQ(bytes.size(), c.headerSize);
    // Everything from the end of the content to the end of the header must be zero. The loop can
    // look at the bytes directly because no encrypting method is set.
    for (uint32_t i = 4529 + c.content; i < c.headerSize; ++i) ASSERT_EQ(bytes[i], 0) << i;
  }
}

TEST_F(DataFileFormat, Level5BlockIsEncryptedAsOneBuffer) {
  auto f = env.Make("e5.dat");
  f->SetLevel(5);
  f->SetEncryptionMethod(temFastEncrypt);
  f->SetPassword(u"pw");
  ASSERT_EQ(f->AddField("A", 2, u"", u"", 0, 0), 0);
  ASSERT_EQ(f->CreateFile(nullptr, nullptr), 0);
  f->CloseFile();
  std::vector<uint8_t> bytes = env.Bytes("e5.dat");
  // The size must be established first, as the decryption below works in place on 11855 bytes from
  // 4529.
  ASSERT_EQ(bytes.size(), 16384u);
  EXPECT_EQ(bytes[6], 4);
  // One call over the whole block restores the text only if the writer also encrypted it in one
  // piece, padding included. The bytes before 4529 are plain, so the method can be read at 6
  // without the password.
  VlnFastDecrypt(bytes.data() + 4529, 11855, VlnPasswordHash32(u"pw"));
  EXPECT_EQ(bytes[4529], 40);
  EXPECT_EQ(bytes[4531 + 14], 'v');
  EXPECT_EQ(bytes[4531 + 48], 'l');
  EXPECT_EQ(bytes[4531 + 74], 'n');
  EXPECT_EQ(bytes[4611], 0) << "no password kept for this method";
}

// --- codecs ------------------------------------------------------------------------

TEST(DataFileCodecs, FlagNibbles) {
  struct Case {
    uint32_t flags;
    uint8_t nibble;
  } write[] = {{0, 0}, {0x01, 1}, {0x02, 2}, {0x0B, 0x0B}, {0x28, 0x08}, {0x40, 0x08}, {0x43, 0x0B}, {0x47, 0x0F}};
  for (const Case& c : write) EXPECT_EQ(VlnFlagsToNibble(c.flags), c.nibble) << c.flags;
  struct Read {
    uint8_t nibble;
    int type;
    int level;
    uint32_t flags;
  } read[] = {
      {0x00, 1, 3, 0},           // a string cannot be NULL below level 4
      {0x00, 6, 3, 0x20},        // a date is NULL by its value
      {0x00, 2, 3, 0},           // a number needs the byte for NULL
      {0x08, 2, 3, 0x28},        // ... and has it
      {0x08, 9, 3, 0x60},        // bit 3 of a record id is 0x40
      {0x09, 10, 1, 0x61},       // of a link too
      {0x00, 10, 2, 0x20},
      {0x03, 1, 4, 0x03},        // level 4 strings carry the byte
  };
  for (const Read& r : read) EXPECT_EQ(VlnNibbleToFlags(r.nibble, r.type, r.level), r.flags) << int(r.nibble);
}

TEST(DataFileCodecs, NameFields) {
  struct Case {
    const char* field;
    bool link;
    const char* name;
    const char* linked;
  } cases[] = {
      {"Kunde(Adressen)", true, "Kunde", "Adressen"},
      {"Kunde(Adressen", true, "Kunde", "Adressen"},
      {"Kunde", true, "Kunde", ""},
      {"Preis_ _", false, "Preis", ""},
      {"A.b c", false, "A.b", ""},
      {"\xC4rger", false, "\xC4rger", ""},
      {"(x)", true, "", "x"},
  };
  // In "Preis_ _" the blank ends the name and leaves "Preis_", then the trailing "_" is dropped. A
  // missing ")" is accepted, and the linked table then runs to the end of the field.
  for (const Case& c : cases) {
    std::string name, linked;
    VlnSplitNameField(c.field, c.link, name, linked);
    EXPECT_EQ(name, c.name) << c.field;
    EXPECT_EQ(linked, c.linked) << c.field;
  }
  TColumnDefinition c;
  c.type = 10;
  c.name = std::string(30, 'n');
  c.linkedTable = "Tabelle";
  // The full text would have 30 + 1 + 7 + 1 = 39 characters; the cut at 35 leaves four letters of
  // the table name and no closing parenthesis.
  EXPECT_EQ(VlnStoredNameField(c, 35), std::string(30, 'n') + "(Tabe");
}

TEST(DataFileCodecs, ReaderStopsAtItsEnd) {
  const std::vector<uint8_t> bytes = {3, 0, 'a', 'b', 'c', 0xFF, 0xFF, 1};
  THeaderReader r(VlnBufferSource(bytes), 0, bytes.size(), vleUnknownTableVersion, "x");
  // The count 3 and its three characters move the position to 5, where the next two bytes, FF FF,
  // are read as a count.
  EXPECT_EQ(r.Text8(), "abc");
  try {
    r.Text16();  // 65535 units announced, two bytes there
    ADD_FAILURE();
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), vleUnknownTableVersion);
  }
  // The end given is 3 although the buffer has eight bytes, so this tests the reader's own limit
  // and not that of the source.
  THeaderReader s(VlnBufferSource(bytes), 0, 3, vleReadError, "x");
  // The length byte 3 is taken as 1, the field's size, so the text is the single zero byte. One
  // byte remains before the end, too few for a Word.
  EXPECT_EQ(s.ShortStr(1), std::string(1, '\0'));
  EXPECT_THROW(s.Word(), EVlnEngine);
  // A short string's length byte never reaches past its field.
  THeaderReader t(VlnBufferSource(bytes), 5, bytes.size(), vleReadError, "x");
  // The length byte 0xFF is taken as 2, and the two characters are the last bytes of the buffer.
  EXPECT_EQ(t.ShortStr(2), std::string("\xFF\x01", 2));
}

}  // namespace
