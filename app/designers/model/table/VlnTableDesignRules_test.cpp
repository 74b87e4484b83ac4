/*
 * Exercises the table designer's rules and the table page's property set, mostly through tables of
 * cases. The change list is tested twice: once with a single altered column per difference code,
 * once with a whole table whose columns are moved, resized, deleted and added. The property tests
 * cover the limits of each setter, including that a refused value leaves the old one in place, and
 * the way from a stored method and key text to the page and back. Results are compared as UTF-8.
 */
#include "app/designers/model/table/VlnTableDesignRules.h"

#include <gtest/gtest.h>

#include "app/designers/model/table/VlnTableProperties.h"
#include "engine/storage/VlnEncryption.h"
#include "foundation/hvCodePage.h"

using namespace VlnTableDesign;

namespace {

std::string U8(const std::u16string& s) { return hvWideToUtf8(s); }
std::u16string W(const char* s) { return hvUtf8ToWide(s); }

// Members not set here keep the defaults of TVlnFieldDefView, so two columns built with equal
// arguments count as unchanged.
TVlnFieldDefView Column(const char* name, TVlnDataType type, int32_t size = 0, const char* spec = "") {
  TVlnFieldDefView v;
  v.Name = W(name);
  v.DataTypeVln = type;
  v.Size = size;
  v.Specification = W(spec);
  return v;
}

}  // namespace

TEST(VlnTableDesignRules, PanelsOfEveryType) {
  const unsigned calc = cpCalculation;
  const struct {
    TVlnDataType type;
    unsigned panels;
  } cases[] = {
      {dtUnknown, calc},
      {dtString, cpSize | calc},
      {dtInteger, cpNullable | calc},
      {dtSmallInt, cpNullable | calc},
      {dtFloat, cpNullable | cpPrecision | calc},
      {dtByte, cpNullable | calc},
      {dtBoolean, cpNullable | calc},
      {dtDate, calc},
      {dtMemo, calc},
      {dtEnum, cpNullable | cpEnumValues | calc},
      {dtAutoInc, cpAutoNumber},
      {dtLink, cpLinkedTable | calc},
      {dtBlob, calc},
      {dtTime, cpNullable | calc},
      {dtRelation, cpLinkedTable | calc},
      {dtDateTime, cpNullable | calc},
      {dtWideString, cpSize | calc},
      {dtWideMemo, calc},
      {dtLargeInt, cpNullable | calc},
      {dtGuid, cpNullable | calc},
  };
  for (const auto& c : cases) EXPECT_EQ(ColumnPanels(c.type), c.panels) << U8(VlnFieldTypeName(c.type));
  // Walks the numeric range from dtString to dtGuid, so a type between them that is not among the
  // five named must start at size 0.
  for (int t = dtString; t <= dtGuid; ++t) {
    const bool twenty = t == dtString || t == dtWideString || t == dtEnum || t == dtLink || t == dtRelation;
    EXPECT_EQ(DefaultSize(static_cast<TVlnDataType>(t)), twenty ? 20 : 0) << t;
  }
}

TEST(VlnTableDesignRules, GeneratedColumnNames) {
  const struct {
    int counter;
    std::vector<std::u16string> names;
    const char* expected;
    int counterAfter;
  } cases[] = {
      {0, {}, "Spalte1", 1},
      {3, {u"Spalte3", u"spalte4"}, "Spalte5", 5},
      {2, {u"Name"}, "Spalte2", 2},
      {1, {u"SPALTE1", u"Spalte2", u"Spalte10"}, "Spalte3", 3},
  };
  for (const auto& c : cases) {
    // The table is const and NewColumnName writes through its reference, so each case works on a
    // copy.
    int counter = c.counter;
    EXPECT_EQ(U8(NewColumnName(counter, c.names)), c.expected);
    EXPECT_EQ(counter, c.counterAfter);
  }
  EXPECT_EQ(U8(AutoNumberColumnName({u"Name"})), "Laufende_Nummer");
  EXPECT_EQ(U8(AutoNumberColumnName({u"laufende_nummer"})), "Laufende_Nummer1");
  // Both the bare name and number 1 are taken, the latter in capitals, so the first free number is
  // 2.
  EXPECT_EQ(U8(AutoNumberColumnName({u"Laufende_Nummer", u"LAUFENDE_NUMMER1"})), "Laufende_Nummer2");
}

