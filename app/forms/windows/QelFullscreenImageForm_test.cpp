// The full-screen picture window over a real table: stepping and looping as
// a table, the slide show from an injected tick source, the three layouts
// as goldens, closing by key and by click, the states kept between
// showings, no stepping without a data set, and a second process deleting
// and appending records while the window steps.
#include "app/forms/windows/QelFullscreenImageForm.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "app/forms/controls/QelImage.h"
#include "app/ui/QelGraphicFactory.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "components/base/DataSource.h"
#include "components/table/VlnTable.h"
#include "components/testsupport/EngineDataSet.h"
#include "foundation/testsupport/TempDir.h"

namespace {

using VlnDataSet::TVlnTable;

// A bitmap whose size and colour tell the record it belongs to.
std::string Picture(int nr, QSize size = QSize()) {
  // Without a size, record nr gets a picture of 20 + nr by 10 + nr pixels with hue nr * 47 mod
  // 360: record 3 is 23 by 13 with hue 141, record 100 is 120 by 110 with hue 20. Two records
  // already differ in size, so a picture left over from another record cannot pass for the current
  // one.
  QImage image(size.isValid() ? size : QSize(20 + nr, 10 + nr), QImage::Format_RGB32);
  image.fill(QColor::fromHsv((nr * 47) % 360, 200, 220));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "BMP");
  return bytes.toStdString();
}

// Takes the place of the 5000 ms timer so that no test has to wait: Start() and Stop() just record
// the state, and the test calls Tick() when a tick is due.
class ManualTicks : public TQelTickSource {
 public:
  void Start(int milliseconds) override {
    active = true;
    interval = milliseconds;
  }
  void Stop() override { active = false; }
  bool Active() const override { return active; }
  void Tick() {
    // A tick after Stop() is dropped, as with a stopped timer. The second check is needed because
    // calling an empty std::function throws.
    if (active && OnTick) OnTick();
  }
  bool active = false;
  int interval = 0;
};

// The table comes back closed with its names set: whoever makes it calls CreateTable() before
// Open(), while the second process below opens the existing one.
std::unique_ptr<TVlnTable> OpenTable() {
  auto table = std::make_unique<TVlnTable>();
  table->SetDatabaseName("Db");
  table->SetTableName("Bilder");
  return table;
}

// One step runs through a chain: the window moves the table, the picture control bound to "Bild"
// follows it through the data source, and the window shows the control's picture. The tests read
// the record number from that same table, so a window that moved without refreshing its picture is
// noticed.
class FullscreenTest : public EngineDataSetTest {
 protected:
  void SetUp() override {
    EngineDataSetTest::SetUp();
    QelInstallGraphicFactory();
    VlnRegisterStartupImageFormats();
    table = OpenTable();
    table->SetTableLevel(5);
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->FieldDefsVln().Add("Bild", dtBlob, false, 0);
    table->CreateTable();
    table->Open();
    for (int nr = 1; nr <= 3; ++nr) Append(nr, Picture(nr));
    table->First();
    source.SetDataSet(table.get());
    image = std::make_unique<TQelImage>(TQelControlRequest{nullptr, nullptr, &source, false});
    image->SetDataField("Bild");
    form = std::make_unique<TQelFullscreenImageForm>();
    auto manual = std::make_unique<ManualTicks>();
    // Taken before the move, since the form owns the tick source afterwards. The pointer is good
    // until the form is freed or gets another source.
    ticks = manual.get();
    form->SetTickSource(std::move(manual));
    // Maximized on a screen; a small window here.
    form->setWindowState(Qt::WindowNoState);
    form->resize(200, 150);
  }
  void TearDown() override {
    // The order matters: the form points to the control's picture and the control was made with
    // the address of the source, so users go before what they use. The source lets go of the table
    // before the table is freed.
    form.reset();
    image.reset();
    source.SetDataSet(nullptr);
    table.reset();
    EngineDataSetTest::TearDown();
  }
  void Append(int nr, const std::string& picture) {
    table->Append();
    table->FieldByName("Nr")->SetAsInteger(nr);
    std::unique_ptr<ThvStream> blob(table->CreateBlobStream(*table->FieldByName("Bild"), bmWrite));
    blob->WriteBuffer(picture.data(), static_cast<int32_t>(picture.size()));
    // The stream is freed before Post(), so nothing is still writing to the blob when the record
    // is posted.
    blob.reset();
    table->Post();
  }
  void Show() {
    // The same two calls ShowModalFor() makes, without its modal loop, so a test can step from
    // outside and the data set is not forgotten in between.
    form->ShowPicture(&image->PictureObject());
    form->SetDataSet(table.get());
  }
  int Nr() { return static_cast<int>(table->FieldByName("Nr")->AsInteger()); }
  // The window shows the current record's picture, not an earlier one.
  bool ShowsCurrent() {
    // The expected picture takes the same way through BMP bytes, and both sides are brought to
    // RGB32: QImage's comparison also looks at the pixel format, which is of no interest here.
    const QImage expected = QImage::fromData(QByteArray::fromStdString(Picture(Nr())), "BMP");
    return form->Image()->ShownImage().convertToFormat(QImage::Format_RGB32) ==
           expected.convertToFormat(QImage::Format_RGB32);
  }

