// The inspector companion: display names, editor kinds, values and lists,
// the QelName checks with their messages, "<Neues Makro>" and
// "<Formel-Assistent>", and the change notices before the write, only with
// a data source.
#include "app/forms/controls/QelPropertyProtocol.h"

#include <gtest/gtest.h>

#include "app/forms/controls/testsupport/QelTestControls.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "components/testsupport/MemoryDataSet.h"
#include "foundation/hvCodePage.h"

namespace {

// Asks two edits on one form host the questions a property inspector asks, and checks both the
// answers and what the calls leave behind. Texts run through in-out strings, and callbacks set on
// the edit stand in for macro creation, the formula assistant, the text editor and the change
// listeners. SetPropertyValue's result ties the tests together: true means the write was dealt
// with inside the call, even by refusing it, while false leaves the storing to the caller.
class InspectorTest : public ::testing::Test {
 protected:
  // Both edits are children of the host, which therefore deletes them. The second one exists so
  // that its name can collide with a new name for the first.
  void SetUp() override {
    edit = new TQelTestEdit({&host, &host, nullptr, false});
    edit->SetQelName("Preis");
    other = new TQelTestEdit({&host, &host, nullptr, false});
    other->SetQelName("Kunde");
  }
  TQelTestFormHost host;
  TQelTestEdit* edit = nullptr;
  TQelTestEdit* other = nullptr;
  TMemoryDataSet data{{{"Nr", ftInteger}, {"Name", ftString, 20}}};
};

TEST_F(InspectorTest, DisplayNamesKindsAndFlags) {
  // The expected texts are UTF-8 here but the control answers in ANSI, hence the conversion before
  // comparing. Enumeration values such as akLeft go through the same lookup as property names.
  const std::pair<const char*, const char*> names[] = {
      {"Left", "Links"},          {"akLeft", "Links"},          {"Orientation", "Ausrichtung"},
      {"EditAlignment", "Ausrichtung"}, {"Alignment", "Ausrichtung"}, {"Tag", "Tag"},
      {"Height", "Höhe"},         {"AllowEdit", "ÄndernErlauben"}, {"Columns", "Spalten"},
      {"QelName", "Name"}};
  for (const auto& [name, shown] : names) {
    std::string display;
    edit->GetPropertyDisplayName(name, display);
    EXPECT_EQ(display, hvUtf8ToAnsi(shown)) << name;
  }
  EXPECT_EQ(edit->GetPropertyEditorKind("Color"), 3);
  EXPECT_EQ(edit->GetPropertyEditorKind("Constraint"), 1);
  EXPECT_EQ(edit->GetPropertyEditorKind("Width"), 0);
  bool hasDialog = false;
  EXPECT_TRUE(edit->HasPropertyDialog("Font", hasDialog));
  EXPECT_TRUE(hasDialog);
  // Reset first, as the Font question left true behind and would hide what the Width question
  // does.
  hasDialog = false;
  EXPECT_FALSE(edit->HasPropertyDialog("Width", hasDialog));
  EXPECT_FALSE(hasDialog);
  EXPECT_TRUE(edit->IsPropertyReadOnly("FrameType"));
  EXPECT_FALSE(edit->IsPropertyReadOnly("Hint"));
  EXPECT_TRUE(edit->IsPropertyVisible("QelName"));
  EXPECT_FALSE(edit->IsPropertyVisible("Tag"));
  // The string goes in with the internal names and comes back translated. AKTOP shows that letter
  // case does not matter.
  std::string value = "[akLeft,AKTOP,akRight,akBottom]";
  edit->GetPropertyValue("Anchors", value);
  EXPECT_EQ(value, "[Links,Oben,Rechts,Unten]");
  edit->SetFrameType(ftThin);
  // The text still holds the anchors from above, so the answer must come from the control's own
  // frame type.
  edit->GetPropertyValue("FrameType", value);
  EXPECT_EQ(value, hvUtf8ToAnsi("DünnerRahmen"));
  EXPECT_TRUE(edit->SetPropertyValue("FrameType", "Flach"));
  EXPECT_EQ(edit->GetFrameType(), ftFlat);
  // Only the displayed name is taken here. The internal ftFlat is not translated and is left to
  // the caller.
  EXPECT_FALSE(edit->SetPropertyValue("FrameType", "ftFlat"));
  EXPECT_EQ(edit->GetPropertyValues("FrameType").size(), 7u);
  // Font: the format's name for a FontNo among the formats, else the text stays.
  host.Mask.CreateStandardFormats();
  edit->SetFontNo(1);
  value = "Arial";
  edit->GetPropertyValue("Font", value);
  EXPECT_EQ(value, host.Mask.GetFormat(1).Name);
  // No format has the number -1, so the text passed in has to survive.
  edit->SetFontNo(-1);
  value = "Arial";
  edit->GetPropertyValue("Font", value);
  EXPECT_EQ(value, "Arial");
}

TEST_F(InspectorTest, QelNameChecks) {
  ScopedMessageAnswers answers;
  // True although the name is refused: the call has reported the error and the caller must not
  // write the name. The proposal puts an underscore for the leading digit, 1Wert giving _Wert.
  EXPECT_TRUE(edit->SetPropertyValue("QelName", "1Wert"));
  ASSERT_EQ(answers.Asked().size(), 1u);
  EXPECT_EQ(answers.Asked()[0].caption, "Fehler");
  EXPECT_EQ(answers.Asked()[0].text,
            QString::fromUtf8("Der Bezeichner '1Wert' ist kein gültiger VorlanePL Bezeichner. Um das Formularelement "
                              "in VorlanePL verwenden zu können, muss der Name geändert werden.\n\rEin gültiger "
                              "Bezeichner wäre z.B: '_Wert'."));
  std::string name;
  edit->GetQelName(name);
  EXPECT_EQ(name, "Preis");
  // Another control's name, in any case, is refused; its own is taken.
  EXPECT_TRUE(edit->SetPropertyValue("QelName", "kunde"));
  ASSERT_EQ(answers.Asked().size(), 2u);
  EXPECT_EQ(answers.Asked()[1].text, "Es gibt bereits einen Bezeichner mit diesem Namen: 'kunde'");
  // An acceptable name gives false, without a message, so the caller goes on to store it.
  EXPECT_FALSE(other->SetPropertyValue("QelName", "kunde"));
  EXPECT_FALSE(edit->SetPropertyValue("QelName", "Betrag"));
  EXPECT_EQ(answers.Asked().size(), 2u);
}

TEST_F(InspectorTest, NewMacroAndFormulaAssistant) {
  std::vector<std::string> created;
  // The creator reads the action back while it runs. Equal halves in the recorded text prove that
  // the new name was stored before the creator was called.
  edit->SetNewMacroCreator([&](QObject* sender, std::string& name) {
    EXPECT_EQ(sender, edit);
    std::string action;
    edit->GetOnExitAction(action);
    created.push_back(name + "/" + action);
  });
  // The entry is a command and is not stored as text. The macro name joins the control's name and
  // the event's display name: Preis and BeimVerlassen.
  EXPECT_TRUE(edit->SetPropertyValue("OnExitAction", kQelNewMacroEntry));
  EXPECT_EQ(created, std::vector<std::string>{"PreisBeimVerlassen/PreisBeimVerlassen"});
  // Without a value-list provider the list is empty; with one it is its list.
  EXPECT_TRUE(edit->GetPropertyValues("OnExitAction").empty());
  edit->SetValueListProvider([](QObject*, std::vector<std::string>& list) {
    list = {"", kQelNewMacroEntry, kQelFormulaAssistEntry, "Proc"};
  });
  EXPECT_EQ(edit->GetPropertyValues("Constraint").size(), 4u);

  edit->SetConstraint("Preis > 0");
  std::vector<std::string> asked;
  bool accept = false;
  // The text is changed whatever the answer, so that a declined dialog shows whether the change is
  // dropped.
  edit->SetFormulaAssistant([&](QObject*, bool isCondition, std::u16string& text) {
    asked.push_back((isCondition ? "condition:" : "expression:") + hvWideToUtf8(text));
    text = u"Preis > 10";
    return accept;
  });
  EXPECT_TRUE(edit->SetPropertyValue("Constraint", kQelFormulaAssistEntry));
  std::string constraint;
  edit->GetConstraint(constraint);
  EXPECT_EQ(constraint, "Preis > 0");
  accept = true;
  EXPECT_TRUE(edit->SetPropertyValue("Constraint", kQelFormulaAssistEntry));
  edit->GetConstraint(constraint);
  EXPECT_EQ(constraint, "Preis > 10");
  EXPECT_TRUE(edit->SetPropertyValue("Preset", kQelFormulaAssistEntry));
  // The second call still starts from the old condition, since the first was declined. Preset is
  // asked for as an expression and starts empty.
  EXPECT_EQ(asked, (std::vector<std::string>{"condition:Preis > 0", "condition:Preis > 0", "expression:"}));
}

TEST_F(InspectorTest, ChangeNoticesComeBeforeTheWriteOnlyWithADataSource) {
  std::vector<std::string> notices;
  // The kind is captured by value because the parameter is gone once this lambda returns. Reading
  // the constraint inside the callback records the state at the moment of the notice.
  auto record = [&](const char* kind) {
    return [&, kind](QObject*, const std::u16string& control, const std::u16string& display,
                     const std::u16string& value) {
      std::string current;
      edit->GetConstraint(current);
      notices.push_back(std::string(kind) + ":" + hvWideToUtf8(control) + ":" + hvWideToUtf8(display) + ":" +
                        hvWideToUtf8(value) + ":was " + current);
    };
  };
  edit->SetActionChanged(record("action"));
  edit->SetPropertyChanged(record("property"));
  // Both listeners are already set, so the silence comes from the missing data set alone.
  EXPECT_FALSE(edit->SetPropertyValue("Constraint", "Preis > 1"));
  EXPECT_TRUE(notices.empty());
  host.Source.SetDataSet(&data);
  EXPECT_FALSE(edit->SetPropertyValue("Constraint", "Preis > 1"));
  EXPECT_FALSE(edit->SetPropertyValue("OnExitAction", "Weiter"));
  EXPECT_FALSE(edit->SetPropertyValue("Hint", "x"));
  // Three writes give two notices, as Hint has none. Both end in an empty old constraint because
  // SetPropertyValue returned false and stored nothing.
  EXPECT_EQ(notices, (std::vector<std::string>{"property:Preis:Gültigkeitsbedingung:Preis > 1:was ",
                                               "action:Preis:BeimVerlassen:Weiter:was "}));
}

TEST_F(InspectorTest, HintInTheTextEditor) {
  // Starts false so that the true checked below must come from the call, which asks for the
  // default dialog when no text editor is set.
  bool doDefault = false;
  EXPECT_FALSE(edit->EditPropertyInDialog("Hint", doDefault));
  EXPECT_TRUE(doDefault);
  edit->setToolTip("alt");
  edit->SetTextEditor([](QObject*, std::string& text) {
    text += " neu";
    return true;
  });
  EXPECT_TRUE(edit->EditPropertyInDialog("Hint", doDefault));
  EXPECT_EQ(edit->toolTip(), "alt neu");
  // A text editor is set by now, yet Color is not handed to it.
  EXPECT_FALSE(edit->EditPropertyInDialog("Color", doDefault));
}

}  // namespace
