// Checks the vocabulary table against the documented word lists,
// transcribed here by hand (groups with token and names, German marks, usage
// classes, the fully given rows) and parsed independently of the table's own
// source, and checks the lookups against the engine's collation.
#include "language/vocabulary/VlnResWords.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "foundation/VlnCollation.h"
#include "foundation/hvCodePage.h"

namespace {

// Compares the built-in vocabulary with hand-written expectations, reaching it through the public
// operations alone. Literals here are UTF-8 while the table is 8-bit, so names pass through Ansi
// on the way in and hvAnsiToUtf8 on the way into messages. ParseGroup turns the listings into
// expected words for the tests on content, synonyms and counts. NumberOf and EntryOf find entries
// by name and so rest on the bisection; if the sort order breaks, many tests fail together, and
// the ascending-order test is the one to read first.
std::string Ansi(const char* utf8) { return hvUtf8ToAnsi(utf8); }

// The words of each group as "token name, name; token name; ...", a name
// followed by "¹" being German.
struct GroupListing {
  uint8_t group;
  // Counts names, not tokens: group 200 has 19 tokens, six of them with a second name, which makes
  // 25.
  int count;
  // UTF-8 text; it is converted to 8-bit name by name while parsing.
  const char* words;
};

// The counts add up to 297. The German mark mirrors the language byte of the entry rather than the
// origin of the word: "Upper" carries it, "XWert" does not. Codes that no word compiles to, such
// as 31 in group 201, must stay out, since each listed name is looked up in the table.
const GroupListing kGroups[] = {
    {0, 54,
     R"(44 "and", "und"¹; 73 "HL"; 74 "VL"; 75 "EVL"; 76 "VX"; 88 "C_Form"; 89 "L_Form"; 90 "R_Form"; 92 "Oder"¹, "or"; 126 "Nicht"¹, "not"; 127 "From", "von"¹; 128 "Kleiner"¹, "Less"; 129 "bis"¹, "upto"; 130 "Equal", "ist"¹; 131 "Not_Equal", "ungleich"¹; 132 "Ab"¹; 133 "Greater", "Größer"¹; 134 "Enthält"¹, "Has", "Hat"¹; 135 "Like", "wie"¹; 136 "similar", "Ähnlich"¹; 138 "in"; 153 "Mod"; 154 "Div"; 210 "Print"; 211 "Alles"¹; 213 "Choice", "XWert"; 215 "NLoop"; 216 "Sel"; 217 "Link", "LoopRecs"; 218 "EsGibt"¹, "Exists", "Sub"; 219 "CountRecs", "LinkCount"; 220 "ExecMacro"; 221 "Fields"; 222 "LinkSum", "SumRecs"; 223 "Default")"},
    {200, 25,
     R"(1 "Day", "Tag"¹; 2 "Monat"¹, "Month"; 3 "Jahr"¹, "Year"; 4 "TimeStr"; 5 "DateStr"; 6 "DayOfWeek"; 7 "Week"; 8 "DateTimeStr"; 9 "DateTimeVal"; 10 "Hour", "Stunde"¹; 11 "Minute"; 12 "Second", "Sekunde"¹; 13 "Millisecond", "Millisekunde"¹; 14 "IntervalBound"; 15 "CombineDateTime"; 16 "WeekDayNo"; 17 "MakeDate"; 18 "MakeTime"; 19 "MakeDateTime")"},
    {201, 32,
     R"(1 "Soundex"; 3 "Groß"¹, "Upper"¹; 4 "DelFile"; 5 "Length", "Länge"¹; 6 "Swap"; 9 "Asc", "Ascii"; 11 "GetEnv"; 15 "IsFile"; 17 "MakeDir"; 18 "ChDir"; 19 "RemDir"; 21 "SetPara"; 22 "Val"; 23 "ValStr"; 24 "Compile"; 25 "GetPara"; 26 "OemToAnsi"; 27 "AnsiToOem"; 30 "TestKeys"; 35 "InitFont"; 37 "TestLn"; 38 "GetSize"; 40 "CgiGetParam"; 41 "CgiWrite"; 42 "CgiWriteLn"; 44 "CgiWriteHtm"; 46 "Klein"¹, "Lower"; 47 "RealVal")"},
    {202, 17,
     R"(1 "Abs"; 2 "Frac"; 3 "Int"; 4 "Random"; 5 "Sin"; 6 "Cos"; 7 "Log"; 8 "Exp"; 9 "Sqrt"; 10 "Chr"; 11 "DigitStr"; 17 "GetDir"; 24 "DelMemo"; 25 "ParamStr"; 27 "Arctan"; 28 "Ceil"; 29 "Floor")"},
    {203, 72,
     R"(2 "FirstRec"; 3 "LastRec"; 4 "NextRec"; 5 "PrevRec"; 6 "FindRec"; 7 "ReadRec"; 8 "WriteRec"; 9 "DelRec"; 10 "FileSize"; 11 "IsMark"; 12 "SetMark"; 13 "DelMark"; 14 "DelMarks"; 15 "NMarks"; 16 "DbName"; 17 "Label"; 18 "TransOn"; 19 "TransOff"; 20 "RollBack"; 21 "PrimFile"; 22 "Access"; 23 "RegenAll"; 25 "RecNo", "RecNr"¹; 27 "IndName"; 28 "IndDef"; 29 "GenIndex"; 30 "DelIndex"; 31 "IndNo", "IndNr"¹; 33 "EditOn"; 34 "EditOff"; 35 "SortMark"; 36 "GetType"; 37 "LabelNo", "LabelNr"¹; 38 "MaxLabel"; 39 "Lock"; 40 "Unlock"; 41 "RegenInd"; 42 "GetField"; 43 "SetField"; 44 "NetUsers"; 45 "SetAuto"; 47 "ClearDat"; 48 "DbDir"; 49 "PutMarks"; 50 "GetMarks"; 51 "GetRec"; 52 "PutRec"; 53 "AndMarks"; 54 "NotMarks"; 55 "NewTable"; 56 "SetRecord"; 59 "ScanRecs"; 60 "MarkTable"; 61 "ConvBlob"; 62 "SetFilter"; 63 "DatToDbf"; 64 "ScanRec"; 72 "CurrentRecordId"; 73 "MoveBegin"; 74 "ReadNext"; 75 "ReadPrev"; 76 "MoveEnd"; 77 "ModifyRec"; 78 "NewRec"; 79 "PostRec"; 90 "EnumStr"; 91 "EnumVal"; 187 "Contains"; 188 "FullTextRank")"},
    {204, 9,
     R"(1 "Reset"; 2 "Rewrite"; 3 "Write"; 4 "Writeln"; 5 "Read"; 6 "ReadLn"; 7 "EoT"; 8 "Close"; 9 "TAppend")"},
    {206, 5, R"(1 "Pos"; 2 "Scan"; 10 "SubPath"; 15 "LTrim"; 16 "RTrim")"},
    {207, 68,
     R"(1 "High"; 2 "Note"; 3 "ReadMemo"; 5 "CopyMemo"; 6 "CopyBlob"; 7 "ClearBlob"; 9 "FileNo", "FileNr"; 10 "TestBit"; 14 "MaxFile"; 15 "FindTable"; 17 "StrSort"; 22 "Round"; 25 "UserNo"; 26 "Calc", "Wert"¹; 27 "NTimes", "XMal"; 28 "Exchange"; 29 "GotoXY"; 30 "Str"; 31 "Halt"; 33 "Today"; 34 "Now"; 35 "LeftStr", "Links"¹; 36 "Rechts"¹, "RightStr"; 37 "PlaySound"; 38 "LinkBlob"; 39 "WhereX"; 40 "WhereY"; 41 "FSum"; 43 "Redim"; 46 "InArray"; 47 "MarkRel"; 48 "RelIndex"; 49 "ClrArray"; 50 "NetId"; 51 "ExecProg"; 52 "PrivDir"; 56 "NHandles"; 57 "MemoStr"; 59 "Memo2Html"; 61 "Text2Clip"; 62 "Clip2Text"; 63 "MemoLen"; 66 "EmbedBlob"; 67 "BlobSize"; 68 "BitAnd"; 70 "BitAndNot"; 71 "BitOr"; 73 "FillStr"; 74 "Subst"; 75 "ToHtml"; 80 "GetLinkedFile"; 81 "DbfToDat"; 82 "CreateObject"; 83 "CreateOleObject"; 84 "BitNot"; 85 "BitXor"; 86 "BitShl"; 87 "BitShr"; 88 "HexStr"; 89 "IsUndef"; 90 "NewGuid"; 91 "Assigned", "Zugewiesen"¹)"},
    {209, 2, R"(1 "Bold"; 2 "Italic")"},
    {227, 13,
     R"(1 "First"; 2 "Last"; 3 "Pick"; 4 "Sum"; 5 "Max"; 6 "Min"; 7 "MaxN"; 8 "MinN"; 9 "Count"; 10 "Avg", "Mean"; 11 "ZSum"; 12 "ZCount")"},
};

// One expected entry; synonyms become separate elements with the same group and token.
struct ListedWord {
  std::string name;  // 8-bit
  uint8_t group;
  uint8_t token;
  uint8_t language;
};

// Parses one group listing; a malformed listing fails the test that uses it.
std::vector<ListedWord> ParseGroup(const GroupListing& listing) {
  // The mark takes more than one byte in UTF-8, so it is compared and skipped by its size, never
  // as a single char.
  static const std::string kGermanMark = "¹";
  std::vector<ListedWord> words;
  const std::string text = listing.words;
  size_t pos = 0;
  while (pos < text.size()) {
    // Entries end at a semicolon plus blank, while synonyms are separated by a comma, so a token
    // and all its names stay in one piece.
    size_t end = text.find("; ", pos);
    if (end == std::string::npos) end = text.size();
    const std::string entry = text.substr(pos, end - pos);
    size_t p = 0;
    int token = 0;
    while (p < entry.size() && entry[p] >= '0' && entry[p] <= '9') token = token * 10 + (entry[p++] - '0');
    // An entry without a leading number leaves the token at 0, which no word may have, so the slip
    // is reported here.
    EXPECT_GT(token, 0) << entry;
    while (p < entry.size()) {
      const size_t open = entry.find('"', p);
      if (open == std::string::npos) break;
      const size_t close = entry.find('"', open + 1);
      EXPECT_NE(close, std::string::npos) << entry;
      // EXPECT_NE only records the failure, so the loop must be left by hand before the missing
      // quote position is used in the substr arithmetic.
      if (close == std::string::npos) break;
      // The word counts as English or neutral until a mark is found behind its closing quote.
      ListedWord word{Ansi(entry.substr(open + 1, close - open - 1).c_str()), listing.group,
                      static_cast<uint8_t>(token), kResWordEnglish};
      p = close + 1;
      // After the last name p may equal the entry's length; compare accepts that position and
      // reports a difference, so no bounds check is needed. For token 3 of group 201, both "Groß"
      // and "Upper" pass through here and both become German.
      if (entry.compare(p, kGermanMark.size(), kGermanMark) == 0) {
        word.language = kResWordGerman;
        p += kGermanMark.size();
      }
      words.push_back(word);
    }
    // For the last entry this moves past the end of the text, which ends the loop.
    pos = end + 2;
  }
  return words;
}

std::vector<ListedWord> AllListedWords() {
  std::vector<ListedWord> all;
  for (const GroupListing& listing : kGroups) {
    std::vector<ListedWord> words = ParseGroup(listing);
    all.insert(all.end(), words.begin(), words.end());
  }
  return all;
}

// Gives -1 for an unknown name. The operations by number accept that value and answer with the
// empty entry, so a misspelled name in a test shows up as a mismatch, not a crash.
int NumberOf(const char* utf8Name) {
  uint8_t group = 0, token = 0;
  int number = -1;
  return VlnFindResWord(Ansi(utf8Name), group, token, &number) ? number : -1;
}

const TVlnResWord& EntryOf(const char* utf8Name) {
  // The copy is static so that the returned reference stays valid for the rest of the run.
  static const TVlnResWords table = VlnGetResWords();
  static const TVlnResWord missing;
  const int number = NumberOf(utf8Name);
  // ASSERT macros need a function returning void, so the failure is only recorded and the caller
  // goes on with an empty entry.
  EXPECT_GT(number, 0) << utf8Name;
  return number > 0 ? table[number - 1] : missing;
}

// Both sides have 297 words and the table's names are unique. As long as the listing repeats no
// name, finding each listed word therefore leaves no room for an extra entry.
TEST(VlnResWords, HoldsTheListedWordsOfEveryGroupAndNothingElse) {
  const std::vector<ListedWord> listed = AllListedWords();
  ASSERT_EQ(listed.size(), 297u);
  ASSERT_EQ(VlnResWordCount(), 297);
  const TVlnResWords table = VlnGetResWords();
  ASSERT_EQ(table.size(), 297u);

  std::map<std::string, const TVlnResWord*> byName;
  // The pointers refer to the local copy, which must not change while the map is in use.
  for (const TVlnResWord& entry : table) byName[entry.name] = &entry;
  // Equal names would collapse into one key and make the map smaller than the table.
  ASSERT_EQ(byName.size(), 297u) << "names are unique byte for byte";

  for (const ListedWord& word : listed) {
    auto it = byName.find(word.name);
    ASSERT_NE(it, byName.end()) << hvAnsiToUtf8(word.name);
    EXPECT_EQ(it->second->group, word.group) << hvAnsiToUtf8(word.name);
    EXPECT_EQ(it->second->token, word.token) << hvAnsiToUtf8(word.name);
    EXPECT_EQ(it->second->language, word.language) << hvAnsiToUtf8(word.name);
  }
}

TEST(VlnResWords, CountsPerGroupAreTheListedOnes) {
  int total = 0;
  // Checks the listing and the table separately against the written count, so a failure tells
  // which of the two went wrong, and a surplus in one group cannot hide a gap in another.
  for (const GroupListing& listing : kGroups) {
    EXPECT_EQ(static_cast<int>(ParseGroup(listing).size()), listing.count) << int(listing.group);
    EXPECT_EQ(VlnResWordCountInGroup(listing.group), listing.count) << int(listing.group);
    total += listing.count;
  }
  EXPECT_EQ(total, 297);
  // Numbers between and below the function groups that no word uses; the count must be 0, not an
  // error.
  EXPECT_EQ(VlnResWordCountInGroup(205), 0);
  EXPECT_EQ(VlnResWordCountInGroup(208), 0);
  EXPECT_EQ(VlnResWordCountInGroup(1), 0);
}

// Synonyms share exactly one (group, token); distinct listed tokens are
// distinct in the table; token 0 never occurs.
TEST(VlnResWords, EverySynonymSetMapsToOneTokenAndBack) {
  std::map<std::pair<int, int>, std::set<std::string>> listedSets;
  // Names sharing group and token fall into one set, so {201, 3} holds "Groß" and "Upper".
  for (const ListedWord& word : AllListedWords()) listedSets[{word.group, word.token}].insert(word.name);

  std::map<std::pair<int, int>, std::set<std::string>> tableSets;
  for (const TVlnResWord& entry : VlnGetResWords()) {
    EXPECT_NE(entry.token, 0) << entry.name;
    tableSets[{entry.group, entry.token}].insert(entry.name);
  }
  // Comparing the whole maps catches a synonym moved to another token, two tokens merged into one,
  // and a missing or additional name.
  EXPECT_EQ(tableSets, listedSets);

  // Back from bytes: the first synonym in table order, through both
  // operations.
  for (const auto& [key, names] : listedSets) {
    const uint8_t group = static_cast<uint8_t>(key.first), token = static_cast<uint8_t>(key.second);
    const int index = VlnResWordIndex(token, group);
    // Stops on -1, since the comparisons below would accept a negative index as being in front of
    // every synonym.
    ASSERT_GT(index, 0);
    for (const std::string& name : names) {
      uint8_t g = 0, t = 0;
      int number = 0;
      ASSERT_TRUE(VlnFindResWord(name, g, t, &number)) << hvAnsiToUtf8(name);
      EXPECT_EQ(g, group);
      EXPECT_EQ(t, token);
      // Holds for each synonym in turn, so the index can only be that of the earliest one.
      EXPECT_LE(index, number) << "the first synonym in table order wins";
    }
    // Shows that the name belongs to this synonym set; that it is the first of the set follows
    // from the index check and the next line.
    EXPECT_EQ(names.count(VlnResWordName(group, token)), 1u);
    EXPECT_EQ(VlnResWordNameAt(index), VlnResWordName(group, token));
  }
}

// Comparing neighbours is enough for the whole order. It must be strict: two names that the
// collation calls equal would leave the bisection hitting either of them, depending on where its
// probes land.
TEST(VlnResWords, TableIsStrictlyAscendingInTheCollationOrder) {
  const TVlnResWords table = VlnGetResWords();
  for (size_t i = 1; i < table.size(); ++i) {
    EXPECT_LT(VlnCompareShortStr(table[i - 1].name, table[i].name), 0)
        << hvAnsiToUtf8(table[i - 1].name) << " / " << hvAnsiToUtf8(table[i].name);
  }
  for (const TVlnResWord& entry : table) EXPECT_LE(entry.name.size(), 15u) << entry.name;
}

TEST(VlnResWords, UmlautsAndSpecialCharactersSortWhereTheCollationPutsThem) {
  struct Neighbours {
    const char* before;
    const char* word;
    const char* after;
  };
  // Each row names three direct neighbours in the table, so a word added between them requires a
  // change here.
  const Neighbours cases[] = {
      {"Access", "Ähnlich", "Alles"},      // Ä with its base letter A
      {"LabelNr", "Länge", "Last"},        // ä as a: "Lange" before "Last"
      {"EmbedBlob", "Enthält", "EnumStr"},
      {"Greater", "Groß", "Größer"},       // ß as "ss", a prefix of "grösser"
      {"Groß", "Größer", "Halt"},
      {"CurrentRecordId", "C_Form", "DateStr"},  // "_" after the letters
      {"LTrim", "L_Form", "MakeDate"},
      {"NotMarks", "Not_Equal", "Now"},
  };
  for (const Neighbours& c : cases) {
    const int at = NumberOf(c.word);
    // Makes sure that there is an entry in front; at number 1 the lookup of at - 1 would give the
    // empty name.
    ASSERT_GT(at, 1) << c.word;
    EXPECT_EQ(VlnResWordNameAt(at - 1), Ansi(c.before)) << c.word;
    EXPECT_EQ(VlnResWordNameAt(at + 1), Ansi(c.after)) << c.word;
  }
  // Fixed positions at the front and the end: Ab, Abs, Access, Ähnlich, Alles, and make 1 to 6.
  EXPECT_EQ(NumberOf("Ab"), 1);
  EXPECT_EQ(NumberOf("Ähnlich"), 4);
  EXPECT_EQ(NumberOf("and"), 6);
  EXPECT_EQ(NumberOf("Zugewiesen"), 297);
}

TEST(VlnResWords, LookupByNameFollowsTheCollation) {
  struct Case {
    const char* name;
    bool found;
    const char* entry;  // the word it finds
  };
  // Case never matters, but an umlaut and its base letter stay different words. "Abso" and "A" are
  // near misses of real entries, which the bisection must not round to a neighbour.
  const Case cases[] = {
      {"abs", true, "Abs"},
      {"ABS", true, "Abs"},
      {"Abs", true, "Abs"},
      {"Abso", false, ""},
      {"", false, ""},
      {"Ab", true, "Ab"},
      {"Ähnlich", true, "Ähnlich"},
      {"ÄHNLICH", true, "Ähnlich"},
      {"ähnlich", true, "Ähnlich"},
      {"äHnLiCh", true, "Ähnlich"},
      {"Ahnlich", false, ""},   // the accent breaks the tie
      {"Aehnlich", false, ""},  // no spelled-out umlauts
      {"GROSS", true, "Groß"},  // the sharp s is "ss"
      {"gross", true, "Groß"},
      {"GRÖSSER", true, "Größer"},
      {"grösser", true, "Größer"},
      {"länge", true, "Länge"},
      {"LÄNGE", true, "Länge"},
      {"Lange", false, ""},
      {"enthÄlt", true, "Enthält"},
      {"c_form", true, "C_Form"},
      {"CFORM", false, ""},
      {"not_equal", true, "Not_Equal"},
      {"IN", true, "in"},
      {"memo2html", true, "Memo2Html"},
      {"zcount", true, "ZCount"},
      {"ZZZ", false, ""},
      {"A", false, ""},
  };
  for (const Case& c : cases) {
    // 99 is neither a group nor a token of the vocabulary, so any write by a failed lookup becomes
    // visible.
    uint8_t group = 99, token = 99;
    int number = 0;
    const bool found = VlnFindResWord(Ansi(c.name), group, token, &number);
    EXPECT_EQ(found, c.found) << c.name;
    if (found) {
      // The table's own spelling comes back, not the one asked for: "GROSS" finds "Groß".
      EXPECT_EQ(VlnResWordNameAt(number), Ansi(c.entry)) << c.name;
      const TVlnResWord& entry = EntryOf(c.entry);
      EXPECT_EQ(group, entry.group);
      EXPECT_EQ(token, entry.token);
    } else {
      EXPECT_EQ(group, 99) << "untouched on failure";
      EXPECT_EQ(token, 99);
    }
    // The same through wide text.
    uint8_t wideGroup = 0, wideToken = 0;
    // Leaves out the number argument, so the call also covers the default null pointer. The result
    // must agree with that of the 8-bit lookup.
    EXPECT_EQ(VlnFindResWord(hvUtf8ToWide(c.name), wideGroup, wideToken), c.found) << c.name;
  }
}

TEST(VlnResWords, LookupOfOverlongAndForeignNamesFails) {
  uint8_t group = 0, token = 0;
  // Longer than the 255 characters that are compared; the cut text must still end as an ordinary
  // miss.
  EXPECT_FALSE(VlnFindResWord(std::string(300, 'A'), group, token));
  // The explicit length keeps the zero byte in the name, so this is a text of four characters and
  // not "Abs".
  EXPECT_FALSE(VlnFindResWord(std::string("Abs\0", 4), group, token));
  // A wide name outside the 8-bit code page becomes "?" and matches nothing.
  EXPECT_FALSE(VlnFindResWord(std::u16string(u"Ab\u4e00"), group, token));
  // Only the first 255 characters take part: "Abs" and 300 blanks is no word.
  EXPECT_FALSE(VlnFindResWord("Abs" + std::string(300, ' '), group, token));
}

TEST(VlnResWords, UsageClassesAreTheListedOnes) {
  // The class belongs to the name, not to the token, so synonyms are listed one by one: "Wert" is
  // in this list, while its synonym "Calc" has class 0.
  const char* classOne =
      "Abs AnsiToOem Arctan Asc Ascii Assigned BitAnd BitAndNot BitNot BitOr BitShl BitShr BitXor Choice Chr "
      "CombineDateTime Cos CurrentRecordId DateStr DateTimeStr DateTimeVal Day DayOfWeek DbDir DigitStr EnumStr "
      "EnumVal Exchange Exp FillStr FindTable Frac GetDir GetEnv GetPara GetSize GetType Groß HexStr Hour IndDef "
      "IndName IndNo IndNr Int IntervalBound IsFile IsMark Jahr Klein Label LabelNo LabelNr Länge LeftStr Length "
      "Links Log Lower LTrim MakeDate MakeDateTime MakeTime MaxFile MaxLabel Millisecond Millisekunde Minute Monat "
      "Month NetId NetUsers NewGuid NMarks Note Now NTimes OemToAnsi ParamStr Pos PrivDir Random RealVal Rechts "
      "RightStr Round RTrim Scan Second Sekunde Sel Sin Soundex Sqrt Str Stunde SubPath Swap Tag TestBit TestKeys "
      "TimeStr Today ToHtml Upper UserNo Val ValStr Week WeekDayNo Wert WhereX WhereY XMal Year Zugewiesen";
  const char* classZero =
      "Alles AndMarks bis Bold Calc Ceil CgiGetParam CgiWrite CgiWriteHtm CgiWriteLn ConvBlob CreateObject C_Form "
      "Default Enthält Equal EsGibt EVL Exists Fields Floor From FSum HL in ist Kleiner Less Like L_Form Min MinN "
      "Mod Nicht not Not_Equal Oder or PlaySound SumRecs";
  const char* classTwo =
      "Ab Ähnlich and Avg Div First Greater Größer Has Hat Max MaxN Mean Pick R_Form similar Sum und ungleich upto "
      "VL von VX wie ZCount ZSum";
  // Splits at single blanks. Each literal piece except the last must therefore end with a blank,
  // or the last word of one line would run into the first of the next.
  auto split = [](const char* list) {
    std::vector<std::string> names;
    std::string text = list;
    size_t pos = 0;
    while (pos < text.size()) {
      size_t end = text.find(' ', pos);
      if (end == std::string::npos) end = text.size();
      names.push_back(text.substr(pos, end - pos));
      pos = end + 1;
    }
    return names;
  };
  std::map<std::string, int> expected;
  const std::pair<const char*, int> lists[] = {{classOne, 1}, {classZero, 0}, {classTwo, 2}};
  // Expected lengths of the three lists in the same order; they expose a word lost or glued
  // together while editing.
  const size_t sizes[] = {116, 40, 26};
  for (size_t i = 0; i < 3; ++i) {
    const std::vector<std::string> names = split(lists[i].first);
    EXPECT_EQ(names.size(), sizes[i]);
    for (const std::string& name : names) expected[Ansi(name.c_str())] = lists[i].second;
  }
  // 116 + 40 + 26 = 182. A name standing in two lists would be stored once and lower this number.
  ASSERT_EQ(expected.size(), 182u);
  int classThree = 0;
  for (int number = 1; number <= VlnResWordCount(); ++number) {
    const std::string name = VlnResWordNameAt(number);
    auto it = expected.find(name);
    // Words in none of the lists must have class 3, so a new word of another class has to be
    // entered above.
    const int want = it == expected.end() ? 3 : it->second;
    EXPECT_EQ(VlnResWordUsageClass(number), want) << hvAnsiToUtf8(name);
    if (want == 3) ++classThree;
  }
  // 297 - 182 leaves 115 words of class 3. A listed name that matches no entry would raise the
  // count.
  EXPECT_EQ(classThree, 297 - 182);
  // Names the culprit when a listed word does not exist. The keys are 8-bit, so they go back to
  // UTF-8 first, because NumberOf converts its argument itself.
  for (const auto& [name, usage] : expected) EXPECT_GT(NumberOf(hvAnsiToUtf8(name).c_str()), 0) << name;
}

TEST(VlnResWords, FullyGivenRowsMatchEveryColumn) {
  struct Row {
    const char* name;
    int token, group, language, usageClass;
    const char* paramText;
    // 0 here means that all parameters are required, not that there are none: Abs has 0 and takes
    // one argument.
    int minArgCount;
    const char* resultType;
  };
  // Samples from several groups and all usage classes except 0, including words with neither
  // parameters nor result, such as Sum and Ab.
  const Row rows[] = {
      {"Abs", 1, 202, 2, 1, "X: Real", 0, "Real"},
      {"DateTimeStr", 8, 200, 2, 1, "Value: DateTime; Precision: Integer", 1, "string"},
      {"IntervalBound", 14, 200, 2, 1, "TimeStamp: DateTime; Interval, Bound: Integer; Offset: DateTime", 2,
       "DateTime"},
      {"Str", 30, 207, 2, 1,
       "Value: Real; Width, Precision: Integer; ThousandSeparator, FillChar, DecimalChar: String", 1, "String"},
      {"Round", 22, 207, 2, 1, "Number: Real; Precision: Integer", 0, "Real"},
      {"Upper", 3, 201, 1, 1, "S: string", 0, "string"},
      {"Choice", 213, 0, 2, 1, "Select: Integer; ...", 0, "Variant"},
      {"NLoop", 215, 0, 2, 3, "Variable, UpperBound: Integer; Expression1, Expression2, ...", 0, "Integer"},
      {"LoopRecs", 217, 0, 2, 3, "Cond: Search-Condition", 0, "Integer"},
      {"Print", 210, 0, 2, 3, "Output format", 0, "Integer"},
      {"ExecMacro", 220, 0, 2, 3, "Module, Expression", 0, "Variant"},
      {"Count", 9, 227, 2, 3, "E: Expression", 0, "Integer"},
      {"Sum", 4, 227, 2, 2, "", 0, ""},
      {"Ab", 132, 0, 1, 2, "", 0, ""},
      {"Redim", 43, 207, 2, 3,
       "var Array; Rank1, Rank2, Rank3, Rank4, Rank5, Rank6, Rank7, Rank8, Rank9, Rank10: Integer", 0, ""},
      {"Contains", 187, 203, 2, 3, "Table: Integer; FullTextExpression: String", 0, "Integer"},
  };
  for (const Row& row : rows) {
    // For an unknown name this is the empty entry, so the comparisons below fail too, after
    // EntryOf has reported the cause.
    const TVlnResWord& entry = EntryOf(row.name);
    EXPECT_EQ(entry.token, row.token) << row.name;
    EXPECT_EQ(entry.group, row.group) << row.name;
    EXPECT_EQ(entry.language, row.language) << row.name;
    EXPECT_EQ(entry.usageClass, row.usageClass) << row.name;
    // Compared without conversion, which works only while the texts in these rows are plain ASCII;
    // a row with an umlaut would need Ansi.
    EXPECT_EQ(entry.paramText, row.paramText) << row.name;
    EXPECT_EQ(entry.minArgCount, row.minArgCount) << row.name;
    EXPECT_EQ(entry.resultType, row.resultType) << row.name;
  }
  EXPECT_EQ(EntryOf("Abs").help, "Berechnet die Zahl ohne Vorzeichen.");
  // This help text contains an umlaut, so the expected value has to be converted, unlike the one
  // above.
  EXPECT_EQ(VlnResWordHelp(NumberOf("ExecMacro")),
            Ansi("Nicht mehr empfohlen. Führt den Ausdruck im Kontext des angegebenen Moduls aus."));
}

TEST(VlnResWords, OnlyFiveWordsHaveAMinimumArgumentCount) {
  // Only words with optional parameters belong here. Round has two parameters and is absent,
  // because both are required.
  const std::map<std::string, int> expected = {
      {"DateTimeStr", 1}, {"HexStr", 1}, {"IntervalBound", 2}, {"Str", 1}, {"TimeStr", 1}};
  std::map<std::string, int> found;
  for (const TVlnResWord& entry : VlnGetResWords()) {
    if (entry.minArgCount != 0) found[entry.name] = entry.minArgCount;
  }
  // Equality of the maps reports a missing word, a wrong number and an unexpected sixth word
  // alike.
  EXPECT_EQ(found, expected);
}

// Every built-in function of the groups 200 to 209 shows a signature: a
// parameter text or a result type.
TEST(VlnResWords, EveryFunctionHasASignature) {
  const std::string none = Ansi("*Weder Parameter noch Rückgabewert*");
  const TVlnResWords table = VlnGetResWords();
  for (int number = 1; number <= VlnResWordCount(); ++number) {
    const TVlnResWord& entry = table[number - 1];
    // Skips the operator words and the aggregates, which may lack both texts, as "and" and "Sum"
    // do.
    if (entry.group < 200 || entry.group > 209) continue;
    EXPECT_FALSE(entry.paramText.empty() && entry.resultType.empty()) << entry.name;
    // Checks the finished text as well as the columns, so the placeholder may not appear for an
    // entry that has one of them.
    EXPECT_NE(VlnResWordSignature(number), none) << entry.name;
  }
}

TEST(VlnResWords, SignaturesFromTheFunctionTables) {
  struct Case {
    const char* name;
    const char* signature;
  };
  // Covers the shapes a signature can take: both parts, only a result (": Date"), only parameters
  // ("(Table: Integer)") and neither. Synonyms such as NTimes and XMal are separate entries with
  // their own texts, so both are checked.
  const Case cases[] = {
      {"Abs", "(X: Real): Real"},
      {"Today", ": Date"},
      {"Now", ": Time"},
      {"FirstRec", "(Table: Integer)"},
      {"Alles", "*Weder Parameter noch Rückgabewert*"},
      {"and", "*Weder Parameter noch Rückgabewert*"},
      {"Ab", "*Weder Parameter noch Rückgabewert*"},
      {"Sum", "*Weder Parameter noch Rückgabewert*"},
      {"Redim", "(var Array; Rank1, Rank2, Rank3, Rank4, Rank5, Rank6, Rank7, Rank8, Rank9, Rank10: Integer)"},
      {"CombineDateTime", "(ADate: Date; ATime: Time): DateTime"},
      {"MakeDate", "(Year, Month, Day: Integer): Date"},
      {"MakeTime", "(Hour, Minute, Second, Millisecond: Integer): Time"},
      {"Tag", "(TimeStamp: DateTime): Integer"},
      {"Länge", "(Str: string): Integer"},
      {"Pos", "(SubStr, Str: string): Integer"},
      {"Chr", "(Code: Integer): string"},
      {"Reset", "(FileName: String): Integer"},
      {"Read", "(FileHandle, Count: Integer): String"},
      {"ReadRec", "(Table, RecordNo: Integer): Integer"},
      {"GenIndex", "(Table: Integer; IndexDef, IndexName: String; Unique, Capacity: Integer): Integer"},
      {"NewRec", "(Table: Integer)"},
      {"SetRecord", "(SourceTable, TargetTable: Integer)"},
      {"NTimes", "(Str: String; Count: Integer): String"},
      {"XMal", "(Str: String; Count: Integer): String"},
      {"CreateOleObject", "(ClassName: String): OleObject"},
      {"BitShl", "(O, N: Integer): Integer"},
      {"Memo2Html", "(Memo: Field; FileName, BaseURL, FirstPicture, DefaultPicture, BackPicture: String): Integer"},
      {"Val", "(S: string): Variant"},
      {"NHandles", ": Integer"},
      {"CgiGetParam", "(Text: string)"},
      {"Sel", ": Integer"},
  };
  // An unknown name would reach the operation as -1 and give the placeholder, so a typing error in
  // a row that expects the placeholder would go unnoticed.
  for (const Case& c : cases) EXPECT_EQ(VlnResWordSignature(NumberOf(c.name)), Ansi(c.signature)) << c.name;
}

TEST(VlnResWords, ArgumentCounts) {
  struct Case {
    const char* name;
    // Separators in the parameter text plus 1. Str has two semicolons and three commas, which
    // gives 6; NLoop reaches 5 because its "..." counts as well.
    int fromText;
    // The minimum if the entry has one, as with Str (1), else the same number as fromText, as with
    // Round (2).
    int required;
  };
  const Case cases[] = {
      {"Str", 6, 1},           {"IntervalBound", 4, 2}, {"Abs", 1, 1},  {"Redim", 11, 11}, {"Sel", 0, 0},
      {"Today", 0, 0},         {"TimeStr", 2, 1},       {"HexStr", 2, 1}, {"Round", 2, 2},  {"Choice", 2, 2},
      {"NLoop", 5, 5},         {"MakeDateTime", 7, 7},  {"Alles", 0, 0},
  };
  for (const Case& c : cases) {
    const int number = NumberOf(c.name);
    EXPECT_EQ(VlnResWordParamCountFromText(number), c.fromText) << c.name;
    EXPECT_EQ(VlnResWordParamCount(number), c.required) << c.name;
  }
}

TEST(VlnResWords, BytesBackToWords) {
  // Token first, then group, while the name lookups below take the group first.
  EXPECT_EQ(VlnResWordIndex(44, 0), 6);
  EXPECT_EQ(VlnResWordName(0, 44), "and");
  // The answer is the synonym that sorts first, whatever its language: "Nicht" stands before
  // "not", but "Day" before "Tag".
  EXPECT_EQ(VlnResWordName(0, 126), "Nicht");
  EXPECT_EQ(VlnResWordName(201, 3), Ansi("Groß"));
  EXPECT_EQ(VlnResWordName(200, 1), "Day");
  EXPECT_EQ(VlnResWordName(0, 134), Ansi("Enthält"));
  EXPECT_EQ(VlnResWordName(0, 218), "EsGibt");
  EXPECT_EQ(VlnResWordName(207, 36), "Rechts");
  // Codes the solver serves but no word compiles to.
  EXPECT_EQ(VlnResWordIndex(31, 201), -1);
  EXPECT_EQ(VlnResWordName(201, 31), "");
  EXPECT_EQ(VlnResWordName(207, 72), "");
  // Token 1 is not used in group 203, although other groups have it; the group must take part in
  // the match.
  EXPECT_EQ(VlnResWordName(203, 1), "");
  EXPECT_EQ(VlnResWordIndex(1, 205), -1);
  // The shared empty entry has exactly these two values but is not part of the table, so it must
  // not be found.
  EXPECT_EQ(VlnResWordIndex(0, 0), -1);
}

TEST(VlnResWords, NamedConstantsNameTheirWords) {
  struct Case {
    uint8_t group, token;
    const char* name;  // first in table order
  };
  // The constants follow the English word, the lookup follows the table order, so the two can
  // differ: wtOr gives "Oder", wtLess "Kleiner" and wtLoopRecs "Link".
  const Case cases[] = {
      {rgWords, wtAnd, "and"},           {rgWords, wtOr, "Oder"},         {rgWords, wtNot, "Nicht"},
      {rgWords, wtFrom, "From"},         {rgWords, wtLess, "Kleiner"},    {rgWords, wtUpto, "bis"},
      {rgWords, wtEqual, "Equal"},       {rgWords, wtNotEqual, "Not_Equal"}, {rgWords, wtAb, "Ab"},
      {rgWords, wtGreater, "Greater"},   {rgWords, wtHas, "Enthält"},     {rgWords, wtLike, "Like"},
      {rgWords, wtSimilar, "Ähnlich"},   {rgWords, wtIn, "in"},           {rgWords, wtMod, "Mod"},
      {rgWords, wtDiv, "Div"},           {rgWords, wtHL, "HL"},           {rgWords, wtVL, "VL"},
      {rgWords, wtEVL, "EVL"},           {rgWords, wtVX, "VX"},           {rgWords, wtCForm, "C_Form"},
      {rgWords, wtLForm, "L_Form"},      {rgWords, wtRForm, "R_Form"},    {rgWords, wtPrint, "Print"},
      {rgWords, wtAlles, "Alles"},       {rgWords, wtChoice, "Choice"},   {rgWords, wtNLoop, "NLoop"},
      {rgWords, wtSel, "Sel"},           {rgWords, wtLoopRecs, "Link"},   {rgWords, wtExists, "EsGibt"},
      {rgWords, wtCountRecs, "CountRecs"}, {rgWords, wtExecMacro, "ExecMacro"}, {rgWords, wtFields, "Fields"},
      {rgWords, wtSumRecs, "LinkSum"},   {rgWords, wtDefault, "Default"},
      {rgDateTime, dtDay, "Day"},        {rgDateTime, dtMonth, "Monat"},  {rgDateTime, dtYear, "Jahr"},
      {rgDateTime, dtHour, "Hour"},      {rgDateTime, dtMillisecond, "Millisecond"},
      {rgDateTime, dtMakeDateTime, "MakeDateTime"},
      {rgString, stUpper, "Groß"},       {rgString, stLength, "Länge"},  {rgString, stLower, "Klein"},
      {rgString, stCgiWriteHtm, "CgiWriteHtm"}, {rgString, stRealVal, "RealVal"},
      {rgMath, mtAbs, "Abs"},            {rgMath, mtFloor, "Floor"},      {rgMath, mtParamStr, "ParamStr"},
      {rgTable, ttFirstRec, "FirstRec"}, {rgTable, ttRecNo, "RecNo"},     {rgTable, ttLabelNo, "LabelNo"},
      {rgTable, ttFullTextRank, "FullTextRank"}, {rgTable, ttPostRec, "PostRec"},
      {rgTextFile, ftReset, "Reset"},    {rgTextFile, ftTAppend, "TAppend"},
      {rgSearch, scPos, "Pos"},          {rgSearch, scRTrim, "RTrim"},
      {rgMisc, mcHigh, "High"},          {rgMisc, mcCalc, "Calc"},        {rgMisc, mcRightStr, "Rechts"},
      {rgMisc, mcFileNo, "FileNo"},      {rgMisc, mcAssigned, "Assigned"}, {rgMisc, mcBitShr, "BitShr"},
      {rgFont, fnBold, "Bold"},          {rgFont, fnItalic, "Italic"},
      {rgAggregate, agFirst, "First"},   {rgAggregate, agAvg, "Avg"},     {rgAggregate, agZCount, "ZCount"},
  };
  for (const Case& c : cases) EXPECT_EQ(VlnResWordName(c.group, c.token), Ansi(c.name)) << c.name;
}

TEST(VlnResWords, WordsOfAGroupInTableOrder) {
  // Starts with a value that no entry has, so the first check proves that the language was
  // written.
  uint8_t language = 99;
  EXPECT_EQ(VlnResWordInGroup(209, 1, language).name, "Bold");
  EXPECT_EQ(language, kResWordEnglish);
  EXPECT_EQ(VlnResWordInGroup(209, 2, language).name, "Italic");
  // Table order is the order of names, not of tokens: this word has token 15 and still precedes
  // "Day" with token 1.
  EXPECT_EQ(VlnResWordInGroup(200, 1, language).name, "CombineDateTime");
  EXPECT_EQ(VlnResWordInGroup(0, 1, language).name, "Ab");
  EXPECT_EQ(language, kResWordGerman);
  // Group 0 has 54 words, so this is the last valid position.
  EXPECT_EQ(VlnResWordInGroup(0, 54, language).name, "XWert");

  // Holding the reference over further calls is allowed, because the empty entry lives as long as
  // the program.
  const TVlnResWord& empty = VlnResWordInGroup(209, 3, language);
  EXPECT_EQ(language, 0);
  EXPECT_TRUE(empty.name.empty());
  // The same number as the operator group; only the empty name and language 0 mark the miss.
  EXPECT_EQ(empty.group, 0);
  // Compares addresses, not contents, so a fresh empty object for each miss would fail.
  EXPECT_EQ(&VlnResWordInGroup(205, 1, language), &empty) << "one shared empty entry";
  // Positions count from 1; 0 and negative values must take the same way out as a position past
  // the end.
  EXPECT_EQ(&VlnResWordInGroup(0, 0, language), &empty);
  EXPECT_EQ(&VlnResWordInGroup(0, -5, language), &empty);

  // Walking every group visits every entry once, in table order.
  int seen = 0;
  for (const GroupListing& listing : kGroups) {
    // Starts again for each group, since entries of different groups are mixed in the table and
    // numbers rise only within one group.
    int previous = 0;
    for (int n = 1; n <= VlnResWordCountInGroup(listing.group); ++n) {
      const TVlnResWord& entry = VlnResWordInGroup(listing.group, n, language);
      EXPECT_EQ(entry.group, listing.group);
      EXPECT_EQ(language, entry.language);
      const int number = NumberOf(hvAnsiToUtf8(entry.name).c_str());
      // Strictly rising numbers exclude a second visit to the same entry within the group.
      EXPECT_GT(number, previous);
      previous = number;
      ++seen;
    }
  }
  // No entry repeats within a group and each belongs to the group being walked, so 297 visits mean
  // 297 different entries.
  EXPECT_EQ(seen, 297);
}

TEST(VlnResWords, NumbersOutsideTheTableAddressTheEmptyEntry) {
  // 0 and 298 lie directly beside the valid range; -1 is what a failed VlnResWordIndex returns and
  // must be usable as a number here.
  for (int number : {0, -1, 298, 100000}) {
    EXPECT_EQ(VlnResWordNameAt(number), "");
    EXPECT_EQ(VlnResWordParamCountFromText(number), 0);
    EXPECT_EQ(VlnResWordParamCount(number), 0);
    EXPECT_EQ(VlnResWordUsageClass(number), 0);
    EXPECT_EQ(VlnResWordHelp(number), "");
    // An invalid number gives the same text as a real word without parameters and result, so the
    // signature alone cannot tell the two apart.
    EXPECT_EQ(VlnResWordSignature(number), Ansi("*Weder Parameter noch Rückgabewert*"));
  }
  // Both ends of the range are valid, which guards against an off-by-one in the bounds check.
  EXPECT_EQ(VlnResWordNameAt(1), "Ab");
  EXPECT_EQ(VlnResWordNameAt(297), "Zugewiesen");
}

}  // namespace
