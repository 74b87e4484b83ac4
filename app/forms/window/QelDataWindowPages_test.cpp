// The pages of a data window as the user changes them by the tabs (the
// form page kept across the table page, disabled pages refused) and the
// tab target with which a program sends Tab, Shift+Tab or Enter to a field
// of another page.
#include "app/forms/window/QelDataWindowPages.h"

#include <gtest/gtest.h>

#include <QTabBar>
#include <QTest>

#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelTabSheet.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/window/QelDataWindowTabTarget.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

namespace {

TQelMaskPage& AddPage(TQelMask& mask, const std::string& caption) {
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 1200;
  page->Height = 800;
  page->Caption = caption;
  page->Color = 0xFF000000u;
  TQelMaskPage& p = *page;
  mask.AddPage(std::move(page));
  return p;
}

void AddEdit(TQelMaskPage& page, const std::string& name, const std::string& field, int top) {
  auto edit = std::make_unique<TQelInputField>();
  edit->Name = name;
  edit->DataField = field;
  edit->Left = 300;
  edit->Top = static_cast<int16_t>(top);
  edit->Right = 600;
  edit->Bottom = static_cast<int16_t>(top + 60);
  page.AddElement(std::move(edit));
}

// Three pages of two fields each; the second page is the table page.
class WindowPagesTest : public DataWindowTest {
 protected:
  std::unique_ptr<TQelDataWindow> Open(int16_t tablePage = 1) {
    TQelMask mask;
    mask.CreateStandardFormats();
    mask.ShowTabs = -1;
    TQelMaskPage& adresse = AddPage(mask, "Adresse");
    AddEdit(adresse, "NameEdit", "Name", 24);
    AddEdit(adresse, "OrtEdit", "Ort", 124);
    TQelMaskPage& tabelle = AddPage(mask, "Tabelle");
    AddEdit(tabelle, "NrEdit", "Nr", 24);
    AddEdit(tabelle, "Nr2Edit", "Nr", 124);
    TQelMaskPage& konto = AddPage(mask, "Konto");
    AddEdit(konto, "PreisEdit", "Preis", 24);
    AddEdit(konto, "Preis2Edit", "Preis", 124);
    mask.TablePage = tablePage;
    auto window = NewWindow();
    window->LoadForm(WriteForm(mask));
    window->OpenDataSets();
    window->show();
    return window;
  }
  static void ClickTab(TQelDataWindow& window, int index) {
    QTabBar* bar = window.PageControl()->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
  }
  static std::string Name(QWidget* control) {
    if (control == nullptr) return "-";
    std::string name;
    QelMaskControlOf(control)->GetQelName(name);
    return name;
  }
};

TEST_F(WindowPagesTest, TheFormPageIsKeptAcrossTheTablePageAndDisabledTabsAreRefused) {
  ScopedMessageAnswers answers;
  auto window = Open();
  TQelPageControl& pages = *window->PageControl();
  EXPECT_EQ(pages.currentIndex(), 0);
  EXPECT_TRUE(window->FormView);
  ClickTab(*window, 2);
  EXPECT_EQ(pages.currentIndex(), 2);
  ClickTab(*window, 1);
  EXPECT_EQ(pages.currentIndex(), 1);
  EXPECT_FALSE(window->FormView);
  EXPECT_EQ(QelGetView(*window), 2);
  QelSetFormView(*window, true);
  EXPECT_EQ(pages.currentIndex(), 2) << "back on the form page shown last";
  EXPECT_TRUE(window->FormView);
  // From the table page by the tabs: that page becomes the form page.
  QelSetFormView(*window, false);
  ClickTab(*window, 0);
  EXPECT_TRUE(window->FormView);
  QelSetFormView(*window, false);
  QelSetFormView(*window, true);
  EXPECT_EQ(pages.currentIndex(), 0);
  pages.Page(2)->SetQelEnabled(false);
  ClickTab(*window, 2);
  EXPECT_EQ(pages.currentIndex(), 0) << "a disabled page is not chosen by its tab";
}

TEST_F(WindowPagesTest, WithoutATablePageThereIsOnlyTheFormView) {
  ScopedMessageAnswers answers;
  auto window = Open(-1);
  EXPECT_EQ(window->TablePage, 0);
  QelSetFormView(*window, false);
  EXPECT_EQ(window->PageControl()->currentIndex(), 0);
  EXPECT_EQ(QelGetView(*window), 1);
}

TEST_F(WindowPagesTest, ATabTargetSendsTheNextMoveToItsFieldOnce) {
  ScopedMessageAnswers answers;
  auto window = Open();
  // Without a page target the positions count in the window's tab order:
  // the window's page control ("" here, it has no name) and then the
  // fields of its pages.
  struct Case {
    TQelTabTarget target;
    int32_t key;
    const char* from;
    const char* to;  // "-": none
    int page;        // shown afterwards (1-based)
    int32_t keyAfter;
  } cases[] = {
      {{1, 0, 3, 0}, kQelNavigateTab, "NameEdit", "PreisEdit", 3, 0},
      {{2, 0, 3, 0}, kQelNavigateEnter, "OrtEdit", "Preis2Edit", 3, 0},
      {{0, 2, 0, 3}, kQelNavigateBackTab, "NameEdit", "Preis2Edit", 3, 0},
      {{0, 2, 0, 0}, kQelNavigateBackTab, "OrtEdit", "NameEdit", 1, 0},
      {{0, 1, 0, 0}, kQelNavigateBackTab, "OrtEdit", "", 1, 0},
      {{1, 0, 3, 0}, kQelNavigateBackTab, "NameEdit", "-", 1, 0},  // no backward target
      {{3, 0, 3, 0}, kQelNavigateTab, "NameEdit", "-", 3, 0},      // beyond the page's fields
      {{2, 0, 7, 0}, kQelNavigateTab, "OrtEdit", "NameEdit", 1, 0},  // no page 7
      {{1, 0, 3, 0}, 0, "NameEdit", "-", 1, 0},                     // no key noted
      {{0, 0, 0, 0}, kQelNavigateTab, "NameEdit", "-", 1, kQelNavigateTab},  // not set: the key stays
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.from) + " key " + std::to_string(c.key) + " to " + c.to);
    window->PageControl()->ShowPage(0);
    window->TabTarget = c.target;
    window->NavigationKey = c.key;
    EXPECT_EQ(Name(QelGetTabTargetControl(*window, window->FindControlByName(c.from))), c.to);
    EXPECT_EQ(window->PageControl()->currentIndex() + 1, c.page);
    EXPECT_EQ(window->NavigationKey, c.keyAfter);
  }
  TQelTabTarget target{1, 2, 3, 4};
  EXPECT_TRUE(target.IsSet());
  target.Clear();
  EXPECT_FALSE(target.IsSet());
}

}  // namespace