  std::unique_ptr<TVlnTable> table;
  TDataSource source;
  std::unique_ptr<TQelImage> image;
  std::unique_ptr<TQelFullscreenImageForm> form;
  ManualTicks* ticks = nullptr;
};

// Reaching the last record by single steps is not yet the end. From record 1 with looping, the
// steps give 2, 3, then 3 again as the end is hit, and the fourth wraps to 1. A jump counts as the
// end or beginning at once: last then next gives 3, 1, and first then previous gives 1, 3. Without
// looping the window stays on the outer record.
TEST_F(FullscreenTest, SteppingAndLooping) {
  struct Row {
    bool loop;
    std::vector<int> steps;
    std::vector<int> records;  // the record after each step
  } rows[] = {
      {true, {1, 1, 1, 1}, {2, 3, 3, 1}},
      {false, {1, 1, 1, 1, 1}, {2, 3, 3, 3, 3}},
      {true, {-2, -1}, {1, 3}},
      {false, {-2, -1, -1}, {1, 1, 1}},
      // The last record reached by "Letztes Bild" is the end at once.
      {true, {2, 1, 1}, {3, 1, 2}},
      {true, {2, -1, -1, -1, -1}, {3, 2, 1, 1, 3}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "loop " << r.loop << ", " << r.steps.size() << " steps");
    // The rows share one form and one table, so each row goes back to record 1 and sets the loop
    // state itself instead of inheriting the previous row's.
    table->First();
    Show();
    form->Action("ActionLoop")->setChecked(r.loop);
    std::vector<int> seen;
    for (int step : r.steps) {
      form->MovePicture(step);
      seen.push_back(Nr());
      EXPECT_TRUE(ShowsCurrent()) << Nr();
    }
    EXPECT_EQ(seen, r.records);
  }
}

// The keys build on each other from record 1: Page Down goes to 2, End to 3, Home to 1, and Page
// Up from there wraps to 3. That last step relies on "Wiederholen" being checked in a new window,
// as the test does not set it.
TEST_F(FullscreenTest, TheKeysStepAndAnyOtherKeyCloses) {
  Show();
  const std::pair<int, int> keys[] = {{Qt::Key_PageDown, 2}, {Qt::Key_End, 3}, {Qt::Key_Home, 1}, {Qt::Key_PageUp, 3}};
  for (const auto& [key, nr] : keys) {
    QTest::keyClick(form.get(), static_cast<Qt::Key>(key));
    EXPECT_EQ(Nr(), nr);
  }
  // Inside a modal showing: a letter closes, and stops the slide show.
  int shown = 0;
  {
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      ++shown;
      EXPECT_EQ(&dialog, form.get());
      form->StartSlideShow();
      EXPECT_TRUE(ticks->active);
      QTest::keyClick(&dialog, Qt::Key_A);
      EXPECT_FALSE(ticks->active);
      EXPECT_EQ(dialog.result(), QDialog::Rejected);
    });
    form->ShowModalFor(&image->PictureObject(), table.get());
  }
  // Proves that the checks inside the answerer ran at all; if no dialog had come up, they would
  // have been passed over silently.
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(form->DataSet(), nullptr);
  // A click on the picture closes it too.
  bool closed = false;
  {
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      QObject::connect(&dialog, &QDialog::finished, [&] { closed = true; });
      // The click lands on the image, a child widget, and still has to close the window around it.
      QTest::mouseClick(form->Image(), Qt::LeftButton);
    });
    form->ShowModalFor(&image->PictureObject(), table.get());
  }
  EXPECT_TRUE(closed);
}

