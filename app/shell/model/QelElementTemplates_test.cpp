// The files the project window's new commands write, byte for byte
// (Windows-1252, CR LF after every line), and the naming rules of added
// elements and form-bound modules.
#include "app/shell/model/QelElementTemplates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/shell/model/QelProject.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// The texts are compared whole, so one changed byte or line end fails the test. Literals are split
// after some hex escapes because an escape takes every hex digit that follows: without the split,
// the f of "fung" or the b of "berschrift" would join it. The s in "\xDCs1" is no hex digit and
// needs no split.
TEST(ElementTemplates, SourcesAreWindows1252WithCrLf) {
  EXPECT_EQ(QelModuleTemplate("Kunden"),
            "..Modul f\xFCr Tabelle Kunden\r\n.SV 1\r\n..Strenge Typ-Pr\xFC" "fung bei Zuweisung an Variable\r\n");
  EXPECT_EQ(QelFormModuleTemplate("Eingabe"),
            "..formulargebundenes Modul f\xFCr Formular Eingabe\r\n.SV 1\r\n"
            "..Strenge Typ-Pr\xFC" "fung bei Zuweisung an Variable\r\n");
  // An empty program folder is expected to give the built-in job.
  const std::string job = QelJobTemplate("Kunden", "");
  const std::string expected =
      ".REPORT\r\n"
      "..Datenbankjob f\xFCr Tabelle Kunden\r\n"
      "..Setzen Sie an den mit => markierten Stellen Ihren Text ein.\r\n"
      "..\r\n"
      "..Hier f\xFCgen Sie die Voreinstellungen ein.\r\n"
      "..Schriftart f\xFCr \xDC" "berschrift 1.Stufe (Header 1)\r\n"
      ".FONT \xDCs1=Arial,24,b\r\n"
      ".FONT Std=Arial,12,n\r\n"
      "..Linker Rand (page offset) 10 Zeichen, oberer Rand (margin top) 5 Zeilen\r\n"
      ".PO 10, MT 5, MR 10, MB 10\r\n"
      "..\r\n"
      ".PROLOG\r\n"
      "..Ausgaben, die nur zu Beginn gedruckt werden sollen.\r\n"
      ".SETFONT \xDCs1\r\n"
      "=>\xDC" "berschrift\r\n"
      "\r\n"
      "..\r\n"
      ".KOPF\r\n"
      "..Kopfzeile oben auf jeder Seite\r\n"
      ".SETFONT Std\r\n"
      "\r\n"
      "..\r\n"
      "=>Kopfzeile\r\n"
      ".Fu\xDF\r\n"
      "..Fu\xDFzeile unten auf jeder Seite\r\n"
      "=>Seite $Seite\r\n"
      "\r\n"
      "..\r\n"
      ".DATEN\r\n"
      "..Ausgabebereich f\xFCr jeden Datensatz\r\n"
      "..Standard-Schrift einstellen\r\n"
      ".SETFONT Std\r\n"
      "..Die ersten zwei Datenfelder auflisten (Statt der Feldnummern k\xF6nnen Sie auch die Feldnamen "
      "verwenden.)\r\n"
      "=>Daten: $1 $2\r\n"
      "..\r\n"
      ".EPILOG\r\n"
      "..Ausgaben, die nur einmal am Ende gedruckt werden sollen.\r\n"
      "=>Zusammenfassung\r\n";
  EXPECT_EQ(job, expected);
  // The length is passed because the last byte is zero: six letters, 3B and 00 make 8. Built from
  // the literal alone, the string would stop at the zero and hold 7.
  EXPECT_EQ(QelNewReportBytes(), std::string("WVLNRP\x3B\x00", 8));
}

