/*
 * Pins the exact strings of the module window and the error dialog with tables of inputs and
 * expected texts.
 */
#include "app/designers/model/editor/QelModuleTexts.h"

#include <gtest/gtest.h>

namespace {

TEST(QelModuleTextsTest, ModuleFileName) {
  // The suffix counts wherever it stands, so "a.Mod.bak" and "x.modul" stay as they are, while
  // "a.mo" and the empty name get it appended.
  const std::pair<const char*, const char*> cases[] = {
      {"Kunden", "Kunden.mod"},   {"Kunden.mod", "Kunden.mod"}, {"KUNDEN.MOD", "KUNDEN.MOD"},
      {"a.Mod.bak", "a.Mod.bak"}, {"a.mo", "a.mo.mod"},         {"", ".mod"},
      {"x.modul", "x.modul"},
  };
  for (const auto& [name, stored] : cases) EXPECT_EQ(QelModuleFileName(name), stored) << name;
}

TEST(QelModuleTextsTest, ErrorCaptionTopicAndPosition) {
  struct Case {
    int32_t code;
    const char* caption;
    const char* topic;
  } cases[] = {
      {-12, "Fehler beim Übersetzen [12]", "ctxErr012"},
      {12, "Fehler beim Übersetzen [12]", "ctxErr012"},
      {0, "Fehler beim Übersetzen [0]", "ctxErr000"},
      {-1234, "Fehler beim Übersetzen [1234]", "ctxErr1234"},
      {INT32_MIN, "Fehler beim Übersetzen [2147483648]", "ctxErr2147483648"},
  };
  // Caption and topic are checked from the same code: -12 and 12 must agree, and INT32_MIN must
  // not overflow when its sign is dropped.
  for (const Case& c : cases) {
    EXPECT_EQ(QelErrorDialogCaption("Fehler beim Übersetzen", c.code), c.caption);
    EXPECT_EQ(QelErrorHelpTopic(c.code), c.topic);
  }
  EXPECT_EQ(QelErrorPositionText(5, 7), "Zeile 5, Spalte 7");
  EXPECT_EQ(QelModuleCloseQueryText("Kunden"),
            "Kunden wurde geändert\r\nMöchten Sie das geänderte Modul speichern?");
}

}  // namespace
