// The object inspector's grid over stand-in objects that publish a text, an
// integer, an enumeration with German texts of their own, a set, a boolean,
// a read-only, a hidden and two dialog properties: rows as dumped text and
// as a picture, typing and choosing with QTest, refused texts, check-box
// members, dialog buttons and a multiple selection.
#include "app/ui/propertygrid/QelPropertyGrid.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <map>

#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/hvCodePage.h"

namespace {

using Kind = TQelPropertyKind;

// Values kept as the inspector's own texts; every answer from small tables.
class Sample : public IQelPublishedProperties, public IQelInspectable {
 public:
  Sample() {
    // The two numbers at the end are the integer range, so Count takes 0 to 100. Fixed is
    // published as writable: its lock comes from IsPropertyReadOnly alone, as Hidden's absence
    // comes from IsPropertyVisible.
    properties_ = {{"Name", Kind::pkString, {}, false, 0, 0},
                   {"Count", Kind::pkInteger, {}, false, 0, 100},
                   {"Mode", Kind::pkEnumeration, {"mdOne", "mdTwo"}, false, 0, 0},
                   {"Flags", Kind::pkSet, {"fA", "fB", "fC"}, false, 0, 0},
                   {"Visible", Kind::pkBoolean, {}, false, 0, 0},
                   {"Path", Kind::pkString, {}, false, 0, 0},
                   {"Note", Kind::pkString, {}, false, 0, 0},
                   {"Fixed", Kind::pkString, {}, false, 0, 0},
                   {"Hidden", Kind::pkString, {}, false, 0, 0}};
    values = {{"Name", "Eins"}, {"Count", "3"},    {"Mode", "mdOne"},    {"Flags", "[fA]"}, {"Visible", "True"},
              {"Path", "/a"},   {"Note", ""},      {"Fixed", "fest"},   {"Hidden", "x"}};
  }
  // Call it before SetObjects or a refresh; the model reads the property list then and not in
  // between.
  void Publish(const TQelPublishedProperty& property, const std::string& value) {
    properties_.push_back(property);
    values[property.Name] = value;
  }

  std::vector<TQelPublishedProperty> GetPublishedProperties() override { return properties_; }
  std::string GetPublishedText(const std::string& name) override { return values[name]; }
  // Judges the text by the property's kind and leaves the old value in place on refusal. An
  // unknown name is refused as well.
  bool SetPublishedText(const std::string& name, const std::string& text) override {
    for (const TQelPublishedProperty& p : properties_) {
      if (p.Name != name) continue;
      int64_t number = 0;
      uint32_t bits = 0;
      bool flag = false;
      if (p.Kind == Kind::pkInteger && !QelParseIntegerText(text, p.Minimum, p.Maximum, number)) return false;
      if (p.Kind == Kind::pkEnumeration && QelParseEnumerationText(text, p.Names) < 0) return false;
      if (p.Kind == Kind::pkSet && !QelParseSetText(text, p.Names, bits)) return false;
      if (p.Kind == Kind::pkBoolean && !QelParseBooleanText(text, flag)) return false;
      // A set is stored in its normal form, so "[fC, fA]" becomes "[fA,fC]"; other kinds keep the
      // text as given.
      values[name] = p.Kind == Kind::pkSet ? QelSetText(p.Names, bits) : text;
      // Counts accepted writes on this path; SetPropertyValue and the dialog change values without
      // it.
      ++writes;
      return true;
    }
    return false;
  }

  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override {
    // Path is handled here, so the host's editor stays out even when the dialog is cancelled.
    // Other names leave the default on, which leads to the host.
    doDefault = name != "Path";
    // dialogAnswer false plays a cancelled dialog: nothing changes and no change is reported.
    if (name != "Path" || !dialogAnswer) return false;
    values["Path"] = "/neu";
    return true;
  }
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override {
    hasDialog = name == "Path";
    return hasDialog;
  }
  void GetPropertyDisplayName(const std::string& name, std::string& displayName) override {
    static const std::map<std::string, std::string> names{
        {"Name", "Titel"},    {"Count", "Anzahl"},   {"Mode", "Modus"},    {"Flags", "Optionen"},
        {"fA", "Alpha"},      {"fB", "Beta"},        {"fC", "Gamma"},      {"Visible", "Sichtbar"},
        {"Path", "Pfad"},     {"Note", "Notiz"},     {"Fixed", "Fest"}};
    const auto found = names.find(name);
    // A name outside the table keeps the preset display name, which is the published one.
    if (found != names.end()) displayName = found->second;
  }
  uint8_t GetPropertyEditorKind(const std::string& name) override {
    // Visible gets 0, so its row has a check box but no list, although a boolean without an
    // Inspectable would get a drop-down.
    return name == "Mode" ? 1 : name == "Path" || name == "Note" ? 3 : 0;
  }
  void GetPropertyValue(const std::string& name, std::string& value) override {
    // The published text comes in and the German one goes out; other properties pass through
    // unchanged.
    if (name == "Mode") value = value == "mdOne" ? "Eins" : "Zwei";
  }
  std::vector<std::string> GetPropertyValues(const std::string& name) override {
    return name == "Mode" ? std::vector<std::string>{"Eins", "Zwei"} : std::vector<std::string>{};
  }
  bool IsPropertyVisible(const std::string& name) override { return name != "Hidden"; }
  bool IsPropertyReadOnly(const std::string& name) override { return name == "Fixed"; }
  bool SetPropertyValue(const std::string& name, const std::string& value) override {
    // Takes the German texts of Mode and nothing else. False sends the model on to
    // SetPublishedText, which is how "mdOne" can still be written.
    if (name != "Mode" || (value != "Eins" && value != "Zwei")) return false;
    values["Mode"] = value == "Eins" ? "mdOne" : "mdTwo";
    return true;
  }

