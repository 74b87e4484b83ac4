// The edit-mask translator: symbols, literals Qt would read as symbols,
// the separators of the settings, the fields after ";", and the fuzz
// target's corpus replayed.
#include "app/forms/model/QelEditMask.h"

#include <gtest/gtest.h>

#include "app/forms/model/testsupport/EditMaskFuzz.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

TEST(QelEditMask, TranslatesSymbolsLiteralsAndFields) {
  const struct {
    const char* mask;
    const char* input;
  } cases[] = {
      {"", ""},
      {";1;_", ""},
      {"LlAaCc09#", "AaNnXx90#;_"},
      {">LL<ll", ">AA<aa;_"},
      {">L<>L", ">A!A;_"},
      {"!>LL", ">AA;_"},
      {"00/00/0000", "99.99.9999;_"},
      {"00:00", "99:99;_"},
      {"0_0", "9 9;_"},
      {"\\L0", "L9;_"},          // an escaped symbol is a literal; L is none for Qt
      {"\\A0", "\\A9;_"},        // A is a Qt symbol: escaped
      {"D-0", "\\D-9;_"},        // a literal Qt would read as a symbol
      {"[0]", "\\[9\\];_"},
      {"0\\;0", "9\\;9;_"},      // an escaped separator stays in the mask
      {"0\\\\0", "9\\\\9;_"},    // an escaped backslash
      {"000;0;*", "999;*"},      // the blank character from the third field
      {"000;1", "999;_"},
      {"000;1;", "999;_"},
      {"0\\", "9;_"},            // a dangling escape is dropped
  };
  for (const auto& c : cases) EXPECT_EQ(QelEditMaskToInputMask(c.mask, '.', ':'), c.input) << c.mask;
  EXPECT_EQ(QelEditMaskToInputMask("00/00;1;_", '-', '.'), "99-99;_");
  // The German settings of the C locale: dd.mm.yyyy and hh:nn:ss.
  EXPECT_EQ(QelEditMaskToInputMask("00/00 00:00"), "99.99 99:99;_");
}

TEST(QelEditMask, FuzzCorpusGivesWellFormedMasks) {
  int count = 0;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_edit_mask")) {
    SCOPED_TRACE(input.name);
    EXPECT_TRUE(editmask_fuzz::RunOne(reinterpret_cast<const uint8_t*>(input.bytes.data()), input.bytes.size()));
    ++count;
  }
  EXPECT_GE(count, 7);
}

}  // namespace
