/*
 * Checks that form files of versions 43 to 59 load into a TQelMask, that the model is written back
 * in the version 59 layout, and that bad input is refused with a known message. Input comes from
 * fixture files, from byte strings built by MinimalForm and Entry, or from damaged copies of the
 * fixtures. It passes through TQelFormFile::FromBytes into a fresh mask, whose fields are compared
 * directly or through the bytes ToBytes makes of them. The model tests at the end work on menus,
 * templates, the element factory, properties and formats without a whole form file.
 */
#include "app/forms/model/QelMask.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "app/forms/model/QelMaskFields.h"
#include "app/forms/model/QelPictureImage.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/hvObject.h"
#include "foundation/hvStreamStrings.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/HexBytes.h"
#include "foundation/testsupport/SourceTree.h"
#include "foundation/testsupport/TempDir.h"
#include "language/declarations/EasyPars.h"

namespace {

// Returns the file's raw content. The tests that use a fixture as a whole first assert that it
// isn't empty, since a loop over an empty string would pass without checking anything.
std::string Fixture(const std::string& name) {
  return ReadTestFile((SourceRoot() / "app/forms/model/testdata" / name).string());
}

std::string FormFixture(int version) { return Fixture("form_v" + std::to_string(version) + ".frm"); }

// Looks up an element by name and casts it, throwing instead of returning null so that a missing
// element ends the test with its name in the message. The cast also accepts derived classes:
// Named<TQelInputField> would take a TQelYesNoField. Where one class serves two type codes, the
// tests therefore check TypeCode as well. The reference points into the page and lives no longer
// than it does.
template <class T>
T& Named(const TQelMaskPage& page, const std::string& name) {
  TQelMaskElement* e = page.FindElement(name);
  if (!e) throw std::runtime_error("no element " + name);
  T* typed = dynamic_cast<T*>(e);
  if (!typed) throw std::runtime_error("element of another class: " + name);
  return *typed;
}

// Turns the outcome of a call into a string, so that a refusal and a success can be compared in
// the same way. Only Exception and its descendants are caught; another exception type leaves the
// helper and fails the test.
std::string MessageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.what();
  }
  // The damage test compares against this exact text to recognise a successful load, so both
  // places must change together.
  return "(no exception)";
}