  // Tests set entries directly; the grid shows such a change after its next refresh.
  std::map<std::string, std::string> values;
  bool dialogAnswer = false;
  int writes = 0;

 private:
  std::vector<TQelPublishedProperty> properties_;
};

class PropertyGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    grid.resize(260, 260);
    grid.show();
    // The same object fills both roles, published properties and Inspectable. The second sample
    // joins in the multiple selection test.
    grid.SetObjects({{&one, &one}});
  }
  // Looked up at each use, since a write rebuilds the rows and an index kept from before need not
  // fit.
  int Row(const std::string& property, const std::string& member = "") {
    return grid.Model().FindRow(property, member);
  }
  // Selects the row and types the text over its value, then Return.
  void Type(const std::string& property, const QString& text) {
    grid.SelectRow(Row(property));
    // A failed assertion leaves this helper, not the calling test.
    ASSERT_NE(grid.ValueEdit(), nullptr) << property;
    grid.ValueEdit()->selectAll();
    QTest::keyClicks(grid.ValueEdit(), text);
    QTest::keyClick(grid.ValueEdit(), Qt::Key_Return);
  }

  // Declared before the grid, so they are destroyed after it: the grid refers to the objects
  // without owning them.
  Sample one;
  Sample two;
  TQelPropertyGrid grid;
};

TEST_F(PropertyGridTest, RowsSortedByGermanNameWithMembersAndButtons) {
  // The order follows the display names, not the published ones: Count comes first as Anzahl.
  // Hidden is missing, and Notiz is off because neither the object nor a host offers a dialog.
  EXPECT_EQ(grid.Model().Dump(),
            "Anzahl = 3 |\n"
            "Fest = fest | readonly\n"
            "Modus = Eins | list {Eins;Zwei}\n"
            "Notiz =  | dialog(off)\n"
            "Optionen = [fA] |\n"
            "  Alpha = [x] |\n"
            "  Beta = [ ] |\n"
            "  Gamma = [ ] |\n"
            "Pfad = /a | dialog\n"
            "Sichtbar = [x] |\n"
            "Titel = Eins |\n");
  // Members hang under their set.
  EXPECT_EQ(grid.ItemOfRow(Row("Flags", "fB"))->parent(), grid.ItemOfRow(Row("Flags")));
  // Nine published properties less Hidden give 8; the three members of Flags are children and do
  // not count.
  EXPECT_EQ(grid.Tree()->topLevelItemCount(), 8);
}

