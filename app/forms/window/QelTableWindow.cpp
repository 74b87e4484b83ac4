// The table window; see QelTableWindow.h.
#include "app/forms/window/QelTableWindow.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>

#include <initializer_list>

#include "app/forms/controls/QelColors.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelGridTableView.h"
#include "app/forms/menus/QelMenuBuilder.h"
#include "app/forms/model/QelGeneratedForms.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/model/QelWindowConfiguration.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/QelDataWindowMenus.h"
#include "app/forms/window/QelGridFormatDialog.h"
#include "app/ui/QelFontDialog.h"
#include "app/ui/QelFontRecord.h"
#include "app/ui/QelFormUnits.h"
#include "components/table/VlnTable.h"
#include "foundation/hvCodePage.h"

namespace {

// The table's controls stay disabled for a scope: building and restoring
// the grid moves no bound control record by record.
class TControlsDisabled {
 public:
  // A null table is accepted and makes both ends do nothing, so a window without a main table can
  // use the guard too. The destructor also runs on an exception, which keeps disabling and
  // enabling paired.
  explicit TControlsDisabled(VlnDataSet::TVlnTable* table) : table_(table) {
    if (table_ != nullptr) table_->DisableControls();
  }
  ~TControlsDisabled() {
    if (table_ != nullptr) table_->EnableControls();
  }
  TControlsDisabled(const TControlsDisabled&) = delete;
  TControlsDisabled& operator=(const TControlsDisabled&) = delete;

