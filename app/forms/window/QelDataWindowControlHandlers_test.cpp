// The handlers the window puts on its controls when it opens: a double
// click runs the control's action, and a picture without one is shown
// whole.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/forms/controls/QelImage.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

// Checks what a double click on a picture does in an opened window. The test builds a mask with
// two pictures, one with an action and one without, writes it to a form and loads that into a
// window. Two recording callbacks, one for macros and one for the full-screen viewer, show which
// way each click went.
class DataWindowControlHandlersTest : public DataWindowTest {
 protected:
  void TearDown() override {
    // The viewer is set through a free function, not on the window, and the test's callback refers
    // to a local counter, so it must not outlive the test.
    QelSetFullScreenViewer({});
    DataWindowTest::TearDown();
  }

  static void AddPicture(TQelMaskPage& page, const std::string& name, const std::string& dblClickAction, int top) {
    auto picture = std::make_unique<TQelPictureField>();
    picture->Name = name;
    picture->Left = 24;
    picture->Top = static_cast<int16_t>(top);
    picture->Right = 324;
    picture->Bottom = static_cast<int16_t>(top + 150);
    // With an empty string the field keeps its default action, which is the case that should lead
    // to the viewer.
    if (!dblClickAction.empty()) picture->OnDblClickAction = {1, dblClickAction};
    page.AddElement(std::move(picture));
  }
};

TEST_F(DataWindowControlHandlersTest, ADoubleClickRunsTheActionOrShowsThePictureWhole) {
  TQelMask mask;
  mask.CreateStandardFormats();
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 1200;
  page->Height = 800;
  // Each picture is 150 high, so they span 24 to 174 and 300 to 450 and do not overlap.
  AddPicture(*page, "MitAktion", "Zeigen(Nr)", 24);
  AddPicture(*page, "OhneAktion", "", 300);
  mask.AddPage(std::move(page));

  int fullViews = 0;
  QelSetFullScreenViewer([&](TVlnPicture*, TDataSet*) { ++fullViews; });
  std::vector<std::string> runs;
  ScopedMessageAnswers answers;
  auto window = NewWindow();
  window->OnRunMacro = [&](TQelDataWindow&, TVlnEasyModule&, bool, bool, int32_t, const std::string& text) {
    runs.push_back(text);
  };
  window->LoadForm(WriteForm(mask));
  window->RegisterFormClass();
  window->OpenDataSets();
  window->show();
  window->Open();
  QWidget* with = window->FindControlByName("MitAktion");
  QWidget* without = window->FindControlByName("OhneAktion");
  // Fatal, because the simulated clicks below need real widgets.
  ASSERT_TRUE(with != nullptr && without != nullptr);
  ASSERT_NE(dynamic_cast<TQelImage*>(without), nullptr);

  QTest::mouseDClick(with, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  EXPECT_EQ(runs, std::vector<std::string>{"Zeigen(Nr)"});
  EXPECT_EQ(fullViews, 0);

  QTest::mouseDClick(without, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
  // Still 1 from the first click, so the second went to the viewer alone.
  EXPECT_EQ(runs.size(), 1u);
  EXPECT_EQ(fullViews, 1);
  // The streamed message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
  window->close();
}

}  // namespace