// The seventeen fixtures are held to one list of expectations. Each condition on v marks a version
// from which a field is stored, or up to which the loader supplies or converts a value. A change
// in the loader for one version should therefore move only the lines with that bound.
TEST(FormFile, EveryVersionLoadsWithItsDifferences) {
  for (int v = 43; v <= 59; ++v) {
    SCOPED_TRACE("version " + std::to_string(v));
    const std::string bytes = FormFixture(v);
    ASSERT_FALSE(bytes.empty());
    TQelMask m;
    // FromBytes returns the version found in the file, not the one the model would be written in.
    // The empty second argument means there is no file path, so linked file names stay as stored.
    ASSERT_EQ(TQelFormFile::FromBytes(bytes, "", m), v);

    ASSERT_EQ(m.GetFormatCount(), 2);
    // \xDF is the single Latin-1 byte for the sharp s: names in the model are compared in the
    // one-byte encoding, not as UTF-8.
    EXPECT_EQ(m.GetFormat(1).Name, "Gro\xDF und fett");
    // Font heights fit 254 units to the inch, with the sign kept: 24 points give 24 * 254 / 72 =
    // 84.67, rounded to 85.
    EXPECT_EQ(m.GetFormat(1).Font.Height(), -85);
    EXPECT_EQ(m.GetFormat(1).Font.Weight(), 700);
    EXPECT_TRUE(m.GetFormat(1).Font.Italic());
    EXPECT_EQ(m.GetFormat(1).Font.FaceName(), "Times New Roman");
    EXPECT_EQ(m.GetFormat(1).Color, 0x0000FFu);
    EXPECT_EQ(m.GetColor(15), 0x0010000Fu);
    EXPECT_EQ(m.GridWord1, 2);
    EXPECT_EQ(m.GridStep, 16);
    EXPECT_EQ(m.GridWord2, 3);
    EXPECT_EQ(m.GridWord3, 4);
    EXPECT_EQ(m.ShowGrid, -1);
    EXPECT_EQ(m.SnapToGrid, 0);
    // The condition groups as (v >= 57 || v == 43) ? 0 : 1, so versions 44 to 56 expect 1 and both
    // ends of the range expect 0.
    EXPECT_EQ(m.ShowSortOrderList, v >= 57 || v == 43 ? 0 : 1);
    EXPECT_EQ(m.ShowTabs, -1);
    EXPECT_EQ(m.TabFormat, 3);
    EXPECT_EQ(m.TablePage, 1);
    EXPECT_EQ(m.ValidityCondition, "Betrag > 0");
    EXPECT_EQ(m.ValidityErrorMessage, "Betrag fehlt");
    EXPECT_EQ(m.OnOpen, "Oeffnen");
    EXPECT_EQ(m.OnAfterLeave, "Danach");

    ASSERT_EQ(m.GetPageCount(), 2);
    const TQelMaskPage& page = m.GetPage(0);
    EXPECT_EQ(page.Caption, "Seite 1");
    EXPECT_EQ(page.Width, 4800);
    EXPECT_EQ(page.PageWord2, 4);
    EXPECT_EQ(page.PageByte, 9);
    // A group page is a page of a derived class. The cast proves that the loader created that
    // class from the page kind, which a caption check could not show.
    auto* group = dynamic_cast<TQelGroupPage*>(&m.GetPage(1));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GroupExpression, "KUNDE");
    EXPECT_EQ(group->GetElementCount(), 1);

    // The base record.
    auto& betrag = Named<TQelInputField>(page, "Betrag");
    EXPECT_EQ(betrag.Anchors, v < 45 ? 27 : 3);
    EXPECT_EQ(betrag.Hint, "Hinweis Betrag");
    EXPECT_EQ(betrag.Left, 10);
    EXPECT_EQ(betrag.Bottom, 80);
    EXPECT_EQ(betrag.FontNo, 1);
    EXPECT_EQ(betrag.ElementByte, 7);
    EXPECT_EQ(betrag.Visible, 1);
    // Input fields.
    EXPECT_EQ(betrag.DataField, "BETRAG");
    EXPECT_EQ(betrag.ReadOnly, 1);
    EXPECT_EQ(betrag.EnableNewOnly, -1);
    EXPECT_EQ(betrag.EnableCondition, "Nr > 0");
    EXPECT_EQ(betrag.OnExitAction.Text, "Exit()");
    // Below version 55 the record has no focus colour, yet the expected value isn't the
    // constructor's 0xFF000005. Loading an old file must end with white here, so relying on the
    // member default would break this.
    EXPECT_EQ(betrag.ColorFocused, v >= 55 ? 0x00C0FFEEu : 0x00FFFFFFu);
    EXPECT_EQ(betrag.InputWord, 0x1234);
    EXPECT_EQ(betrag.LineCount, 2);
    EXPECT_EQ(betrag.FloatMinValue, -1.5);
    EXPECT_EQ(betrag.FloatMaxValue, 99.25);
    EXPECT_EQ(betrag.ValueList, "a\r\nb");
    EXPECT_EQ(betrag.Comment, v >= 45 ? "Kommentar" : "");
    EXPECT_EQ(betrag.LookupIndexName, v >= 45 ? "NachName" : "");
    auto& datum = Named<TQelInputField>(page, "Datum_Text");
    // Version 43 stores an input template, which loading turns into an edit mask: each # becomes
    // 0, and the ; makes the next # a literal, written as \#. Later versions keep the text as it
    // is. The same pair stands first in InputTemplatesOfVersion43.
    EXPECT_EQ(datum.Pattern, v <= 43 ? "00.00\\#" : "##.##;#");
    EXPECT_EQ(datum.PatternText2, "alt");
    EXPECT_EQ(datum.AutoEntryKind, 1);
    EXPECT_EQ(datum.AutoEntry, "Heute()");
    EXPECT_EQ(datum.LookupColumns, "Name;Ort");
    auto& nummer = Named<TQelInputField>(page, "Nummer");
    EXPECT_EQ(nummer.IntMinValue, -5);
    EXPECT_EQ(nummer.IntMaxValue, 500);
    EXPECT_EQ(nummer.AutoEntryKind, 2);  // kept without a text
    EXPECT_EQ(Named<TQelInputField>(page, "Bedingt").ErrorMessage, "Nicht 0");
    EXPECT_EQ(Named<TQelInputField>(page, "Bedingt").EntryHelpKind, ehLookupOnly);
    auto& aktiv = Named<TQelYesNoField>(page, "Aktiv");
    EXPECT_EQ(aktiv.Alignment, v <= 43 ? 2 : 0);
    EXPECT_EQ(aktiv.Caption, "Ist aktiv");
    EXPECT_EQ(Named<TQelSelectionField>(page, "Anrede").Values, (std::vector<std::string>{"H", "F"}));
    // Radio buttons and selection lists share TQelSelectionField, so the cast alone can't tell
    // them apart. The type code and the subtype, 4 against the constructor's 5, do.
    EXPECT_EQ(Named<TQelSelectionField>(page, "Radio").TypeCode, qtRadio);
    EXPECT_EQ(Named<TQelSelectionField>(page, "Radio").Subtype, 4);
    EXPECT_EQ(Named<TQelLinkField>(page, "Kunde").LinkFormName, "Auswahl");
    EXPECT_EQ(Named<TQelLinkField>(page, "Kunde").AdlWord, 77);
    auto& termin = Named<TQelDateTimePickerField>(page, "Termin");
    EXPECT_EQ(termin.ShowClearButton, 1);
    EXPECT_EQ(termin.ShowNowButton, 0);
    EXPECT_EQ(termin.MaxValue, 45000.5);
    EXPECT_EQ(Named<TQelDateTimePickerField>(page, "Zeit2").TypeCode, qtDateTime2);
    EXPECT_EQ(Named<TQelDateTimePickerField>(page, "Zeit2").MinValue, -1.0);
    EXPECT_NE(dynamic_cast<TQelAutoNoField*>(page.FindElement("Lfd")), nullptr);
    EXPECT_NE(dynamic_cast<TQelRelationField*>(page.FindElement("Posten")), nullptr);
    auto& notiz = Named<TQelMemoField>(page, "Notiz");
    EXPECT_EQ(notiz.MemoText, "memotext");
    EXPECT_EQ(notiz.AllowExport, 0);
    // Before version 46 the flag isn't in the record and the constructor's 1 remains; WantReturns
    // behaves likewise before 55 with its default 0.
    EXPECT_EQ(notiz.PlainText, v >= 46 ? 0 : 1);
    EXPECT_EQ(notiz.WantReturns, v >= 55 ? 1 : 0);
    EXPECT_EQ(notiz.ColorFocused, v >= 55 ? 0x00ABCDEFu : 0x00FFFFFFu);
    auto& foto = Named<TQelPictureField>(page, "Foto");
    EXPECT_EQ(foto.PictureText, "bildtext");
    EXPECT_EQ(foto.ShowMode, 1);
    EXPECT_EQ(foto.ClickAction.Kind, 0);

    // Layout elements.
    EXPECT_EQ(Named<TQelFrameElement>(page, "Rahmen1").Caption, "Adresse");
    // In files before version 59 an element without a name receives one made of its type name and
    // a number, and a name that is no identifier is converted. From 59 on both are kept as stored,
    // so the empty string is itself the key to look up.
    const std::string repaired = v < 59 ? std::string("Beschriftung1") : std::string();
    EXPECT_EQ(Named<TQelLabelElement>(page, repaired).Caption, "ohne Namen");
    const std::string digitName = v < 59 ? EasyMakeIdentifier("1 Feld") : std::string("1 Feld");
    auto& ziffer = Named<TQelLabelElement>(page, digitName);
    EXPECT_EQ(ziffer.Caption, "Ziffer vorn");
    EXPECT_EQ(ziffer.FrameType, -1);
    EXPECT_EQ(ziffer.Visible, v < 53 ? 0 : 1);
    auto& summe = Named<TQelExpressionElement>(page, "Summe");
    EXPECT_EQ(summe.DisplayKind, 6);
    EXPECT_EQ(summe.Formula, "A + B");
    EXPECT_EQ(Named<TQelExpressionElement>(page, "Leer").Formula, "");
    EXPECT_EQ(Named<TQelReferenceElement>(page, "Verweis").Action.Text, "https://example.org/");
    auto& fliess = Named<TQelFormattedTextElement>(page, "Fliess");
    // The 556 characters arrive in pieces of 255. The first takes one more because the cut would
    // fall between CR and LF, which gives 256 + 255 + 45.
    ASSERT_EQ(fliess.Lines.size(), 3u);
    EXPECT_EQ(fliess.Lines[0].size(), 256u);  // ends with CR: the LF comes along
    EXPECT_EQ(fliess.Lines[1].size(), 255u);
    EXPECT_EQ(fliess.Lines[2].size(), 45u);
    auto& strich = Named<TQelLineElement>(page, "Strich");
    EXPECT_EQ(strich.Orientation, 0);  // 5 is out of range
    EXPECT_EQ(strich.Direction, 2);
    EXPECT_EQ(Named<TQelHTMLCommand>(page, "Html").Command, "<br>");
    EXPECT_EQ(Named<TQelTimerElement>(page, "Uhr").Enabled, v >= 51 ? 0 : 1);
    EXPECT_EQ(Named<TQelTimerElement>(page, "Uhr").Interval, 25);
    EXPECT_EQ(Named<TQelTimerElement>(page, "Uhr").Action.Text, "Tick()");
    auto& karte = Named<TQelCardElement>(page, "Karte");
    ASSERT_EQ(karte.Entries.size(), 2u);
    EXPECT_EQ(karte.Entries[1].Action.Text, "http://x/");
    auto& knopf = Named<TQelMacroField>(page, "Knopf");
    EXPECT_EQ(knopf.Caption, "&Los");
    EXPECT_EQ(knopf.Action.Kind, 1);
    EXPECT_EQ(knopf.Action.Text, "Los()");
    EXPECT_EQ(knopf.ButtonText3, "drei");
    // QelBmpImageLength works out the length from the image data. Equality with the stored size
    // shows that the reader took neither too few bytes nor some of the next field.
    EXPECT_EQ(QelBmpImageLength(knopf.Glyph), knopf.Glyph.size());
    EXPECT_FALSE(knopf.Glyph.empty());
    EXPECT_TRUE(Named<TQelMacroField>(page, "KnopfOhne").Glyph.empty());
    auto& link = Named<TQelLogoField>(page, "BildLink");
    EXPECT_FALSE(link.Embedded);
    EXPECT_EQ(link.FileName, "bilder\\logo.bmp");
    EXPECT_EQ(link.Action.Kind, 2);
    EXPECT_FALSE(Named<TQelLogoField>(page, "BildLeer").Embedded);
    // Each picture read to its last byte: the action record after it is intact.
    for (const char* format : {"bmp", "gif", "jpg", "wmf"}) {
      // The fixtures below version 54 hold only the bitmap among these four; the check after the
      // loop confirms that the GIF element is really absent there.
      if (v < 54 && std::string(format) != "bmp") continue;
      auto& logo = Named<TQelLogoField>(page, std::string("Bild_") + format);
      EXPECT_TRUE(logo.Embedded) << format;
      ASSERT_NE(logo.Picture, nullptr) << format;
      EXPECT_EQ(logo.Picture->Format, format);
      EXPECT_EQ(QelPictureImageLength(format, logo.Picture->Image), logo.Picture->Image.size()) << format;
      EXPECT_EQ(logo.Action.Text, std::string("Klick_") + format + "()");
    }
    EXPECT_EQ(page.FindElement("Bild_gif") != nullptr, v >= 54);

    // Containers.
    auto& reiter = Named<TQelPageControlElement>(page, "Reiter");
    EXPECT_EQ(reiter.ShowTabs, v >= 49 ? 0 : -1);
    EXPECT_EQ(reiter.AlignClient, v >= 56 ? 1 : 0);
    EXPECT_EQ(reiter.PageFontNo, v >= 58 ? 1 : 0);
    ASSERT_EQ(reiter.GetPageCount(), 1);
    EXPECT_EQ(reiter.GetPage(0).Caption, "Innen");
    // Elements on the pages inside a page control appear from version 48 on. The search for
    // INNENTEXT further down depends on the same bound.
    EXPECT_EQ(reiter.GetPage(0).GetElementCount(), v >= 48 ? 1 : 0);
    auto& positionen = Named<TQelConnectionField>(page, "Positionen");
    EXPECT_EQ(positionen.TableName, "Posten");
    EXPECT_EQ(positionen.GridOptions, 0x7F);
    EXPECT_EQ(positionen.Sorting, "NachNr");
    // Here the value for old files equals the usual default colour, unlike the focus colour of
    // input fields, which becomes white.
    EXPECT_EQ(positionen.GridColor, v >= 48 ? 0x00EEEEEEu : 0xFF000005u);
    EXPECT_EQ(positionen.MasterName, v >= 57 ? "" : "Form");
    EXPECT_EQ(positionen.Action.Text, v >= 50 ? "Sub()" : "");
    ASSERT_EQ(positionen.Mask->GetPageCount(), 1);
    EXPECT_EQ(positionen.Mask->GetPage(0).GetElement(0).Name, "Spalte");
    EXPECT_TRUE(positionen.Mask->MenuFilter.Absent);
    // The mask's search ignores case and descends into the mask nested in a connection field. It
    // must return the very same object, not a copy, hence the comparison of addresses.
    EXPECT_EQ(m.FindElement("spalte"), &positionen.Mask->GetPage(0).GetElement(0));
    // This name lies on a page inside the page control, so the search has to enter those pages
    // too.
    EXPECT_EQ(m.FindElement("INNENTEXT") != nullptr, v >= 48);

    // Menu, tool bar and shortcuts.
    ASSERT_FALSE(m.MenuFilter.Absent);
    ASSERT_EQ(m.MenuFilter.Items.size(), 4u);
    EXPECT_EQ(m.MenuFilter.Items[0]->Kind, 1001);
    // A cast to a reference throws std::bad_cast if the item has another class, so a wrong item
    // type fails the test at this point.
    EXPECT_EQ(dynamic_cast<TAdditionalFilterItem&>(*m.MenuFilter.Items[2]).Command, "Form.Tu()");
    auto& sub = dynamic_cast<TSubFilterItem&>(*m.MenuFilter.Items[3]);
    EXPECT_EQ(sub.Name, "Unter 1");
    EXPECT_EQ(sub.SubMenu->Items.size(), 3u);
    ASSERT_EQ(m.ToolbarFilter.Tools.size(), 3u);
    EXPECT_FALSE(m.ToolbarFilter.Tools[0].Glyph.empty());
    EXPECT_TRUE(m.ToolbarFilter.Tools[1].Glyph.empty());  // marker 5: no bitmap
    EXPECT_EQ(m.ToolbarFilter.Tools[1].Text, "Trenner");
    EXPECT_EQ(m.ToolbarFilter.Tools[2].Text, "Form.Mach_Was");
    ASSERT_EQ(m.AccelFilter.Accels.size(), 2u);
    EXPECT_EQ(m.AccelFilter.Accels[0].Key, 0x46);
    EXPECT_EQ(m.AccelFilter.Accels[0].ShiftFlags, 12);
    EXPECT_EQ(m.AccelFilter.Accels[1].Text, "P()");
  }
}

