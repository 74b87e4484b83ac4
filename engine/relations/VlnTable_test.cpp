/*
 * Sets out what is expected of a table object before it has files and through one create, open and
 * close cycle. The second test works on a test database's directory and compares its complete file
 * list after each stage, so a file left over or missing fails it.
 */
#include "engine/relations/VlnTable.h"

#include <gtest/gtest.h>

#include "engine/relations/testsupport/TableTestSupport.h"
#include "engine/session/VlnServices.h"
#include "foundation/VlnErrors.h"

namespace {

using Files = std::vector<std::string>;

TEST(VlnTable, ANewTableHoldsNoFilesAndIsFreedThroughTheRelation) {
  TVlnServices services{1};
  auto table = std::make_unique<TVlnTable>(&services);
  EXPECT_FALSE(table->IsOpen());
  EXPECT_EQ(table->DataFile(), nullptr);
  EXPECT_EQ(table->LockFile(), nullptr);
  EXPECT_EQ(table->Journal(), nullptr);
  EXPECT_EQ(table->LockFileLevel(), 0);
  // 255 is the value expected in the slot fields while no index has been assigned.
  EXPECT_EQ(table->InrSlot, 255);
  EXPECT_EQ(table->IdSlot, 255);
  EXPECT_EQ(table->PrimarySlot, 255);
  // Destroying the table through a base pointer relies on the relation's virtual destructor.
  std::unique_ptr<TVlnRelation> relation = std::move(table);
  relation.reset();
}

TEST(VlnTable, CreateOpenCloseOfADirectoryTable) {
  TableTestDatabase db;
  TestTableSpec spec;
  spec.columns = {{"Id", kTypeRecordId, 1}, {"Name", kTypeString, 20}, {"Notiz", kTypeMemo}, {"Bild", kTypeBlob}};
  spec.tableKey = {"Name"};
  ASSERT_EQ(db.CreateTable("Orders", spec), 0) << db.Services().GetErrorText();
  // The comparison depends on order: "!" sorts before ".", so the index files come first.
  EXPECT_EQ(db.DirectoryFiles(), (Files{"Orders!sys_Id.ind", "Orders!sys_Inr.ind", "Orders.blb", "Orders.dat",
                                        "Orders.mmo"}));
  auto table = db.OpenTable("Orders");
  ASSERT_TRUE(table);
  EXPECT_TRUE(table->IsOpen());
  EXPECT_EQ(table->ColumnCount(), 4);
  // Opening is expected to add the .mov and .net files, and closing to remove them again.
  EXPECT_EQ(db.DirectoryFiles(), (Files{"Orders!sys_Id.ind", "Orders!sys_Inr.ind", "Orders.blb", "Orders.dat",
                                        "Orders.mmo", "Orders.mov", "Orders.net"}));
  EXPECT_EQ(table->GetUserCount(), 1);
  table->CloseAndRelease();
  EXPECT_FALSE(table->IsOpen());
  EXPECT_EQ(db.DirectoryFiles(), (Files{"Orders!sys_Id.ind", "Orders!sys_Inr.ind", "Orders.blb", "Orders.dat",
                                        "Orders.mmo"}));
}

}  // namespace
