// A form with a link field (lookup table edit) and a relation field
// (relation edit) shows a record while another process changes the tables
// behind it: renamed and deleted linked records, changed pairs of the
// record, the engine's record lock between the two, and deletions in the
// looked-up table between a choice and its post.  The other process is a
// real one (forked, engine only), driven step by step through pipes.
#include <gtest/gtest.h>

#include <QTest>

#include "app/forms/controls/QelLookupTableEdit.h"
#include "app/forms/controls/QelRelationEdit.h"
#include "app/forms/controls/testsupport/EngineChildProcess.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMaskFields.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "engine/api/testsupport/ApiTestSupport.h"
#include "foundation/VlnVariant.h"
#include "foundation/testsupport/TempDir.h"

namespace {

std::unique_ptr<TTableDataSet> Open(const char* table) {
  auto data = std::make_unique<TTableDataSet>(table);
  data->SetDatabaseName("Db");
  data->Open();
  return data;
}

bool Find(TDataSet& data, const char* name) {
  for (data.First(); !data.Eof(); data.Next())
    if (data.FieldByName("Name")->AsString() == name) return true;
  return false;
}

// What process B does on each command; its answer is '0' (done), '1'
// (refused or not as expected) or '9' (failed).
char RunCommand(char command) {
  try {
    if (command == 'r') {  // rename the linked place
      auto places = Open("Orte");
      if (!Find(*places, "Berlin")) return '9';
      places->Edit();
      places->FieldByName("Name")->SetAsString("Bonn");
      places->Post();
    } else if (command == 'd') {  // delete the linked place
      auto places = Open("Orte");
      if (!Find(*places, "Bonn")) return '9';
      places->Delete();
    } else if (command == 'x') {  // delete the places before Hamburg
      auto places = Open("Orte");
      for (const char* name : {"Aachen", "Celle"}) {
        if (!Find(*places, name)) return '9';
        places->Delete();
      }
    } else if (command == 'f' || command == 'e') {  // change Anna's pairs
      auto customers = Open("Kunden");
      if (!Find(*customers, "Anna")) return '9';
      try {
        customers->Edit();
        customers->FieldByName("Freunde")->SetAsString(command == 'f' ? "Cleo" : "Bert/Cleo");
        customers->Post();
      } catch (const std::exception&) {
        return '1';
      }
    } else if (command == 'g') {  // read Anna's pairs
      auto customers = Open("Kunden");
      if (!Find(*customers, "Anna")) return '9';
      return customers->FieldByName("Freunde")->AsString() == "Bert" ? '0' : '1';
    }
    return '0';
  } catch (const std::exception&) {
    return '9';
  }
}

// The two classes stand in the factory for the length of a test only.
class ScopedClasses {
 public:
  ScopedClasses() {
    QelRegisterLookupTableEditClasses();
    QelRegisterRelationEditClass();
  }
  ~ScopedClasses() {
    QelUnregisterControlClass("TQelLookupTableEdit");
    QelUnregisterControlClass("TQelDBLookupTableEdit");
    QelUnregisterControlClass("TQelDBRelationEdit");
  }
};

class LookupProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = temp_.File("db");
    child_ = std::make_unique<TEngineChildProcess>(path_, RunCommand,
                                                   [](TVlnDatabase& database) {
                                                     // A refused record lock answers soon.
                                                     VlnSetLockParams(database.SessionHandle(), 0, 0, 200);
                                                   });
    ASSERT_EQ(VlnStartEngineInterface(), 0);
    const int32_t maker = VlnCreateSession(path_.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, 0, path_.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    database_ = ConnectTestDatabase(path_);
    const int32_t session = database_->SessionHandle();
    std::vector<uint8_t> places = ColumnRecords({{"Name", 1, 30}, {"Id", 9, 1}});
    PutTextAt(places.data() + kVlnColumnRecordSize, 300, "Name");
    const std::vector<uint8_t> placesHeader = HeaderRecord("Orte");
    ASSERT_EQ(VlnCreateTable(session, placesHeader.data(), nullptr, 2, places.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0);
    std::vector<uint8_t> customers = ColumnRecords({{"Name", 1, 20}, {"Id", 9, 1}, {"Ort", 10}, {"Freunde", 12}});
    PutTextAt(customers.data() + kVlnColumnRecordSize, 300, "Name");
    PutTextAt(customers.data() + 2 * kVlnColumnRecordSize, 300, "Orte");
    PutTextAt(customers.data() + 3 * kVlnColumnRecordSize, 300, "Kunden");
    customers[2 * kVlnColumnRecordSize + 43] = 0x20;
    const std::vector<uint8_t> header = HeaderRecord("Kunden");
    ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 4, customers.data(), 0, nullptr, 0, nullptr, 0, nullptr),
              0);
    placesTable_ = std::make_unique<VlnDataSet::TVlnTable>();
    placesTable_->SetDatabaseName("Db");
    placesTable_->SetTableName("Orte");
    placesTable_->Open();
    for (const char* name : {"Aachen", "Berlin", "Celle", "Hamburg"}) {
      placesTable_->Append();
      placesTable_->FieldByName("Name")->SetAsString(name);
      placesTable_->Post();
    }
    data_ = Open("Kunden");
    for (const char* name : {"Anna", "Bert", "Cleo"}) {
      data_->Append();
      data_->FieldByName("Name")->SetAsString(name);
      data_->Post();
    }
    ASSERT_TRUE(Find(*data_, "Anna"));
    data_->Edit();
    data_->FieldByName("Ort")->SetAsString("Berlin");
    data_->FieldByName("Freunde")->SetAsString("Bert/Cleo");
    data_->Post();
    berlin_ = Id();
    host_.Source.SetDataSet(data_.get());
    host_.LookupTables = {placesTable_.get()};
    host_.LookupPickColumn = "Name";
    auto page = QelCreateMaskPage(0);
    auto link = std::make_unique<TQelLinkField>();
    link->Name = "Ort";
    link->DataField = "Ort";
    page->AddElement(std::move(link));
    auto relation = std::make_unique<TQelRelationField>();
    relation->Name = "Freunde";
    relation->DataField = "Freunde";
    relation->LineCount = 3;
    relation->Top = 80;
    page->AddElement(std::move(relation));
    host_.Mask.AddPage(std::move(page));
    host_.BuildControls();
  }
  void TearDown() override {
    if (child_) {
      EXPECT_EQ(child_->Quit(), 0);
    }
    host_.ClearControls();
    host_.Source.SetDataSet(nullptr);
    host_.LookupTables.clear();
    data_.reset();
    placesTable_.reset();
    database_.reset();
    VlnEndEngineInterface();
  }
  char Tell(char command) { return child_->Tell(command); }
  void StartB() { ASSERT_EQ(Tell('s'), '0'); }
  TQelLookupTableEdit* Link() { return dynamic_cast<TQelLookupTableEdit*>(host_.FindControl("Ort")); }
  TQelDBRelationEdit* Relation() { return dynamic_cast<TQelDBRelationEdit*>(host_.FindControl("Freunde")); }
  int32_t Id() { return data_->GetLinkId(*data_->FieldByName("Ort")); }
  int32_t IdOfPlace(const char* name) {
    auto places = Open("Orte");
    return Find(*places, name) ? static_cast<int32_t>(places->FieldByName("Id")->AsInteger()) : -1;
  }

  ScopedClasses classes_;
  TempDir temp_;
  std::string path_;
  std::unique_ptr<TEngineChildProcess> child_;
  std::unique_ptr<TVlnDatabase> database_;
  std::unique_ptr<VlnDataSet::TVlnTable> placesTable_;
  std::unique_ptr<TTableDataSet> data_;
  int32_t berlin_ = 0;
  TQelTestFormHost host_;
};

