// The form class registered from a form file with pages and a page control
// through the object model and the real scripting session: its members and
// numbers, a name that is no identifier reported and skipped, a form file
// that cannot be read; the control class of each kind of element; and
// every member table of the object model through the checked writer.
#include "app/forms/model/QelFormClass.h"

#include <gtest/gtest.h>

#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/model/QelScriptClassNames.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/shell/model/QelDataWindowCommands.h"
#include "app/shell/model/QelHostMembers.h"
#include "app/shell/model/testsupport/ObjectModelFixtures.h"

namespace {

template <class T>
T& Add(TQelMaskPage& page, const std::string& name) {
  auto element = std::make_unique<T>();
  element->Name = hvUtf8ToAnsi(name);
  T& e = *element;
  page.AddElement(std::move(element));
  return e;
}

// Page 1: a label, an input field, a page control with two pages (an
// input field; a check box), an element named 2Falsch, an input field
// with a value list.  Page 2: a button and a timer.
void WriteForm(const std::string& fileName) {
  TQelMask mask;
  auto first = std::make_unique<TQelMaskPage>();
  Add<TQelLabelElement>(*first, "Titel");
  Add<TQelInputField>(*first, "Name");
  auto& register_ = Add<TQelPageControlElement>(*first, "Register");
  auto inner1 = std::make_unique<TQelMaskPage>();
  Add<TQelInputField>(*inner1, "Straße");
  auto inner2 = std::make_unique<TQelMaskPage>();
  Add<TQelYesNoField>(*inner2, "Aktiv").Subtype = 3;
  register_.AddPage(std::move(inner1));
  register_.AddPage(std::move(inner2));
  Add<TQelLabelElement>(*first, "2Falsch");
  Add<TQelInputField>(*first, "Ort").EntryHelpKind = ehValueList;
  auto second = std::make_unique<TQelMaskPage>();
  Add<TQelMacroField>(*second, "Speichern");
  Add<TQelTimerElement>(*second, "Uhr");
  mask.AddPage(std::move(first));
  mask.AddPage(std::move(second));
  TQelFormFile::Save(fileName, mask);
}

class FormClassTest : public ObjectModelTest {
 protected:
  void SetUp() override {
    ObjectModelTest::SetUp();
    TQelProjectFamily& kunden = AddTable("Kunden");
    WriteForm(dir.File("Eingabe.frm"));
    AddElement<TQelProjectForm>(kunden, "Eingabe", "Eingabe.frm");
    AddElement<TQelProjectForm>(kunden, "Fehlt", "Fehlt.frm");
  }
  TQelFormClassRegistrar registrar{messages};
};

TEST_F(FormClassTest, MembersFollowTheElementsOfThePages) {
  Model(&registrar).RegisterObjectModel();
  TQelProjectForm& eingabe = dynamic_cast<TQelProjectForm&>(project.GetFamily(0).GetElement(0));
  ASSERT_GT(eingabe.ScriptClass, 0);
  const std::vector<std::string> expected = {
      "1500 Titel: Label",      "1501 Name: Edit",        "1502 Register: PageControl",
      hvUtf8ToAnsi("1503 Straße: Edit"), "1504 Aktiv: CheckBox", "1505 Ort: ComboBox",
      "1506 Speichern: Button", "1507 Uhr: Timer",
  };
  EXPECT_EQ(ClassMembers("FormClass_Kunden_Eingabe"), expected);

  // Reported: the element that is no identifier, and the form whose file
  // cannot be read (it keeps class id 0; the model is registered all the
  // same).
  ASSERT_EQ(messages.Asked.size(), 2u);
  EXPECT_EQ(messages.Asked[0].text,
            "Im Formular 'Eingabe' kann das Formularelement '2Falsch' nicht registriert werden, da es sich bei dem "
            "Namen um keinen gültigen Bezeichner handelt.\n\rUm das Element in VorlanePL verwenden zu können, muss "
            "es umbenannt werden.");
  EXPECT_EQ(messages.Asked[0].caption, "Information");
  EXPECT_EQ(messages.Asked[1].text.rfind("Fehler beim Registrieren der Formularklasse ", 0), 0u)
      << messages.Asked[1].text;
  EXPECT_EQ(messages.Asked[1].caption, "Fehler");
  EXPECT_EQ(dynamic_cast<TQelProjectForm&>(project.GetFamily(0).GetElement(1)).ScriptClass, 0);
  EXPECT_TRUE(Model().Registered());
  EXPECT_TRUE(ClassRegistered("FamilyClass_Kunden"));

  // A window object of the class: its own members and the data window's
  // reach the handler under their numbers.
  std::vector<int32_t> called;
  const int32_t window = scripting.RegisterObject(
      "FormClass_Kunden_Eingabe", [&](int32_t, int32_t member, int16_t& status, TUserStackBuilder*, bool) {
        called.push_back(member);
        status = 0;
      });
  Eval("Ort", window);
  Eval("GetMode", window);
  Eval("RowNum", window);
  EXPECT_EQ(called, (std::vector<int32_t>{1505, 1016, 1201}));
  scripting.UnregisterObject(window);

  Model().UnregisterObjectModel();
  EXPECT_FALSE(ClassRegistered("FormClass_Kunden_Eingabe"));
  EXPECT_EQ(eingabe.ScriptClass, 0);
  Model().RegisterObjectModel();
  EXPECT_TRUE(ClassRegistered("FormClass_Kunden_Eingabe"));
}

TEST_F(FormClassTest, MemberIdsNameTheirElements) {
  TQelMask mask;
  TQelFormFile::Load(dir.File("Eingabe.frm"), mask);
  const TQelFormClassMembers members = QelCollectFormClassMembers(mask, "Eingabe", messages);
  ASSERT_EQ(members.Elements.size(), members.Records.size());
  ASSERT_EQ(members.Elements.size(), 8u);
  for (size_t i = 0; i < members.Records.size(); ++i) {
    const TVlnMemberDescriptor d = VlnReadMemberDescriptor(members.Records[i]);
    EXPECT_EQ(d.Number, kQelFirstFormMember + i);
    EXPECT_EQ(d.EnglishName, members.Elements[i]->Name);
    EXPECT_EQ(d.Description, hvUtf8ToAnsi("Zugriff auf das Steuerelement ") + members.Elements[i]->Name);
    EXPECT_EQ(d.GermanName, "");
    EXPECT_EQ(d.Flags, 0);
  }
}

TEST(ScriptClassNames, ByElementKind) {
  struct Case {
    int16_t type;
    int16_t subtype;
    int16_t entryHelp;
    const char* name;
  };
  const Case cases[] = {
      {qtInput, 0, ehNone, "Edit"},          {qtInput, 0, ehValueList, "ComboBox"},
      {qtInput, 0, ehValueListOnly, "ComboBox"}, {qtInput, 0, ehLookup, "LookupTable"},
      {qtInput, 0, ehLookupOnly, "LookupTable"}, {qtPicture, 2, 0, "Button"},
      {qtPicture, 1, 0, "Image"},            {qtYesNo, 3, 0, "CheckBox"},
      {qtYesNo, 1, 0, "ComboBox"},           {qtSelection, 5, 0, "ComboBox"},
      {qtSelection, 1, 0, "RadioGroup"},     {qtRadio, 0, 0, "RadioGroup"},
      {qtLink, 0, 0, "LookupTable"},         {qtDateTime, 0, 0, "DateTimePicker"},
      {qtDateTime2, 0, 0, "DateTimePicker"},
      {qtMemo, 2, 0, "Button"},              {qtMemo, 1, 0, "Memo"},
      {qtRelation, 0, 0, "MultiLinkEdit"},   {qtPageControl, 0, 0, "PageControl"},
      {qtTimer, 0, 0, "Timer"},              {qtReference, 0, 0, "Reference"},
      {qtLine, 0, 0, "Line"},                {qtMacro, 0, 0, "Button"},
      {qtLogo, 0, 0, "Image"},               {qtExpression, 0, 0, "CalcLabel"},
      {qtLabel, 0, 0, "Label"},              {qtFrame, 0, 0, "Frame"},
      {qtConnection, 0, 0, "DataGrid"},      {qtAutoNo, 0, 0, "Control"},
      {qtFormattedText, 0, 0, "Control"},
  };
  for (const Case& c : cases) {
    std::unique_ptr<TQelMaskElement> element = QelCreateMaskElement(c.type);
    ASSERT_TRUE(element) << c.type;
    element->Subtype = c.subtype;
    if (auto* input = dynamic_cast<TQelInputField*>(element.get())) input->EntryHelpKind = c.entryHelp;
    std::string name;
    GetScriptClassNameForElement(*element, name);
    EXPECT_EQ(name, c.name) << c.type << "/" << c.subtype << "/" << c.entryHelp;
    // Every class named here is one the controls register.
    const auto& classes = QelControlScriptClassNames();
    EXPECT_NE(std::find(classes.begin(), classes.end(), name), classes.end()) << name;
  }
}

// Every member table of the object model through the checked writer:
// nothing is cut (each record reads back as its row) and a text too long
// for its field is refused.
TEST(MemberRecords, EveryTableFitsItsFields) {
  auto same = [](const TQelMemberRow& row, const TVlnMemberDescriptorBytes& record) {
    const TVlnMemberDescriptor d = VlnReadMemberDescriptor(record);
    EXPECT_EQ(d.EnglishName, hvUtf8ToAnsi(row.EnglishName)) << row.Number;
    EXPECT_EQ(d.GermanName, hvUtf8ToAnsi(row.GermanName)) << row.Number;
    EXPECT_EQ(d.Parameters, hvUtf8ToAnsi(row.Parameters)) << row.Number;
    EXPECT_EQ(d.ResultType, hvUtf8ToAnsi(row.ResultType)) << row.Number;
    EXPECT_EQ(d.Description, hvUtf8ToAnsi(row.Description)) << row.Number;
    EXPECT_EQ(d.RequiredCount, row.Required) << row.Number;
  };
  for (const TQelMemberRow& row : QelHostMemberRows()) same(row, QelMemberRecord(row));
  for (int n = 1; n <= QelDataWindowCommandCount(); ++n)
    same(QelDataWindowCommandInfo(n), QelMemberRecord(QelDataWindowCommandInfo(n)));
  EXPECT_EQ(QelDataWindowCommandCount(), 59);
  EXPECT_EQ(QelControllerCommandCount(), 21);
  EXPECT_NO_THROW(TQelHostLibrary::Members());
  EXPECT_NO_THROW(QelDataWindowClassMembers());
  for (const std::string& name : QelControlScriptClassNames()) EXPECT_NO_THROW(QelControlScriptClassMembers(name));
  // The project's and the forms' classes: the longest names they can get.
  EXPECT_NO_THROW(QelPropertyRecord(1, std::string(39, 'T'), ("FamilyClass_" + std::string(40, 'T')).substr(0, 40)));
  TVlnMemberDescriptor form;
  form.Number = 1500;
  form.EnglishName = std::string(40, 'E');
  form.ResultType = "MultiLinkEdit";
  form.Description = hvUtf8ToAnsi("Zugriff auf das Steuerelement ") + form.EnglishName;
  EXPECT_NO_THROW(QelMemberRecord(form));

  struct TooLong {
    const char* field;
    TVlnMemberDescriptor d;
  };
  TVlnMemberDescriptor name, german, parameters, type, description;
  name.EnglishName = std::string(41, 'n');
  german.GermanName = std::string(41, 'g');
  parameters.Parameters = std::string(256, 'p');
  type.ResultType = std::string(41, 't');
  description.Description = std::string(256, 'd');
  for (const TooLong& c : {TooLong{"name", name}, TooLong{"german", german}, TooLong{"parameters", parameters},
                           TooLong{"type", type}, TooLong{"description", description}})
    EXPECT_THROW(QelMemberRecord(c.d), EQelMemberRecord) << c.field;
  TVlnMemberDescriptor fits;
  fits.EnglishName = std::string(40, 'n');
  fits.Parameters = std::string(255, 'p');
  fits.Description = std::string(255, 'd');
  const TVlnMemberDescriptor back = VlnReadMemberDescriptor(QelMemberRecord(fits));
  EXPECT_EQ(back.EnglishName, fits.EnglishName);
  EXPECT_EQ(back.Parameters, fits.Parameters);
  EXPECT_EQ(back.Description, fits.Description);
}

}  // namespace