TEST_F(PropertyGridTest, TheGridAsDrawn) {
  // Expanded so that the member rows are in the picture; selecting Path brings its editor and
  // dialog button into it.
  grid.ItemOfRow(Row("Flags"))->setExpanded(true);
  grid.SelectRow(Row("Path"));
  EXPECT_TRUE(MatchesGolden(GrabWidget(&grid), "PropertyGrid"));
}

TEST_F(PropertyGridTest, TypedTextOfTheRowsTypeIsWritten) {
  Type("Count", "42");
  EXPECT_EQ(one.values["Count"], "42");
  // Column 1 holds the value, column 0 the name.
  EXPECT_EQ(grid.ItemOfRow(Row("Count"))->text(1), "42");
  // QTest types ASCII keys only: the umlauts come as one input.
  grid.SelectRow(Row("Name"));
  grid.ValueEdit()->selectAll();
  grid.ValueEdit()->insert(QString::fromUtf8("Größe"));
  QTest::keyClick(grid.ValueEdit(), Qt::Key_Return);
  // The object holds ANSI text, so it is converted back before the comparison with the UTF-8
  // literal.
  EXPECT_EQ(hvAnsiToUtf8(one.values["Name"]), "Größe");
}

TEST_F(PropertyGridTest, TextThatIsNoValueOfTheTypeIsRefused) {
  const struct {
    const char* property;
    const char* text;
    // One text that is no number, one just above Count's maximum of 100, and one set with an
    // unknown member. The message names the property by its display name.
    const char* display;
  } cases[] = {{"Count", "abc", "Anzahl"}, {"Count", "101", "Anzahl"}, {"Flags", "[fA,fX]", "Optionen"}};
  for (const auto& c : cases) {
    // Made anew for each case, so the count below covers that case's message alone.
    ScopedMessageAnswers answers;
    const std::string before = one.values[c.property];
    Type(c.property, c.text);
    EXPECT_EQ(one.values[c.property], before) << c.text;
    ASSERT_EQ(answers.Asked().size(), 1u) << c.text;
    EXPECT_EQ(answers.Asked()[0].caption, "Fehler");
    EXPECT_EQ(answers.Asked()[0].text.toStdString(),
              std::string("'") + c.text + "' ist kein gültiger Wert für " + c.display + ".");
    // The row falls back to the old value, because the model reads the rows again after a refusal
    // too.
    EXPECT_EQ(grid.ItemOfRow(Row(c.property))->text(1).toStdString(), before) << c.text;
  }
  // A set typed as text is taken when it is one.
  Type("Flags", "[fC, fA]");
  // Order and blank are normalised: fC and fA give bits 101, written out in declared order.
  EXPECT_EQ(one.values["Flags"], "[fA,fC]");
  EXPECT_EQ(grid.ItemOfRow(Row("Flags", "fC"))->checkState(1), Qt::Checked);
}

TEST_F(PropertyGridTest, ChoosingFromTheValueList) {
  grid.SelectRow(Row("Mode"));
  ASSERT_NE(grid.ValueList(), nullptr);
  // One step down goes from Eins to Zwei and is written at once, without Return.
  QTest::keyClick(grid.ValueList(), Qt::Key_Down);
  EXPECT_EQ(one.values["Mode"], "mdTwo");  // the object took its own text
  EXPECT_EQ(grid.ItemOfRow(Row("Mode"))->text(1), "Zwei");
  // A typed text the object does not take goes to the published property.
  Type("Mode", "mdOne");
  EXPECT_EQ(one.values["Mode"], "mdOne");
}

TEST_F(PropertyGridTest, CheckBoxesSetMembersAndBooleans) {
  // Changing the item's check state runs the same write as a click. Flags goes from bits 001 to
  // 011, and the set's own row follows.
  grid.ItemOfRow(Row("Flags", "fB"))->setCheckState(1, Qt::Checked);
  EXPECT_EQ(one.values["Flags"], "[fA,fB]");
  EXPECT_EQ(grid.ItemOfRow(Row("Flags"))->text(1), "[fA,fB]");
  grid.ItemOfRow(Row("Flags", "fA"))->setCheckState(1, Qt::Unchecked);
  EXPECT_EQ(one.values["Flags"], "[fB]");
  grid.ItemOfRow(Row("Visible"))->setCheckState(1, Qt::Unchecked);
  EXPECT_EQ(one.values["Visible"], "False");
}

