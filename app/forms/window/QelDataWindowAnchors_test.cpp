// Anchored controls on the tab sheets of a data window: they stand where
// their form stores them once the window is shown (the sheets of a hidden
// page control used to be empty when the controls measured their anchors,
// so every control anchored right or bottom jumped by the sheet's size on
// show), and a resize of the window moves or stretches them by the resize.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <map>

#include "app/forms/controls/QelMaskControl.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelTabSheet.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/ui/QelFormUnits.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "foundation/testsupport/SourceTree.h"

namespace {

// The element's anchor bits: 8 left, 16 top, 1 right, 2 bottom.
constexpr uint16_t kLeft = 8, kTop = 16, kRight = 1, kBottom = 2;

struct AnchorCase {
  const char* name;
  uint16_t anchors;
  // What a resize of (dx, dy) does to the control, in halves of the resize
  // (the centred control moves by half of it).
  int moveX2, moveY2, growX2, growY2;
};

const AnchorCase kCases[] = {
    {"Rechts", kRight | kTop, 2, 0, 0, 0},         {"Unten", kLeft | kBottom, 0, 2, 0, 0},
    {"RechtsUnten", kRight | kBottom, 2, 2, 0, 0}, {"Breit", kLeft | kRight | kTop, 0, 0, 2, 0},
    {"Hoch", kLeft | kTop | kBottom, 0, 0, 0, 2},  {"Mitte", 0, 1, 1, 0, 0},
    {"LinksOben", kLeft | kTop, 0, 0, 0, 0},
};

std::unique_ptr<TQelMaskElement> AnchoredLabel(const std::string& name, uint16_t anchors, int row) {
  auto label = std::make_unique<TQelLabelElement>();
  label->Name = name;
  label->Caption = name;
  label->Left = static_cast<int16_t>(100 + 40 * row);
  label->Top = static_cast<int16_t>(50 + 70 * row);
  label->Right = static_cast<int16_t>(label->Left + 300);
  label->Bottom = static_cast<int16_t>(label->Top + 50);
  label->Anchors = anchors;
  return label;
}

std::unique_ptr<TQelMaskPage> PageOf(const std::string& caption, const std::string& suffix) {
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 1500;
  page->Height = 1200;
  page->Caption = caption;
  int row = 0;
  for (const AnchorCase& c : kCases) page->AddElement(AnchoredLabel(c.name + suffix, c.anchors, row++));
  return page;
}

// The stored place of an element in pixels, as the window builds it.
QRect StoredPlace(const TQelMaskElement& element) {
  const int left = QelMaskToPixelX(element.Left), top = QelMaskToPixelY(element.Top);
  return {left, top, QelMaskToPixelX(element.Right) - left, QelMaskToPixelY(element.Bottom) - top};
}

class DataWindowAnchorsTest : public DataWindowTest {
 protected:
  // Two shapes of tab sheets: the window's own page control of a form of
  // several pages, and a page-control element anchored on all sides in a
  // form of one page.  Each sheet holds one label of each anchor case.
  std::string WindowPagesForm() {
    TQelMask mask;
    mask.CreateStandardFormats();
    mask.ShowTabs = -1;
    mask.AddPage(PageOf("Eins", "1"));
    mask.AddPage(PageOf("Zwei", "2"));
    return WriteForm(mask, "Seiten.frm");
  }
  std::string PageControlForm() {
    TQelMask mask;
    mask.CreateStandardFormats();
    auto page = std::make_unique<TQelMaskPage>();
    page->Width = 2000;
    page->Height = 1600;
    auto pages = std::make_unique<TQelPageControlElement>();
    pages->Name = "Reiter";
    pages->Left = 50;
    pages->Top = 50;
    pages->Right = 1900;
    pages->Bottom = 1500;
    pages->Anchors = kLeft | kTop | kRight | kBottom;
    pages->AddPage(PageOf("Eins", "1"));
    pages->AddPage(PageOf("Zwei", "2"));
    page->AddElement(std::move(pages));
    mask.AddPage(std::move(page));
    return WriteForm(mask, "Reiter.frm");
  }

