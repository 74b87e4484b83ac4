#include "foundation/VlnCommon.h"

#include <gtest/gtest.h>

#include "foundation/hvCodePage.h"

TEST(EVlnEngine, MessageCarriesNumberAndDescription) {
  EVlnEngine e(38, std::u16string());
  EXPECT_EQ(e.Message(), u"Code = 38, Description = ");
  EXPECT_EQ(EVlnEngine(1, std::string("KUNDEN.dat")).Message(), u"Code = 1, Description = KUNDEN.dat");
  EXPECT_EQ(EVlnEngine(-5, std::string("x")).Message(), u"Code = -5, Description = x");
  EXPECT_STREQ(EVlnEngine(2, std::string("\xC4rger.dat")).what(), "Code = 2, Description = \xC3\x84rger.dat");
}
