// The link model through the engine interface: conditions set line by
// line, a faulty line that stops with the ones before it kept, reading
// them back, checking one without adding it; and the built-in functions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/api/testsupport/ApiTestSupport.h"

namespace {

class ApiLinkTest : public ApiTest {
 protected:
  void SetUp() override {
    ApiTest::SetUp();
    session = Connected(0);
    for (const char* name : {"Customer", "Orders"}) {
      const std::vector<uint8_t> header = HeaderRecord(name);
      const std::vector<uint8_t> columns = ColumnRecords({{"Id", 16}, {"CustomerId", 16}});
      ASSERT_EQ(VlnCreateTable(session, header.data(), nullptr, 2, columns.data(), 0, nullptr, 0, nullptr, 0, nullptr),
                0);
      const std::vector<uint16_t> wide = Wide(name);
      relations.push_back(VlnOpenTable(session, wide.data(), nullptr, 15, 0, 0));
      ASSERT_GT(relations.back(), 0);
    }
  }
  std::string Links(int32_t n = 511, int32_t* length = nullptr) {
    uint16_t buffer[512] = {};
    const int32_t full = VlnGetTableLinks(session, buffer, n);
    if (length != nullptr) *length = full;
    std::string text;
    for (const uint16_t* p = buffer; *p != 0; ++p) text.push_back(static_cast<char>(*p));
    return text;
  }

  int32_t session = 0;
  std::vector<int32_t> relations;
};

TEST_F(ApiLinkTest, ConditionsAreSetLineByLineAndReadBack) {
  const std::string link = "$Customer[Id]=$Orders[CustomerId]";
  EXPECT_EQ(VlnSetTableLinks(session, Wide("").data()), 0);
  EXPECT_EQ(Links(), "");
  ASSERT_EQ(VlnSetTableLinks(session, Wide("  " + link + " \r\n\r").data()), 0) << LastError(session);
  int32_t length = 0;
  EXPECT_EQ(Links(511, &length), link);
  EXPECT_EQ(length, static_cast<int32_t>(link.size()));
  EXPECT_EQ(Links(0, &length), "");
  EXPECT_EQ(length, static_cast<int32_t>(link.size())) << "n = 0 still answers the length";

  EXPECT_EQ(VlnSetTableLinks(session, Wide(link + "\r$Customer[Nope]=$Orders[Id]").data()), kVlnStatusLinkFailed);
  EXPECT_EQ(Links(), link) << "the first condition stays";
  EXPECT_EQ(VlnSetTableLinks(session, nullptr), 0);
  EXPECT_EQ(Links(), "");

  EXPECT_EQ(VlnAddTableLink(session, link.c_str()), 0);
  EXPECT_EQ(Links(), "") << "checked, not added";
  EXPECT_LT(VlnAddTableLink(session, "$Customer[Id]=$Nowhere[Id]"), 0);
  EXPECT_EQ(VlnSetPrimaryTable(session, relations[0]), 0);
  EXPECT_EQ(VlnSetPrimaryTable(session, relations[0] + 5), kVlnStatusCannotOpenTable);
}

TEST(ApiFunctions, TheBuiltInFunctionsOfAGroupAreCountedAndNamed) {
  int groups = 0;
  for (int group = 0; group < 16; ++group) {
    const int32_t count = VlnGetFunctionCount(static_cast<uint8_t>(group));
    ASSERT_GE(count, 0);
    if (count == 0) continue;
    ++groups;
    char name[64] = {};
    int32_t parameters = -1;
    ASSERT_EQ(VlnGetFunctionName(static_cast<uint8_t>(group), 1, name, 63, &parameters), 0);
    EXPECT_NE(std::string(name), "");
    EXPECT_GE(parameters, 0);
    ASSERT_EQ(VlnGetFunctionName(static_cast<uint8_t>(group), count + 1, name, 63, nullptr), 0);
    EXPECT_EQ(std::string(name), "") << "beyond the group";
  }
  EXPECT_GT(groups, 0);
}

}  // namespace
