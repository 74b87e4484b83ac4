// The report file: headers and versions written by hand, refusals, the
// keeping of foreign reports, round trips over every object kind and
// property, and a save killed at every step of its writing.
#include "app/reports/model/hvReport.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>

#include "app/reports/model/frReportStream.h"
#include "foundation/testsupport/HexBytes.h"
#include "foundation/testsupport/TempDir.h"
#include "platform/hvOSFile.h"

namespace {

// Checks how a report file is read and written: a magic, a version of two bytes, from version 56
// on two strings with their lengths in front, then the report's stream. The files are put together
// from hex pieces, loaded into a report with its adapter, and compared by properties and byte by
// byte after saving. A refused load has to block later saves until a good load follows. Reports in
// a foreign format must come through unchanged, and a save that is broken off must leave a
// complete file behind.
const std::string kMagic = "57 56 4c 4e 52 50";  // "WVLNRP"
// A stream of ours: one page with a band named "B".
const std::string kStream =
    "56 4c 4e 52 53 01 00  01 00 01 00 00 00 00"
    "02 00 26 00 00 00  09 00 00 00 34 08 00 00 9a 0b 00 00 00"
    "  00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00  01 01 00 00 00 00 00 00 00"
    "03 00 2a 00 00 00  01 00 42  00 00 00 00 00 00 00 00 64 00 00 00 14 00 00 00 10 00 00 00"
    "  00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00"
    "00 00 00 00 00 00";
// "Markierung", "Ort = 'Köln'" in Windows-1252.
const std::string kStrings =
    "0a 00 4d 61 72 6b 69 65 72 75 6e 67  0c 00 4f 72 74 20 3d 20 27 4b f6 6c 6e 27";

// The report is declared first, so it is destroyed after the adapter that points to it. The preset
// order and selection differ from those in the files, which shows whether a load replaced them or
// left them alone.
struct Loaded {
  TfrReport report;
  ThvReport file;
  Loaded() {
    file.AttachReport(&report);
    file.SortOrder = "Alt";
    file.Selection = "A > 1";
  }
};

// Gives the low byte first, as hex with a trailing space so that more hex can follow: 59 becomes
// "3b 00 " and 32767 becomes "ff 7f ".
std::string Version(int v) {
  std::string hex;
  char b[8];
  std::snprintf(b, sizeof b, "%02x %02x ", v & 0xff, (v >> 8) & 0xff);
  return b;
}

// Versions below 56 hold no strings, so the adapter's preset values must survive the load.
// Versions above 59 are read like 59, and a file without a stream still gives one empty page.
TEST(ReportFile, VersionsAndTheirBodies) {
  const struct {
    const char* what;
    std::string hex;
    int pages;       // pages after loading
    int objects;     // objects on the first page
    bool strings;    // the file's sort order and selection were read
  } cases[] = {
      {"44 alone", kMagic + Version(44), 1, 0, false},
      {"59 alone", kMagic + Version(59), 1, 0, false},
      {"44 with a stream", kMagic + Version(44) + kStream, 1, 1, false},
      {"55 with a stream", kMagic + Version(55) + kStream, 1, 1, false},
      {"56 with strings and a stream", kMagic + Version(56) + kStrings + kStream, 1, 1, true},
      {"59 with strings and a stream", kMagic + Version(59) + kStrings + kStream, 1, 1, true},
      {"60 read as 59", kMagic + Version(60) + kStrings + kStream, 1, 1, true},
      {"32767 read as 59", kMagic + Version(32767) + kStrings + kStream, 1, 1, true},
      {"59 with strings only", kMagic + Version(59) + kStrings, 1, 0, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Loaded l;
    l.file.LoadFromBytes(BytesFromHex(c.hex), "/daten/Liste.ber");
    EXPECT_EQ(l.file.LoadError(), "");
    EXPECT_EQ(l.file.FileName, "/daten/Liste.ber");
    // This has to be a fatal check, because the next line reads page 0.
    ASSERT_EQ(l.report.GetPageCount(), c.pages);
    EXPECT_EQ(l.report.GetPage(0).Objects().size(), static_cast<size_t>(c.objects));
    EXPECT_EQ(l.file.SortOrder, c.strings ? "Markierung" : "Alt");
    EXPECT_EQ(l.file.Selection, c.strings ? "Ort = 'K\xf6ln'" : "A > 1");
  }
}

TEST(ReportFile, WritesVersion59WithBothStringsBeforeTheStream) {
  Loaded l;
  // Starts from a version 44 file, so the expected bytes below also show that saving raises the
  // version.
  l.file.LoadFromBytes(BytesFromHex(kMagic + Version(44) + kStream), "x.ber");
  l.file.SortOrder = "";
  l.file.Selection = "";
  // "3b 00" is version 59, and the four zero bytes are the lengths of two empty strings. The
  // stream follows unchanged.
  EXPECT_EQ(HexOfBytes(l.file.SaveToBytes()), HexOfBytes(BytesFromHex(kMagic + "3b 00 00 00 00 00" + kStream)));

  // Sort order and selection come back byte for byte, empty or not.
  for (const auto& [order, selection] : std::vector<std::pair<std::string, std::string>>{
           {"", ""}, {"Markierung", ""}, {"", "Name = \"\xc4\""}, {"NAME", std::string("a\0b", 3)}}) {
    // The last selection holds a zero byte and is built with its length of 3. Code that stopped at
    // the zero would save "a" and lose the rest.
    l.file.SortOrder = order;
    l.file.Selection = selection;
    const std::string saved = l.file.SaveToBytes();
    Loaded again;
    again.file.LoadFromBytes(saved, "x.ber");
    EXPECT_EQ(again.file.SortOrder, order);
    EXPECT_EQ(again.file.Selection, selection);
    // Saving what was just loaded must give the same bytes, so nothing drifts over repeated saves.
    EXPECT_EQ(again.file.SaveToBytes(), saved);
  }
}

TEST(ReportFile, RefusedFilesKeepTheirMessageAndAreNotOverwritten) {
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
    // A file of the wrong type leaves the report without pages, while one that is too old leaves
    // one page.
    int pages;
  } cases[] = {
      {"empty file", "", kReportWrongFileType, 0},
      {"another magic", BytesFromHex("57 56 4c 4e 4d 53 3b 00"), kReportWrongFileType, 0},
      {"magic cut short", "WVLNR", kReportWrongFileType, 0},
      {"random bytes", BytesFromHex("8f 03 d1 77 00 ff 10 20 30 40 50"), kReportWrongFileType, 0},
      {"version cut short", BytesFromHex(kMagic + "2c"), kReportWrongFileType, 0},
      {"version 42", BytesFromHex(kMagic + Version(42) + kStrings + kStream), kReportTooOld, 1},
      {"version 0", BytesFromHex(kMagic + Version(0)), kReportTooOld, 1},
      {"version -1", BytesFromHex(kMagic + "ff ff"), kReportTooOld, 1},
      {"strings cut short", BytesFromHex(kMagic + Version(59) + "0a 00 4d 61"), kReportWrongFileType, 0},
      {"a damaged stream of ours", BytesFromHex(kMagic + Version(59) + "00 00 00 00 56 4c 4e 52 53 01 00 01 00"),
       kReportWrongFileType, 0},
      {"a legacy body cut short", BytesFromHex(kMagic + Version(43) + "03 00 41"), kReportWrongFileType, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string name = dir.File("Liste.ber");
    // The bytes go to a real file, because the test must also show that a refused save leaves that
    // file untouched.
    WriteTestFile(name, c.bytes);
    Loaded l;
    try {
      l.file.LoadFromFile(name);
      ADD_FAILURE() << "loaded";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // The message outlives the failed load. SaveToFile below has to fail with the same text, so a
    // report that was not read cannot replace the file it came from.
    EXPECT_EQ(l.file.LoadError(), c.message);
    EXPECT_EQ(l.report.GetPageCount(), c.pages);
    // Holds even where the strings are cut short: a load that fails halfway must not leave half of
    // its values in the adapter.
    EXPECT_EQ(l.file.SortOrder, "Alt");
    EXPECT_EQ(l.file.Selection, "A > 1");
    try {
      l.file.SaveToFile(name);
      ADD_FAILURE() << "saved";
    } catch (const Exception& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    // Compares the whole file, so a save that emptied or shortened it before refusing would be
    // noticed.
    EXPECT_EQ(ReadTestFile(name), c.bytes);

    // A good load afterwards lets the report be saved again.
    l.file.LoadFromBytes(BytesFromHex(kMagic + Version(59)), name);
    // The good load must clear the stored message, since that is what lets the same adapter save
    // again.
    EXPECT_EQ(l.file.LoadError(), "");
    EXPECT_NO_THROW(l.file.SaveToFile(name));
  }
}

TEST(ReportFile, ForeignReportsAreKeptAsTheyAre) {
  const std::string foreign = BytesFromHex("54 50 46 30 09 54 66 72 52 65 70 6f 72 74 00 01 02 03 ff");
  {
    // From version 56 the file's strings come first.
    const std::string bytes = BytesFromHex(kMagic + Version(59) + kStrings) + foreign;
    Loaded l;
    l.file.LoadFromBytes(bytes, "f.ber");
    EXPECT_TRUE(l.report.IsForeign());
    // A foreign report still offers one page, though without objects, so callers can ask for page
    // 0 as usual.
    ASSERT_EQ(l.report.GetPageCount(), 1);
    EXPECT_TRUE(l.report.GetPage(0).Items.empty());
    EXPECT_EQ(l.file.SortOrder, "Markierung");
    // The expected file is the loaded one, byte for byte: version 59, both strings, then the
    // foreign bytes.
    EXPECT_EQ(l.file.SaveToBytes(), bytes);
    // Sort order and selection stay editable; the report's bytes do not change.
    l.file.SortOrder = "NAME";
    l.file.Selection = "";
    // The new order takes a length of 4 and its four letters, the empty selection just a length of
    // 0. The foreign bytes behind them must be the same as before.
    EXPECT_EQ(HexOfBytes(l.file.SaveToBytes()),
              HexOfBytes(BytesFromHex(kMagic + Version(59) + "04 00 4e 41 4d 45 00 00") + foreign));
  }
  {
    // Versions 44 to 55 hold only the report's bytes: saved with the
    // adapter's strings in front.
    Loaded l;
    l.file.LoadFromBytes(BytesFromHex(kMagic + Version(50)) + foreign, "f.ber");
    EXPECT_TRUE(l.report.IsForeign());
    // The file held no strings, so the presets are written: "Alt" with length 3 and "A > 1" with
    // length 5. The version rises from 50 to 59.
    EXPECT_EQ(HexOfBytes(l.file.SaveToBytes()),
              HexOfBytes(BytesFromHex(kMagic + Version(59) + "03 00 41 6c 74 05 00 41 20 3e 20 31") + foreign));
  }
}

// ---- every object kind and property

std::string Describe(const TfrView& v) {
  // Writes an object's properties as one line of text, so that two reports can be compared as
  // strings and a failed test shows where they differ. A property missing here would go unnoticed
  // in the round trip, so new ones have to be added.
  std::ostringstream o;
  // Small values are converted to int, because a byte sent to the stream would appear as a
  // character.
  o << int(v.Kind) << ' ' << v.Name << ' ' << v.Left << ' ' << v.Top << ' ' << v.Width << ' ' << v.Height << ' '
    << v.Flags << " [";
  // The mark after each line keeps empty lines visible: "a" alone gives "a|", but "a" with an
  // empty line after it gives "a||".
  for (const std::string& line : v.Memo) o << line << '|';
  o << "] " << int(v.FrameLines) << ' ' << v.FrameWidth << ' ' << v.FrameStyle << ' ' << v.FrameColor << ' '
    << v.FillColor << ' ' << int(v.AlignInBand) << " extra=" << HexOfBytes(v.Extra);
  // The casts are tested one after another and not as alternatives, so an object adds the part of
  // each type it belongs to.
  if (const auto* b = dynamic_cast<const TfrBandView*>(&v))
    o << " band " << int(b->BandType) << ' ' << b->Condition << ' ' << b->ChildBand << ' ' << b->Columns << ' '
      << b->ColumnGap << ' ' << b->ColumnWidth;
  if (const auto* m = dynamic_cast<const TfrMemoView*>(&v)) {
    // The font record is shown as raw bytes, which covers its face, height, weight and style at
    // once.
    std::string font(m->Font.Record.Bytes.begin(), m->Font.Record.Bytes.end());
    o << " memo " << m->Alignment << ' ' << HexOfBytes(font) << ' ' << m->Font.Color << ' ' << int(m->FormatKind)
      << ' ' << m->FormatText;
  }
  if (const auto* r = dynamic_cast<const TfrRichView*>(&v)) o << " rich " << r->RichText;
  if (const auto* p = dynamic_cast<const TfrPictureView*>(&v))
    o << " picture " << int(p->BlobType) << ' ' << HexOfBytes(p->Picture);
  if (const auto* s = dynamic_cast<const TfrSubReportView*>(&v)) o << " sub " << s->SubPage;
  return o.str();
}

std::string Describe(const TfrReport& r) {
  std::ostringstream o;
  o << "double " << r.DoublePass << '\n';
  for (const auto& page : r.Pages) {
    o << "page " << page->PaperSize << ' ' << page->PaperWidth << ' ' << page->PaperHeight << ' '
      << int(page->Orientation) << ' ' << page->MarginLeft << ' ' << page->MarginTop << ' ' << page->MarginRight
      << ' ' << page->MarginBottom << ' ' << page->UseMargins << ' ' << page->Columns << ' ' << page->ColumnGap
      << '\n';
    for (const TfrView* v : page->Objects()) o << "  " << Describe(*v) << '\n';
  }
  return o.str();
}

void SetView(TfrView& v, const std::string& name, int seed) {
  v.Name = name;
  v.Left = seed;
  v.Top = seed + 1;
  v.Width = 1000 + seed;
  v.Height = 50 + seed;
  v.Flags = static_cast<uint32_t>(seed * 7);
  if (v.IsBand()) return;  // bands have no frame
  v.FrameLines = static_cast<uint8_t>(seed % 16);
  v.FrameWidth = seed % 5;
  v.FrameStyle = static_cast<uint16_t>(seed % 6);
  v.FrameColor = 0x00102030u + static_cast<uint32_t>(seed);
  // Odd seeds take the value for no colour and even ones a real colour, so both are stored and
  // read back.
  v.FillColor = seed % 2 ? kfrNoColor : 0x00ABCDEFu;
  v.AlignInBand = static_cast<uint8_t>(seed % 8);
}

// Builds a report for the round trip with values that differ from one object to the next. The band
// and format loops run up to the last-type constants, so a new type is covered once its constant
// moves.
TfrReport EveryObjectKind() {
  TfrReport r;
  r.DoublePass = true;
  TfrPage& first = r.AddPage();
  first.PaperSize = 256;
  first.PaperWidth = 1234;
  first.PaperHeight = 5678;
  first.Orientation = poLandscape;
  first.MarginLeft = 1;
  first.MarginTop = 2;
  first.MarginRight = 3;
  first.MarginBottom = 4;
  first.UseMargins = false;
  first.Columns = 3;
  first.ColumnGap = 18;
  int seed = 1;
  for (int type = 0; type <= kfrLastBandType; ++type) {
    auto b = std::make_unique<TfrBandView>(static_cast<TfrBandType>(type));
    SetView(*b, "Band" + std::to_string(type), seed++);
    // Just the group header gets an expression in brackets; the other bands name a data set.
    b->Condition = type == btGroupHeader ? "[Kunden.Ort]" : "FR_Kunden";
    b->ChildBand = type == btMasterData ? "Band21" : "";
    b->Columns = type % 3;
    b->ColumnGap = type;
    b->ColumnWidth = 100 + type;
    first.Add(std::move(b));
  }
  for (int kind = 0; kind <= kfrLastFormatKind; ++kind) {
    auto m = std::make_unique<TfrMemoView>();
    SetView(*m, "Memo" + std::to_string(kind), seed++);
    // The empty middle line and the bytes above 127 in the last one must both survive saving.
    m->Memo = {"Kunde: [Kunden.Name]", "", "Seite [Seite] von [TOTALPAGES] \xe4\xf6\xfc"};
    m->Alignment = static_cast<uint16_t>(kind == 0 ? 0 : frtaRight | frtaDown);
    m->Font.Record.SetFaceName("Courier New");
    // The height falls with each format kind, -20, -21 and so on, so the memos do not share one
    // font record.
    m->Font.Record.SetHeight(static_cast<int16_t>(-20 - kind));
    m->Font.Record.SetWeight(700);
    m->Font.Record.SetItalic(true);
    m->Font.Color = 0x0000FF;
    m->FormatKind = static_cast<uint8_t>(kind);
    m->FormatText = kind == fmtDate ? "dd.mm.yyyy" : "#,##0.00";
    first.Add(std::move(m));
  }
  auto rich = std::make_unique<TfrRichView>();
  SetView(*rich, "Rich1", seed++);
  rich->Memo = {"[Kunden.Notiz]"};
  rich->RichText = "{\\rtf1\\ansi {\\b fett} normal\\par}";
  first.Add(std::move(rich));
  auto picture = std::make_unique<TfrPictureView>();
  SetView(*picture, "Picture1", seed++);
  picture->BlobType = 1;
  // The length is given because the data contains zero bytes; without it the string would end
  // after the first four of its 11 bytes.
  picture->Picture = std::string("\xff\xd8\xff\xe0\0\x10JFIF\0", 11);
  first.Add(std::move(picture));
  auto blob = std::make_unique<TQelPictureView>();
  SetView(*blob, "Foto", seed++);
  blob->Memo = {"[Kunden.FOTO]"};
  blob->BlobType = 3;
  first.Add(std::move(blob));
  auto line = std::make_unique<TfrLineView>();
  SetView(*line, "Line1", seed++);
  first.Add(std::move(line));
  auto sub = std::make_unique<TfrSubReportView>();
  SetView(*sub, "SubReport1", seed++);
  // Pages count from 0, so this points to the second page, which is added further down.
  sub->SubPage = 1;
  first.Add(std::move(sub));
  TfrPage& second = r.AddPage();
  auto child = std::make_unique<TfrBandView>(btMasterData);
  SetView(*child, "Unterband", seed++);
  child->Condition = "FR_Bestellungen";
  second.Add(std::move(child));
  return r;
}

TEST(ReportFile, EveryObjectKindAndPropertyRoundTrips) {
  TfrReport original = EveryObjectKind();
  ThvReport file;
  file.AttachReport(&original);
  file.SortOrder = "KUNDE";
  file.Selection = "Ort = 'Bonn'";
  const std::string saved = file.SaveToBytes();

  TfrReport loaded;
  ThvReport again;
  again.AttachReport(&loaded);
  again.LoadFromBytes(saved, "alle.ber");
  EXPECT_EQ(Describe(loaded), Describe(original));
  EXPECT_EQ(again.SortOrder, "KUNDE");
  EXPECT_EQ(again.Selection, "Ort = 'Bonn'");
  // Beyond equal properties the bytes must match too, which also catches stored values that
  // Describe does not show.
  EXPECT_EQ(again.SaveToBytes(), saved);

  // Through the disk too.
  TempDir dir;
  again.SaveToFile(dir.File("alle.ber"));
  TfrReport fromDisk;
  ThvReport third;
  third.AttachReport(&fromDisk);
  // The file was saved in small letters and is asked for in capitals, so loading has to find it
  // whatever the case, even on a file system that tells them apart.
  third.LoadFromFile(dir.File("ALLE.BER"));
  EXPECT_EQ(Describe(fromDisk), Describe(original));
}

// ---- a save killed at each of its steps

class ExitAtChange : public ThvFileChangeHook {
 public:
  explicit ExitAtChange(int at) : at_(at) {}
  int Before(const ThvFileChangeEvent&) override {
    // The count is compared before it rises, so step 0 ends the process before the first change.
    // _exit runs no destructors and flushes no buffers, which comes close to a process being
    // killed.
    if (seen_++ == at_) _exit(0);
    return 0;
  }
  void After(const ThvFileChangeEvent&) override {}

 private:
  int at_;
  int seen_ = 0;
};

TEST(ReportFile, ASaveKilledAtAnyStepLeavesTheOldOrTheNewFile) {
  TempDir dir;
  const std::string name = dir.File("Liste.ber");
  TfrReport report = EveryObjectKind();
  ThvReport file;
  file.AttachReport(&report);
  const std::string oldBytes = file.SaveToBytes();
  // The two versions of the file differ just in the sort order, which is enough to tell old bytes
  // from new ones.
  file.SortOrder = "NAME";
  const std::string newBytes = file.SaveToBytes();
  bool finished = false;
  // Each round breaks off one change later, until a save gets through. The limit of 32 ends the
  // loop if that does not happen, and the check after it then fails.
  for (int step = 0; !finished && step < 32; ++step) {
    // The file is put back each time, as an earlier round may already have left the new bytes
    // there.
    WriteTestFile(name, oldBytes);
    // The child works on its own copy of the memory, so the hook it sets and its sudden end do not
    // touch the test process.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ExitAtChange hook(step);
      hvSetFileChangeHook(&hook);
      try {
        file.SaveToFile(name);
      } catch (...) {
        // The exit code tells the rounds apart: 0 for a save broken off by the hook, 1 for one
        // that got through, 2 for one that threw. Leaving here also keeps the child from running
        // on into the test's own code.
        _exit(2);
      }
      _exit(1);  // every step was passed
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    finished = WEXITSTATUS(status) == 1;
    ASSERT_NE(WEXITSTATUS(status), 2) << step;
    const std::string now = ReadTestFile(name);
    // Either complete version will do at a broken-off step; an empty, shortened or mixed file will
    // not.
    EXPECT_TRUE(now == oldBytes || now == newBytes) << "step " << step;
    if (finished) {
      EXPECT_EQ(now, newBytes);
    }
  }
  EXPECT_TRUE(finished);
}

}  // namespace