TEST_F(PropertyGridTest, ReadOnlyRowsTakeNoValue) {
  grid.SelectRow(Row("Fixed"));
  ASSERT_NE(grid.ValueEdit(), nullptr);
  EXPECT_TRUE(grid.ValueEdit()->isReadOnly());
  // The locked edit box swallows the keys; the direct SetValue below shows that the model refuses
  // by itself as well.
  QTest::keyClicks(grid.ValueEdit(), "neu");
  QTest::keyClick(grid.ValueEdit(), Qt::Key_Return);
  EXPECT_EQ(one.values["Fixed"], "fest");
  EXPECT_EQ(grid.Model().SetValue(Row("Fixed"), "neu"), TQelSetOutcome::ReadOnly);
  // Confirms that no text reached the published property by either way.
  EXPECT_EQ(one.writes, 0);
}

TEST_F(PropertyGridTest, DialogButtonAsksTheObjectThenTheHost) {
  grid.SelectRow(Row("Path"));
  ASSERT_NE(grid.DialogButton(), nullptr);
  EXPECT_TRUE(grid.DialogButton()->isEnabled());
  int hostCalls = 0;
  // Counts the call and returns true, so a host call would also report a change.
  grid.Model().OnCallEditor = [&](const TQelPropertyRow&) { return ++hostCalls > 0; };
  QTest::mouseClick(grid.DialogButton(), Qt::LeftButton);  // the object's dialog, cancelled
  EXPECT_EQ(one.values["Path"], "/a");
  one.dialogAnswer = true;
  QTest::mouseClick(grid.DialogButton(), Qt::LeftButton);
  EXPECT_EQ(one.values["Path"], "/neu");
  EXPECT_EQ(grid.ItemOfRow(Row("Path"))->text(1), "/neu");
  // Neither the cancelled nor the accepted dialog reached the host, as the object switched the
  // default off both times.
  EXPECT_EQ(hostCalls, 0);
  // Notiz has no dialog of the object's: off unless the host enables it,
  // and then the host's editor runs.
  grid.SelectRow(Row("Note"));
  ASSERT_NE(grid.DialogButton(), nullptr);
  EXPECT_FALSE(grid.DialogButton()->isEnabled());
  grid.Model().OnEnableExternalEditor = [](const TQelPropertyRow& row) { return row.Property == "Note"; };
  // The enabled state is worked out when rows are built, so a newly set hook shows after a
  // refresh. The button is fetched again afterwards.
  grid.Refresh();
  ASSERT_NE(grid.DialogButton(), nullptr);
  EXPECT_TRUE(grid.DialogButton()->isEnabled());
  // The object leaves the default on for Note, so this click ends in OnCallEditor.
  QTest::mouseClick(grid.DialogButton(), Qt::LeftButton);
  EXPECT_EQ(hostCalls, 1);
}

TEST_F(PropertyGridTest, HostMayTakeAValueAndHearsOfChanges) {
  std::vector<std::string> changed;
  // Returning true for Name claims the value: the object keeps "Eins", yet the outcome is Set and
  // the change is still announced. Count returns false and is written normally.
  grid.Model().OnSetValue = [](const TQelPropertyRow& row, const std::string&) { return row.Property == "Name"; };
  grid.Model().OnValueChanged = [&](const TQelPropertyRow& row) { changed.push_back(row.Property); };
  Type("Name", "Zwei");
  EXPECT_EQ(one.values["Name"], "Eins");
  Type("Count", "7");
  EXPECT_EQ(changed, (std::vector<std::string>{"Name", "Count"}));
}

TEST_F(PropertyGridTest, LeavingTheEditorOrPostEditWritesTheValue) {
  grid.SelectRow(Row("Count"));
  grid.ValueEdit()->selectAll();
  QTest::keyClicks(grid.ValueEdit(), "9");
  // Writes the pending text without Return or a change of row.
  grid.PostEdit();
  EXPECT_EQ(one.values["Count"], "9");
  grid.ValueEdit()->selectAll();
  QTest::keyClicks(grid.ValueEdit(), "11");
  // Selecting another row posts the open text first; the edit box then belongs to Name and shows
  // its value.
  grid.SelectRow(Row("Name"));
  EXPECT_EQ(one.values["Count"], "11");
  ASSERT_NE(grid.ValueEdit(), nullptr);
  EXPECT_EQ(grid.ValueEdit()->text(), "Eins");
}

