// The page control and its tab sheets: the factory's class, the contracts'
// conformance, the widget tree and the picture of its looks, element round
// trips, navigation with disabled pages, ViewPage through a real session,
// sheet names and captions, the tab bar asking before a change by the
// user, AlignClient, and the inspector.
#include "app/forms/controls/QelPageControl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QSignalSpy>
#include <QTabBar>
#include <QTest>

#include "app/forms/controls/testsupport/QelControlConformance.h"
#include "app/forms/controls/testsupport/QelPropertyProbe.h"
#include "app/forms/controls/testsupport/QelTestFormHost.h"
#include "app/forms/model/QelMask.h"
#include "app/shell/model/QelControlScriptClasses.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "components/testsupport/EngineDataSet.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemoryStream.h"
#include "language/scripting/VlnEasyScripting.h"

// The page control stands in the factory for the length of a test only:
// other units of this executable expect a placeholder for it.
class ScopedPageControlClass {
 public:
  // Checks the page control on a test form that is built from mask elements and tied to an open
  // script session. SetUp makes two of them: "Tabs", with three sheets and its parent's colour,
  // and "Flach", with a flat frame, two sheets and no tab strip. The tests fetch these by name or
  // make further ones on the stack, act on them by method, script or simulated input, and compare
  // the outcome with tables, dumps or stored pictures. The class has to be registered before the
  // form builds its controls, which the fixture's member order ensures.
  ScopedPageControlClass() { QelRegisterPageControlClass(); }
  ~ScopedPageControlClass() { QelUnregisterControlClass("TQelPageControl"); }
};

// Tells the shared conformance suite how to make a page control and which registration has to be
// in force meanwhile.
template <>
struct QelConformanceTraits<TQelPageControl> {
  using Classes = ScopedPageControlClass;
  static QWidget* Make(IQelFormHost* owner, QWidget* parent) {
    // The constructor reads only the owner and the parent of the request, so the other two fields
    // can stay empty.
    return new TQelPageControl({owner, parent, nullptr, false});
  }
  static constexpr bool kWindowed = true;
};
INSTANTIATE_TYPED_TEST_SUITE_P(PageControls, QelControlConformance, ::testing::Types<TQelPageControl>);