// Four ticks from record 1 give 2, 3, 3, 3. The show keeps running on the last record, so checking
// "Wiederholen" later lets the next tick carry on at record 1 without a new start.
TEST_F(FullscreenTest, TheSlideShowStepsOnEachTickAndStaysOnTheLastWithoutLooping) {
  Show();
  form->Action("ActionLoop")->setChecked(false);
  form->Action("ActionStartSlideShow")->trigger();
  EXPECT_TRUE(form->SlideShowRunning());
  EXPECT_EQ(ticks->interval, 5000);
  // Starting does not step.
  EXPECT_EQ(Nr(), 1);
  EXPECT_EQ(form->palette().color(QPalette::Window), QColor(Qt::black));
  std::vector<int> seen;
  for (int i = 0; i < 4; ++i) {
    ticks->Tick();
    seen.push_back(Nr());
    // Each tick stops the source and starts it again, so this fails if a step at the end leaves
    // out the restart.
    EXPECT_TRUE(form->SlideShowRunning());
  }
  EXPECT_EQ(seen, (std::vector<int>{2, 3, 3, 3}));
  form->Action("ActionLoop")->setChecked(true);
  ticks->Tick();
  EXPECT_EQ(Nr(), 1);
  form->Action("ActionStopSlideShow")->trigger();
  EXPECT_FALSE(form->SlideShowRunning());
  EXPECT_NE(form->palette().color(QPalette::Window), QColor(Qt::black));
}

TEST_F(FullscreenTest, ChoicesStayForTheNextShowingAndNoDataSetMeansNoStepping) {
  {
    ScopedDialogAnswerer answer([&](QDialog&) {
      // trigger() toggles the action as a user's click would. It ends up unchecked after one
      // toggle, which also shows that it starts out checked.
      form->Action("ActionLoop")->trigger();
      form->CloseView();
    });
    form->ShowModalFor(&image->PictureObject(), table.get());
  }
  EXPECT_FALSE(form->Action("ActionLoop")->isChecked());
  // A picture without data source: nothing steps, no slide show starts.
  {
    ScopedDialogAnswerer answer([&](QDialog&) {
      EXPECT_FALSE(form->Action("ActionLoop")->isChecked());
      form->MovePicture(1);
      form->StartSlideShow();
      EXPECT_FALSE(form->SlideShowRunning());
      form->CloseView();
    });
    form->ShowModalFor(&image->PictureObject(), nullptr);
  }
  // Neither showing may move the table: the first just toggles the action, and the second has no
  // data set to step although the control is still bound.
  EXPECT_EQ(Nr(), 1);
}