// Byte equality needs a fixture already in the writer's own form, which is why this test has its
// own file beside form_v59.frm. Comparing hex text makes a difference readable in the failure
// output.
TEST(FormFile, Version59IsWrittenByteForByte) {
  const std::string bytes = Fixture("form_v59_written.frm");
  ASSERT_FALSE(bytes.empty());
  TQelMask m;
  TQelFormFile::FromBytes(bytes, "", m);
  EXPECT_EQ(HexOfBytes(TQelFormFile::ToBytes(m)), HexOfBytes(bytes));

  // Through the file: the linked logo is absolute in memory, relative on disk.
  TempDir dir;
  WriteTestFile(dir.File("Kunden.frm"), bytes);
  TQelMask fromFile;
  // The file was created as Kunden.frm but is opened in capitals, so Load has to find it without
  // regard to case even where the file system distinguishes it.
  EXPECT_EQ(TQelFormFile::Load(dir.File("KUNDEN.FRM"), fromFile), 59);
  // With a path given, the linked name becomes absolute, based on the form's folder. Loaded from
  // bytes without a path, the same kind of link keeps its stored text, as the version test shows.
  EXPECT_EQ(Named<TQelLogoField>(fromFile.GetPage(0), "BildLink").FileName, dir.File("bilder/logo.bmp"));
  TQelFormFile::Save(dir.File("Kunden.frm"), fromFile);
  EXPECT_EQ(ReadTestFile(dir.File("Kunden.frm")), bytes);
  // Saving must convert the link to relative form only for the output. If it altered the model,
  // the mask still open in memory would lose its absolute path.
  EXPECT_EQ(Named<TQelLogoField>(fromFile.GetPage(0), "BildLink").FileName, dir.File("bilder/logo.bmp"));
}

