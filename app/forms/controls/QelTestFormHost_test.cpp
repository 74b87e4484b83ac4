// A form built and connected by the test host over the in-memory data set:
// the widget tree and the picture, the inspector's table per class, the
// handlers the host installs reached through mouse and focus, and a bound
// control following the record.
#include "app/forms/controls/testsupport/QelTestFormHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelPlaceholderControl.h"
#include "app/forms/controls/testsupport/QelPropertyProbe.h"
#include "app/forms/controls/testsupport/QelTestControls.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/testsupport/MemoryDataSet.h"
#include "foundation/hvCodePage.h"

namespace {

TVlnVariant Text(const std::string& s) {
  TVlnVariant v;
  VlnVarSetString(v, hvUtf8ToWide(s), false);
  return v;
}

class FormHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    data.AddRow({Text("Müller")});
    data.AddRow({Text("Schmidt")});
    host.Source.SetDataSet(&data);
    host.resize(240, 120);
    auto page = QelCreateMaskPage(0);
    auto edit = std::make_unique<TQelInputField>();
    edit->Name = "Kunde";
    edit->DataField = "Name";
    edit->Left = 20;
    edit->Top = 20;
    edit->Right = 260;
    edit->Bottom = 80;
    edit->Color = 0x00E0FFFF;
    edit->FrameType = 5;
    page->AddElement(std::move(edit));
    auto line = std::make_unique<TQelLineElement>();
    line->Name = "Strich";
    line->Left = 20;
    line->Top = 100;
    line->Right = 500;
    line->Bottom = 120;
    page->AddElement(std::move(line));
    auto label = std::make_unique<TQelLabelElement>();
    label->Name = "Titel";
    label->Caption = "Kunden";
    label->Left = 300;
    label->Top = 20;
    label->Right = 500;
    label->Bottom = 80;
    page->AddElement(std::move(label));
    host.Mask.AddPage(std::move(page));
    data.Open();
    host.BuildControls();
  }
  TMemoryDataSet data{{{"Name", ftString, 20}}};
  ScopedTestControlClasses classes;
  TQelTestFormHost host;
};

TEST_F(FormHostTest, TreeAndPicture) {
  host.show();
  QApplication::processEvents();
  EXPECT_EQ(DumpWidgetTree(&host),
            "QWidget TestFormHost \"\" 240x120 visible enabled\n"
            "  TQelTestEdit Kunde 8,8 96x24 visible enabled\n"
            "  TQelTestLine Strich 8,40 192x8 visible enabled\n"
            "  TQelPlaceholderControl Titel 120,8 80x24 visible enabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&host), "TestFormHost"));
  host.hide();
}

TEST_F(FormHostTest, InspectorTablePerClass) {
  const std::pair<const char*, const char*> controls[] = {
      {"Kunde", "PropertiesTestEdit"}, {"Strich", "PropertiesTestLine"}, {"Titel", "PropertiesPlaceholder"}};
  for (const auto& [name, golden] : controls) {
    std::string message;
    EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(host.FindControl(name)), golden, message)) << message;
  }
  // Values the control does not handle are written through the property.
  QWidget* edit = host.FindControl("Kunde");
  EXPECT_TRUE(QelInspectorWrite(edit, "Alignment", "taCenter"));
  EXPECT_EQ(QelInspectorHostText(edit, "Alignment"), "taCenter");
  EXPECT_TRUE(QelInspectorWrite(edit, "Anchors", "akLeft|akBottom"));
  EXPECT_EQ(static_cast<TQelTestEdit*>(edit)->Anchors(), TAnchors(akLeft | akBottom));
  EXPECT_TRUE(QelInspectorWrite(edit, "FrameType", hvUtf8ToAnsi("DünnerRahmen")));
  EXPECT_EQ(QelMaskControlOf(edit)->GetFrameType(), ftThin);
  EXPECT_TRUE(QelInspectorWrite(edit, "Width", "120"));
  EXPECT_EQ(edit->width(), 120);
  EXPECT_TRUE(QelInspectorWrite(edit, "Visible", "False"));
  EXPECT_TRUE(edit->isHidden());
}

TEST_F(FormHostTest, HandlersThroughMouseAndFocus) {
  host.show();
  QApplication::setActiveWindow(&host);
  // Activation arrives asynchronously and gives the first control the
  // focus; once it has, the test starts from no focus, so that focus
  // traffic of the activation cannot mix into the handlers' calls.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
  if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
  QApplication::processEvents();
  host.Calls.clear();
  QWidget* edit = host.FindControl("Kunde");
  QWidget* line = host.FindControl("Strich");
  int clicks = 0;
  QelMaskControlOf(edit)->SetOnClick([&](QObject*) { ++clicks; });
  QTest::mouseClick(edit, Qt::LeftButton);
  QTest::mouseDClick(edit, Qt::LeftButton);
  QTest::mouseDClick(line, Qt::LeftButton);
  // Focus and activation events still queued (also from an earlier case's
  // window) arrive before the focus is taken away, not after.
  QApplication::processEvents();
  // The click has given the edit the focus already.
  edit->clearFocus();
  QApplication::processEvents();
  EXPECT_GE(clicks, 1);
  std::vector<std::string> calls;
  for (const std::string& c : host.Calls) {
    if (c.rfind("font:", 0) == 0) continue;
    calls.push_back(c);
    // What follows the focus leaving is the window system passing the
    // activation around between windows of earlier cases, not our handlers.
    if (c == "exit:Kunde") break;
  }
  EXPECT_EQ(calls, (std::vector<std::string>{"enter:Kunde", "dblclick:Kunde", "dblclick:Strich", "exit:Kunde"}));
  host.hide();
}

TEST_F(FormHostTest, BoundControlFollowsTheRecord) {
  auto* edit = static_cast<TQelTestEdit*>(host.FindControl("Kunde"));
  EXPECT_EQ(edit->Text(), hvUtf8ToAnsi("Müller"));
  data.Next();
  EXPECT_EQ(edit->Text(), "Schmidt");
  ASSERT_TRUE(edit->Type("Schulze"));
  QelMaskControlOf(edit)->UpdateRecord();
  data.Post();
  EXPECT_EQ(hvWideToUtf8(data.RowValue(1, 0).Str), "Schulze");
  // The form written back from the controls keeps every element.
  std::unique_ptr<TQelMask> captured = host.CaptureMask();
  ASSERT_EQ(captured->GetPage(0).GetElementCount(), 3);
  EXPECT_EQ(captured->GetPage(0).GetElement(0).Left, 20);
  EXPECT_EQ(captured->GetPage(0).GetElement(0).FrameType, 5);
  EXPECT_EQ(captured->GetPage(0).GetElement(2).TypeCode, qtLabel);
  EXPECT_EQ(dynamic_cast<TQelLabelElement&>(captured->GetPage(0).GetElement(2)).Caption, "Kunden");
}

}  // namespace