TEST_F(LookupProcessesTest, RenamedAndDeletedLinkedRecord) {
  StartB();
  EXPECT_EQ(Link()->ShownText(), "Berlin");
  ASSERT_EQ(Tell('r'), '0');
  data_->Refresh();
  EXPECT_EQ(Link()->ShownText(), "Bonn");
  EXPECT_EQ(Id(), berlin_) << "the stored id is unchanged";

  ASSERT_EQ(Tell('d'), '0');
  data_->Refresh();
  EXPECT_EQ(Link()->ShownText(), "(" + std::to_string(berlin_) + ")");
  // Another field edited and posted: the link stays as it was.
  data_->Edit();
  data_->FieldByName("Name")->SetAsString("Anne");
  Link()->UpdateRecord();
  data_->Post();
  EXPECT_EQ(Id(), berlin_);
  // The old text names no record any more: refused, nothing stored.
  host_.show();
  Link()->Editor()->setFocus();
  Link()->Editor()->selectAll();
  QTest::keyClicks(Link()->Editor(), "Bonn");
  EXPECT_THROW(Link()->UpdateRecord(), std::exception);
  data_->Cancel();
  data_->Refresh();
  EXPECT_EQ(Id(), berlin_);
  host_.hide();
}

TEST_F(LookupProcessesTest, PairsChangedElsewhereAndTheRecordLock) {
  StartB();
  EXPECT_EQ(Relation()->EntriesText(), "Bert/Cleo");
  ASSERT_EQ(Tell('f'), '0');
  data_->Refresh();
  EXPECT_EQ(Relation()->EntriesText(), "Cleo");
  // While A edits the record, B's edit is refused; after A posts, B reads A's list.
  data_->Edit();
  Relation()->ShowEntries("Bert");
  Relation()->Link().Modified();
  EXPECT_EQ(Tell('e'), '1') << "the record is locked by A";
  Relation()->UpdateRecord();
  data_->Post();
  EXPECT_EQ(Tell('g'), '0') << "B reads A's list";
}