TEST(VlnTableDesignRules, DuplicateNames) {
  EXPECT_EQ(DuplicateColumnName({u"A", u"B", u"C"}), -1);
  EXPECT_EQ(DuplicateColumnName({u"A", u"B", u"a"}), 2);
  // "ß" is not the same as "SS", so the second name differs from the first; the third differs from
  // the first only in case and is the duplicate.
  EXPECT_EQ(DuplicateColumnName({W("Größe"), W("GRÖSSE"), W("größe")}), 2);
  EXPECT_EQ(DuplicateColumnName({}), -1);
}

// In the second row the blank, tab and line break before "Ort" vanish and ":10" ends up behind the
// brace. Entries that begin with "$" or "(" come out as they went in, so a specification already
// normalized is not wrapped twice.
TEST(VlnTableDesignRules, DisplayInformation) {
  const struct {
    const char* stored;
    const char* written;
  } cases[] = {
      {"Name;${Ort}", "${Name};${Ort}"},
      {"Name; \t\r\nOrt:10", "${Name};${Ort}:10"},
      {"${Name}", "${Name}"},
      {"", ""},
      {"(Nachname+Vorname)", "(Nachname+Vorname)"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeIndications(c.stored), c.written) << c.stored;
  EXPECT_EQ(U8(IndicationToDisplay(u"Name;Ort")), "Name,Ort");
  EXPECT_EQ(U8(IndicationFromDisplay(u"Name,Ort")), "Name;Ort");
  // Blob, memo and relation are passed over, which leaves the fourth column. With nothing but a
  // blob the result is empty.
  EXPECT_EQ(U8(DefaultIndication({{u"Bild", dtBlob}, {u"Text", dtMemo}, {u"Rel", dtRelation}, {u"Nr", dtAutoInc}})),
            "Nr");
  EXPECT_EQ(U8(DefaultIndication({{u"Bild", dtBlob}})), "");
}

TEST(VlnTableDesignRules, EnumerationValuesSurviveTheMemo) {
  // Each value tests one quoting case: a blank, a comma, quotes, a character outside ASCII and an
  // empty last line, which survives only because it is written as a quoted empty text.
  const std::vector<std::u16string> lines = {u"rot", u"hell blau", u"a,b", W("\"zitiert\""), W("Grün"), u""};
  const std::string spec = EnumValuesFromLines(lines);
  EXPECT_EQ(EnumValuesToLines(spec), lines) << spec;
  EXPECT_EQ(spec, "rot,\"hell blau\",\"a,b\",\"\"\"zitiert\"\"\",Grün,\"\"");
}

// The last two codes expect an empty text, which ChangeList leaves out of its rows.
TEST(VlnTableDesignRules, ChangeTextOfEveryCode) {
  const struct {
    int code;
    const char* text;
  } cases[] = {
      {kVlnFieldLarger, "A vergrößert."},
      {kVlnFieldSmaller, "A verkleinert."},
      {kVlnFieldRetyped, "A Datentyp geändert."},
      {kVlnFieldRequired, "A Eigenschaft Null-Unterscheidung geändert."},
      {kVlnFieldLinkTarget, "A Verknüpfung geändert."},
      {kVlnFieldEnumValues, "A Auswahloptionen geändert."},
      {kVlnFieldRenamed, "A umbenannt."},
      {kVlnFieldAutoIncSpecification, "A Anzeigeinformation der AutoNummer-Spalte geändert."},
      {kVlnFieldAutoIncRequired, "A Eindeutigkeit-Eigenschaft der AutoNummer-Spalte geändert."},
      {kVlnFieldCalculation, "A Berechnungsformel geändert."},
      {kVlnFieldUnchanged, ""},
      {kVlnFieldOtherSpecification, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(U8(ChangeText(c.code, u"A")), c.text) << c.code;
}

// One row per code that VlnCompareFieldDefs gives for a real pair of
// definitions: the stored column, what the designer made of it, the row.
TEST(VlnTableDesignRules, ChangeListRowPerCode) {
  // Takes the view by value, so the change is made to a copy and the stored side of the pair keeps
  // its default.
  auto withRequired = [](TVlnFieldDefView v) {
    v.Required = true;
    return v;
  };
  auto withCalc = [](TVlnFieldDefView v) {
    v.CalcExpression = u"1+1";
    return v;
  };
  const struct {
    TVlnFieldDefView stored;
    TVlnFieldDefView edited;
    const char* row;
  } cases[] = {
      {Column("A", dtString, 20), Column("B", dtString, 30), "A umbenannt."},  // the first difference counts
      {Column("A", dtString, 20), Column("A", dtMemo), "A Datentyp geändert."},
      {Column("A", dtString, 20), Column("A", dtString, 10), "A verkleinert."},
      {Column("A", dtString, 20), Column("A", dtString, 30), "A vergrößert."},
      {Column("A", dtEnum, 20, "a,b"), Column("A", dtEnum, 20, "a,c"), "A Auswahloptionen geändert."},
      {Column("A", dtAutoInc, 0, "X"), Column("A", dtAutoInc, 0, "Y"),
       "A Anzeigeinformation der AutoNummer-Spalte geändert."},
      {Column("A", dtLink, 20, "T1"), Column("A", dtLink, 20, "T2"), "A Verknüpfung geändert."},
      {Column("A", dtAutoInc), withRequired(Column("A", dtAutoInc)),
       "A Eindeutigkeit-Eigenschaft der AutoNummer-Spalte geändert."},
      {Column("A", dtInteger), withRequired(Column("A", dtInteger)), "A Eigenschaft Null-Unterscheidung geändert."},
      {Column("A", dtInteger), withCalc(Column("A", dtInteger)), "A Berechnungsformel geändert."},
      {Column("A", dtString, 20, "x"), Column("A", dtString, 20, "y"), nullptr},  // 156: no row
      {Column("A", dtInteger), Column("A", dtInteger), nullptr},
  };
  // Passed as both the earlier and the later state, so neither the level nor the password adds a
  // row.
  const TTableState same;
  for (const auto& c : cases) {
    // The unchanged column "Z" adds nothing to the list, so a single row must come from the first
    // column, and its caption must be that column's number, "1".
    const std::vector<TChangeRow> rows = ChangeList({c.stored, Column("Z", dtInteger)},
                                                    {{c.edited, 1}, {Column("Z", dtInteger), 2}}, same, same);
    if (c.row == nullptr) {
      // ASSERT rather than EXPECT, since the next lines index both rows and must not run on a
      // shorter list.
      ASSERT_EQ(rows.size(), 2u);
      EXPECT_EQ(U8(rows[0].Text), "Keine Änderungen");
      EXPECT_EQ(U8(rows[1].Text), "Die Tabelle wird ohne Änderung reorganisiert.");
      continue;
    }
    ASSERT_EQ(rows.size(), 1u) << c.row;
    EXPECT_EQ(U8(rows[0].Caption), "1");
    EXPECT_EQ(U8(rows[0].Text), c.row);
  }
}

TEST(VlnTableDesignRules, ChangeListMapsByStoredPosition) {
  // Two columns of one name: each row stands for its own stored column.
  const std::vector<TVlnFieldDefView> stored = {Column("X", dtString, 10), Column("X", dtString, 10),
                                                Column("Gone", dtInteger)};
  // Listed in swapped order: stored column 1 is found in second place with size 40 and reads as
  // larger, column 2 is unchanged and gets no row, column 3 has no partner and is deleted.
  // Matching by name or by place would pair the wrong sizes.
  const std::vector<TDesignedColumn> edited = {
      {Column("X", dtString, 10), 2}, {Column("X", dtString, 40), 1}, {Column("Neu", dtDate), 0}};
  TTableState before;
  before.TableLevel = 2;
  before.Method = temClassic;
  before.Key = u"geheim;5";
  // Copied first, so the method stays equal and the password row is due to the key alone.
  TTableState after = before;
  after.TableLevel = 3;
  after.Key = u"Geheim;5";  // a change of case is a change
  const std::vector<TChangeRow> rows = ChangeList(stored, edited, before, after);
  std::vector<std::string> texts;
  for (const TChangeRow& r : rows) texts.push_back(U8(r.Caption) + "|" + U8(r.Text));
  // The order is part of the expectation: stored columns by number, then new columns, then level,
  // then password. Rows that belong to no stored column have an empty caption.
  EXPECT_EQ(texts, (std::vector<std::string>{"1|X vergrößert.", "3|Gone gelöscht.", "|Neu neu.",
                                             "|Version der Tabelle geändert.", "|Passwort oder Schlüssel geändert."}));
}

TEST(VlnTableProperties, Limits) {
  TVlnTableProperties p;
  EXPECT_EQ(p.TableLevel(), 2);
  // The range is 1 to 3, so 0 and 4 are the nearest refused values. The level must still be 2
  // after each refusal.
  for (int bad : {0, 4, 5, -1}) {
    EXPECT_THROW(p.SetTableLevel(bad), EVlnTableDesigner) << bad;
    EXPECT_EQ(p.TableLevel(), 2);
  }
  // EXPECT_THROW checks only the type, so the message is read here. If nothing were thrown this
  // block would pass silently, but the loop above has already required a throw for 5.
  try {
    p.SetTableLevel(5);
  } catch (const EVlnTableDesigner& e) {
    EXPECT_STREQ(e.what(), "Version must be between 1 and 3.");
  }
  // Ten characters are accepted and eleven refused; the password set before must survive the
  // refusal.
  p.SetPassword(u"0123456789");
  EXPECT_THROW(p.SetPassword(u"0123456789A"), EVlnTableDesigner);
  EXPECT_EQ(U8(p.Password()), "0123456789");
  const struct {
    const char* text;
    bool ok;
    // "4294967296" has ten digits and fails only by its value, one above the 32-bit maximum;
    // "99999999999" already fails by its eleven digits.
    uint32_t code;
  } codes[] = {{"", true, 0}, {"42", true, 42}, {"4294967295", true, 4294967295u}, {"4294967296", false, 0},
               {"-1", false, 0}, {"12a", false, 0}, {"99999999999", false, 0}, {" 1", false, 0}};
  for (const auto& c : codes) {
    // Starting from 7 shows both outcomes: an empty text must set 0, while a refused text must
    // leave the 7.
    p.SetCode(7);
    if (c.ok) {
      p.SetCodeText(W(c.text));
      EXPECT_EQ(p.Code(), c.code) << c.text;
    } else {
      EXPECT_THROW(p.SetCodeText(W(c.text)), EConvertError) << c.text;
      EXPECT_EQ(p.Code(), 7u) << c.text;
    }
  }
}

// The key is split at its last ";", so "ge;heim;77" gives "ge;heim" and 77. A key part that is no
// number, or none at all, gives code 0 and is written back as "geheim;0". With temDefault the key
// text is dropped and the method comes back as temNone.
TEST(VlnTableProperties, FromTableAndBack) {
  const struct {
    uint8_t method;
    const char* key;
    const char* password;
    uint32_t code;
    uint8_t methodBack;
    const char* keyBack;
  } cases[] = {
      {temDefault, "x", "", 0, temNone, ""},
      {temNone, "", "", 0, temNone, ""},
      {temClassic, "geheim;1234", "geheim", 1234, temClassic, "geheim;1234"},
      {temClassic, "geheim;abc", "geheim", 0, temClassic, "geheim;0"},
      {temClassic, "ge;heim;77", "ge;heim", 77, temClassic, "ge;heim;77"},
      {temClassic, "geheim", "geheim", 0, temClassic, "geheim;0"},
      // Other methods pass through untouched, read-only on the page.
      {temProtection, "schutz", "", 0, temProtection, "schutz"},
      {temFastEncrypt, "schnell", "", 0, temFastEncrypt, "schnell"},
      {temBlowfish, "fisch;1", "", 0, temBlowfish, "fisch;1"},
      {temRijndael, "rijn", "", 0, temRijndael, "rijn"},
  };
  for (const auto& c : cases) {
    TVlnTableProperties p;
    p.AssignFromTable(c.method, W(c.key));
    EXPECT_EQ(U8(p.Password()), c.password) << c.key;
    EXPECT_EQ(p.Code(), c.code) << c.key;
    EXPECT_EQ(p.SecurityLevel(), c.methodBack) << c.key;
    EXPECT_EQ(U8(p.Key()), c.keyBack) << c.key;
    // Relies on the order of the method constants: those below temProtection, and temClassic, are
    // edited on the page, the others kept.
    EXPECT_EQ(p.KeepsEncryption(), c.method >= temProtection && c.method != temClassic) << c.key;
  }
}