// Models are compared through their written bytes. An old fixture can't be compared with the
// output directly because writing produces version 59, so the first output becomes the reference
// for the reloaded model and for the assigned copy.
TEST(FormFile, EveryVersionRoundTripsAsAnEqualModel) {
  for (int v = 43; v <= 59; ++v) {
    TQelMask m;
    TQelFormFile::FromBytes(FormFixture(v), "", m);
    const std::string written = TQelFormFile::ToBytes(m);
    TQelMask again;
    EXPECT_EQ(TQelFormFile::FromBytes(written, "", again), 59);
    EXPECT_EQ(HexOfBytes(TQelFormFile::ToBytes(again)), HexOfBytes(written)) << v;
    TQelMask copy;
    copy.Assign(m);
    EXPECT_EQ(TQelFormFile::ToBytes(copy), written) << v;
    // Element copies are equal in every stored field.
    for (const auto& e : m.GetPage(0).Elements) {
      ThvMemoryStream a, b;
      QelWriteMaskElement(a, *e);
      QelWriteMaskElement(b, *e->Clone());
      // The sizes must agree before memcmp runs: with a shorter clone it would read past the end
      // of the second buffer.
      ASSERT_EQ(a.GetSize(), b.GetSize()) << e->Name;
      EXPECT_EQ(std::memcmp(a.Memory(), b.Memory(), a.GetSize()), 0) << e->Name;
    }
  }
}

