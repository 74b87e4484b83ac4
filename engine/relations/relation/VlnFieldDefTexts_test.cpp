// Type names, field descriptions, identifier rules and change codes of
// field definitions, as tables of cases.
#include "engine/relations/relation/VlnFieldDefTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Runs the type names, descriptions, character tests, identifier rules and comparison against
// tables of expected results. Most cases start from a definition built by one helper and then vary
// single properties. Texts are turned into UTF-8 so that a failed check prints readably; that
// conversion writes at most two bytes per character, which covers code units up to 0x7FF and so
// the German letters used here. The tests share no state and can run in any order.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The required flag defaults to true here, unlike in TVlnFieldDefView, so a description carries no
// " U" unless a case asks for it. The name is the same for every definition built here, which
// keeps the rename rule out of the comparisons until a case changes it.
TVlnFieldDefView Field(uint8_t type, int32_t size = 0, bool required = true, std::u16string spec = {}) {
  TVlnFieldDefView f;
  f.Name = u"Feld";
  f.DataTypeVln = type;
  f.Size = size;
  f.Required = required;
  f.Specification = std::move(spec);
  return f;
}

TEST(FieldDefTexts, TypeNamesByCodeWithBit7Ignored) {
  const std::vector<std::u16string> names = {
      u"Unbekannt", u"Zeichenkette", u"Integer",  u"SmallInt", u"Float",    u"Byte",     u"JaNein",
      u"Datum",     u"Memo",         u"Auswahl", u"AutoNummer", u"Kopplung", u"Blob",   u"Zeit",
      u"Relation",  u"DatumZeit",    u"Unicode", u"UnicodeMemo", u"LargeInt", u"GUID"};
  // The position in the list is the type code itself, with "Unbekannt" at 0 for dtUnknown; a new
  // type must be added at the end of both this list and the table under test.
  for (int code = 0; code < static_cast<int>(names.size()); ++code) {
    EXPECT_EQ(VlnFieldTypeName(code), names[static_cast<size_t>(code)]) << code;
    EXPECT_EQ(VlnFieldTypeName(code | 0x80), names[static_cast<size_t>(code)]) << code;
  }
  // These codes stay outside 1 to 19 after masking: -1 and 0xFF become 127, and 256 + 40 becomes
  // 40.
  for (int code : {20, 21, 0x7F, 0xFF, -1, 256 + 40}) EXPECT_EQ(VlnFieldTypeName(code), u"Unbekannt") << code;
}

