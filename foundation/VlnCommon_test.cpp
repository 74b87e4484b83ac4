/*
 * Checks the engine exception's message, the "@" and type-code helpers, blob list clearing, and
 * the key definitions with their list. The key tests feed field text in, compare the stored names,
 * and then compare the text that comes out again. Clones are held in unique_ptr because the caller
 * owns them, and are cast back to the concrete type to reach its fields.
 */
#include "foundation/VlnCommon.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/hvCodePage.h"

TEST(EVlnEngine, MessageCarriesNumberAndDescription) {
  EVlnEngine e(38, std::u16string());
  EXPECT_EQ(e.Message(), u"Code = 38, Description = ");
  EXPECT_EQ(EVlnEngine(1, std::string("KUNDEN.dat")).Message(), u"Code = 1, Description = KUNDEN.dat");
  EXPECT_EQ(EVlnEngine(-5, std::string("x")).Message(), u"Code = -5, Description = x");
  // The byte C4 is an umlaut in the 8-bit code page. It passes through the wide message and comes
  // out of what() as the two UTF-8 bytes C3 84.
  EXPECT_STREQ(EVlnEngine(2, std::string("\xC4rger.dat")).what(), "Code = 2, Description = \xC3\x84rger.dat");
}

TEST(EngineHelpers, ObjectTypesAndQualifiers) {
  EXPECT_TRUE(VlnIsObjectType(7));
  EXPECT_TRUE(VlnIsObjectType(1000));
  EXPECT_TRUE(VlnIsObjectType(65535));
  // 254, 255 and 999 lie between the single code 7 and the range that starts at 1000, so they pin
  // both edges of the rule.
  EXPECT_FALSE(VlnIsObjectType(254));
  EXPECT_FALSE(VlnIsObjectType(255));
  EXPECT_FALSE(VlnIsObjectType(999));
  EXPECT_TRUE(VlnHasQualifier("db@host"));
  EXPECT_EQ(VlnQualifierOf("db@host@x"), "host@x");
  EXPECT_EQ(VlnNameWithoutQualifier("db@host"), "db");
  EXPECT_EQ(VlnQualifierOf("db"), "");
  EXPECT_EQ(VlnNameWithoutQualifier("db"), "db");
}

TEST(EngineHelpers, ClearBlobDataListKeepsLength) {
  TVlnBlobDataList l(2);
  // Only the second record is filled, so the checks below show that clearing reaches past the
  // first one.
  l[1].kind = 3;
  l[1].text = "t";
  l[1].wideText.assign(1, u'w');  // not "= u\"w\"": g++ 12 warns falsely on that
  VlnClearBlobDataList(l);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(l[1].kind, 0);
  EXPECT_EQ(l[1].text, "");
  EXPECT_EQ(l[1].wideText, u"");
}

TEST(CandidateKey, FieldTextForms) {
  struct Case {
    const char* text;
    std::vector<std::string> fields;
    const char* fieldText;
  };
  // The cases cover a blank inside braces, blanks around commas, "$" with and without braces, and
  // empty text, which must give no fields rather than one empty field.
  const Case cases[] = {
      {"${A B}", {"A B"}, "${A B}"},
      {"a, b ,c", {"a", "b", "c"}, "${a},${b},${c}"},
      {"$a,${b}", {"a", "b"}, "${a},${b}"},
      {"", {}, ""},
  };
  for (const Case& c : cases) {
    TVlnCandidateKeyDef k("pk", c.text, 1);
    EXPECT_EQ(k.FieldNames(), c.fields) << c.text;
    EXPECT_EQ(k.GetFieldText(), c.fieldText) << c.text;
  }
}

TEST(CandidateKey, CloneIsIndependentAndNameIsCut) {
  TVlnCandidateKeyDef k(std::string(300, 'n'), "x,y", 0);
  // The constructor keeps the first 255 bytes of the 300 passed in.
  EXPECT_EQ(k.Name().size(), 255u);
  std::unique_ptr<TVlnNamedDef> c(k.Clone());
  auto* copy = dynamic_cast<TVlnCandidateKeyDef*>(c.get());
  ASSERT_NE(copy, nullptr);
  // Changing the original after cloning proves that the copy has its own field vector.
  k.AddField("z");
  EXPECT_EQ(copy->FieldNames(), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(copy->Kind(), 0);
  EXPECT_EQ(copy->GetFieldNamesW(), u"x,y");
}

TEST(ForeignKey, CreatePutsDollarInFrontAndListsKeepNames) {
  std::unique_ptr<TVlnForeignKeyDef> fk(TVlnForeignKeyDef::Create("fk", u"a,b", "Kunden", u"id1,id2", 0, 3));
  EXPECT_EQ(fk->Fields(), (std::vector<std::string>{"$a", "$b"}));
  EXPECT_EQ(fk->GetFieldNamesW(), u"a,b");
  // The stored "$" shows up in the 8-bit text, while the wide form above leaves it out.
  EXPECT_EQ(fk->GetFieldsText(), "$a,$b");
  EXPECT_EQ(fk->GetParentFieldNamesW(), u"id1,id2");
  std::unique_ptr<TVlnNamedDef> c(fk->Clone());
  auto* copy = dynamic_cast<TVlnForeignKeyDef*>(c.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Fields(), fk->Fields());
  EXPECT_EQ(copy->ParentTable(), "Kunden");
  EXPECT_EQ(copy->DeleteAction(), TVlnForeignKeyDef::Cascade);
  EXPECT_EQ(copy->UpdateAction(), TVlnForeignKeyDef::NoAction);

  // CreateFromLists adds no "$". The quotes around "first name" go away on parsing and come back
  // on output because the name holds a blank.
  std::unique_ptr<TVlnForeignKeyDef> lists(
      TVlnForeignKeyDef::CreateFromLists("f2", "\"first name\",x", "P", "y", 3, 0));
  EXPECT_EQ(lists->Fields(), (std::vector<std::string>{"first name", "x"}));
  EXPECT_EQ(lists->GetFieldsText(), "\"first name\",x");
}

TEST(NamedDefs, LookupIgnoresCaseAndRemovesOnlyKnownNames) {
  TVlnNamedDefs defs;
  defs.Add(new TVlnCandidateKeyDef("Primary", "a", 1));
  defs.Add(new TVlnForeignKeyDef("FK_Kunde"));
  EXPECT_EQ(defs.IndexOfName("fk_kunde"), 1);
  EXPECT_EQ(defs.IndexOfName("nope"), -1);
  // An unknown name must leave the count alone; the next removal then also shows that the lookup
  // ignores case.
  defs.RemoveByName("unknown");
  EXPECT_EQ(defs.GetCount(), 2);
  defs.RemoveByName("PRIMARY");
  EXPECT_EQ(defs.GetCount(), 1);
  EXPECT_EQ(defs.GetDef(0)->Name(), "FK_Kunde");
  // Calling the base class Add gets round the typed overload and puts in a plain TObject, so
  // GetDef has to throw rather than return a pointer of the wrong type.
  defs.ThvObjectList::Add(new TObject);
  EXPECT_THROW(defs.GetDef(1), EInvalidCast);
}