// A version-v form holding one page of the kind with one element entry.
std::string MinimalForm(int v, const std::string& entry, int16_t pageKind = 0) {
  ThvMemoryStream s;
  auto w16 = [&](int x) { hvWriteU16(s, static_cast<uint16_t>(x)); };
  // Six bytes of file mark and the two-byte version make an eight-byte header. The refusal test
  // patches offsets 5 and 6, and the random damage starts at offset 8, so all of them depend on
  // this layout.
  s.WriteBuffer("WVLNMS", 6);
  w16(v);
  w16(0);                                   // formats
  for (int i = 0; i < 16; ++i) hvWriteI32(s, 0);  // colours
  for (int i = 0; i < 6; ++i) w16(0);       // designer words
  w16(1);                                   // pages
  w16(pageKind);
  w16(0);  // caption
  w16(100);
  w16(100);
  hvWriteI32(s, 0);
  w16(0);
  w16(0);
  w16(0);  // enable condition
  hvWriteU8(s, 0);
  w16(1);
  // The entry goes in unchecked, right after an element count of 1, so it must bring its own type
  // code and complete record. Otherwise the reader takes the page fields that follow as part of
  // the element.
  s.WriteBuffer(entry.data(), static_cast<int32_t>(entry.size()));
  // The group expression follows the elements and exists only for page kind 1. Writing it for
  // another kind would shift everything after it by two bytes.
  if (pageKind == 1) w16(0);  // group expression
  hvWriteU8(s, 1);
  w16(0);
  hvWriteI32(s, 0);
  w16(0);
  for (int i = 0; i < 7; ++i) w16(0);
  // A definition that is absent is the single word -1, which the lambda's cast turns into ff ff.
  for (int i = 0; i < 3; ++i) w16(-1);
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

// An element entry: type code, base record (v59, name "E"), then `rest`.
std::string Entry(int16_t code, const std::string& rest) {
  // The base record comes from the model's own writer, so it has the current layout and fits only
  // a form of version 59. Using TQelMaskElement itself writes the common part alone; the fields of
  // the concrete type have to come in rest.
  ThvMemoryStream s;
  hvWriteU16(s, static_cast<uint16_t>(code));
  TQelMaskElement base(code);
  base.Name = "E";
  base.SaveToStream(s);
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize())) + rest;
}

