// The corpora of the link-text and usage-record fuzz targets, replayed in
// every build, and a run over random inputs (VLN_TOOLS_FUZZ_ROUNDS, 2000 by
// default) in the same checks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "app/designers/model/tools/testsupport/DesignerToolsFuzz.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

TEST(DesignerToolsFuzz, CorporaPass) {
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_table_link"))
    EXPECT_TRUE(designer_tools_fuzz::RunLinkText(input.bytes.data(), input.bytes.size())) << input.name;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_usage_record"))
    EXPECT_TRUE(designer_tools_fuzz::RunUsageRecord(input.bytes.data(), input.bytes.size())) << input.name;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_wizard_mappings"))
    EXPECT_TRUE(designer_tools_fuzz::RunMappings(input.bytes.data(), input.bytes.size())) << input.name;
}

// Random link texts drawn from the characters that matter, and random
// usage records with slot counts around and beyond what their bytes hold.
TEST(DesignerToolsFuzz, RandomInputsPass) {
  std::mt19937 random(88);
  const char16_t alphabet[] = u"$[]=,\rAB1 ";
  const int rounds = EnvironmentCount("VLN_TOOLS_FUZZ_ROUNDS", 2000);
  for (int round = 0; round < rounds; ++round) {
    std::vector<uint8_t> link(2 * (random() % 40));
    for (size_t i = 0; i < link.size(); i += 2) link[i] = static_cast<uint8_t>(alphabet[random() % 10]);
    ASSERT_TRUE(designer_tools_fuzz::RunLinkText(link.data(), link.size())) << round;
    const size_t slots = random() % 6;
    std::vector<uint8_t> usage(28 + 276 * slots + random() % 300);
    for (uint8_t& byte : usage) byte = static_cast<uint8_t>(random() % 4 == 0 ? random() : 0);
    const int32_t claimed = static_cast<int32_t>(random() % 9) - 1;
    for (int i = 0; i < 4; ++i) usage[i] = static_cast<uint8_t>(static_cast<uint32_t>(claimed) >> (8 * i));
    ASSERT_TRUE(designer_tools_fuzz::RunUsageRecord(usage.data(), usage.size())) << round;
    std::vector<uint8_t> steps(random() % 40);
    for (uint8_t& byte : steps) byte = static_cast<uint8_t>(random() % 3 == 0 ? "= $1 T"[random() % 6] : random());
    ASSERT_TRUE(designer_tools_fuzz::RunMappings(steps.data(), steps.size())) << round;
  }
}

}  // namespace