 private:
  VlnDataSet::TVlnTable* table_;
};

class TWaitCursor {
 public:
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

constexpr int kStandardWidth = 640;
constexpr int kStandardHeight = 400;

// The top-level "&Ansicht" of a window menu (group 4).
QMenu* ViewMenu(QMenuBar* bar) {
  for (QAction* item : bar->actions())
    if (QelGroupIndex(item) == 4 && item->menu() != nullptr) return item->menu();
  return nullptr;
}

// An action's new caption on the action and on every menu entry that shows
// it: entries keep the caption they were made with.
void Recaption(QAction* action, const QString& caption, std::initializer_list<QMenuBar*> bars) {
  action->setText(caption);
  // Several entries may show the same action, so the search goes through the nested menus of each
  // bar and does not stop at the first hit.
  for (QMenuBar* bar : bars)
    for (auto* item : bar->findChildren<TQelMenuItem*>())
      if (item->Action() == action) item->setText(caption);
}

}  // namespace

TQelTableWindow::TQelTableWindow(QWidget* owner) : TQelDataWindow(owner) {
  WindowKind = 3;
  setObjectName(QStringLiteral("TableWindow"));
  ActViewGridFormat = new QAction(QStringLiteral("&Format..."), this);
  ActViewGridFormat->setObjectName(QStringLiteral("ActViewGridFormat"));
  ActViewGridFormat->setStatusTip(QStringLiteral("Format der Tabelle bearbeiten"));
  ActViewGridFormat->setToolTip(QStringLiteral("Format der Tabelle bearbeiten"));
  ActViewGridFormat->setProperty("Category", QStringLiteral("View"));
  ActViewGridStdFormat = new QAction(QStringLiteral("S&tandard-Format"), this);
  ActViewGridStdFormat->setObjectName(QStringLiteral("ActViewGridStdFormat"));
  ActViewGridFont = new QAction(QStringLiteral("S&chriftart..."), this);
  ActViewGridFont->setObjectName(QStringLiteral("ActViewGridFont"));
  connect(ActViewGridFormat, &QAction::triggered, this, [this] { ActViewGridFormatExecute(); });
  connect(ActViewGridStdFormat, &QAction::triggered, this, [this] { ActViewGridStdFormatExecute(); });
  connect(ActViewGridFont, &QAction::triggered, this, [this] { ActViewGridFontExecute(); });
  // Last, because the menu entries take their captions from the three actions made above.
  MergeViewMenuEntries();
}

void TQelTableWindow::MergeViewMenuEntries() {
  TQelDataWindowMenus& menus = Menus();
  // "S&tandard-Format" takes the statistics' key letter.
  Recaption(Actions().Action("ActViewStatistics"), QStringLiteral("Statisti&k..."),
            {menus.NoUserModeMenu, menus.UserModeMenuStandard});
  Recaption(Actions().Action("ActViewTableStructure"), QStringLiteral("Tabellenstruktur..."),
            {menus.NoUserModeMenu, menus.UserModeMenuStandard});
  if (QMenu* view = ViewMenu(menus.NoUserModeMenu)) {
    // The window has one page: no page to go to.
    for (QAction* item : view->actions()) {
      if (item->menu() == nullptr) continue;
      item->setText(QStringLiteral("S&eite"));
      item->setVisible(false);
    }
    AddViewMenuEntries(*view, true);
  }
  // The user-mode menu is copied from the standard one, entries and all.
  if (QMenu* view = ViewMenu(menus.UserModeMenuStandard)) AddViewMenuEntries(*view, false);
  // Tagging comes after the last entry is in place, so that the appended ones are tagged as well.
  TQelMenuBuilder::TagMenuItems(menus.NoUserModeMenu);
  TQelMenuBuilder::TagMenuItems(menus.UserModeMenuStandard);
}

TQelTableWindow::~TQelTableWindow() = default;

void TQelTableWindow::AddViewMenuEntries(QMenu& viewMenu, bool designMode) {
  // Entries are proxies of the actions, as every entry of the window's
  // menus: the user-mode copy and the tags go by the proxy's action.
  auto add = [&viewMenu](QAction* action) {
    // The caption is copied now, so a later change of the action's text needs Recaption to reach
    // the entry.
    auto* item = new TQelMenuItem(action->text(), &viewMenu);
    item->SetAction(action);
    viewMenu.addAction(item);
  };
  auto* separator = new QAction(QStringLiteral("-"), &viewMenu);
  separator->setSeparator(true);
  viewMenu.addAction(separator);
  add(ActViewGridFormat);
  if (designMode) add(ActViewGridStdFormat);
  add(ActViewGridFont);
}

// Refreshes the definitions before handing them out, so that generated columns match the table's
// present fields. The pointer refers into the table and holds only as long as the table does;
// without a table it is null.
TVlnFieldDefs* TQelTableWindow::TableFieldDefs() {
  VlnDataSet::TVlnTable* table = MainTable();
  if (table == nullptr) return nullptr;
  table->UpdateFieldDefs();
  return &table->FieldDefsVln();
}

// ---- building the grid

void TQelTableWindow::BuildStandardGrid() {
  // The controls point at the model's elements: they go before it.
  DeleteAllControls();
  grid_ = nullptr;
  TQelMask& mask = Mask();
  mask.Clear();
  mask.Formats.clear();
  auto page = std::make_unique<TQelMaskPage>();
  page->Width = static_cast<int16_t>(QelPixelToMaskX(kStandardWidth));
  page->Height = static_cast<int16_t>(QelPixelToMaskY(kStandardHeight));
  auto element = std::make_unique<TQelConnectionField>();
  element->Left = 0;
  element->Top = 0;
  element->Right = page->Width;
  element->Bottom = page->Height;
  element->Anchors = 24;
  element->TableName = "#";
  element->Mask = std::make_unique<TQelMask>();
  CreateGridColumns(*element->Mask, TableFieldDefs(), true);
  // Ownership passes to the page here and to the mask below, so element and page must be filled in
  // before their moves.
  page->AddElement(std::move(element));
  mask.CreateStandardFormats();
  mask.AddPage(std::move(page));
  mask.TablePage = 0;
  BuildControls();
  AdoptGrid();
  if (grid_ != nullptr) StandardFormat = true;
}

// The model must be another object than the window's own mask, which is emptied before the
// assignment. grid_ is reset together with the controls, so that it cannot refer to a deleted one
// while the new ones are built.
void TQelTableWindow::ApplyGridMask(const TQelMask& model) {
  DeleteAllControls();
  grid_ = nullptr;
  Mask().Formats.clear();
  Mask().Clear();
  Mask().Assign(model);
  BuildControls();
  AdoptGrid();
}

void TQelTableWindow::AdoptGrid() {
  grid_ = nullptr;
  for (const QPointer<QWidget>& control : ControlList()) {
    if (auto* grid = dynamic_cast<TQelDataGrid*>(control.data())) {
      grid_ = grid;
      break;
    }
  }
  if (grid_ == nullptr) return;
  // Hooked up only once the controls are built, so no notice given during the building marks the
  // layout as the user's change.
  grid_->OnFormatChanged = [this](QObject*) { MarkFormatChanged(); };
  grid_->setGeometry(rect());
  ShowTextColor();
}

void TQelTableWindow::ShowTextColor() {
  TQelMask& mask = Mask();
  if (grid_ == nullptr || mask.GetFormatCount() == 0) return;
  // The grid takes its font from format 0 but has no colour of its own for
  // the text: the cells draw with the view's text colour.
  TQelGridTableView* view = grid_->View();
  QPalette palette = view->palette();
  // setColor without a group sets the colour for active, inactive and disabled alike; the other
  // roles keep what the view had.
  palette.setColor(QPalette::Text, QelColorToQColor(mask.GetFormat(0).Color, palette));
  view->setPalette(palette);
}

void TQelTableWindow::resizeEvent(QResizeEvent* event) {
  TQelDataWindow::resizeEvent(event);
  // Resize events can come before the first grid is built or while it is being replaced.
  if (grid_ != nullptr) grid_->setGeometry(rect());
}

// A change by hand ends the standard format, so closing saves the real columns instead of an empty
// mask.
void TQelTableWindow::MarkFormatChanged() {
  FormatChanged = true;
  StandardFormat = false;
}

// ---- configuration

void TQelTableWindow::ApplyConfiguration(const TQelFormConfiguration* configuration) {
  VlnDataSet::TVlnTable* table = MainTable();
  // In the workspace the sub-window has its size already: building from
  // the model must not shrink the window inside it.
  const bool placed = SubWindow() != nullptr;
  // Read before the building, which may change it; it is put back below only for a window already
  // placed.
  const QSize size = this->size();
  TControlsDisabled disabled(table);
  // A null configuration or one of another kind gives null here and leads to the standard grid, as
  // does a saved mask without pages.
  const auto* saved = dynamic_cast<const TQelTableWindowConfiguration*>(configuration);
  if (saved != nullptr && saved->GridMask && saved->GridMask->GetPageCount() > 0) {
    ApplyGridMask(*saved->GridMask);
  } else {
    BuildStandardGrid();
    if (grid_ != nullptr) {
      // Fitting measures the rows in view: they must be readable.
      if (table != nullptr) table->EnableControls();
      // Ends with this block, before the outer guard does, so the calls run disable, enable,
      // disable, enable and balance even when fitting throws.
      struct TDisableAgain {
        VlnDataSet::TVlnTable* table;
        ~TDisableAgain() {
          if (table != nullptr) table->DisableControls();
        }
      } again{table};
      grid_->FitColumnWidths();
    }
  }
  if (placed) resize(size);
  TQelDataWindow::ApplyConfiguration(configuration);
}

void TQelTableWindow::SaveConfiguration(TQelFormConfiguration& configuration, uint8_t openFlag) {
  auto* table = dynamic_cast<TQelTableWindowConfiguration*>(&configuration);
  // Without a change by the user the stored GridMask is left untouched, but the base part is saved
  // in either case.
  if (FormatChanged && table != nullptr) {
    if (grid_ != nullptr) grid_->NameColumnControls();
    if (StandardFormat) {
      // Zero pages is what ApplyConfiguration takes as the order to generate the columns anew.
      table->GridMask->Clear();
    } else {
      CaptureMask();
      table->GridMask->Assign(Mask());
    }
  }
  TQelDataWindow::SaveConfiguration(configuration, openFlag);
}

// ---- actions

void TQelTableWindow::ActViewGridFontExecute() {
  if (grid_ == nullptr) return;
  TQelMask& mask = Mask();
  // Format 0 is read next, so at least one format has to exist.
  if (mask.GetFormatCount() == 0) mask.CreateStandardFormats();
  TQelFormat& format = mask.GetFormat(0);
  QFont font = QelFontFromRecord(format.Font.Bytes);
  QColor color = QelColorToQColor(format.Color, palette());
  // Cancelling leaves here before the format is written; font and colour were only copies.
  if (!QelChooseFont(this, font, color)) return;
  // Qt reports -1 for a font sized in pixels, and 10 points are then taken: 12 points are set as
  // -12, a pixel font as -10.
  const int points = font.pointSize() > 0 ? font.pointSize() : 10;
  format.Font.Bytes = QelFontToRecord(font);
  format.SetPointSize(-points);
  format.Color = QelColorFromQColor(color);
  // Read back from the record, so the grid shows the font as stored rather than as chosen.
  grid_->SetFont(QelFontFromRecord(format.Font.Bytes));
  ShowTextColor();
  FormatChanged = true;
}

void TQelTableWindow::ActViewGridFormatExecute() {
  if (grid_ == nullptr) return;
  TQelDataGridFormatDialog dialog(this);
  dialog.Grid = grid_;
  dialog.EditOnlyDataControls = true;
  dialog.ValueListCallback = [this](QObject* sender, std::vector<std::string>& values) {
    ValueListCallback(sender, values);
  };
  dialog.FormulaAssistantCallback = [this](QObject* sender, bool isCondition, std::u16string& text) {
    return FormulaAssistantCallback(sender, isCondition, text);
  };
  dialog.TextEditorCallback = [this](QObject* sender, std::string& text) { return TextEditorCallback(sender, text); };
  // The dialog passes property before text, the check takes text before property: the order is
  // swapped in the call. Its result is dropped, as a failed check has already shown its own
  // message.
  dialog.ActionChangedCallback = [this](QObject*, const std::u16string& control, const std::u16string& property,
                                        const std::u16string& text) {
    CheckActionCallback(hvWideToAnsi(control), hvWideToAnsi(text), hvWideToAnsi(property));
  };
  dialog.PropertyChangedCallback = [this](QObject*, const std::u16string& control, const std::u16string& property,
                                          const std::u16string& text) {
    CheckConditionCallback(hvWideToAnsi(control), hvWideToAnsi(text), hvWideToAnsi(property));
  };
  FormatChanged = dialog.Execute();
  if (FormatChanged) StandardFormat = false;
}

// Renews the columns inside the existing grid instead of rebuilding the controls. The old columns
// are cleared first, then the grid's own settings go out into an element, that element gets a
// freshly generated mask, and reading it back gives the grid the new columns. Both flags end up
// set, so closing empties the saved layout.
void TQelTableWindow::ActViewGridStdFormatExecute() {
  if (grid_ == nullptr) return;
  TWaitCursor wait;
  grid_->ClearColumns();
  std::unique_ptr<TQelMaskElement> element = grid_->CreateMaskElement();
  grid_->WriteProperties(element);
  auto& connection = static_cast<TQelConnectionField&>(*element);
  connection.Mask = std::make_unique<TQelMask>();
  CreateGridColumns(*connection.Mask, TableFieldDefs(), true);
  grid_->ReadProperties(*element);
  grid_->RealizeColumns();
  grid_->FitColumnWidths();
  ShowTextColor();
  StandardFormat = true;
  FormatChanged = true;
}