TEST(ElementTemplates, AnOwnNewJobBesideTheProgramTakesThePlaceOfTheBuiltInOne) {
  TempDir dir;
  // Whichever way its lines break, the job is written with CR LF.
  WriteTestFile(dir.File("new.job"), ".REPORT\n..eigene Vorlage\r\n=>Daten: $1");
  // The input mixes a bare LF, a CR LF and a last line without any break; each comes out with
  // exactly one CR LF, the last one too.
  EXPECT_EQ(QelJobTemplate("Kunden", dir.Path().string()), ".REPORT\r\n..eigene Vorlage\r\n=>Daten: $1\r\n");
  TempDir empty;
  // Nine characters are ".REPORT" and its CR LF, enough to show that a folder without "new.job"
  // still yields a job.
  EXPECT_EQ(QelJobTemplate("Kunden", empty.Path().string()).substr(0, 9), ".REPORT\r\n");
}

TEST(ElementTemplates, KindsOfFilesAndTheirDialogTexts) {
  // The rows of kind 0 also check that extension and filter are empty for an unknown kind. In the
  // last row the dot belongs to the folder, so the file has no extension.
  const struct {
    const char* file;
    int kind;
    const char* extension;
    const char* filter;
  } cases[] = {
      {"/a/Kunden.frm", 4, "frm", "VorlaneDB Formular (*.frm) |*.frm"},
      {"/a/Kunden.MOD", 5, "mod", "VorlaneDB Modul (*.mod) |*.mod"},
      {"Liste.Job", 6, "job", "VorlaneDB Datenbankjob (*.job) |*.job"},
      {"C:\\x\\Bericht.ber", 7, "ber", "VorlaneDB Bericht (*.ber) |*.ber"},
      {"/a/Kunden.dat", 0, "", ""},
      {"/a.frm/ohne", 0, "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QelElementKindOfFile(c.file), c.kind) << c.file;
    EXPECT_EQ(QelElementExtension(c.kind), c.extension) << c.file;
    EXPECT_EQ(QelElementFilter(c.kind), c.filter) << c.file;
  }
}

TEST(ElementTemplates, AddedElementsTakeTheFirstFreeName) {
  TQelProject project;
  auto family = std::make_unique<TQelProjectFamily>();
  family->Name = "Kunden";
  // With "Eingabe" and "Eingabe_1" taken in one family, the first free number there is 2.
  for (const char* name : {"Eingabe", "Eingabe_1"}) {
    auto module = std::make_unique<TQelProjectModule>(family.get());
    module->Name = name;
    family->AddElement(std::move(module));
  }
  auto other = std::make_unique<TQelProjectFamily>();
  other->Name = "Artikel";
  project.AddFamily(std::move(family));
  project.AddFamily(std::move(other));
  EXPECT_EQ(QelFreeElementName(project, "Kunden", "/daten/Eingabe.mod"), "Eingabe_2");
  // Names collide whatever their case and whatever the element's type, yet the new name keeps the
  // spelling of the file.
  EXPECT_EQ(QelFreeElementName(project, "Kunden", "/daten/eingabe.frm"), "eingabe_2");
  // The same name is free under another table, as names are compared within their family.
  EXPECT_EQ(QelFreeElementName(project, "Artikel", "/daten/Eingabe.mod"), "Eingabe");
  EXPECT_EQ(QelFreeElementName(project, "Kunden", "Liste.job"), "Liste");
}

TEST(ElementTemplates, AFormsBoundModuleLivesBesideIt) {
  EXPECT_EQ(QelDefaultFormModuleFile("/daten/Kunden.frm"), "/daten/Modul_Kunden.mod");
  EXPECT_EQ(QelDefaultFormModuleFile("Kunden.FRM"), "Modul_Kunden.mod");
  EXPECT_TRUE(QelIsModuleFile("/daten/x.MOD"));
  // Only the end of the path counts, not a ".mod" further in.
  EXPECT_FALSE(QelIsModuleFile("/daten/x.mod.bak"));
  EXPECT_FALSE(QelIsModuleFile(""));
}

}  // namespace
