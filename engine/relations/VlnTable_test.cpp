#include "engine/relations/VlnTable.h"

#include <gtest/gtest.h>

#include "engine/session/VlnServices.h"
#include "foundation/VlnErrors.h"

namespace {

TEST(VlnTable, ANewTableHoldsNoFilesAndIsFreedThroughTheRelation) {
  TVlnServices services{1};
  auto table = std::make_unique<TVlnTable>(&services);
  EXPECT_FALSE(table->IsOpen());
  EXPECT_EQ(table->DataFile(), nullptr);
  EXPECT_EQ(table->LockFile(), nullptr);
  EXPECT_EQ(table->Journal(), nullptr);
  EXPECT_EQ(table->LockFileLevel(), 0);
  EXPECT_EQ(table->InrSlot, 255);
  EXPECT_EQ(table->IdSlot, 255);
  EXPECT_EQ(table->PrimarySlot, 255);
  std::unique_ptr<TVlnRelation> relation = std::move(table);
  relation.reset();
}

TEST(VlnFulltextIndex, WithoutARegisteredImplementationNoIndexCanBeMade) {
  VlnRegisterFulltextIndexFactory(nullptr);
  try {
    VlnCreateFulltextIndex("Volltext", nullptr);
    FAIL() << "no factory registered";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), vleNotSupported);
  }
}

}  // namespace