TEST(FieldDefTexts, DescriptionsByType) {
  struct Case {
    TVlnFieldDefView field;
    std::u16string text;
  };
  // The cases fix the edges of the specification: an empty one gives "unbekannt" for links and
  // relations but leaves a double blank for an enumeration, text behind "@" is ignored, and an
  // integer field does not show its specification at all.
  const std::vector<Case> cases = {
      {Field(dtString, 30, false), u"Zeichenkette mit 30 Zeichen U"},
      {Field(dtString, 1), u"Zeichenkette mit 1 Zeichen"},
      {Field(dtEnum, 1, true, u"rot,grün,blau"), u"Auswahl aus rot,grün,blau"},
      {Field(dtEnum, 1, false, u""), u"Auswahl aus  U"},
      {Field(dtLink, 4, true, u""), u"Kopplung zu unbekannt"},
      {Field(dtLink, 4, true, u"@"), u"Kopplung rekursiv"},
      {Field(dtLink, 4, false, u"@Kunden"), u"Kopplung rekursiv U"},
      {Field(dtLink, 4, true, u"Kunden"), u"Kopplung zu Kunden"},
      {Field(dtRelation, 0, true, u"Artikel"), u"Relation zu Artikel"},
      {Field(dtRelation, 0, false, u""), u"Relation zu unbekannt U"},
      {Field(dtInteger, 4, true, u"egal"), u"Integer"},
      {Field(dtMemo, 4, false), u"Memo U"},
      {Field(dtWideString, 20, true), u"Unicode"},
      {Field(dtGuid), u"GUID"},
      {Field(0, 10, false), u"Unbekannt U"},
      {Field(99, 10, true), u"Unbekannt"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(VlnFieldTypeDescription(c.field)), Utf8(c.text)) << Utf8(c.text);
}

TEST(FieldDefTexts, CharacterClasses) {
  for (char16_t c : std::u16string(u"AZaz\u00C4\u00D6\u00DC\u00E4\u00F6\u00FC")) {
    EXPECT_FALSE(VlnIsNonLetter(c)) << int(c);
    EXPECT_FALSE(VlnIsBadIdentChar(c)) << int(c);
  }
  // Digits, "-", "_" and ß are the characters on which the two tests differ: they may stand inside
  // an identifier but not at its start.
  for (char16_t c : std::u16string(u"09-_\u00DF")) {
    EXPECT_TRUE(VlnIsNonLetter(c)) << int(c);
    EXPECT_FALSE(VlnIsBadIdentChar(c)) << int(c);
  }
  // "@", "[", "`" and "{" are the direct neighbours of A-Z and a-z, so a range that is off by one
  // fails here. The accented letters show that no letters beyond the six umlauts are accepted.
  for (char16_t c : std::u16string(u" .@$\u00E9\u00C9\u00E0\u00C0\u20AC\u00FF\u0178@[`{")) {
    EXPECT_TRUE(VlnIsNonLetter(c)) << int(c);
    EXPECT_TRUE(VlnIsBadIdentChar(c)) << int(c);
  }
}

TEST(FieldDefTexts, IdentifierChecks) {
  struct Case {
    std::u16string text;
    int result;
  };
  // The pair of 39 and 40 characters marks the length limit. The last case breaks two rules at
  // once, a leading digit and 46 characters, and expects 1 because the length comes first.
  const std::vector<Case> cases = {
      {u"Kunde_1", 0},          {u"Straße-Nr", 0},           {u"ßeta", 2},          {u"1Kunde", 2},
      {std::u16string(40, u'a'), 1}, {std::u16string(39, u'a'), 0}, {u"Ärger", 0}, {u"Café", 2},
      {u"", 1},                 {u"_a", 2},                  {u"-a", 2},            {u"a b", 2},
      {u"x", 0},                {u"1" + std::u16string(45, u'a'), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(VlnCheckIdentifier(c.text), c.result) << Utf8(c.text);
}

TEST(FieldDefTexts, IdentifiersMadeFromTexts) {
  struct Case {
    std::u16string text;
    std::u16string identifier;
  };
  // "Café au lait" shows both treatments in one text: é is dropped without a substitute, while the
  // two blanks become "_". In "ßeta" the ß is replaced because it stands first, although it would
  // be kept further on.
  const std::vector<Case> cases = {
      {u"1. Quartal", u"A_Quartal"},
      {u"Größe", u"Größe"},
      {u"", u""},
      {u"ßeta", u"Aeta"},
      {u"Café au lait", u"Caf_au_lait"},
      {u" a", u"Aa"},
      {u"Kunde-Nr_1", u"Kunde-Nr_1"},
      {std::u16string(50, u'z'), std::u16string(50, u'z')},  // no length limit
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(VlnMakeIdentifier(c.text)), Utf8(c.identifier)) << Utf8(c.text);
}

TEST(FieldDefTexts, ChangeCodesInTheirOrder) {
  struct Case {
    const char* what;
    TVlnFieldDefView first;
    TVlnFieldDefView second;
    int code;
  };
  // Takes the definition by value, so a change works on a copy and the base definitions below stay
  // as they are for the next case.
  auto with = [](TVlnFieldDefView f, auto change) {
    change(f);
    return f;
  };
  const TVlnFieldDefView text = Field(dtString, 30);
  const TVlnFieldDefView choice = Field(dtEnum, 1, true, u"rot,grün");
  const TVlnFieldDefView counter = Field(dtAutoInc, 4, true, u"Name");
  const TVlnFieldDefView link = Field(dtLink, 4, true, u"Kunden");
  const TVlnFieldDefView relation = Field(dtRelation, 0, true, u"Artikel");
  // Several cases change two properties to pin the order of the rules: a smaller size together
  // with a dropped required flag must give 255, and a dropped required flag together with a new
  // calculation must give 253. Testing single changes alone would not notice rules that swapped
  // places.
  const std::vector<Case> cases = {
      {"same", text, text, 0},
      {"name and size differ", text, with(text, [](auto& f) { f.Name = u"Anders"; f.Size = 10; }), 250},
      {"name differs in case only", text, with(text, [](auto& f) { f.Name = u"FELD"; }), 250},
      {"type and size", text, with(text, [](auto& f) { f.DataTypeVln = dtWideString; f.Size = 5; }), 254},
      {"smaller", text, with(text, [](auto& f) { f.Size = 20; f.Required = false; }), 255},
      {"larger", text, with(text, [](auto& f) { f.Size = 40; f.CalcExpression = u"x"; }), 1},
      {"enumeration values", choice, with(choice, [](auto& f) { f.Specification = u"rot,blau"; }), 251},
      {"enumeration values in other case", choice, with(choice, [](auto& f) { f.Specification = u"ROT,GRÜN"; }), 0},
      {"auto-number key", counter, with(counter, [](auto& f) { f.Specification = u"Nummer"; }), 249},
      {"link target", link, with(link, [](auto& f) { f.Specification = u"Lieferanten"; }), 252},
      {"relation target", relation, with(relation, [](auto& f) { f.Specification = u"@"; }), 252},
      {"other specification", text, with(text, [](auto& f) { f.Specification = u"x"; f.Required = false; }), 156},
      {"auto-number required", counter, with(counter, [](auto& f) { f.Required = false; }), 248},
      {"required", text, with(text, [](auto& f) { f.Required = false; f.CalcExpression = u"x"; }), 253},
      {"calculation", text, with(text, [](auto& f) { f.CalcExpression = u"@Preis*2"; }), 247},
      {"calculation in other case", with(text, [](auto& f) { f.CalcExpression = u"@preis"; }),
       with(text, [](auto& f) { f.CalcExpression = u"@PREIS"; }), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(VlnCompareFieldDefs(c.first, c.second), c.code) << c.what;
}

}  // namespace
