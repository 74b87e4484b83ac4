/*
 * Checks the text file renderer mainly by the exact bytes it leaves on disk. Written plays a
 * one-page job, from BeginDoc to EndDoc, around the steps of a case and returns the file's
 * content; TextAt pairs a move with a text, the way a line is placed. Measuring and position are
 * asked from a renderer directly, and write failures are forced with a bad path and an injected
 * fault.
 */
#include "app/print/hvFileRenderer.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "engine/storage/testsupport/FileFaultInjector.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvCodePage.h"
#include "foundation/testsupport/TempDir.h"

namespace {

// Runs the steps on a renderer writing into a fresh file and gives the
// file's bytes.
template <typename Steps>
std::string Written(int32_t format, Steps steps) {
  // Declared before the renderer so that it is destroyed after it; the folder outlives the open
  // file even when a step throws.
  TempDir dir;
  ThvFileRenderer renderer;
  renderer.FileName = dir.File("job.txt");
  renderer.FileFormat = format;
  renderer.BeginDoc();
  renderer.BeginPage();
  steps(renderer);
  renderer.EndPage();
  renderer.EndDoc();
  return ReadTestFile(renderer.FileName);
}

void TextAt(ThvFileRenderer& r, int32_t x, int32_t y, const char* utf8) {
  r.MoveTo(x, y);
  r.TextOut(hvUtf8ToWide(utf8));
}

}  // namespace

TEST(hvFileRenderer, TextsFollowEachOtherAndEveryLowerMoveBreaksTheLineOnce) {
  struct Case {
    const char* name;
    void (*steps)(ThvFileRenderer&);
    std::string expected;
  };
  const Case cases[] = {
      {"same line joined, then a second line",
       [](ThvFileRenderer& r) {
         // The line position starts at 0, so the move to 10 already writes a line end, and the
         // expected text begins with one. The x values 300 and 100 leave no trace.
         TextAt(r, 0, 10, "Eins");
         TextAt(r, 300, 10, "Zwei");
         TextAt(r, 100, 10, "Drei");
         TextAt(r, 0, 20, "Vier");
       },
       "\r\nEinsZweiDrei\r\nVier"},
      {"twenty lines down is one line end",
       [](ThvFileRenderer& r) {
         // A move from 0 to 200 is one step down, whatever the distance.
         TextAt(r, 0, 0, "oben");
         TextAt(r, 0, 200, "unten");
       },
       "oben\r\nunten"},
      {"moving up or staying writes nothing",
       [](ThvFileRenderer& r) {
         // The move up to 40 leaves the remembered line at 50, so the return to 50 is no lower
         // move and "c" follows directly.
         TextAt(r, 0, 50, "a");
         TextAt(r, 0, 40, "b");
         TextAt(r, 0, 50, "c");
       },
       "\r\nabc"},
      {"empty texts, lines and pictures write nothing",
       [](ThvFileRenderer& r) {
         r.TextOut(u"");
         r.LineTo(500, 500);
         r.DrawGraphic(ThvPicture{1, {1, 2, 3}}, 10, 10);
       },
       ""},
      {"a new page starts again from the top",
       [](ThvFileRenderer& r) {
         // The move to 10 is lower than the new page's start and also meets the owed break, yet
         // writes just one line end.
         TextAt(r, 0, 30, "S1");
         r.EndPage();
         r.BeginPage();
         TextAt(r, 0, 10, "S2");
       },
       "\r\nS1\r\nS2"},
      {"a new page's first line at the top still starts a line",
       [](ThvFileRenderer& r) {
         TextAt(r, 0, 0, "S1");
         TextAt(r, 0, 10, "S1b");
         r.EndPage();
         r.BeginPage();
         // At y 0 the move is not lower than the page start; only the break owed from the page
         // before separates "S1b" from "S2".
         TextAt(r, 0, 0, "S2");
         TextAt(r, 0, 10, "S2b");
       },
       "S1\r\nS1b\r\nS2\r\nS2b"},
  };
  for (const Case& c : cases) EXPECT_EQ(Written(0, c.steps), c.expected) << c.name;
}

