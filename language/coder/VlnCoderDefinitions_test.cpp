// Variable definitions, index definitions and decoding.
#include <gtest/gtest.h>

#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/hvMemory.h"
#include "language/coder/testsupport/CodeBytes.h"
#include "language/coder/testsupport/CoderTestSession.h"

namespace {

// Checks the coder's entry points for definitions: parsed and declared variables, packed key
// descriptions, key descriptors, and the text and column rendered for error messages. The fixture
// gives each test a new session, so a declared variable or a changed table level doesn't reach the
// next test. Inside a test the order counts, as later steps use what earlier ones left in the
// store.
class CoderDefinitionsTest : public ::testing::Test {
 protected:
  CoderTestSession db;
};

TEST_F(CoderDefinitionsTest, VariableDefinitions) {
  TSourceVarRec parsed;
  db.coder->ParseVariableDefinition(0, u"X = 1 + 2", parsed);
  EXPECT_EQ(parsed.Name, "X");
  EXPECT_EQ(parsed.ParseError, 0);
  EXPECT_EQ(parsed.Type, 1);
  EXPECT_EQ(CodeText(parsed.Code), CodeText(CodeOf({68, 1, 43, 68, 2})));
  db.coder->ParseVariableDefinition(0, u"X = 'a'", parsed);
  EXPECT_EQ(parsed.Type, 3);
  db.coder->ParseVariableDefinition(0, u"X 1", parsed);
  EXPECT_EQ(parsed.ParseError, 54);
  db.coder->ParseVariableDefinition(0, u"X = (1", parsed);
  EXPECT_EQ(parsed.ParseError, 41);
  // Lower case this time: the definition names a variable the store already has, and the parse
  // reports its handle.
  db.coder->ParseVariableDefinition(0, u"x = 2", parsed);
  EXPECT_EQ(parsed.ExistingVariable, db.x);

  TVlnTableSet tables{};
  int error = 0;
  // Betrag is found through current table 2, and that table has to show up in the set handed back.
  const int handle = db.coder->DeclareVariable(2, u"Brutto = Betrag * 2", tables, error);
  ASSERT_GT(handle, 0) << error;
  EXPECT_EQ(error, 0);
  EXPECT_TRUE(VlnSetContains(tables, 2));
  EXPECT_EQ(db.Store().FindVariable("Brutto"), handle);
  // A reference to the definition variable reads its tables.
  TVlnCode code;
  TVlnTableSet used{};
  ASSERT_EQ(db.coder->CompileText(0, 0, u"Brutto", code, used), 0);
  EXPECT_TRUE(VlnSetContains(used, 2));
}

uint16_t Word(const TVlnKeyDescription& d, size_t offset) { return ThvMemory::ReadWord(d.data(), offset); }

TEST_F(CoderDefinitionsTest, IndexDefinitionOfFieldsAndVariables) {
  TVlnKeyDescription description{};
  TVlnTableSet allowed{};
  VlnSetInclude(allowed, 1);
  ASSERT_EQ(db.coder->CodeIndexDefinition(u"-Name:10, Umsatz, ${Ort}", 1, allowed, description), 0);
  // Umsatz is a variable of the store before it is a column.
  EXPECT_EQ(Word(description, 0), 1);
  // Entries are 8 bytes apart, at 2, 10 and 18, and the zero word at 26 ends them. Bit 0x8000
  // comes from the "-" before the name, the length 10 from ":10".
  EXPECT_EQ(Word(description, 2), 0x8000 | 2);
  EXPECT_EQ(Word(description, 4), 10);
  EXPECT_EQ(description[6], kTypeString);
  // 0x4000 marks a variable's handle where the other entries have a column number.
  EXPECT_EQ(Word(description, 10), 0x4000 | db.umsatz);
  EXPECT_EQ(Word(description, 12), 8);
  EXPECT_EQ(Word(description, 18), 3);
  EXPECT_EQ(Word(description, 20), 21);  // the column's size
  EXPECT_EQ(Word(description, 26), 0);
  EXPECT_EQ(db.coder->CodeIndexDefinition(u"", 1, allowed, description), -41);
  EXPECT_EQ(db.coder->CodeIndexDefinition(u"Name + 1", 1, allowed, description), -98);
}

TEST_F(CoderDefinitionsTest, ExpressionKeys) {
  TVlnKeyDescription description{};
  TVlnTableSet allowed{};
  VlnSetInclude(allowed, 1);
  // The test tables are of level 5: the expression is marked by "@".
  EXPECT_EQ(db.coder->CodeIndexDefinition(u"(Name + Ort)", 1, allowed, description), -56);
  EXPECT_EQ(db.coder->ErrorText, u"@");
  ASSERT_EQ(db.coder->CodeIndexDefinition(u"(@Name + Ort:30)", 1, allowed, description), 0);
  // 0xFFFF stands in the column word of an expression key. Its text follows with a length byte at
  // 16: "Name + Ort:30" is 13 characters, kept with its ":30" but without the "@".
  EXPECT_EQ(Word(description, 2), 0xFFFF);
  EXPECT_EQ(Word(description, 4), 30);
  EXPECT_EQ(description[16], 13);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(description.data()) + 17, 13), "Name + Ort:30");
  EXPECT_EQ(db.coder->CodeIndexDefinition(u"(@)", 1, allowed, description), -98);
  // Below level 5 the same kind of key is accepted without the mark.
  db.tables[0]->level = 4;
  ASSERT_EQ(db.coder->CodeIndexDefinition(u"(Umsatz * 2)", 1, allowed, description), 0);
  EXPECT_EQ(Word(description, 4), 8);
}