  // Every label of the window by name with its geometry.
  static std::map<std::string, QRect> Places(TQelDataWindow& window) {
    std::map<std::string, QRect> places;
    for (const AnchorCase& c : kCases)
      for (const char* suffix : {"1", "2"}) {
        const std::string name = c.name + std::string(suffix);
        QWidget* control = window.FindControlByName(name);
        if (control != nullptr) places[name] = control->geometry();
      }
    return places;
  }

  void ShowBoth(TQelDataWindow& window) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // A sheet not yet shown is laid out when it is shown.
    TQelPageControl* pages = window.PageControl();
    ASSERT_NE(pages, nullptr);
    pages->ShowPage(1);
    pages->ShowPage(0);
    QApplication::processEvents();
  }
};

TEST_F(DataWindowAnchorsTest, SheetControlsKeepTheirStoredPlaceOnShowAndFollowAResize) {
  ScopedMessageAnswers answers;
  for (const auto& [shape, file] :
       {std::pair<const char*, std::string>{"window pages", WindowPagesForm()}, {"page control", PageControlForm()}}) {
    SCOPED_TRACE(shape);
    auto window = NewWindow();
    window->FormClassName.clear();
    window->LoadForm(file);
    const std::map<std::string, QRect> built = Places(*window);
    ASSERT_EQ(built.size(), 2 * std::size(kCases));
    for (const auto& [name, place] : built) {
      const auto* element =
          static_cast<const TQelMaskElement*>(window->FindControlByName(name)->property("QelElement").value<void*>());
      EXPECT_EQ(place, StoredPlace(*element)) << name << " as built";
    }
    ShowBoth(*window);
    EXPECT_EQ(Places(*window), built) << "after show";

    const int dx = 40, dy = 30;
    window->resize(window->width() + dx, window->height() + dy);
    ShowBoth(*window);
    const std::map<std::string, QRect> resized = Places(*window);
    for (const AnchorCase& c : kCases)
      for (const char* suffix : {"1", "2"}) {
        const std::string name = c.name + std::string(suffix);
        QRect want = built.at(name);
        want.translate(c.moveX2 * dx / 2, c.moveY2 * dy / 2);
        want.setWidth(want.width() + c.growX2 * dx / 2);
        want.setHeight(want.height() + c.growY2 * dy / 2);
        EXPECT_EQ(resized.at(name), want) << name << " after the resize";
      }
  }
  EXPECT_TRUE(answers.Asked().empty()) << answers.Asked().front().text.toStdString();
}

// The corpus form of several pages: every control built from an element
// stands at the element's place after show, on every page.
TEST_F(DataWindowAnchorsTest, CorpusFormControlsStayWhereStored) {
  ScopedMessageAnswers answers;
  auto window = NewWindow();
  window->FormClassName.clear();
  window->LoadForm((SourceRoot() / "app/forms/model/testdata/form_v59.frm").string());
  std::map<QWidget*, QPoint> built;
  for (QWidget* control : window->findChildren<QWidget*>())
    if (QelMaskControlOf(control) != nullptr && control->property("QelElement").isValid())
      built[control] = control->pos();
  ASSERT_GT(built.size(), 10u);
  ShowBoth(*window);
  for (const auto& [control, place] : built) {
    std::string name;
    QelMaskControlOf(control)->GetQelName(name);
    const auto* element = static_cast<const TQelMaskElement*>(control->property("QelElement").value<void*>());
    EXPECT_EQ(control->pos(), place) << name;
    // A page control aligned to its parent fills it.
    if (auto* pages = qobject_cast<TQelPageControl*>(control); pages != nullptr && pages->AlignClient()) continue;
    EXPECT_EQ(control->pos(), QPoint(QelMaskToPixelX(element->Left), QelMaskToPixelY(element->Top))) << name;
  }
}

}  // namespace
