// The field data link of bound controls over the in-memory data set: a
// control stand-in that shows the field's text and writes its own text back
// through the link, as a bound edit does.
#include "components/base/FieldDataLink.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "components/testsupport/MemoryDataSet.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

TVlnVariant Int(int64_t n) {
  TVlnVariant v;
  VlnVarSetInt64(v, false, n);
  return v;
}

TVlnVariant Text(const std::string& s) {
  TVlnVariant v;
  VlnVarSetString(v, hvUtf8ToWide(s), false);
  return v;
}

// What a bound edit does with its link: shows the field, types, writes back.
struct BoundEdit {
  TFieldDataLink link;
  std::string shown;
  std::vector<std::string> events;
  BoundEdit() {
    link.OnDataChange = [this] {
      shown = link.Field() != nullptr ? link.Field()->AsString() : "";
      events.push_back("data:" + shown);
    };
    link.OnEditingChange = [this] { events.push_back(link.Editing() ? "editing" : "browsing"); };
    link.OnUpdateData = [this] {
      link.Field()->SetAsString(shown);
      events.push_back("update:" + shown);
    };
  }
  // A key press: the first one puts the data set into editing.
  bool Type(const std::string& text) {
    if (!link.Edit()) return false;
    shown = text;
    link.Modified();
    return true;
  }
};

class FieldDataLinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 1; i <= 3; ++i) data.AddRow({Int(i), Text("N" + std::to_string(i))});
    source.SetDataSet(&data);
    edit.link.SetFieldName("Name");
    edit.link.SetDataSource(&source);
    data.Open();
  }
  TMemoryDataSet data{{{"Nr", ftInteger}, {"Name", ftString, 20}}};
  TDataSource source;
  BoundEdit edit;
};

TEST_F(FieldDataLinkTest, FollowsTheRecordAndTheField) {
  EXPECT_TRUE(edit.link.Active());
  ASSERT_NE(edit.link.Field(), nullptr);
  EXPECT_EQ(edit.shown, "N1");
  data.Next();
  EXPECT_EQ(edit.shown, "N2");
  data.Last();
  EXPECT_EQ(edit.shown, "N3");
  // A change of another field leaves the control alone, one of its own is
  // shown.
  data.Edit();
  EXPECT_TRUE(edit.link.Editing());
  edit.events.clear();
  data.FieldByName("Nr")->SetAsInteger(30);
  EXPECT_TRUE(edit.events.empty());
  data.FieldByName("Name")->SetAsString("Drei");
  EXPECT_EQ(edit.shown, "Drei");
  data.Cancel();
  EXPECT_EQ(edit.shown, "N3");
  // Another field name follows at once; an unknown one shows nothing.
  edit.link.SetFieldName("Nr");
  EXPECT_EQ(edit.shown, "3");
  edit.link.SetFieldName("Fehlt");
  EXPECT_EQ(edit.link.Field(), nullptr);
  EXPECT_EQ(edit.shown, "");
  EXPECT_FALSE(edit.link.CanModify());
}

TEST_F(FieldDataLinkTest, TheFirstChangeEditsAndUpdateRecordWritesIt) {
  EXPECT_EQ(data.State(), dsBrowse);
  ASSERT_TRUE(edit.Type("Neu"));
  EXPECT_EQ(data.State(), dsEdit);
  EXPECT_TRUE(edit.link.Editing());
  EXPECT_TRUE(edit.link.IsModified());
  edit.link.SetValidated(true);
  EXPECT_TRUE(edit.link.IsValidated());
  // Typing again marks the value unchecked.
  ASSERT_TRUE(edit.Type("Neuer"));
  EXPECT_FALSE(edit.link.IsValidated());
  edit.events.clear();
  edit.link.UpdateRecord();
  // The write does not come back as a record change over the control.
  EXPECT_EQ(edit.events, (std::vector<std::string>{"update:Neuer"}));
  EXPECT_FALSE(edit.link.IsModified());
  EXPECT_EQ(data.FieldByName("Name")->AsString(), "Neuer");
  // Nothing pending: nothing written.
  edit.events.clear();
  edit.link.UpdateRecord();
  EXPECT_TRUE(edit.events.empty());
  data.Post();
  EXPECT_EQ(hvWideToUtf8(data.RowValue(0, 1).Str), "Neuer");
  // Posting moves a pending value in first, through the data set's event.
  ASSERT_TRUE(edit.Type("Zuletzt"));
  data.Post();
  EXPECT_EQ(hvWideToUtf8(data.RowValue(0, 1).Str), "Zuletzt");
  EXPECT_FALSE(edit.link.Editing());
}

TEST_F(FieldDataLinkTest, UpdateRecordOutsideEditingRaises) {
  try {
    edit.link.UpdateRecord();
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_STREQ(e.what(), "Datenmenge ist nicht im Bearbeitungs- oder Einfügemodus");
  }
  // A record change under a pending value forgets it.
  ASSERT_TRUE(edit.Type("Weg"));
  data.Cancel();
  EXPECT_FALSE(edit.link.IsModified());
  EXPECT_EQ(edit.shown, "N1");
  edit.link.Reset();
  EXPECT_EQ(edit.shown, "N1");
}

TEST_F(FieldDataLinkTest, ReadOnlyLinksFieldsAndDataSetsDoNotEdit) {
  edit.link.ReadOnly = true;
  EXPECT_FALSE(edit.Type("x"));
  EXPECT_EQ(data.State(), dsBrowse);
  edit.link.ReadOnly = false;
  data.FieldByName("Name")->ReadOnly = true;
  EXPECT_FALSE(edit.Type("x"));
  data.FieldByName("Name")->ReadOnly = false;
  data.Close();
  data.ReadOnly = true;
  data.Open();
  EXPECT_FALSE(edit.Type("x"));
  EXPECT_EQ(data.State(), dsBrowse);
}

TEST_F(FieldDataLinkTest, ClosingDeactivatesAndShowsNothing) {
  ASSERT_TRUE(edit.Type("Offen"));
  edit.events.clear();
  data.Close();
  EXPECT_FALSE(edit.link.Active());
  EXPECT_EQ(edit.link.Field(), nullptr);
  EXPECT_FALSE(edit.link.IsModified());
  EXPECT_EQ(edit.shown, "");
  EXPECT_FALSE(edit.link.CanModify());
  // Closed: nothing to update, no error.
  edit.link.UpdateRecord();
  data.Open();
  EXPECT_EQ(edit.shown, "N1");
  // The source going away leaves the link inactive too.
  source.SetDataSet(nullptr);
  EXPECT_FALSE(edit.link.Active());
}

}  // namespace