TEST_F(CoderDefinitionsTest, KeyDescriptors) {
  TVlnKeyDescriptor descriptor{};
  ASSERT_EQ(db.coder->IndexKeyDescriptor(u"Name, -Ort", 1, descriptor), 0);
  EXPECT_EQ(descriptor.Column(0), 2);
  EXPECT_EQ(descriptor.Column(1), 0x8000 | 3);
  // A defined variable goes through the coder.
  ASSERT_EQ(db.coder->IndexKeyDescriptor(u"Name, x", 1, descriptor), 0);
  EXPECT_EQ(descriptor.Column(1), 0x4000 | db.x);
  std::u16string eleven = u"Name";
  // Ten more columns after the first make eleven: the plain call still returns 0, the checked one
  // refuses them.
  for (int i = 0; i < 10; ++i) eleven += u", Ort";
  EXPECT_EQ(db.coder->IndexKeyDescriptor(eleven, 1, descriptor), 0);
  EXPECT_EQ(db.coder->IndexKeyDescriptorChecked(eleven, 1, descriptor), -61);
  ASSERT_EQ(db.coder->IndexKeyDescriptor(u"(@Name + Ort:30)", 1, descriptor), 0);
  EXPECT_EQ(descriptor.Column(0), 0xFFFF);
  EXPECT_EQ(descriptor.Length(0), 30);
  EXPECT_EQ(descriptor.bytes[10], 13);
}

TEST_F(CoderDefinitionsTest, DecodingRendersTextAndTheStopColumn) {
  std::u16string text;
  int32_t column = 0;
  // Position 3 is the plus sign; only "1" has been rendered before it, so the column is 1.
  db.coder->DecodeToText(0, CodeOf({68, 1, 43, 68, 2}), 3, 1, text, column);
  EXPECT_EQ(text, u"1 + 2");
  EXPECT_EQ(column, 1);
  db.coder->DecodeToText(0, CodeOf({185, 2, 3, 0}), 0, 1, text, column);
  EXPECT_EQ(text, u"$Auftraege.Betrag");
  TVlnCode many;
  // Each round renders to 20 characters, "$Auftraege.Betrag" and " + ", so the full text would
  // have 2001.
  for (int i = 0; i < 100; ++i) many += CodeOf({185, 2, 3, 0, 43});
  many += CodeOf({68, 1});
  db.coder->DecodeToText(0, many, 0, 1, text, column);
  EXPECT_EQ(text.size(), 255u);
  // Damaged code ends the rendering, never reads past the code.
  db.coder->DecodeToText(0, CodeOf({68, 1, 43, 185, 2}), 0, 1, text, column);
  EXPECT_EQ(text, u"1 + ");
}

TEST_F(CoderDefinitionsTest, ReportErrorRecordsTheRenderedPosition) {
  // Position 4 is the field's tag, and "1 + " before it has four characters, so the recorded
  // position is 4 as well.
  db.coder->ReportError(48, u"Betrag", true, 4, 1, CodeOf({68, 1, 43, 185, 2, 3, 0}), 0);
  EXPECT_EQ(db.services->ErrorNumber(), -48);
  EXPECT_EQ(db.services->PositionText(), u"1 + $Auftraege.Betrag");
  EXPECT_EQ(db.services->PositionOfError(), 4);
}

}  // namespace