namespace {

// Gives the element in its stored form, so that a single comparison covers everything that is
// written. The length is passed along, because zero bytes in the stream must not end the string.
std::string Bytes(const TQelMaskElement& element) {
  ThvMemoryStream stream;
  QelWriteMaskElement(stream, element);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

struct PageSpec {
  const char* caption;
  uint32_t color;
  const char* condition;
};

// Every element is 500 wide and 200 high in mask units. FactoryClassTreeAndPicture shows what
// becomes of them on the form: left 20 lands at 8, top 240 at 96, and the size becomes 200x80, a
// factor of 0.4.
std::unique_ptr<TQelPageControlElement> PagesElement(const char* name, int top, std::vector<PageSpec> pages) {
  auto element = std::make_unique<TQelPageControlElement>();
  element->Name = name;
  element->Left = 20;
  element->Top = static_cast<int16_t>(top);
  element->Right = 520;
  element->Bottom = static_cast<int16_t>(top + 200);
  // The form's own colour as a start; SetUp replaces it in both elements.
  element->Color = 0xFF00000F;
  for (const PageSpec& spec : pages) {
    auto page = QelCreateMaskPage(0);
    page->Caption = spec.caption;
    page->Color = spec.color;
    page->EnableCondition = spec.condition;
    element->AddPage(std::move(page));
  }
  return element;
}

class PageControlTest : public EngineDataSetTest {
 protected:
  // The session is open and the script classes are registered before BuildControls runs, so that
  // the controls find both. The mask has to be filled by then as well, since the controls are made
  // from it.
  void SetUp() override {
    EngineDataSetTest::SetUp();
    scripting.DatabaseName = "Db";
    scripting.Open();
    RegisterControlScriptClasses(scripting);
    host.ScriptingSession = &scripting;
    host.resize(300, 200);
    auto page = QelCreateMaskPage(0);
    // One sheet in the parent's colour, one with a colour and an enable condition, one with a
    // colour alone: the round trip and clone tests rely on this mixture.
    auto tabs = PagesElement("Tabs", 20, {{"Eins", kQelParentColor, ""}, {"Zwei", 0x0000FF00, "Nr > 1"},
                                           {"Drei", 0x00FFFF00, ""}});
    tabs->Color = kQelParentColor;
    page->AddElement(std::move(tabs));
    auto flat = PagesElement("Flach", 240, {{"A", 0x00C0C0FF, ""}, {"B", 0xFF00000F, ""}});
    // LoadedPages expects this stored value to come back as ftFlat with document mode on.
    flat->FrameType = 10;
    flat->ShowTabs = 0;
    flat->Color = 0x00FFFFFF;
    flat->PageFontNo = 3;
    page->AddElement(std::move(flat));
    host.Mask.AddPage(std::move(page));
    host.BuildControls();
  }
  // Undoes SetUp in reverse: the controls go first, while the session and the script classes they
  // may use still exist.
  void TearDown() override {
    host.ClearControls();
    UnregisterControlScriptClasses(scripting);
    scripting.Close();
    EngineDataSetTest::TearDown();
  }
  // Null if there is no such control or the factory made something other than a page control.
  TQelPageControl* Pages(const char* name) { return dynamic_cast<TQelPageControl*>(host.FindControl(name)); }
  // Calls ViewPage as a script would, by evaluating the text "ViewPage(n)" against the script
  // object of "Tabs", so the language's own call path is tested along with ScriptDispatch.
  int64_t ViewPage(int64_t page) {
    TVlnVariant value;
    scripting.Evaluate(QelMaskControlOf(Pages("Tabs"))->GetScriptObject(), "ViewPage(" + std::to_string(page) + ")",
                       value, nullptr);
    return value.Num;
  }

  // Declared first, so the class is registered before the form exists and is taken out only after
  // it has gone. For the same reason the session stands before the form, which keeps a pointer to
  // it.
  ScopedPageControlClass classes;
  TVlnEasyScripting scripting;
  TQelTestFormHost host;
};

TEST_F(PageControlTest, FactoryClassTreeAndPicture) {
  ASSERT_NE(Pages("Tabs"), nullptr);
  ASSERT_NE(Pages("Flach"), nullptr);
  // Disabled here to have both states in the dump and the picture; its tab strip is hidden through
  // ShowTabs, not through this.
  Pages("Flach")->setEnabled(false);
  host.show();
  // Lets the pending show and layout events run, as the sizes in the dump are those of the shown
  // form.
  QApplication::processEvents();
  EXPECT_EQ(DumpWidgetTree(&host),
            "QWidget TestFormHost \"\" 300x200 visible enabled\n"
            "  TQelPageControl Tabs 8,8 200x80 visible enabled\n"
            "    QTabBar - 0,0 145x26 visible enabled\n"
            "      QToolButton ScrollLeftButton \"\" -31,0 16x0 hidden disabled\n"
            "      QToolButton ScrollRightButton \"\" -16,0 16x0 hidden enabled\n"
            "  TQelPageControl Flach 8,96 200x80 visible disabled\n"
            "    QTabBar - 0,0 0x0 hidden disabled\n"
            "      QToolButton ScrollLeftButton \"\" 0,0 100x30 hidden disabled\n"
            "      QToolButton ScrollRightButton \"\" 0,0 100x30 hidden disabled\n");
  EXPECT_TRUE(MatchesGolden(GrabWidget(&host), "PageControls"));
  host.hide();
}

// Captures the form into a new mask and compares it byte by byte with the mask it was built from.
// The one expected difference, the parent colours, is worked into a clone first.
TEST_F(PageControlTest, ReadThenWriteGivesTheElementBack) {
  std::unique_ptr<TQelMask> captured = host.CaptureMask();
  ASSERT_EQ(captured->GetPage(0).GetElementCount(), 2) << "tab sheets have no element";
  for (int i = 0; i < 2; ++i) {
    const TQelMaskElement& original = host.Mask.GetPage(0).GetElement(i);
    std::unique_ptr<TQelMaskElement> expected = original.Clone();
    auto& pages = dynamic_cast<TQelPageControlElement&>(*expected);
    // A parent colour is stored as the colour it stands for.
    if (pages.Color == kQelParentColor) pages.Color = 0xFF00000F;
    // Uses the control's colour as just replaced above: "Eins" in "Tabs" is expected with
    // 0xFF00000F, while "Zwei" keeps 0x0000FF00.
    for (auto& page : pages.Pages)
      if (page->Color == kQelParentColor) page->Color = pages.Color;
    EXPECT_EQ(Bytes(captured->GetPage(0).GetElement(i)), Bytes(*expected)) << original.Name;
  }
}

TEST_F(PageControlTest, LoadedPages) {
  TQelPageControl* tabs = Pages("Tabs");
  ASSERT_EQ(tabs->PageCount(), 3);
  EXPECT_EQ(tabs->currentIndex(), 0) << "the first page is active after loading";
  const char* names[] = {"TabsTabSheet0", "TabsTabSheet1", "TabsTabSheet2"};
  const char* captions[] = {"Eins", "Zwei", "Drei"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(tabs->Page(i)->objectName().toStdString(), names[i]);
    EXPECT_EQ(tabs->tabText(i).toStdString(), captions[i]);
    EXPECT_EQ(tabs->Page(i)->PageIndex(), i);
  }
  std::string condition;
  tabs->Page(1)->GetEnableCondition(condition);
  EXPECT_EQ(condition, "Nr > 1");
  // The parent colour survives loading as a flag on the sheet, although GetColor answers with a
  // real colour.
  EXPECT_TRUE(tabs->Page(0)->ParentColor());
  EXPECT_EQ(tabs->Page(2)->GetColor(), 0x00FFFF00u);
  TQelPageControl* flat = Pages("Flach");
  EXPECT_EQ(flat->GetFontNo(), 3);
  EXPECT_FALSE(flat->GetShowTabs());
  EXPECT_FALSE(flat->tabBar()->isVisibleTo(flat));
  EXPECT_EQ(flat->GetFrameType(), ftFlat);
  EXPECT_TRUE(flat->documentMode());
  // Reading again frees the old pages first.
  std::unique_ptr<TQelMaskElement> element;
  // Starts from a null pointer, so WriteProperties has to create the element itself.
  flat->WriteProperties(element);
  // Puts the two pages of "Flach" into "Tabs", which held three; were the old ones kept, the count
  // would be 5.
  tabs->ReadProperties(*element);
  EXPECT_EQ(tabs->PageCount(), 2);
}

TEST_F(PageControlTest, CloneRecreatesThePages) {
  TQelPageControl* tabs = Pages("Tabs");
  // Changed after loading, to show that the copy follows the live control and not the mask on the
  // form.
  tabs->Page(2)->SetCaptionText("Dritte");
  auto* copy = dynamic_cast<TQelPageControl*>(tabs->Clone(&host));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->parentWidget(), tabs->parentWidget());
  ASSERT_EQ(copy->PageCount(), 3);
  EXPECT_EQ(copy->tabText(2), "Dritte");
  EXPECT_EQ(copy->Page(1)->GetColor(), 0x0000FF00u);
  std::string condition;
  copy->Page(1)->GetEnableCondition(condition);
  EXPECT_EQ(condition, "Nr > 1");
  // The sheet's name comes from the page control's QelName; its component
  // name is numbered as the original's sheet has it.
  std::string name;
  copy->Page(0)->GetQelName(name);
  EXPECT_EQ(name, "TabsTabSheet0");
  EXPECT_EQ(copy->Page(0)->objectName(), "TabsTabSheet01");
  delete copy;
}

// Pixels of the tab strip near the colour (each channel within 60).
int PixelsNear(const QImage& image, QColor color) {
  // The tolerance takes in the softened edges of drawn text. Against pure red, (196, 0, 0) is 59
  // away and counts, (195, 0, 0) is 60 away and does not.
  int count = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor pixel = image.pixelColor(x, y);
      if (std::abs(pixel.red() - color.red()) < 60 && std::abs(pixel.green() - color.green()) < 60 &&
          std::abs(pixel.blue() - color.blue()) < 60)
        ++count;
    }
  return count;
}

