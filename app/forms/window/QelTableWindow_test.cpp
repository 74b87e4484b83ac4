// The table window: the standard columns, the layout the user leaves kept in
// the configuration's GridMask, the standard format, the font, and the
// actions without a grid.  Closing and reopening goes through the bytes of
// the configuration file, as the frame keeps them.
#include "app/forms/window/QelTableWindow.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelGridTableView.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/menus/testsupport/MenuTreeDump.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/model/QelUIConfiguration.h"
#include "app/forms/model/QelWindowConfiguration.h"
#include "app/forms/window/QelDataWindowMenus.h"
#include "app/forms/window/testsupport/DataWindowFixture.h"
#include "app/forms/window/testsupport/TableWindowCfgFuzz.h"
#include "app/ui/QelFontDialog.h"
#include "app/ui/QelFontRecord.h"
#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/GoldenText.h"
#include "app/ui/testsupport/HeaderDrag.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/testsupport/EnvironmentCount.h"
#include "foundation/testsupport/FuzzCorpus.h"

namespace {

class TableWindowTest : public DataWindowTest {
 protected:
  // A table window on the table, opened as the frame opens one and given
  // the saved entry (none: the standard format).
  std::unique_ptr<TQelTableWindow> Open(const TQelFormConfiguration* saved, const std::string& table = "Kunden") {
    auto window = std::make_unique<TQelTableWindow>();
    window->ElementName = table;
    window->Caption = table;
    window->SetTable(NewTable(table));
    window->SetScripting(&scripting);
    window->OpenDataSets();
    window->show();
    window->ApplyConfiguration(saved);
    window->Open();
    return window;
  }

  // A copy of an entry through its record.
  static std::unique_ptr<TQelFormConfiguration> CopyEntry(const TQelFormConfiguration& entry) {
    std::unique_ptr<TQelFormConfiguration> copy = TQelUIConfiguration::CreateEntry(entry.Kind, entry.EditorFlag);
    ThvMemoryStream s;
    entry.WriteToStream(s);
    s.SetPosition(0);
    copy->ReadFromStream(s, kQelConfigurationVersion);
    return copy;
  }

  // Closing: the window saves into the entry the frame keeps for it (a copy
  // of the one it was opened with), which goes through the bytes of the
  // configuration file and comes back as the next opening finds it.
  static std::unique_ptr<TQelTableWindowConfiguration> Close(std::unique_ptr<TQelTableWindow> window,
                                                             const TQelFormConfiguration* saved) {
    const std::string name = window->ElementName;
    std::unique_ptr<TQelFormConfiguration> entry =
        saved != nullptr ? CopyEntry(*saved) : TQelUIConfiguration::CreateEntry(3, 0);
    window->SaveConfiguration(*entry, 0);
    window.reset();
    TQelUIConfiguration config;
    config.Entries.push_back(std::move(entry));
    TQelUIConfiguration back;
    EXPECT_EQ(TQelConfigurationFile::FromBytes(TQelConfigurationFile::ToBytes(config), back),
              TQelConfigurationLoad::Loaded);
    TQelFormConfiguration* found = back.Find(name, 3, 0);
    for (auto& e : back.Entries)
      if (e.get() == found && dynamic_cast<TQelTableWindowConfiguration*>(found) != nullptr)
        return std::unique_ptr<TQelTableWindowConfiguration>(static_cast<TQelTableWindowConfiguration*>(e.release()));
    ADD_FAILURE() << "no table window entry";
    return std::make_unique<TQelTableWindowConfiguration>();
  }