// The picture control hands over its picture and, bound, its data set.
TEST_F(FullscreenTest, ThePictureControlShowsItselfInTheOneWindow) {
  QelInstallFullscreenImageForm();
  TQelFullscreenImageForm& one = QelFullscreenImageForm();
  // The one window outlives this test, so it gets its own tick source here instead of the
  // fixture's, which belongs to another form.
  one.SetTickSource(std::make_unique<ManualTicks>());
  int shown = 0;
  {
    ScopedDialogAnswerer answer([&](QDialog& dialog) {
      ++shown;
      EXPECT_EQ(&dialog, &one);
      EXPECT_EQ(one.DataSet(), table.get());
      EXPECT_EQ(one.Image()->ShownImage(), image->ShownImage());
      QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    image->ShowFullScreen();
  }
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(one.DataSet(), nullptr);
  // The viewer is shared by all picture controls and would otherwise stay installed for the tests
  // that run after this one.
  QelSetFullScreenViewer(nullptr);
}

// The window is 200 by 150. The 400 by 300 picture is twice that in both directions, so adjusted
// it fills the window exactly; at full size it keeps its pixels, sits at (1, 1) and scrolls. For
// the 50 by 40 picture the image widget takes the whole window.
TEST_F(FullscreenTest, ThreeLayouts) {
  TQelImage big({nullptr, nullptr, nullptr, false});
  ASSERT_TRUE(big.LoadPictureBytes(Picture(4, QSize(400, 300))));
  TQelImage small({nullptr, nullptr, nullptr, false});
  ASSERT_TRUE(small.LoadPictureBytes(Picture(5, QSize(50, 40))));
  // The window must really be shown: a scroll bar in a hidden window never reports itself visible.
  form->show();
  struct Row {
    TQelImage* picture;
    bool adjust;
    const char* golden;
    QRect geometry;
    bool scrolls;
  } rows[] = {
      {&big, true, "FullscreenAdjusted", QRect(0, 0, 200, 150), false},
      {&big, false, "FullscreenFullSize", QRect(1, 1, 400, 300), true},
      {&small, true, "FullscreenFits", QRect(0, 0, 200, 150), false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.golden);
    form->SetAdjustSize(r.adjust);
    form->ShowPicture(&r.picture->PictureObject());
    // Lets pending layout and paint events run before the geometry is read and the window is
    // grabbed.
    QApplication::processEvents();
    EXPECT_EQ(form->Image()->geometry(), r.geometry);
    EXPECT_EQ(form->ScrollArea()->horizontalScrollBar()->isVisible(), r.scrolls);
    EXPECT_TRUE(MatchesGolden(GrabWidget(form.get()), r.golden));
  }
  form->hide();
}

// Another process deletes and appends records between the steps: no step
// fails and the window always shows the picture of the record the data set
// stands on.  Strict: that record is also one the other process left.
void StepWhileAnotherProcessChanges(bool strict) {
  const int rounds = std::getenv("VLN_FULLSCREEN_ROUNDS") ? std::atoi(std::getenv("VLN_FULLSCREEN_ROUNDS")) : 6;
  // Two pipes keep the processes in step: one byte through `go` starts a round in the child, and
  // the child answers through `done` with the number of the record it deleted.
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  TempDir temp;
  const std::string path = temp.File("db");
  // Forked before this function starts the engine, so that parent and child each start and end
  // their own.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int status = 0;
    char c;
    // Blocks until the parent has made the database, the table and its four records; before that
    // there is nothing to open.
    if (read(go[0], &c, 1) != 1) _exit(2);
    VlnStartEngineInterface();
    try {
      auto database = std::make_unique<TVlnDatabase>();
      database->SetDatabaseName("Db");
      database->SetLocation(path);
      database->SetConnected(true);
      auto table = OpenTable();
      table->Open();
      for (int round = 0; round < rounds; ++round) {
        // Round 0 was already started by the byte read above; reading again here would leave the
        // child one round behind and both sides waiting.
        if (round > 0 && read(go[0], &c, 1) != 1) _exit(2);
        // Delete the first record, append a new one; tell which was deleted.
        table->First();
        // 0 stands for "nothing deleted": no record has that number, so the parent then removes
        // none from its list.
        int32_t deleted = 0;
        if (!table->Eof()) {
          deleted = static_cast<int32_t>(table->FieldByName("Nr")->AsInteger());
          table->Delete();
        }
        table->Append();
        table->FieldByName("Nr")->SetAsInteger(100 + round);
        const std::string picture = Picture(100 + round);
        std::unique_ptr<ThvStream> blob(table->CreateBlobStream(*table->FieldByName("Bild"), bmWrite));
        blob->WriteBuffer(picture.data(), static_cast<int32_t>(picture.size()));
        blob.reset();
        table->Post();
        // Sent after Post(), so the parent steps when both changes of the round are finished, not
        // in the middle of them.
        if (write(done[1], &deleted, sizeof deleted) != sizeof deleted) _exit(5);
      }
      table->Close();
    } catch (...) {
      status = 3;
    }
    VlnEndEngineInterface();
    // _exit() keeps the child from running on into the parent's part and the test runner's exit
    // handlers. Its code tells the parent what went wrong: 2 a failed read, 3 an exception, 5 a
    // failed write.
    _exit(status);
  }
  ASSERT_EQ(VlnStartEngineInterface(), 0);
  QelInstallGraphicFactory();
  VlnRegisterStartupImageFormats();
  {
    // This session serves to create the database and is freed before the component connects to it.
    // The block around it makes sure table and database are gone before the engine is ended below.
    const int32_t maker = VlnCreateSession(path.c_str());
    ASSERT_EQ(VlnCreateDatabase(maker, 0, path.c_str(), 0, 1, nullptr), 0);
    VlnFreeSession(maker);
    auto database = std::make_unique<TVlnDatabase>();
    database->SetDatabaseName("Db");
    database->SetLocation(path);
    database->SetConnected(true);
    auto table = OpenTable();
    table->SetTableLevel(5);
    table->FieldDefsVln().Add("Nr", dtInteger, false, 0);
    table->FieldDefsVln().Add("Bild", dtBlob, false, 0);
    table->CreateTable();
    table->Open();
    for (int nr = 1; nr <= 4; ++nr) {
      table->Append();
      table->FieldByName("Nr")->SetAsInteger(nr);
      const std::string picture = Picture(nr);
      std::unique_ptr<ThvStream> blob(table->CreateBlobStream(*table->FieldByName("Bild"), bmWrite));
      blob->WriteBuffer(picture.data(), static_cast<int32_t>(picture.size()));
      blob.reset();
      table->Post();
    }
    table->First();
    TDataSource source;
    source.SetDataSet(table.get());
    TQelImage image({nullptr, nullptr, &source, false});
    image.SetDataField("Bild");
    TQelFullscreenImageForm form;
    form.ShowPicture(&image.PictureObject());
    form.SetDataSet(table.get());
    ScopedMessageAnswers answers;
    // The records the other process left: what it appended, less what it
    // says it deleted (the engine fills a deleted record's place with the
    // last record, so "the first" is not the oldest).
    std::vector<int> alive = {1, 2, 3, 4};
    for (int round = 0; round < rounds; ++round) {
      SCOPED_TRACE(round);
      ASSERT_EQ(write(go[1], "g", 1), 1);
      int32_t deleted = 0;
      ASSERT_EQ(read(done[0], &deleted, sizeof deleted), static_cast<ssize_t>(sizeof deleted));
      // If the first round deletes record 1, the list goes from 1, 2, 3, 4 to 2, 3, 4, 100.
      alive.erase(std::remove(alive.begin(), alive.end(), deleted), alive.end());
      alive.push_back(100 + round);
      // Every third round jumps to the first record, the others step forward: with six rounds,
      // rounds 2 and 5 jump.
      form.MovePicture(round % 3 == 2 ? -2 : 1);
      const int nr = static_cast<int>(table->FieldByName("Nr")->AsInteger());
      if (strict) {
        EXPECT_NE(std::find(alive.begin(), alive.end(), nr), alive.end()) << "record " << nr << ", deleted " << deleted;
      }
      const QImage expected = QImage::fromData(QByteArray::fromStdString(Picture(nr)), "BMP");
      // Checked in both modes: picture and number must belong together even where the record
      // itself may already have been deleted by the other process.
      EXPECT_EQ(form.Image()->ShownImage().convertToFormat(QImage::Format_RGB32),
                expected.convertToFormat(QImage::Format_RGB32))
          << nr;
    }
    EXPECT_TRUE(answers.Asked().empty());
    source.SetDataSet(nullptr);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  VlnEndEngineInterface();
}

// Both tests run the same scenario and differ in the check against the list of remaining records.
// They do without the fixture because each process has to start the engine itself.
TEST(FullscreenProcesses, StepsWhileAnotherProcessDeletesAndAppends) { StepWhileAnotherProcessChanges(false); }

TEST(FullscreenProcesses, NoStepLandsOnARecordAnotherProcessDeleted) { StepWhileAnotherProcessChanges(true); }

}  // namespace