// Sets the text colour through the palette and the background through SetColor, in both orders and
// with a flat frame, and looks for the text colour in the drawn strip. It guards the step in
// SetColor that puts the window text back.
TEST_F(PageControlTest, TabTextsTakeTheFontColourOfThePageControl) {
  const QColor red(255, 0, 0);
  const QColor blue(0, 0, 255);
  struct Case {
    const char* what;
    TQelFrameType frame;
    bool colourFirst;      // the page control's colour set before its font colour
    TColor colour;         // the page control's colour
  } cases[] = {
      {"font colour, then the parent's colour", ftStandard, false, kQelNoColor},
      {"font colour, then a colour of its own", ftStandard, false, 0x00C0C0C0},
      {"a colour of its own, then the font colour", ftStandard, true, 0x00C0C0C0},
      {"flat, font colour, then the parent's colour", ftFlat, false, kQelNoColor},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new control for each case, so no palette carries over; it goes at the end of the round,
    // before the form that is its parent.
    TQelPageControl pages({&host, &host, nullptr, false});
    pages.SetFrameType(c.frame);
    pages.resize(300, 120);
    // No name or caption is given, so the tabs show the "Seite n" of AddPage, which is the text
    // whose pixels are counted.
    for (int i = 0; i < 3; ++i) pages.AddPage();
    // A sheet of its own colour keeps it as its tab's face.
    pages.Page(1)->SetColor(0x0000FFFF);
    if (c.colourFirst) pages.SetColor(c.colour);
    QPalette palette = pages.palette();
    // Without a group this sets the colour for the active, inactive and disabled state together,
    // the three that SetColor goes through.
    palette.setColor(QPalette::WindowText, red);
    pages.setPalette(palette);
    if (!c.colourFirst) pages.SetColor(c.colour);
    host.show();
    pages.show();
    QApplication::processEvents();
    for (int i = 0; i < pages.count(); ++i) {
      // "Seite n" in red; nothing else on the strip is red.
      const QImage tab = GrabWidget(pages.tabBar()).copy(pages.tabBar()->tabRect(i));
      // A low threshold, since a short text covers few pixels and fonts differ; it only has to
      // rule out a text in another colour.
      EXPECT_GT(PixelsNear(tab, red), 10) << "tab " << i;
    }
    EXPECT_GT(PixelsNear(GrabWidget(pages.tabBar()).copy(pages.tabBar()->tabRect(1)), QColor(255, 255, 0)), 20);
    // Another font colour shows at once.
    palette = pages.palette();
    palette.setColor(QPalette::WindowText, blue);
    pages.setPalette(palette);
    QApplication::processEvents();
    const QImage strip = GrabWidget(pages.tabBar());
    // Exactly none, so a tab that was not repainted after the change would be noticed.
    EXPECT_EQ(PixelsNear(strip, red), 0);
    EXPECT_GT(PixelsNear(strip, blue), 30);
    host.hide();
  }
}