TEST_F(PropertyGridTest, SeveralObjectsShowTheSharedRowsAndTakeAValueEach) {
  // Set before SetObjects, so the first build already sees the two samples differ in Name and
  // Flags.
  two.values["Name"] = "Zwei";
  two.values["Flags"] = "[fA,fB]";
  // Published by one of the two objects, so it must not appear as a row.
  two.Publish({"Extra", Kind::pkString, {}, false, 0, 0}, "nur hier");
  grid.SetObjects({{&one, &one}, {&two, &two}});
  // Name and Flags differ and show no value. Beta is on in one object of two, hence [?]; Alpha is
  // on in both. Pfad's dialog is off because a dialog edits a single object.
  EXPECT_EQ(grid.Model().Dump(),
            "Anzahl = 3 |\n"
            "Fest = fest | readonly\n"
            "Modus = Eins | list {Eins;Zwei}\n"
            "Notiz =  | dialog(off)\n"
            "Optionen =  | mixed\n"
            "  Alpha = [x] |\n"
            "  Beta = [?] | mixed\n"
            "  Gamma = [ ] |\n"
            "Pfad = /a | dialog(off)\n"
            "Sichtbar = [x] |\n"
            "Titel =  | mixed\n");
  Type("Name", "Drei");
  EXPECT_EQ(one.values["Name"], "Drei");
  EXPECT_EQ(two.values["Name"], "Drei");
  EXPECT_EQ(grid.ItemOfRow(Row("Name"))->text(1), "Drei");
  // A member set on each keeps each object's other members.
  grid.ItemOfRow(Row("Flags", "fC"))->setCheckState(1, Qt::Checked);
  // Bit 2 is added to each object's own bits: 001 becomes 101, and 011 becomes 111. Writing one
  // text to both would have lost or added fB.
  EXPECT_EQ(one.values["Flags"], "[fA,fC]");
  EXPECT_EQ(two.values["Flags"], "[fA,fB,fC]");
  grid.SelectRow(Row("Mode"));
  QTest::keyClick(grid.ValueList(), Qt::Key_Down);
  EXPECT_EQ(one.values["Mode"], "mdTwo");
  EXPECT_EQ(two.values["Mode"], "mdTwo");
}

TEST_F(PropertyGridTest, DoubleClickOnTheValue) {
  auto doubleClick = [&](const std::string& property, const std::string& member = "") {
    // What the tree's double click on the value column runs.
    grid.SelectRow(Row(property, member));
    grid.Model().DoubleClick(Row(property, member));
    // DoubleClick is called on the model directly, so the tree has to be brought up to date by
    // hand.
    grid.Refresh();
  };
  doubleClick("Mode");  // the next entry of the list
  EXPECT_EQ(one.values["Mode"], "mdTwo");
  doubleClick("Mode");  // and round again
  EXPECT_EQ(one.values["Mode"], "mdOne");
  // A member row has no value list, so the double click switches its check box.
  doubleClick("Flags", "fC");
  EXPECT_EQ(one.values["Flags"], "[fA,fC]");
  one.dialogAnswer = true;
  doubleClick("Path");
  EXPECT_EQ(one.values["Path"], "/neu");
  // Fixed has no dialog and is read-only, so the double click ends before any write.
  doubleClick("Fixed");
  EXPECT_EQ(one.values["Fixed"], "fest");
  // Without dialog, list or check box there is nothing to do, and the answer is false.
  EXPECT_EQ(grid.Model().DoubleClick(Row("Count")), false);
  EXPECT_EQ(grid.ItemOfRow(Row("Mode"))->text(1), "Eins");
}

TEST_F(PropertyGridTest, NoObjectsNoRows) {
  // An empty selection clears the rows left over from SetUp, not just the object list.
  grid.SetObjects({});
  EXPECT_EQ(grid.Tree()->topLevelItemCount(), 0);
  EXPECT_EQ(grid.Model().Dump(), "");
}

}  // namespace