// The form bound through the table component, on a session where nothing
// else opened the table's link table: B's list is shown, A's list stored
// and B reads it.
TEST_F(LookupProcessesTest, PairsThroughTheTableComponent) {
  StartB();
  auto own = std::make_unique<TVlnDatabase>();
  own->SetDatabaseName("Eigene");
  own->SetLocation(path_);
  own->SetConnected(true);
  auto table = std::make_unique<VlnDataSet::TVlnTable>();
  table->SetDatabaseName("Eigene");
  table->SetTableName("Kunden");
  table->Open();
  ASSERT_TRUE(Find(*table, "Anna"));
  host_.ClearControls();
  host_.Source.SetDataSet(table.get());
  host_.BuildControls();
  EXPECT_EQ(Relation()->EntriesText(), "Bert/Cleo");
  ASSERT_EQ(Tell('f'), '0');
  table->Refresh();
  EXPECT_EQ(Relation()->EntriesText(), "Cleo");
  table->Edit();
  Relation()->ShowEntries("Bert");
  Relation()->Link().Modified();
  EXPECT_NO_THROW(Relation()->UpdateRecord());
  EXPECT_NO_THROW(table->Post());
  EXPECT_EQ(Tell('g'), '0') << "B reads A's list";
  host_.ClearControls();
  host_.Source.SetDataSet(data_.get());
}

TEST_F(LookupProcessesTest, EarlierRecordsDeletedBetweenChoiceAndPost) {
  StartB();
  const int32_t hamburg = IdOfPlace("Hamburg");
  ASSERT_GT(hamburg, 0);
  data_->Edit();
  host_.LookupPickValue = "Hamburg";
  Link()->DoLookup();
  EXPECT_EQ(Id(), hamburg);
  ASSERT_EQ(Tell('x'), '0');
  data_->Post();
  data_->Refresh();
  EXPECT_EQ(Id(), hamburg) << "the stored id still names the chosen record";
  EXPECT_EQ(Link()->ShownText(), "Hamburg");
}

}  // namespace