TEST_F(PageControlTest, NamesAndCaptionsOfNewPages) {
  TQelPageControl pages({&host, &host, nullptr, false});
  pages.SetQelName("Tabs2");
  TQelTabSheet* first = pages.AddPage();
  EXPECT_EQ(first->objectName(), "Tabs2TabSheet0");
  EXPECT_EQ(first->CaptionText(), "Seite 1");
  // Takes the name the second page would get, in small letters. The search for page 1 starts at
  // number 1, finds it taken regardless of case and goes on to 2.
  first->setObjectName("tabs2tabsheet1");
  TQelTabSheet* second = pages.AddPage();
  EXPECT_EQ(second->objectName(), "Tabs2TabSheet2");
  TQelTabSheet* third = pages.AddPage();
  EXPECT_EQ(third->CaptionText(), "Seite 3");
  EXPECT_EQ(pages.tabText(2), "Seite 3");
  // Adding pages does not move the user: the first one stays current.
  EXPECT_EQ(pages.currentIndex(), 0);
}

// Each case sets the flags and the starting page, makes one move and checks where it ends. With
// "010", Next from 0 stays at 0 and does not go on to 2, while Show may jump straight to 2.
TEST_F(PageControlTest, NavigationNeverSkipsADisabledPage) {
  TQelPageControl* tabs = Pages("Tabs");
  enum Op { First, Prior, Next, Last, Show };
  struct Case {
    const char* disabled;  // per page, '1' for disabled
    int start;
    Op op;
    int index;
    int expected;
  };
  const Case cases[] = {
      {"010", 0, Next, 0, 0},  {"010", 0, Show, 2, 2},  {"010", 2, Prior, 0, 2}, {"000", 2, Prior, 0, 1},
      {"000", 0, Next, 0, 1},  {"000", 2, Next, 0, 2},  {"000", 0, Prior, 0, 0}, {"100", 2, First, 0, 2},
      {"000", 2, First, 0, 0}, {"001", 0, Last, 0, 0},  {"000", 0, Last, 0, 2},  {"000", 1, Show, 3, 1},
      {"000", 1, Show, -1, 1}, {"010", 0, Show, 1, 0},
  };
  for (const Case& c : cases) {
    // Clears the flags of the case before, so each case begins with the same state.
    for (int i = 0; i < 3; ++i) tabs->Page(i)->SetQelEnabled(true);
    tabs->setCurrentIndex(c.start);
    for (int i = 0; i < 3; ++i) tabs->Page(i)->SetQelEnabled(c.disabled[i] != '1');
    switch (c.op) {
      case First: tabs->ShowFirstPage(); break;
      case Prior: tabs->ShowPriorPage(); break;
      case Next: tabs->ShowNextPage(); break;
      case Last: tabs->ShowLastPage(); break;
      case Show: tabs->ShowPage(c.index); break;
    }
    EXPECT_EQ(tabs->currentIndex(), c.expected) << c.disabled << " from " << c.start << " op " << c.op;
  }
  // QelEnabled only stores the flag.
  EXPECT_TRUE(tabs->isTabEnabled(1));
  // With no pages the moves must do nothing: the index stays at -1.
  TQelPageControl empty({&host, &host, nullptr, false});
  empty.ShowFirstPage();
  empty.ShowNextPage();
  empty.ShowLastPage();
  EXPECT_EQ(empty.currentIndex(), -1);
}