TEST(FormFile, RefusedFilesAndElements) {
  const std::string good = FormFixture(59);
  struct Case {
    const char* what;
    std::string bytes;
    std::string message;
  };
  std::string wrongMagic = good;
  wrongMagic[5] = 'X';
  std::string v42 = good, v60 = good;
  // The version is stored low byte first, so changing offset 6 is enough for any number below 256.
  v42[6] = 42;
  v60[6] = 60;
  // An input field entry with validation kind and entry help kind patched.
  auto inputEntry = [](int16_t validation, int16_t help) {
    // The writer refuses an unknown validation kind, as the end of this test checks, so such a
    // record can't be produced from a model. A default field is written with both kinds 0 and then
    // patched.
    TQelInputField f;
    ThvMemoryStream all;
    QelWriteMaskElement(all, f);
    // Counted from the end: three empty texts take 3 * 2 = 6 bytes, the password flag 1, the help
    // kind 2 and the validation kind 2, together 11. The validation kind thus starts at size - 11
    // and the help kind at size - 9. A new field at the end of the input record moves these
    // offsets.
    std::string bytes(reinterpret_cast<const char*>(all.Memory()), static_cast<size_t>(all.GetSize()));
    // After the validation kind 0: entry help kind, password, three texts.
    bytes[bytes.size() - 11] = static_cast<char>(validation & 0xFF);
    bytes[bytes.size() - 10] = static_cast<char>(validation >> 8);
    bytes[bytes.size() - 9] = static_cast<char>(help & 0xFF);
    bytes[bytes.size() - 8] = static_cast<char>(help >> 8);
    return bytes;
  };
  // Element codes 11 and -17 lie one step outside the range -16 to 10 that the factory test walks
  // through. The page kind cases carry the entry f9 ff, which is -7 and has no record, so the page
  // kind is the only thing wrong with them.
  const Case cases[] = {
      {"magic", wrongMagic, kQelWrongFormFile},
      {"short", "WVLN", kQelWrongFormFile},
      {"version 42", v42,
       "Alte Version der Formulardatei K.frm.\r\nVorlaneDB Studio setzt Formulardateien von QEL 3 voraus. Bitte "
       "öffnen Sie das Formular in QEL 3, ändern Sie es etwas ab und speichern Sie es dann wieder."},
      {"version 60", v60,
       "Das Formular K.frm wurde mit einer neueren VorlaneDB Studio Version bearbeitet und kann daher nicht "
       "geöffnet werden.\r\nInstallieren Sie bitte die aktuellste VorlaneDB Studio Version oder wenden Sie sich an "
       "den Hersteller."},
      {"element 11", MinimalForm(59, BytesFromHex("0b 00")), "Unbekannter Typ für Maskenelement 11."},
      {"element -17", MinimalForm(59, BytesFromHex("ef ff")), "Unbekannter Typ für Maskenelement -17."},
      {"page kind 8", MinimalForm(59, BytesFromHex("f9 ff"), 8), "Unbekannter Typ für Masken-Seite."},
      {"page kind -1", MinimalForm(59, BytesFromHex("f9 ff"), -1), "Unbekannter Typ für Masken-Seite."},
      {"logo kind 3", MinimalForm(59, Entry(-5, BytesFromHex("00 00 03 00"))),
       "Unbekannter Bildtyp beim Laden eines Logos"},
      {"formula kind 2", MinimalForm(59, Entry(-4, BytesFromHex("00 01 01 00 02 00"))),
       "Unbekannter Typ für automatischen Eintrag eines Formelelements."},
      {"validation 5", MinimalForm(59, inputEntry(5, 0)),
       "Unbekannter Typ für Eingabekontrolle."},
      {"entry help 5", MinimalForm(59, inputEntry(0, 5)),
       "Unbekannter Typ für Eingabekontrolle."},
      {"entry help -1", MinimalForm(59, inputEntry(0, -1)),
       "Unbekannter Typ für Eingabekontrolle."},
      {"picture without its end", MinimalForm(59, Entry(-5, BytesFromHex("00 00 02 00 03 00 67 69 66 47 49 46"))),
       kQelWrongFormFile},
  };
  for (const Case& c : cases) {
    TQelMask m;
    // The path is passed so that the version messages can name the file; they show K.frm without
    // its folder.
    EXPECT_EQ(MessageOf([&] { TQelFormFile::FromBytes(c.bytes, "/ordner/K.frm", m); }), c.message) << c.what;
  }
  // The element entry helpers themselves make a loadable form.
  TQelMask ok;
  // Without this check the refusals above could come from a mistake in the helpers instead of the
  // value under test.
  EXPECT_EQ(TQelFormFile::FromBytes(MinimalForm(59, BytesFromHex("f9 ff")), "", ok), 59);
  EXPECT_EQ(ok.GetPage(0).GetElementCount(), 0);  // -7 takes no bytes
  EXPECT_EQ(TQelFormFile::FromBytes(MinimalForm(59, Entry(-8, "")), "", ok), 59);

  // Writing refuses what reading refuses.
  TQelExpressionElement expression;
  // The value is set directly on the member and is caught only on saving. A model with an unknown
  // kind therefore can't become a file that the reader would reject.
  expression.HasFormula = 2;
  TQelInputField input;
  input.ValidationKind = 5;
  ThvMemoryStream s;
  EXPECT_EQ(MessageOf([&] { expression.SaveToStream(s); }),
            "Unbekannter Typ für automatischen Eintrag eines Formelelements.");
  EXPECT_EQ(MessageOf([&] { input.SaveToStream(s); }), "Unbekannter Typ für Eingabekontrolle.");
}

TEST(FormFile, MenusNestUpTo32Levels) {
  TQelMask m;
  EXPECT_EQ(TQelFormFile::FromBytes(Fixture("form_menu_depth32.frm"), "", m), 59);
  int depth = 0;
  const TMenuFilter* menu = &m.MenuFilter;
  // The walk follows the first item of each menu and stops when that item isn't a submenu. The
  // fixture's innermost menu must therefore hold an ordinary item, as Items[0] needs one to exist.
  while (auto* sub = dynamic_cast<const TSubFilterItem*>(menu->Items[0].get())) {
    menu = sub->SubMenu.get();
    ++depth;
  }
  EXPECT_EQ(depth, 32);
  EXPECT_TRUE(m.ToolbarFilter.Absent);
  EXPECT_FALSE(m.AccelFilter.Absent);
  EXPECT_TRUE(m.AccelFilter.Accels.empty());
  // Written back: absent as -1 alone, present and empty as 0.
  const std::string bytes = TQelFormFile::ToBytes(m);
  // The last four bytes are the tool bar and then the shortcuts: ff ff for absent, 00 00 for a
  // list that is present with no entries. Mixing the two up would change the form's meaning on the
  // next load.
  EXPECT_EQ(HexOfBytes(bytes.substr(bytes.size() - 4)), "ff ff 00 00");

  TQelMask deeper;
  // One level more is refused as a wrong form file, so 32 is the exact limit and both sides of it
  // are tested.
  EXPECT_EQ(MessageOf([&] { TQelFormFile::FromBytes(Fixture("form_menu_depth33.frm"), "", deeper); }),
            kQelWrongFormFile);
}

TEST(FormModel, SubmenuStoredAbsentStaysAbsent) {
  // One submenu entry named "U" whose own definition is stored as -1.
  const std::string bytes = BytesFromHex("01 00 ff ff 01 00 55 ff ff");
  ThvMemoryStream s;
  s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
  // Writing leaves the position at the end; without the reset, loading would start there and find
  // no data.
  s.SetPosition(0);
  TMenuFilter menu;
  menu.LoadFromStream(s, 59);
  // All bytes must be consumed. In a real file the data behind the menu would otherwise be read
  // from the wrong place.
  EXPECT_EQ(s.GetPosition(), s.GetSize());
  ASSERT_EQ(menu.Items.size(), 1u);
  auto& sub = dynamic_cast<TSubFilterItem&>(*menu.Items[0]);
  EXPECT_EQ(sub.Name, "U");
  EXPECT_TRUE(sub.SubMenu->Absent);
  ThvMemoryStream out;
  menu.SaveToStream(out);
  EXPECT_EQ(HexOfBytes(std::string(reinterpret_cast<const char*>(out.Memory()), static_cast<size_t>(out.GetSize()))),
            HexOfBytes(bytes));
  // A new submenu is present and empty.
  EXPECT_FALSE(TSubFilterItem().SubMenu->Absent);
}

