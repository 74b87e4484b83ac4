// The clipboard fuzz target's corpus, replayed in every build, and random
// damage to a good clipboard text (VLN_FORM_CLIPBOARD_FUZZ_ROUNDS, 1000 by
// default) in the same checks.
#include <gtest/gtest.h>

#include <random>

#include "app/designers/model/form/testsupport/FormClipboardFuzz.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

// EXPECT rather than ASSERT lets the remaining inputs run after one has failed.
TEST(FormClipboardFuzz, CorpusPasses) {
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_form_clipboard"))
    EXPECT_TRUE(form_clipboard_fuzz::RunClipboardPaste(input.bytes.data(), input.bytes.size())) << input.name;
}

// Makes one to four random edits per round to a text of two descriptions. Both elements are called
// "Titel", so even the undamaged text holds the same name twice.
TEST(FormClipboardFuzz, RandomDamagePasses) {
  TQelLabelElement label;
  label.Name = "Titel";
  label.Caption = "Kunde";
  auto edit = QelCreateMaskElement(qtInput);
  edit->Name = "Titel";
  const std::string good = QelEncodeClipboardObject("Titel", "TQelLabel", label) +
                           QelEncodeClipboardObject("Titel", "TQelEdit", *edit);
  // The fixed seed repeats the same damage in each run, so the round number printed on failure is
  // enough to reach that text again.
  std::mt19937 random(86);
  const std::string alphabet = "AZaz09+/= \n:objectend\x01\xFF";
  const int rounds = EnvironmentCount("VLN_FORM_CLIPBOARD_FUZZ_ROUNDS", 1000);
  for (int round = 0; round < rounds; ++round) {
    std::string text = good;
    const int changes = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < changes; ++i) {
      const size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = alphabet[random() % alphabet.size()]; break;
        case 1: text.erase(at, 1 + random() % 8); break;
        default: text.insert(at, 1, alphabet[random() % alphabet.size()]); break;
      }
      // An erase can empty the text, and the next change takes a remainder by text.size(), which
      // must not be zero.
      if (text.empty()) text = "x";
    }
    ASSERT_TRUE(form_clipboard_fuzz::RunClipboardPaste(reinterpret_cast<const uint8_t*>(text.data()), text.size()))
        << round;
  }
}

}  // namespace