TEST_F(PageControlTest, ViewPageThroughTheSession) {
  TQelPageControl* tabs = Pages("Tabs");
  // The middle page is disabled, so steps from either side onto it fail: -2 from index 0 returns
  // 1, and -3 from index 2 returns 3.
  tabs->Page(1)->SetQelEnabled(false);
  struct Case {
    int64_t argument;
    int start;
    int64_t result;
  };
  // The start is an index from 0, the argument and the result count from 1: {3, 0, 3} goes from
  // the first to the third page. 4 and -5 name no page and return the number of the page already
  // shown.
  const Case cases[] = {
      {0, 1, 2}, {-4, 2, 1}, {-3, 2, 3}, {-2, 0, 1}, {-1, 0, 3}, {3, 0, 3},
      {2, 0, 1}, {4, 0, 1},  {-5, 2, 3}, {-2, 2, 3}, {1, 2, 1},
  };
  for (const Case& c : cases) {
    // setCurrentIndex does not look at QelEnabled, so a case can start on the disabled page, as
    // {0, 1, 2} does.
    tabs->setCurrentIndex(c.start);
    EXPECT_EQ(ViewPage(c.argument), c.result) << c.argument << " from " << c.start;
  }
  TVlnVariant value;
  // Member 0 is empty: nothing failed.
  scripting.Evaluate(QelMaskControlOf(tabs)->GetScriptObject(), "Color", value, nullptr);
  // "Tabs" is in its parent's colour, so the script gets the form's colour from EffectiveColor, as
  // a positive number.
  EXPECT_EQ(value.Num, 0xFF00000F);
}