TEST(FormModel, InputTemplatesOfVersion43) {
  // Letters for upper case are wrapped in > and <, with neighbours sharing one pair: &&& gives
  // >LLL<, while in &;x! the literal \x ends the first run and ! opens a second. Characters with a
  // meaning in the edit mask, such as a, 9 and _, get a backslash, but b and x stay bare. The
  // split literal "?" "?/" keeps older compilers from reading a trigraph.
  const std::pair<std::string, std::string> cases[] = {
      {"##.##;#", "00.00\\#"},
      {"&&&", ">LLL<"},
      {"a>b", "\\a\\>b"},
      {"!!", ">CC<"},
      {"?" "?/##:@", "LL\\/00\\:C"},
      {";!;;x_", "\\!\\;x\\_"},
      {"9\\0", "\\9\\\\\\0"},
      {"&;x!", ">L<\\x>C<"},
      {"", ""},
  };
  for (const auto& [from, to] : cases) EXPECT_EQ(QelConvertInputTemplate(from), to) << from;
}

TEST(FormModel, FactoryTypeNamesAndFieldTypes) {
  EXPECT_EQ(QelCreateMaskElement(qtNone), nullptr);
  EXPECT_EQ(MessageOf([] { QelCreateMaskElement(11); }), "Unbekannter Typ für Maskenelement 11.");
  // Covers both ends of the known codes. 0 and qtNone are left out because they create no element:
  // for qtNone the factory returns null, as checked above.
  for (int16_t code = -16; code <= 10; ++code) {
    if (code == 0 || code == qtNone) continue;
    auto e = QelCreateMaskElement(code);
    ASSERT_NE(e, nullptr) << code;
    EXPECT_EQ(e->TypeCode, code);
    EXPECT_FALSE(QelElementTypeName(code).empty());
  }
  // The class constructor sets subtype 5 for either code, so the 4 shows that the factory adjusts
  // radio buttons after construction or in its own way.
  EXPECT_EQ(QelCreateMaskElement(qtRadio)->Subtype, 4);
  EXPECT_EQ(QelCreateMaskElement(qtSelection)->Subtype, 5);
  EXPECT_EQ(QelCreateMaskElement(qtYesNo)->Color, 0xFF00000Fu);
  EXPECT_EQ(QelCreateMaskElement(qtConnection)->Color, 0xFF000005u);
  EXPECT_EQ(QelElementTypeName(-3), "Beschriftung");
  EXPECT_EQ(QelElementTypeName(0), "");
  // Each pair is a field type byte and the element code proposed for it; 0, 20 and 127 have no
  // element and give 0. The high bit doesn't count: 0x8E is 0x80 + 14 and gives 10, just as 14
  // does.
  const std::pair<uint8_t, int16_t> fields[] = {{6, 3},  {7, 7},  {15, 7}, {8, 9},  {17, 9}, {9, 4},  {10, 8},
                                                {11, 6}, {12, 2}, {14, 10}, {0, 0}, {20, 0}, {127, 0}, {13, 1},
                                                {1, 1},  {19, 1}, {0x8E, 10}};
  for (auto [type, code] : fields) EXPECT_EQ(QelElementTypeForField(type), code) << int(type);
}