TEST(hvFileRenderer, WindowsAndDosTextMatchTheCodePages) {
  // Bytes of Python's cp1252 and cp850 codecs for "äöüßÄÖÜé½£".
  const char* text = "äöüßÄÖÜé½£";
  // Format 2 here and format 0 below both give Windows-1252, since only 1 selects the DOS page.
  EXPECT_EQ(Written(2, [&](ThvFileRenderer& r) { r.TextOut(hvUtf8ToWide(text)); }),
            "\xe4\xf6\xfc\xdf\xc4\xd6\xdc\xe9\xbd\xa3");
  EXPECT_EQ(Written(1, [&](ThvFileRenderer& r) { r.TextOut(hvUtf8ToWide(text)); }),
            "\x84\x94\x81\xe1\x8e\x99\x9a\x82\xab\x9c");
  // Windows text has the euro sign; a character outside the page is "?".
  EXPECT_EQ(Written(0, [](ThvFileRenderer& r) { r.TextOut(u"5 \u20ac \u03a9"); }), "5 \x80 ?");
}

TEST(hvFileRenderer, MeasuresInTenUnitCells) {
  ThvFileRenderer r;
  int32_t w = 0, h = 0;
  // For the five letters of "Hallo", -1 measures the whole text, 3 gives 30, 9 is capped at the
  // text's length and gives 50, and 0 gives 0.
  for (auto [n, width] : {std::pair{-1, 50}, std::pair{3, 30}, std::pair{9, 50}, std::pair{0, 0}}) {
    r.TextExtent(u"Hallo", n, w, h);
    EXPECT_EQ(w, width) << n;
    EXPECT_EQ(h, 10);
  }
  r.GetCharMetrics(w, h);
  EXPECT_EQ(w, 10);
  EXPECT_EQ(h, 10);
  r.GetSheetSize(1, w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 660);
  // The mapped sheet size and the resolution come from the base class; the file renderer does not
  // override them.
  r.GetSheetSizeMapped(1, w, h);
  EXPECT_EQ(w, 1000);
  EXPECT_EQ(h, 1000);
  r.GetResolution(w, h);
  EXPECT_EQ(w, 254);
  EXPECT_EQ(r.GetFontName(), "Font");
  EXPECT_EQ(r.GetFontSize(), 10);
}

TEST(hvFileRenderer, GetPositionIsColumnAndLine) {
  TempDir dir;
  ThvFileRenderer r;
  r.FileName = dir.File("p.txt");
  r.BeginDoc();
  r.BeginPage();
  TextAt(r, 0, 40, "abc");
  int32_t x = 0, y = 0;
  r.GetPosition(x, y);
  // x is the number of bytes written, three for "abc", not map units; y is the position last moved
  // down to.
  EXPECT_EQ(x, 3);
  EXPECT_EQ(y, 40);
  r.EndDoc();
}

TEST(hvFileRenderer, FilesThatCannotBeWrittenRaiseTheEngineError) {
  ThvFileRenderer r;
  r.FileName = "/nonexistent-folder/job.txt";
  try {
    r.BeginDoc();
    FAIL() << "created";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), 1);
    EXPECT_NE(std::string(e.what()).find("/nonexistent-folder/job.txt"), std::string::npos) << e.what();
  }
  // A full disk refuses the bytes: the run must not end as if written.
  TempDir dir;
  // The failed BeginDoc left no open handle, so the same renderer can start again with another
  // name.
  r.FileName = dir.File("voll.txt");
  r.BeginDoc();
  r.BeginPage();
  r.TextOut(u"erste");
  // Set up only after "erste" has been written, so the write that fails is the line end of the
  // following MoveTo.
  FileFaultInjector faults({ThvFileChange::Write}, "voll.txt", 1, ENOSPC);
  try {
    r.MoveTo(0, 10);
    FAIL() << "written";
  } catch (const EVlnEngine& e) {
    EXPECT_EQ(e.ErrorNumber(), 3);
    EXPECT_NE(std::string(e.what()).find("voll.txt"), std::string::npos) << e.what();
  }
  // Makes sure the error came from the injected fault and not from something else.
  EXPECT_TRUE(faults.Fired());
  // A failed write leaves the file open, so the job can still be ended; the fault concerns writes
  // and not the close.
  r.EndDoc();
}