TEST_F(PageControlTest, ARefusedTabClickChangesAndSignalsNothing) {
  TQelPageControl* tabs = Pages("Tabs");
  tabs->Page(1)->SetQelEnabled(false);
  std::vector<int> asked;
  tabs->OnBeforeChangePage = [&](QObject* sender, int32_t index, bool& allow) {
    EXPECT_EQ(sender, tabs);
    asked.push_back(index);
    // The handler decides by QelEnabled. Nothing else would hold the user back, as the tab itself
    // stays enabled.
    allow = dynamic_cast<TQelPageControl*>(sender)->Page(index)->GetQelEnabled();
  };
  host.show();
  QApplication::processEvents();
  // Both signals are watched, because a tab bar that switched and went back would show in its own
  // signal even if the index looked right afterwards.
  QSignalSpy changed(tabs, &QTabWidget::currentChanged);
  QSignalSpy barChanged(tabs->tabBar(), &QTabBar::currentChanged);
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(1).center());
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(barChanged.count(), 0);
  tabs->tabBar()->setFocus();
  QTest::keyClick(tabs->tabBar(), Qt::Key_Right);
  EXPECT_EQ(tabs->currentIndex(), 0);
  // Sent to the page control, not to the tab bar, to reach its own keyPressEvent: Ctrl+Tab from
  // page 0 asks about page 1.
  QTest::keyClick(tabs, Qt::Key_Tab, Qt::ControlModifier);
  EXPECT_EQ(tabs->currentIndex(), 0);
  EXPECT_EQ(changed.count(), 0);
  QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(2).center());
  EXPECT_EQ(tabs->currentIndex(), 2);
  EXPECT_EQ(changed.count(), 1);
  // One question for each attempt, in order: the click, the arrow key and Ctrl+Tab on page 1, then
  // the accepted click on page 2.
  EXPECT_EQ(asked, (std::vector<int>{1, 1, 1, 2}));
  host.hide();
}

TEST_F(PageControlTest, ShowTabsFrameTypesAndColour) {
  TQelPageControl* tabs = Pages("Tabs");
  // Any value but 0 means shown when read, and each of them is written back as -1.
  for (int16_t flag : {-1, 1, 5}) {
    std::unique_ptr<TQelMaskElement> element;
    tabs->WriteProperties(element);
    dynamic_cast<TQelPageControlElement&>(*element).ShowTabs = flag;
    tabs->ReadProperties(*element);
    EXPECT_TRUE(tabs->GetShowTabs()) << flag;
    // The element of the first write is used again, so this also covers writing over an element
    // that is already filled.
    tabs->WriteProperties(element);
    EXPECT_EQ(dynamic_cast<TQelPageControlElement&>(*element).ShowTabs, -1) << flag;
  }
  const std::pair<TQelFrameType, TQelFrameType> frames[] = {
      {ftThin, ftStandard}, {ftNone, ftStandard},   {ftThick, ftStandard},
      {ftFlat, ftFlat},     {ftUltraFlat, ftUltraFlat}, {ftUnderline, ftStandard}};
  // The first of each pair is set, the second is expected back: frames other than flat and ultra
  // flat end as ftStandard, without document mode.
  for (const auto& [set, read] : frames) {
    tabs->SetFrameType(set);
    EXPECT_EQ(tabs->GetFrameType(), read) << int(set);
    EXPECT_EQ(tabs->documentMode(), read != ftStandard);
  }
  // The page control itself: an explicit colour is kept.
  tabs->SetColor(0x00123456);
  std::unique_ptr<TQelMaskElement> element;
  tabs->WriteProperties(element);
  EXPECT_EQ(element->Color, 0x00123456u);
}

TEST_F(PageControlTest, AlignClientFollowsTheParent) {
  // Made with an owner but no parent, to show that the option waits until there is a parent to
  // fill.
  TQelPageControl pages({&host, nullptr, nullptr, false});
  pages.setGeometry(5, 6, 50, 40);
  pages.SetAlignClient(true);
  EXPECT_EQ(pages.geometry(), QRect(5, 6, 50, 40)) << "no parent yet";
  // The change of parent sends the event on which changeEvent applies the waiting option.
  pages.setParent(&host);
  EXPECT_EQ(pages.geometry(), QRect(0, 0, 300, 200));
  EXPECT_EQ(pages.Anchors(), TAnchors(akLeft | akTop | akRight | akBottom));
  host.show();
  // No option is applied again here; the four anchors alone carry the growth by 20 and 10 over to
  // the page control.
  host.resize(320, 210);
  QApplication::processEvents();
  EXPECT_EQ(pages.size(), QSize(320, 210));
  pages.SetAlignClient(false);
  // Switching off gives back neither the old place nor the old size.
  EXPECT_EQ(pages.geometry(), QRect(0, 0, 320, 210));
  pages.setParent(nullptr);
  host.hide();
}