TEST(FormModel, PropertiesFormatsAndNames) {
  TQelMask m;
  auto page = std::make_unique<TQelMaskPage>();
  auto label = QelCreateMaskElement(qtLabel);
  label->Name = "Beschriftung1";
  page->AddElement(std::move(label));
  m.AddPage(std::move(page));
  m.AddPage(std::make_unique<TQelMaskPage>());
  // Property names are matched without regard to case, and true is stored as -1. The text "ja" in
  // the next step isn't accepted as true and resets the value to 0.
  m.SetProperty("showtabs", "true");
  EXPECT_EQ(m.ShowTabs, -1);
  m.SetProperty("ShowTabs", "ja");
  EXPECT_EQ(m.ShowTabs, 0);
  // Starting from 7 shows that the out-of-range text "5" really stores 0 and isn't merely ignored.
  m.TabFormat = 7;
  m.SetProperty("TABFORMAT", "5");
  EXPECT_EQ(m.TabFormat, 0);
  // The height set on the mask goes to its pages, which is why the test adds a second one.
  m.SetProperty("Height", "600");
  EXPECT_EQ(m.GetPage(0).Height, 600);
  EXPECT_EQ(m.GetPage(1).Height, 600);
  m.SetProperty("onopen", "Start");
  EXPECT_EQ(m.OnOpen, "Start");
  // An unknown property name is passed over silently; an exception here would end the test. A
  // known numeric property with text that is no number does throw.
  m.SetProperty("Unbekannt", "x");
  EXPECT_THROW(m.SetProperty("TABLEPAGE", "zwei"), EConvertError);
  m.SetProperty("TABLEPAGE", "-1");
  EXPECT_EQ(m.TablePage, -1);

  TQelLabelElement other;
  // The proposed name is the element's type name with a free number. Number 1 is already used by
  // the label on the first page, so 2 follows.
  EXPECT_EQ(m.MakeUniqueElementName(other), "Beschriftung2");
  EXPECT_NE(m.FindElement("BESCHRIFTUNG1"), nullptr);

  for (int i = 0; i < 3; ++i) m.Formats.push_back(std::make_unique<TQelFormat>());
  m.CreateStandardFormats();
  ASSERT_EQ(m.GetFormatCount(), 11);
  // The literal is split because a hex escape takes all hex digits that follow, and the b of the
  // next letter would be read as one of them.
  EXPECT_EQ(m.GetFormat(4).Name, "\xDC" "berschrift 1");
  EXPECT_EQ(m.GetFormat(4).GetPointSize(), -24);
  EXPECT_EQ(m.GetFormat(4).Font.Weight(), 700);
  EXPECT_EQ(m.GetFormat(10).Name, "Flie\xDF" "text");
  EXPECT_EQ(QelStandardFormatName(9), "Liste 2");
  EXPECT_EQ(QelStandardFormatName(12), "Schriftart 2");

  TQelFormat f;
  // 10 points are 10 * 254 / 72 = 35.28, rounded to 35. In the other direction 127 * 72 / 254
  // gives 36, and the sign is carried through both ways.
  EXPECT_EQ(f.Font.Height(), -35);  // -10 points
  EXPECT_EQ(f.GetPointSize(), -10);
  f.Font.SetHeight(127);  // 36 points exactly
  EXPECT_EQ(f.GetPointSize(), 36);
  // A weight of 600 is enough for the description to say "fett"; 700 isn't required.
  f.Font.SetWeight(600);
  f.Font.SetFaceName("Arial");
  f.Font.SetHeight(-35);
  f.Font.SetUnderline(true);
  EXPECT_EQ(f.GetDescription(), "Standard (Arial 10 pt, fett, unterstrichen, clBlack)");
  // A colour without a known name appears as a dollar sign and eight hex digits, whereas the
  // default black above appears by name.
  f.Color = 0x123456;
  EXPECT_EQ(f.GetDescription(), "Standard (Arial 10 pt, fett, unterstrichen, $00123456)");

  // Clear drops the pages but leaves the formats, so code that reuses a mask must not expect an
  // empty format list.
  m.Clear();
  EXPECT_EQ(m.GetPageCount(), 0);
  EXPECT_EQ(m.GetFormatCount(), 11);
  // 12 is 4 + 8, the two bits for Shift and Ctrl, while Alt is 16. The line after it checks that
  // converting back loses nothing.
  EXPECT_EQ(QelAccelFlagsToShiftState(12), ssShift | ssCtrl);
  EXPECT_EQ(QelShiftStateToAccelFlags(QelAccelFlagsToShiftState(12)), 12);
  EXPECT_EQ(QelShiftStateToAccelFlags(ssAlt), 16);
}

// These are beginnings, not whole messages, because some go on with a type number or the file
// name. A new refusal text in the reader needs an entry here, or the random damage test will
// report it.
const char* const kFormMessages[] = {
    "Wrong form file type.",
    "Unbekannter Typ für Maskenelement",
    "Unbekannter Typ für Masken-Seite.",
    "Unbekannter Bildtyp beim Laden eines Logos",
    "Unbekannter Typ für Eingabekontrolle.",
    "Unbekannter Typ für automatischen Eintrag eines Formelelements.",
    "Alte Version der Formulardatei",
    "Das Formular",
};

// rfind with position 0 can match only at the start of the text, so this is a prefix test and a
// known phrase further inside doesn't count.
bool IsFormMessage(const std::string& m) {
  for (const char* known : kFormMessages)
    if (m.rfind(known, 0) == 0) return true;
  return false;
}

// Lists only fixtures that load as they stand. The menu with 33 levels is left out because it is
// refused even undamaged.
std::vector<std::string> AllFormFixtures() {
  std::vector<std::string> names;
  for (int v = 43; v <= 59; ++v) names.push_back("form_v" + std::to_string(v) + ".frm");
  names.push_back("form_v59_written.frm");
  names.push_back("form_menu_depth32.frm");
  return names;
}

TEST(FormFileDamage, EveryCutGivesTheFormFileMessage) {
  for (const std::string& name : AllFormFixtures()) {
    const std::string bytes = Fixture(name);
    ASSERT_FALSE(bytes.empty()) << name;
    // Runs from the empty string up to one byte short of the whole, so the reader has to notice
    // the end of data in any field, including the very last one.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
      TQelMask m;
      const std::string message = MessageOf([&] { TQelFormFile::FromBytes(bytes.substr(0, cut), "", m); });
      ASSERT_EQ(message, kQelWrongFormFile) << name << " cut at " << cut;
    }
  }
}

TEST(FormFileDamage, RandomByteChangesLoadOrGiveAFormMessage) {
  const int rounds = EnvironmentCount("VLN_DAMAGE_ROUNDS", 100);
  // The fixed seed makes the sequence the same on each run, so a reported fixture and round can be
  // reproduced. The number of rounds must also be the same, since it decides where the sequence
  // stands when the next fixture begins.
  std::mt19937 random(67);
  for (const std::string& name : AllFormFixtures()) {
    const std::string good = Fixture(name);
    for (int round = 0; round < rounds; ++round) {
      std::string bytes = good;
      const int changes = 1 + static_cast<int>(random() % 4);
      // Offsets run from 8 to the last byte, leaving the file mark and version intact. Otherwise
      // many rounds would end at the header check and never reach the record readers.
      for (int i = 0; i < changes; ++i) bytes[8 + random() % (bytes.size() - 8)] = static_cast<char>(random());
      TQelMask m;
      const std::string message = MessageOf([&] { TQelFormFile::FromBytes(bytes, "", m); });
      // Damage may hit a harmless value, so a successful load is accepted. A refusal must use one
      // of the form messages; a general stream or conversion error reaching this point counts as a
      // failure.
      if (message != "(no exception)") {
        EXPECT_TRUE(IsFormMessage(message)) << name << " round " << round << ": " << message;
      }
    }
  }
}

}  // namespace
