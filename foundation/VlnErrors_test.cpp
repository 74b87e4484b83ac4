/*
 * Checks the error texts through the public lookup functions: inserted arguments, the set of
 * numbers that have a message, the stored bytes, the UTF-16 form and the fallback. No test calls
 * VlnInitErrorMessages, so they rely on the table filling itself on first use and can run in any
 * order.
 */
#include "foundation/VlnErrors.h"

#include <gtest/gtest.h>

#include "foundation/hvCodePage.h"

namespace {

// Takes the argument to the code page and the result back to UTF-8, so expected texts can be plain
// literals.
std::string Utf8(int n, const std::string& arg = "") { return hvAnsiToUtf8(VlnErrorText(n, hvUtf8ToAnsi(arg))); }

TEST(VlnErrors, MessagesWithTheArgumentInserted) {
  struct Case {
    int number;
    const char* argument;
    const char* expected;
  };
  // Message 99 has no placeholder and drops its argument; 135 is nothing but its argument.
  const Case cases[] = {
      {1, "KUNDEN.dat", "Kann Datei \"KUNDEN.dat\" nicht öffnen"},
      {7, "x > ", "Die Suchbedingung ist ungültig: x > "},
      {14, "Name", "\"Name\" ist kein Datenfeld"},
      {38, "", "Die angegebenen Zugangsdaten sind ungültig"},
      {54, "", "'=' fehlt"},
      {99, "ignored", "Speicher reicht nicht aus"},
      {135, "nur das", "nur das"},
      {142, "a.dat", "Kein Recht, Datei a.dat zu lesen"},
      {171, "idx", "Die maximale Kapazität für \"idx\" ist erreicht"},
      {176, "sysX",
       "\"sysX\" is kein gültiger Index-Name. Index-Namen müssen gültige VorlaneDB Bezeichner sein und dürfen "
       "nicht mit \"sys\" oder \"tmpIdx\" beginnen\""},
      {188, "", "Elemente der ORDER BY-Klausel müssen sich auf Spalten der Ergebnistabelle beziehen"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8(c.number, c.argument), c.expected) << c.number;
}

TEST(VlnErrors, TableHoldsExactlyTheListedNumbers) {
  // The 14 gaps and the total below fix the set together: 188 - 14 = 174.
  const int unnamed[] = {15, 17, 21, 24, 27, 39, 40, 62, 63, 96, 100, 131, 148, 163};
  int count = 0;
  for (int n = 1; n <= kVlnMaxErrorNumber; ++n)
    if (VlnErrorMessage(n)) ++count;
  EXPECT_EQ(count, 174);
  for (int n : unnamed) EXPECT_FALSE(VlnErrorMessage(n)) << n;
  EXPECT_FALSE(VlnErrorMessage(0));
  EXPECT_FALSE(VlnErrorMessage(189));
}

TEST(VlnErrors, MessagesAreStoredInTheEightBitCodePage) {
  // "ö" is one byte 0xF6 in Windows-1252, not the two bytes of UTF-8.
  std::string m = *VlnErrorMessage(1);
  EXPECT_NE(m.find('\xF6'), std::string::npos);
  EXPECT_EQ(m.find('\xC3'), std::string::npos);
  for (int n = 1; n <= kVlnMaxErrorNumber; ++n) {
    if (auto msg = VlnErrorMessage(n)) {
      EXPECT_LE(msg->size(), 255u) << n;
    }
  }
  EXPECT_GT(VlnErrorMessage(20)->size(), 200u);  // the longest message arrives whole
}

TEST(VlnErrors, WideTextAndUnknownNumbers) {
  EXPECT_EQ(VlnErrorTextW(37, u"\u00C4.dat"), u"Datei nicht gefunden oder Zugriff verweigert: \"\u00C4.dat\"");
  // 15 is a gap inside the range, 500 and -3 lie outside it; they share one fallback text.
  EXPECT_EQ(Utf8(15), "Unbekannter Fehler Nr. 15");
  EXPECT_EQ(Utf8(500), "Unbekannter Fehler Nr. 500");
  EXPECT_EQ(VlnErrorTextW(-3), u"Unbekannter Fehler Nr. -3");
}

TEST(VlnErrors, ArgumentIsInsertedVerbatim) {
  // A "%s" inside the argument is text, not another placeholder.
  EXPECT_EQ(Utf8(88, "%s%d"), "Tabelle \"%s%d\" nicht gefunden");
}

}  // namespace