TEST_F(PageControlTest, TabSheetLanguageAndInspector) {
  TQelTabSheet* sheet = Pages("Tabs")->Page(1);
  // The sheet needs its script object before the session can address it by number; it is taken out
  // again once the statements have run.
  sheet->RegisterScriptObject(scripting);
  const int32_t self = sheet->GetScriptObject();
  ASSERT_GT(self, 0);
  TVlnVariant value;
  scripting.Evaluate(self, "Text", value, nullptr);
  EXPECT_EQ(hvWideToUtf8(value.Str), "Zwei");
  scripting.ExecuteStatement(self, "Text := \"Zweite\"", nullptr);
  // Setting "Text" from a script reaches the tab at once, not just the stored caption.
  EXPECT_EQ(Pages("Tabs")->tabText(1), "Zweite");
  sheet->UnregisterScriptObject(scripting);

  const std::pair<QObject*, const char*> probes[] = {{Pages("Tabs"), "PropertiesPageControl"},
                                                     {sheet, "PropertiesTabSheet"}};
  for (const auto& [object, golden] : probes) {
    std::string message;
    EXPECT_TRUE(QelMatchesGoldenText(QelInspectorProbe(object), golden, message)) << message;
  }
  TQelPageControl* tabs = Pages("Tabs");
  EXPECT_EQ(tabs->GetPropertyValues("FrameType"), (std::vector<std::string>{"Standard", "Flach", "UltraFlach"}));
  // "Dick" is not among the offered names: it is accepted all the same and gives the standard
  // frame.
  const std::pair<const char*, TQelFrameType> texts[] = {
      {"Flach", ftFlat}, {"UltraFlach", ftUltraFlat}, {"Standard", ftStandard}, {"Dick", ftStandard}};
  for (const auto& [text, frame] : texts) {
    EXPECT_TRUE(tabs->SetPropertyValue("FrameType", text));
    EXPECT_EQ(tabs->GetFrameType(), frame);
  }

  std::vector<std::string> calls;
  bool answer = false;
  // Stands in for the dialog: it notes the text it is given, replaces it with "Neu" and returns
  // the answer that says whether the edit counts.
  sheet->SetTextEditor([&](QObject*, std::string& text) {
    calls.push_back(text);
    text = "Neu";
    return answer;
  });
  bool doDefault = true, hasDialog = false;
  EXPECT_TRUE(sheet->HasPropertyDialog("Caption", hasDialog));
  EXPECT_TRUE(hasDialog);
  EXPECT_FALSE(sheet->EditPropertyInDialog("Caption", doDefault));
  EXPECT_FALSE(doDefault);
  // The editor did change its text to "Neu", but its answer was false, so the caption keeps the
  // old one.
  EXPECT_EQ(sheet->CaptionText(), "Zweite");
  answer = true;
  EXPECT_TRUE(sheet->EditPropertyInDialog("Caption", doDefault));
  EXPECT_EQ(tabs->tabText(1), "Neu");
  // The second call starts from "Zweite" again, so the rejected text was not kept anywhere.
  EXPECT_EQ(calls, (std::vector<std::string>{"Zweite", "Zweite"}));

  // A cloned sheet is a new empty page.
  QWidget* copy = sheet->Clone(&host);
  // The copy is added at the end as index 3. Its caption is empty, neither the "Neu" of the
  // original nor a numbered "Seite".
  EXPECT_EQ(tabs->PageCount(), 4);
  EXPECT_EQ(tabs->Page(3), copy);
  EXPECT_EQ(tabs->Page(3)->CaptionText(), "");
}

}  // namespace