  static std::vector<std::string> Captions(TQelTableWindow& window) {
    std::vector<std::string> captions;
    TQelDataGrid* grid = window.QelDataGrid();
    if (grid == nullptr) return captions;
    for (int i = 0; i < grid->Model()->ColumnCount(); ++i)
      captions.push_back(grid->Model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
    return captions;
  }

  // The user drags a column's header from one place to another.
  static void DragColumn(TQelTableWindow& window, int from, int to) {
    DragHeaderSection(*window.QelDataGrid()->View()->horizontalHeader(), from, to);
  }

  void AddField(const std::string& table, const std::string& field) {
    auto t = NewTable(table);
    t->Open();
    t->FieldDefsVln().Add(field, dtString, false, 20);
    t->AlterTable();
    t->Close();
  }
};

TEST_F(TableWindowTest, WithoutConfigurationOneColumnPerFieldExceptRelationsFittedToTheRows) {
  auto posten = NewTable("Posten");
  posten->FieldDefsVln().Add("Id", dtAutoInc, false, 0);
  posten->FieldDefsVln().Add("Artikel", dtString, false, 40);
  posten->FieldDefsVln().Add("Kunde", dtRelation, false, 0).Specification = "Kunden";
  posten->FieldDefsVln().Add("Menge", dtInteger, false, 0);
  posten->CreateTable();
  posten->Open();
  posten->Append();
  posten->FieldByName("Artikel")->SetAsString("Schraubenschlüssel mit Ratsche");
  posten->FieldByName("Menge")->SetAsInteger(3);
  posten->Post();
  posten->Close();

  auto window = Open(nullptr, "Posten");
  TQelDataGrid* grid = window->QelDataGrid();
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(Captions(*window), (std::vector<std::string>{"Id", "Artikel", "Menge"}));
  EXPECT_TRUE(window->StandardFormat);
  EXPECT_FALSE(window->FormatChanged);
  // Fitted: the long article shows whole, the short number's column is no
  // wider than its header needs.
  const QFontMetrics metrics(grid->View()->font());
  EXPECT_GE(grid->GetColumnWidth(1), metrics.horizontalAdvance(QString::fromUtf8("Schraubenschlüssel mit Ratsche")));
  EXPECT_LT(grid->GetColumnWidth(2), grid->GetColumnWidth(1));
  EXPECT_EQ(grid->geometry(), window->rect());
  // The model: one page of 640 x 400 pixels holding the grid element.
  ASSERT_EQ(window->Mask().GetPageCount(), 1);
  EXPECT_EQ(window->Mask().GetPage(0).GetElementCount(), 1);
  EXPECT_EQ(window->Mask().GetFormatCount(), 8);
  // The window fills and follows its client area.
  window->resize(500, 300);
  EXPECT_EQ(grid->geometry(), window->rect());
}

TEST_F(TableWindowTest, AMovedColumnIsKeptAndAFieldAddedMeanwhileDoesNotAppear) {
  auto window = Open(nullptr);
  ASSERT_EQ(Captions(*window), (std::vector<std::string>{"Nr", "Name", "Ort", "Preis"}));
  DragColumn(*window, 0, 2);
  EXPECT_TRUE(window->FormatChanged);
  EXPECT_FALSE(window->StandardFormat);
  const std::vector<std::string> moved = {"Name", "Ort", "Nr", "Preis"};
  EXPECT_EQ(Captions(*window), moved);
  auto saved = Close(std::move(window), nullptr);
  ASSERT_NE(saved, nullptr);
  EXPECT_GT(saved->GridMask->GetPageCount(), 0);

  AddField("Kunden", "Telefon");
  auto reopened = Open(saved.get());
  EXPECT_EQ(Captions(*reopened), moved);
  EXPECT_FALSE(reopened->StandardFormat);
  EXPECT_FALSE(reopened->FormatChanged);
  // The rows still show their fields under the moved headers.
  TQelDataGrid* grid = reopened->QelDataGrid();
  EXPECT_EQ(grid->Model()->data(grid->Model()->index(0, 0)).toString().toStdString(), "Albrecht");
  EXPECT_EQ(grid->Model()->data(grid->Model()->index(0, 2)).toString().toStdString(), "1");
}

TEST_F(TableWindowTest, OpeningAndClosingWithoutAChangeKeepsTheSavedLayout) {
  auto window = Open(nullptr);
  DragColumn(*window, 3, 0);
  DragHeaderEdge(*window->QelDataGrid()->View()->horizontalHeader(), 1, 77 - window->QelDataGrid()->GetColumnWidth(1));
  auto saved = Close(std::move(window), nullptr);
  const std::string before = TQelFormFile::ToBytes(*saved->GridMask);

  auto reopened = Open(saved.get());
  EXPECT_FALSE(reopened->FormatChanged);
  EXPECT_EQ(reopened->QelDataGrid()->GetColumnWidth(1), 77);
  auto again = Close(std::move(reopened), saved.get());
  EXPECT_EQ(TQelFormFile::ToBytes(*again->GridMask), before);
  auto third = Open(again.get());
  EXPECT_EQ(Captions(*third), (std::vector<std::string>{"Preis", "Nr", "Name", "Ort"}));
  EXPECT_EQ(third->QelDataGrid()->GetColumnWidth(1), 77);
}

TEST_F(TableWindowTest, StandardFormatThenCloseEmptiesTheLayoutAndTheNewFieldAppears) {
  auto window = Open(nullptr);
  DragColumn(*window, 0, 3);
  auto saved = Close(std::move(window), nullptr);
  AddField("Kunden", "Telefon");

  auto reopened = Open(saved.get());
  EXPECT_EQ(Captions(*reopened), (std::vector<std::string>{"Name", "Ort", "Preis", "Nr"}));
  reopened->ActViewGridStdFormat->trigger();
  EXPECT_TRUE(reopened->StandardFormat);
  EXPECT_TRUE(reopened->FormatChanged);
  EXPECT_EQ(Captions(*reopened), (std::vector<std::string>{"Nr", "Name", "Ort", "Preis", "Telefon"}));
  auto cleared = Close(std::move(reopened), saved.get());
  EXPECT_EQ(cleared->GridMask->GetPageCount(), 0);

  auto third = Open(cleared.get());
  EXPECT_TRUE(third->StandardFormat);
  EXPECT_EQ(Captions(*third), (std::vector<std::string>{"Nr", "Name", "Ort", "Preis", "Telefon"}));
}

TEST_F(TableWindowTest, AGridMaskWithoutPagesGivesTheStandardFormat) {
  TQelTableWindowConfiguration saved;
  saved.Name = "Kunden";
  saved.Kind = 3;
  ASSERT_EQ(saved.GridMask->GetPageCount(), 0);
  auto window = Open(&saved);
  EXPECT_TRUE(window->StandardFormat);
  EXPECT_EQ(Captions(*window), (std::vector<std::string>{"Nr", "Name", "Ort", "Preis"}));
}

void ChooseBoldSerif14InRed(QDialog& d) {
  auto& dialog = static_cast<TQelFontDialog&>(d);
  auto click = [](QListWidget* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
  };
  click(dialog.FaceList(), "Liberation Serif");
  click(dialog.StyleList(), "Fett");
  dialog.SizeBox()->lineEdit()->selectAll();
  QTest::keyClick(dialog.SizeBox()->lineEdit(), Qt::Key_Delete);
  QTest::keyClicks(dialog.SizeBox()->lineEdit(), "14");
  dialog.ColorBox()->setFocus();
  QTest::keyClicks(dialog.ColorBox(), "Rot");
  QTest::mouseClick(dialog.OKBtn(), Qt::LeftButton);
}

TEST_F(TableWindowTest, AFontOnTheStandardFormatIsShownButNotKept) {
  auto window = Open(nullptr);
  const QFont standard = window->QelDataGrid()->font();
  {
    ScopedDialogAnswerer answerer(ChooseBoldSerif14InRed);
    window->ActViewGridFont->trigger();
  }
  EXPECT_TRUE(window->FormatChanged);
  EXPECT_TRUE(window->StandardFormat);
  EXPECT_EQ(window->QelDataGrid()->font().family().toStdString(), "Liberation Serif");
  EXPECT_EQ(window->QelDataGrid()->font().pointSize(), 14);
  EXPECT_TRUE(window->QelDataGrid()->font().bold());

  // Format 0's record, byte by byte: height -49 (14 pt in 1/254 inch),
  // weight 700, no style bytes, the face; red is 0x0000FF.
  const TQelFormat& format = window->Mask().GetFormat(0);
  TQelFontBytes expected{};
  const uint8_t head[] = {0xCF, 0xFF, 0, 0, 0, 0, 0, 0, 0xBC, 0x02, 0, 0, 0, 0, 0, 0, 0, 0};
  std::copy(std::begin(head), std::end(head), expected.begin());
  const std::string face = "Liberation Serif";
  std::copy(face.begin(), face.end(), expected.begin() + 18);
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(format.Font.Bytes[i], expected[i]) << "byte " << i;
  EXPECT_EQ(format.Color, 0x0000FFu);

  auto saved = Close(std::move(window), nullptr);
  EXPECT_EQ(saved->GridMask->GetPageCount(), 0);
  auto reopened = Open(saved.get());
  EXPECT_EQ(reopened->QelDataGrid()->font(), standard);
}

TEST_F(TableWindowTest, AFontOnAnEditedFormatIsKept) {
  auto window = Open(nullptr);
  DragColumn(*window, 0, 1);
  {
    ScopedDialogAnswerer answerer(ChooseBoldSerif14InRed);
    window->ActViewGridFont->trigger();
  }
  auto saved = Close(std::move(window), nullptr);
  auto reopened = Open(saved.get());
  EXPECT_EQ(reopened->QelDataGrid()->font().family().toStdString(), "Liberation Serif");
  EXPECT_EQ(reopened->QelDataGrid()->font().pointSize(), 14);
}

// Red pixels in the first cell: its text, drawn in the view's text colour.
int RedPixelsInFirstCell(TQelTableWindow& window) {
  TQelGridTableView* view = window.QelDataGrid()->View();
  const QImage cell = view->viewport()->grab(view->visualRect(view->model()->index(0, 0))).toImage();
  int red = 0;
  for (int y = 0; y < cell.height(); ++y)
    for (int x = 0; x < cell.width(); ++x) {
      const QColor c = cell.pixelColor(x, y);
      if (c.red() > 128 && c.green() < 100 && c.blue() < 100) ++red;
    }
  return red;
}

TEST_F(TableWindowTest, TheFontColourColoursTheCellTextAndComesBackOnReopen) {
  auto window = Open(nullptr);
  EXPECT_EQ(RedPixelsInFirstCell(*window), 0);
  DragColumn(*window, 0, 1);
  {
    ScopedDialogAnswerer answerer(ChooseBoldSerif14InRed);
    window->ActViewGridFont->trigger();
  }
  EXPECT_EQ(window->QelDataGrid()->View()->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_GT(RedPixelsInFirstCell(*window), 0);
  auto saved = Close(std::move(window), nullptr);
  EXPECT_EQ(saved->GridMask->GetFormat(0).Color, 0x0000FFu);
  auto reopened = Open(saved.get());
  EXPECT_EQ(reopened->QelDataGrid()->View()->palette().color(QPalette::Text), QColor(Qt::red));
  EXPECT_GT(RedPixelsInFirstCell(*reopened), 0);
  // The standard format keeps the colour while the window is open.
  reopened->ActViewGridStdFormat->trigger();
  EXPECT_GT(RedPixelsInFirstCell(*reopened), 0);
}

// The grid's columns as shown, with their widths.
std::string ShownColumns(TQelTableWindow& window) {
  TQelDataGrid* grid = window.QelDataGrid();
  std::string line = "columns:";
  for (int i = 0; i < grid->Model()->ColumnCount(); ++i)
    line += " " + grid->Model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString().toStdString() + " " +
            std::to_string(grid->GetColumnWidth(i));
  return line + "\n";
}

// The window as it shows: its widget tree and its picture, in the standard
// format and as the user formatted it (a column dragged, a font chosen).
// The formatted window, reopened from what it saved, looks the same,
// column widths and all.
TEST_F(TableWindowTest, TheWindowAsItsTreeAndPicture) {
  struct Case {
    const char* golden;
    bool formatted;
  };
  auto shown = [](TQelTableWindow& window) {
    window.resize(480, 140);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    // No blinking caret in the picture.
    if (QWidget* focus = QApplication::focusWidget()) focus->clearFocus();
    QApplication::processEvents();
  };
  for (const Case& c : {Case{"TableWindowStandard", false}, Case{"TableWindowFormatted", true}}) {
    SCOPED_TRACE(c.golden);
    auto window = Open(nullptr);
    if (c.formatted) {
      DragColumn(*window, 0, 2);
      ScopedDialogAnswerer answerer(ChooseBoldSerif14InRed);
      window->ActViewGridFont->trigger();
    }
    shown(*window);
    // The tree holds the column templates in the order they were made:
    // the columns as shown follow it.
    const std::string columns = ShownColumns(*window);
    EXPECT_TRUE(MatchesGoldenText(DumpWidgetTree(window.get()) + columns, c.golden));
    EXPECT_TRUE(MatchesGolden(GrabWidget(window.get()), c.golden));
    if (!c.formatted) continue;
    auto saved = Close(std::move(window), nullptr);
    auto reopened = Open(saved.get());
    shown(*reopened);
    // "Nr" keeps the width fitted under the standard font, narrower than
    // the larger font's least width.
    EXPECT_EQ(ShownColumns(*reopened), columns);
    EXPECT_TRUE(MatchesGolden(GrabWidget(reopened.get()), c.golden));
  }
}

TEST_F(TableWindowTest, CancellingTheFontChangesNothing) {
  auto window = Open(nullptr);
  const QFont before = window->QelDataGrid()->font();
  const TQelFontBytes record = window->Mask().GetFormat(0).Font.Bytes;
  ScopedDialogAnswerer answerer([](QDialog& d) {
    QTest::mouseClick(static_cast<TQelFontDialog&>(d).CancelBtn(), Qt::LeftButton);
  });
  window->ActViewGridFont->trigger();
  EXPECT_FALSE(window->FormatChanged);
  EXPECT_EQ(window->QelDataGrid()->font(), before);
  EXPECT_EQ(window->Mask().GetFormat(0).Font.Bytes, record);
}

TEST_F(TableWindowTest, WithoutAGridTheActionsDoNothing) {
  // A saved model whose page holds no grid.
  TQelTableWindowConfiguration saved;
  saved.Kind = 3;
  saved.GridMask->CreateStandardFormats();
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 800;
  page->Height = 600;
  auto label = std::make_unique<TQelLabelElement>();
  label->Caption = "Nur ein Text";
  label->Right = 200;
  label->Bottom = 40;
  page->AddElement(std::move(label));
  saved.GridMask->AddPage(std::move(page));
  auto window = Open(&saved);
  EXPECT_EQ(window->QelDataGrid(), nullptr);
  int dialogs = 0;
  ScopedDialogAnswerer answerer([&](QDialog&) { ++dialogs; });
  for (QAction* action : {window->ActViewGridFormat, window->ActViewGridStdFormat, window->ActViewGridFont})
    action->trigger();
  EXPECT_EQ(dialogs, 0);
  EXPECT_FALSE(window->FormatChanged);
  EXPECT_FALSE(window->StandardFormat);
}

TEST_F(TableWindowTest, TheViewMenuEntriesInUserAndDesignMode) {
  TQelTableWindow window;
  EXPECT_EQ(window.ActViewGridFormat->statusTip().toStdString(), "Format der Tabelle bearbeiten");
  EXPECT_EQ(window.ActViewGridFormat->property("Category").toString().toStdString(), "View");
  struct Case {
    bool design;
    std::vector<std::string> entries;
  };
  for (const Case& c : {Case{false, {"-", "&Format...", "S&chriftart..."}},
                        Case{true, {"-", "&Format...", "S&tandard-Format", "S&chriftart..."}}}) {
    QMenu view(QStringLiteral("&Ansicht"));
    view.addAction(QStringLiteral("&Suchen..."));
    window.AddViewMenuEntries(view, c.design);
    std::vector<std::string> texts;
    for (QAction* a : view.actions()) texts.push_back(a->isSeparator() ? "-" : a->text().toStdString());
    texts.erase(texts.begin());
    EXPECT_EQ(texts, c.entries) << c.design;
  }
}

// The window's own menus carry the grid's entries: the design-mode menu
// all three with the page submenu hidden, the user-mode menu (copied from
// the standard one) the format and the font at the end of "&Ansicht".  The
// goldens hold the whole trees; a second build gives the same tree.
TEST_F(TableWindowTest, TheWindowsMenusInDesignAndUserModeAsTheirDumps) {
  auto window = Open(nullptr);
  TQelDataWindowMenus& menus = window->Menus();
  window->SetUserMode(0);
  EXPECT_TRUE(MatchesGoldenText(DumpMenuTree(menus.NoUserModeMenu), "TableWindowMenuDesignMode"));
  auto viewTexts = [](QMenuBar* bar) {
    std::vector<std::string> texts;
    for (QAction* top : bar->actions())
      if (top->text() == QStringLiteral("&Ansicht"))
        for (QAction* a : top->menu()->actions())
          texts.push_back((a->isSeparator() ? std::string("-") : a->text().toStdString()) +
                          (a->isVisible() ? "" : " hidden"));
    return texts;
  };
  const std::vector<std::string> design = viewTexts(menus.NoUserModeMenu);
  ASSERT_GE(design.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(design.end() - 4, design.end()),
            (std::vector<std::string>{"-", "&Format...", "S&tandard-Format", "S&chriftart..."}));
  EXPECT_NE(std::find(design.begin(), design.end(), "S&eite hidden"), design.end());
  for (uint8_t mode : {uint8_t{1}, uint8_t{2}}) {
    SCOPED_TRACE(static_cast<int>(mode));
    std::string first;
    for (int round = 0; round < 2; ++round) {
      window->SetUserMode(mode);
      ASSERT_EQ(window->GetMenuBar(), menus.UserModeMenu);
      const std::string tree = DumpMenuTree(menus.UserModeMenu);
      if (round == 0) first = tree;
      EXPECT_EQ(tree, first);
    }
    if (mode == 2) {
      EXPECT_TRUE(MatchesGoldenText(first, "TableWindowMenuUserMode"));
    }
    const std::vector<std::string> user = viewTexts(menus.UserModeMenu);
    ASSERT_GE(user.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(user.end() - 3, user.end()),
              (std::vector<std::string>{"-", "&Format...", "S&chriftart..."}));
  }
  window->SetUserMode(0);
}

// The entries run the window's actions: in user mode "&Format..." opens
// the format dialog; in a window without a grid no entry of either menu
// opens anything or changes the format.
TEST_F(TableWindowTest, TheMenuEntriesRunTheActionsAndDoNothingWithoutAGrid) {
  auto entry = [](QMenuBar* bar, const QString& caption) -> QAction* {
    for (QAction* top : bar->actions())
      if (top->menu() != nullptr)
        for (QAction* a : top->menu()->actions())
          if (a->text() == caption) return a;
    return nullptr;
  };
  {
    auto window = Open(nullptr);
    window->SetUserMode(2);
    int dialogs = 0;
    ScopedDialogAnswerer answerer([&](QDialog& dialog) {
      ++dialogs;
      EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Tabellen-Format"));
      dialog.reject();
    });
    QAction* format = entry(window->Menus().UserModeMenu, QStringLiteral("&Format..."));
    ASSERT_NE(format, nullptr);
    format->trigger();
    EXPECT_EQ(dialogs, 1);
    window->SetUserMode(0);
  }
  TQelTableWindowConfiguration saved;
  saved.Kind = 3;
  saved.GridMask->CreateStandardFormats();
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = 800;
  page->Height = 600;
  auto label = std::make_unique<TQelLabelElement>();
  label->Caption = "Nur ein Text";
  label->Right = 200;
  label->Bottom = 40;
  page->AddElement(std::move(label));
  saved.GridMask->AddPage(std::move(page));
  auto window = Open(&saved);
  ASSERT_EQ(window->QelDataGrid(), nullptr);
  int dialogs = 0;
  ScopedDialogAnswerer answerer([&](QDialog&) { ++dialogs; });
  const std::vector<std::pair<uint8_t, QString>> entries = {{0, QStringLiteral("&Format...")},
                                                            {0, QStringLiteral("S&tandard-Format")},
                                                            {0, QStringLiteral("S&chriftart...")},
                                                            {2, QStringLiteral("&Format...")},
                                                            {2, QStringLiteral("S&chriftart...")}};
  for (const auto& [mode, caption] : entries) {
    SCOPED_TRACE(caption.toStdString() + " in mode " + std::to_string(mode));
    window->SetUserMode(mode);
    QAction* item = entry(window->GetMenuBar(), caption);
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_EQ(dialogs, 0);
    EXPECT_FALSE(window->FormatChanged);
    EXPECT_FALSE(window->StandardFormat);
    EXPECT_EQ(window->QelDataGrid(), nullptr);
  }
  window->SetUserMode(0);
}

// The table-window fuzz target's corpus (fuzz/corpus/fuzz_table_window_cfg)
// and damaged copies of a file the window saved: each table-window entry
// the file's reader takes is applied to a fresh table window and saved
// again; each is restored or reported, never a crash (the sanitizer builds
// see leaks too).  The number of damaged files comes from
// VLN_TABLE_WINDOW_CFG_CASES.
class TableWindowCfgFuzzTest : public TableWindowTest {
 protected:
  table_window_cfg_fuzz::TOpenWindow Opener() {
    return [this](const TQelFormConfiguration* entry) { return Open(entry); };
  }
};

TEST_F(TableWindowCfgFuzzTest, CorpusIsRestoredOrReported) {
  ScopedMessageAnswers boxes;
  table_window_cfg_fuzz::TCounts counts;
  for (const FuzzInput& input : ReadFuzzCorpus("fuzz_table_window_cfg"))
    EXPECT_TRUE(table_window_cfg_fuzz::Run(input.Text(), Opener(), &counts)) << input.name;
  EXPECT_GT(counts.restored, 0);
}

TEST_F(TableWindowCfgFuzzTest, DamagedBytesAreRestoredOrReported) {
  auto window = Open(nullptr);
  DragColumn(*window, 1, 3);
  auto saved = Close(std::move(window), nullptr);
  TQelUIConfiguration config;
  config.Entries.push_back(CopyEntry(*saved));
  const std::string good = TQelConfigurationFile::ToBytes(config);
  const int cases = EnvironmentCount("VLN_TABLE_WINDOW_CFG_CASES", 40);
  std::mt19937 random(75);
  table_window_cfg_fuzz::TCounts counts;
  ScopedMessageAnswers boxes;
  for (int n = 0; n < cases; ++n) {
    std::string bytes = good;
    if (n % 4 == 3) {
      bytes.resize(8 + random() % (bytes.size() - 8));
    } else {
      for (int k = 0; k <= n % 3; ++k) bytes[8 + random() % (bytes.size() - 8)] = static_cast<char>(random());
    }
    ASSERT_TRUE(table_window_cfg_fuzz::Run(bytes, Opener(), &counts)) << n;
  }
  EXPECT_GT(counts.restored, 0);
}

}  // namespace
