// The data window; see QelDataWindow.h.  Texts of the form model are
// Windows-1252; messages are composed in UTF-8 (element names converted).
#include "app/forms/window/QelDataWindow.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QShowEvent>
#include <QToolBar>

#include <algorithm>
#include <cstdio>
#include <typeinfo>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelImage.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/controls/QelLabeledBevel.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelTabSheet.h"
#include "app/forms/controls/QelTimer.h"
#include "app/forms/model/QelFormClass.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/controls/QelColors.h"
#include "app/forms/dialogs/QelExpressionErrorDialog.h"
#include "app/forms/window/QelDataWindowCommandTable.h"
#include "app/forms/window/QelDataWindowEditing.h"
#include "app/forms/window/QelDataWindowLinks.h"
#include "app/forms/window/QelDataWindowPages.h"
#include "app/forms/window/QelReferenceTarget.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/QelDataWindowControllers.h"
#include "app/forms/window/QelDataWindowMenus.h"
#include "app/forms/window/QelDataWindowStatusBar.h"
#include "app/shell/model/QelFileBytes.h"
#include "app/shell/model/QelHostCalls.h"
#include "app/shell/model/QelHostFrame.h"
#include "app/shell/model/QelMessenger.h"
#include "app/ui/QelFontRecord.h"
#include "app/ui/QelFormUnits.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelUrlOpener.h"
#include "components/table/VlnTable.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"

namespace {

QString Utf8(const std::string& text) { return QString::fromUtf8(text.c_str()); }
std::string AnsiToUtf8(const std::string& text) { return hvAnsiToUtf8(text); }

void ShowInformation(QWidget* parent, const std::string& utf8) {
  QelMessageBox(parent, Utf8(utf8), QStringLiteral("Information"), mbOK, miInformation);
}
void ShowErrorBox(QWidget* parent, const std::string& utf8) {
  QelMessageBox(parent, Utf8(utf8), QStringLiteral("Fehler"), mbOK, miError);
}

// The form-class registration reports through this: its texts are UTF-8.
class WindowMessenger : public TQelMessenger {
 public:
  explicit WindowMessenger(QWidget* parent) : parent_(parent) {}
  int Ask(const std::string& text, const std::string& caption, int buttons, int icon) override {
    return QelMessageBox(parent_, Utf8(text), Utf8(caption), static_cast<TQelMessageButtons>(buttons),
                         static_cast<TQelMessageIcon>(icon));
  }

 private:
  QWidget* parent_;
};

// A double click runs the control's action; a picture without one is
// shown whole.
void ControlDblClick(TQelDataWindow& window, QObject* sender) {
  auto* control = qobject_cast<QWidget*>(sender);
  IQelMaskControl* mask = control != nullptr ? QelMaskControlOf(control) : nullptr;
  if (mask == nullptr) return;
  std::string action;
  mask->GetOnDblClickAction(action);
  if (action.empty()) {
    if (auto* image = dynamic_cast<TQelImage*>(control)) image->ShowFullScreen();
    return;
  }
  try {
    window.RunMacro(action, false, false);
  } catch (const std::exception& e) {
    ShowErrorBox(&window, e.what());
  }
}

// A value the user changed runs the control's change action.
void ControlChange(TQelDataWindow& window, QObject* sender) {
  IQelMaskControl* mask = QelMaskControlOf(sender);
  if (mask == nullptr) return;
  std::string action;
  mask->GetOnChangeAction(action);
  // An empty action needs no test here: RunMacro returns at once for an empty text when nothing is
  // to be chosen.
  try {
    window.RunMacro(action, false, false);
  } catch (const std::exception& e) {
    ShowErrorBox(&window, e.what());
  }
}

class SilentMessenger : public TQelMessenger {
 public:
  int Ask(const std::string&, const std::string&, int, int) override { return kQelAnswerOK; }
};

std::string ControlName(IQelMaskControl& control) {
  std::string name;
  control.GetQelName(name);
  return name;
}

// The property holds a bare pointer into the form model and owns nothing. It must have been stored
// from a TQelMaskElement pointer, as the cast back from void* checks nothing; a control without
// the property gives null.
const TQelMaskElement* ElementOf(QWidget* control) {
  return static_cast<const TQelMaskElement*>(control->property("QelElement").value<void*>());
}

// Compares the exact class name of the meta object, so a derived class does not match, unlike with
// the dynamic_cast tests used beside it.
bool IsClass(QObject* object, const char* className) {
  return std::string(object->metaObject()->className()) == className;
}

// CapturePage counts a control as present when its top is at least -9999, so the parking position
// -10000 must stay below that limit.
constexpr int kParkedTop = -10000;
constexpr int kParkedLimit = -9999;
constexpr int32_t kLastControllerCommand = 1221;
constexpr const char* kNotAvailable = "Diese Funktion ist noch nicht verfügbar";
// The language's error whose message is the object's last error text alone.
constexpr int16_t kFailedWithText = -135;

// The window as the host library's current data window.
class TWindowCommandTarget : public TQelCommandTarget {
 public:
  explicit TWindowCommandTarget(TQelDataWindow& window) : window_(window) {}
  // Turns the window's by-reference status into a return value. The window owns this target and so
  // outlives the reference kept here.
  int16_t ExecuteCommand(int32_t kind, int32_t number, TUserStackBuilder* frame, bool execute) override {
    int16_t status = 0;
    window_.ExecuteCommand(kind, number, status, frame, execute);
    return status;
  }

 private:
  TQelDataWindow& window_;
};

}  // namespace

// Starts with an empty form model, so that code reading mask_ works before a form is loaded. The
// menus must exist before their bars are handed to the status bar.
TQelDataWindow::TQelDataWindow(QWidget* owner) : TQelStandardForm(owner), mask_(std::make_unique<TQelMask>()) {
  WindowKind = 4;
  setObjectName(QStringLiteral("DataWindow"));
  resize(782, 449);
  actions_ = new TQelDataWindowActions(*this);
  menus_ = new TQelDataWindowMenus(*this);
  statusBar_ = new TQelDataWindowStatusBar(nullptr);
  QWidget* const fixed[] = {menus_->NoUserModeMenu, menus_->NoUserModeToolBar, menus_->UserModeMenuStandard,
                            menus_->UserModeToolBarStandard, menus_->PopupMenuNavigation};
  for (QWidget* bar : fixed) statusBar_->FollowHints(bar);
  commandTarget_ = std::make_unique<TWindowCommandTarget>(*this);
  QelInstallDataWindowFlow(*this);
}

// An ordinary data window turned into a child: Qt::Widget takes the window flags away, so it lies
// inside the host form, 10 pixels from its left and top edges.
TQelDataWindow* TQelDataWindow::CreateEmbedded(QWidget* hostForm) {
  auto* window = new TQelDataWindow(hostForm);
  window->Embedded = true;
  window->HostForm = hostForm;
  window->setWindowFlags(Qt::Widget);
  window->move(10, 10);
  return window;
}

// Takes the parts down by their dependencies: helpers that point at the window are detached,
// script objects are given back while the controls still exist, and the tables are closed after
// the data sources have let go of them.
TQelDataWindow::~TQelDataWindow() {
  delete statusBar_.data();
  if (actions_ != nullptr) actions_->Detach();
  // The editing flow is a child, freed after the window's own part.
  if (auto* flow = findChild<TQelDataWindowEditing*>(QString(), Qt::FindDirectChildrenOnly)) flow->Detach();
  // A destructor must not let an exception out, so a failure to unregister is dropped here.
  try {
    UnregisterScriptObject();
  } catch (...) {
  }
  // The controls go before the form model whose elements they refer to.
  for (QPointer<QWidget>& control : controls_) delete control.data();
  controls_.clear();
  // Parked controls have left controls_ but are still children; this pass finds those that lie
  // directly on the window.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (QelMaskControlOf(child) != nullptr) delete child;
  dataSource_.SetDataSet(nullptr);
  for (auto& source : gridSources_) source->SetDataSet(nullptr);
  try {
    if (mainTable_ && mainTable_->Active()) mainTable_->Close();
    for (auto& table : gridTables_)
      if (table->Active()) table->Close();
  } catch (...) {
  }
}

std::vector<QWidget*> TQelDataWindow::OwnedControls() {
  std::vector<QWidget*> controls;
  for (QPointer<QWidget>& control : controls_)
    if (control) controls.push_back(control.data());
  return controls;
}

// Takes over the table. The data source is disconnected first, because assigning mainTable_
// destroys the previous table. The scripting module then gets the new table as its primary and
// only owner table; a null table leaves both empty.
void TQelDataWindow::SetTable(std::unique_ptr<VlnDataSet::TVlnTable> table) {
  dataSource_.SetDataSet(nullptr);
  mainTable_ = std::move(table);
  dataSource_.SetDataSet(mainTable_.get());
  module_.PrimaryTable = mainTable_ ? mainTable_->ScriptingTable() : nullptr;
  module_.OwnerTables.clear();
  if (module_.PrimaryTable != nullptr) module_.OwnerTables.push_back(module_.PrimaryTable);
}

// ---- form file

void TQelDataWindow::LoadFormFile() {
  // Stays -1 if loading throws. The file is read into a separate model, so a failed load leaves
  // the old model and its controls in place.
  formFileVersion_ = -1;
  auto mask = std::make_unique<TQelMask>();
  const int version = TQelFormFile::Load(formFileName_, *mask);
  // The controls refer to the old model's elements: they go first.
  DeleteAllControls();
  // These point into the old model too and must be dropped before mask_ is replaced.
  memberElements_.clear();
  mask_ = std::move(mask);
  formFileVersion_ = static_cast<int16_t>(version);
}

void TQelDataWindow::LoadForm(const std::string& fileName) {
  formFileName_ = fileName;
  LoadFormFile();
  BuildControls();
}

// Rebuilds the window from the loaded model: a single page puts its controls straight on the
// window, several pages get a page control with one sheet each. The first page gives the window
// its size and colour in both cases. Without a main table it throws before anything is deleted; a
// model without pages leaves the window without controls.
void TQelDataWindow::BuildControls() {
  if (!mainTable_) throw Exception("Dataset is needed to read the form data from file.");
  DeleteAllControls();
  if (mask_->GetPageCount() == 0) return;
  const TQelMaskPage& first = mask_->GetPage(0);
  resize(QelMaskToPixelX(first.Width), QelMaskToPixelY(first.Height));
  QelApplyWidgetColor(*this, first.Color);
  windowColor_ = first.Color;
  pageControl_ = nullptr;
  // The model counts this page from 0 and the window from 1, so a stored 0 becomes 1; CaptureMask
  // subtracts the 1 again.
  TablePage = mask_->TablePage + 1;
  FormPage = 1;
  FormView = false;
  if (mask_->GetPageCount() == 1) {
    BuildPageControls(first, this);
    QelSetFormView(*this, true);
    return;
  }
  // The older shape of several pages: each page is a tab sheet of the
  // window's own page control, which goes into the control list after the
  // controls of its pages.
  auto* pages = new TQelPageControl({this, this, nullptr, false});
  // Set before the pages are built: BuildElementControl notes a page control as the window's only
  // while pageControl_ is null, so a nested one cannot take this place.
  pageControl_ = pages;
  pages->SetAlignClient(true);
  pages->SetColor(first.Color);
  pages->SetShowTabs(mask_->ShowTabs != 0);
  pages->SetFrameType(mask_->ShowTabs != 0 ? ftStandard : ftFlat);
  pages->SetFontNo(mask_->TabFormat < 0 ? 0 : mask_->TabFormat);
  // The tabs' font sets the sheets' height: it is there before the sheets'
  // controls measure their anchors (connecting applies it once more).
  ApplyControlFont(pages);
  for (int i = 0; i < mask_->GetPageCount(); ++i) {
    const TQelMaskPage& page = mask_->GetPage(i);
    TQelTabSheet* sheet = pages->AddPage();
    sheet->SetCaptionText(page.Caption);
    bool parentColor = false;
    sheet->SetColor(ColorFromElement(page.Color, parentColor));
    sheet->SetParentColor(parentColor);
    sheet->SetEnableCondition(page.EnableCondition);
    BuildPageControls(page, sheet);
  }
  ConnectControl(pages);
  pages->ShowPage(0);
  QelSetFormView(*this, true);
}

void TQelDataWindow::QelPageControlBeforeChangePage(QObject* sender, int32_t index, bool& allow) {
  auto* pages = qobject_cast<TQelPageControl*>(sender);
  TQelTabSheet* sheet = pages != nullptr ? pages->Page(index) : nullptr;
  // A page that does not exist or whose sheet is disabled is refused; the decision is passed on in
  // either case.
  allow = sheet != nullptr && sheet->GetQelEnabled();
  QelNotePageChange(*this, pages, index, allow);
}

// The next level of the control tree as the form sees it: the sheets of a page control, otherwise
// the direct children that are form controls. DeleteControl goes down the tree with it.
std::vector<QWidget*> TQelDataWindow::FormControlChildren(QWidget* control) {
  std::vector<QWidget*> children;
  if (auto* pages = qobject_cast<TQelPageControl*>(control)) {
    for (int i = 0; i < pages->PageCount(); ++i)
      if (TQelTabSheet* sheet = pages->Page(i)) children.push_back(sheet);
    return children;
  }
  for (QWidget* child : control->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (QelMaskControlOf(child) != nullptr) children.push_back(child);
  return children;
}

// Adds to the live entries of controls_ the sheets of page controls and the format and edit
// controls of grid columns. Name searches and script registration go through this list, so those
// parts can be found by name and get script objects too.
std::vector<QWidget*> TQelDataWindow::WalkControls() {
  std::vector<QWidget*> walk;
  for (QPointer<QWidget>& control : controls_) {
    if (!control) continue;
    walk.push_back(control.data());
    if (auto* pages = qobject_cast<TQelPageControl*>(control.data()))
      for (int i = 0; i < pages->PageCount(); ++i)
        if (TQelTabSheet* sheet = pages->Page(i)) walk.push_back(sheet);
    // A grid's column templates are the controls its cells are edited with.
    if (auto* grid = dynamic_cast<TQelDataGrid*>(control.data())) {
      for (int i = 0; i < grid->DataGridColumns().Count(); ++i) {
        const TQelDataGridColumn& column = *grid->DataGridColumns().GetColumn(i);
        if (column.FormatControl() != nullptr) walk.push_back(column.FormatControl());
        if (column.EditControl() != nullptr) walk.push_back(column.EditControl());
      }
    }
  }
  return walk;
}

void TQelDataWindow::BuildPageControls(const TQelMaskPage& page, QWidget* parent) {
  for (int i = 0; i < page.GetElementCount(); ++i) BuildElementControl(page.GetElement(i), parent);
}

// Creates and connects the control of one element. An element that gets no control is reported and
// answered with null, so the rest of the form still loads; an error after creation is reported
// too, but the control is returned as far as it got.
QWidget* TQelDataWindow::BuildElementControl(const TQelMaskElement& element, QWidget* parent) {
  QWidget* control = nullptr;
  try {
    control = CreateControlForElement(element, this, parent, &dataSource_);
  } catch (const std::exception& e) {
    ShowInformation(this, "Element " + AnsiToUtf8(element.Name) + " kann nicht eingefügt werden.\r\n" + e.what() + ".");
    return nullptr;
  }
  if (control == nullptr) {
    char text[80];
    std::snprintf(text, sizeof text, "Unbekannter Element-Typ im Fomular %d.", element.TypeCode);
    ShowInformation(this, text);
    return nullptr;
  }
  try {
    // The element must stay alive as long as this pointer is used: LoadFormFile deletes the
    // controls before the model, and CaptureMask stores new pointers.
    control->setProperty("QelElement", QVariant::fromValue(static_cast<void*>(const_cast<TQelMaskElement*>(&element))));
    ConnectControl(control);
    if (control->parentWidget() != parent) control->setParent(parent);
    // ConnectControl has just lowered the bevel. Files above version 58 raise it again: 59 does,
    // 58 does not.
    if (formFileVersion_ > 58 && dynamic_cast<TQelLabeledBevel*>(control) != nullptr) control->raise();
    if (auto* pages = qobject_cast<TQelPageControl*>(control)) {
      // The first page control met becomes the window's. It is noted before its own pages are
      // built, so an outer one comes before those inside it.
      if (pageControl_ == nullptr) pageControl_ = pages;
      // Sheets and stored pages are paired by index, and the shorter of the two ends the loop.
      // BuildPageControls calls back into this method, so page controls can be nested.
      if (const auto* pagesElement = dynamic_cast<const TQelPageControlElement*>(&element))
        for (int j = 0; j < pages->PageCount() && j < pagesElement->GetPageCount(); ++j)
          BuildPageControls(pagesElement->GetPage(j), pages->Page(j));
    }
    // Generated forms keep bottoms above their tops: such a control
    // gets one line of its font.
    if (element.Bottom - element.Top <= 0 || control->height() <= 0)
      control->resize(control->width(), QFontMetrics(control->font()).height());
    // A control the user leaves at this size writes its element's extent back.
    control->setProperty("QelBuiltSize", control->size());
  } catch (const std::exception& e) {
    ShowInformation(this, "Element " + AnsiToUtf8(element.Name) + " kann nicht eingefügt werden.\r\n" + e.what() + ".");
  }
  return control;
}

const TQelMaskElement* TQelDataWindow::ElementOfControl(QWidget* control) { return ElementOf(control); }

// Sets the font from the form's list of formats. A negative number, or a form without formats,
// leaves the control's font as it is. A number past the end is changed to 0: with 3 formats, 5
// becomes 0 and the first format applies.
void TQelDataWindow::ApplyControlFont(QWidget* control) {
  IQelMaskControl* mask = QelMaskControlOf(control);
  if (mask == nullptr || mask_->GetFormatCount() == 0 || mask->GetFontNo() < 0) return;
  if (mask->GetFontNo() >= mask_->GetFormatCount()) mask->SetFontNo(0);
  mask->SetFont(QelFontFromRecord(mask_->GetFormat(mask->GetFontNo()).Font.Bytes));
}

// Gives a control the handlers of its kind, its font and a single entry in controls_. Reference
// labels are formula labels as well, so they go on the refresh list and get a click handler
// besides.
void TQelDataWindow::ConnectControl(QWidget* control) {
  try {
    if (auto* label = dynamic_cast<TQelFormulaLabel*>(control)) {
      formulaLabels_.emplace_back(label);
      if (IsClass(control, "TQelReferenceLabel"))
        QelMaskControlOf(control)->SetOnClick([this](QObject* sender) { ReferenceClick(sender); });
    } else if (IsClass(control, "TQelButton")) {
      QelMaskControlOf(control)->SetOnClick([this](QObject* sender) { MacroClick(sender); });
    } else if (IsClass(control, "TQelImage")) {
      QelMaskControlOf(control)->SetOnClick([this](QObject* sender) { ReferenceClick(sender); });
    } else if (dynamic_cast<TQelLabeledBevel*>(control) != nullptr) {
      control->lower();
    } else if (auto* pages = qobject_cast<TQelPageControl*>(control)) {
      pages->OnBeforeChangePage = [this](QObject* sender, int32_t index, bool& allow) {
        QelPageControlBeforeChangePage(sender, index, allow);
      };
    } else if (auto* timer = dynamic_cast<TQelTimer*>(control)) {
      timer->OnTimer = [this](QObject* sender) { ControlTimer(sender); };
    } else if (auto* grid = dynamic_cast<TQelDataGrid*>(control)) {
      ConnectDataGrid(*grid);
    }
  } catch (const EDatabaseError& e) {
    // A grid whose table was not found ends up here: it is reported, yet still gets its font and
    // its entry in controls_, so it stays part of the form.
    QelMessageBox(this, Utf8(std::string(e.what()) + "."), QStringLiteral("Information"), mbOK, miInformation);
  }
  ApplyControlFont(control);
  if (std::find(controls_.begin(), controls_.end(), control) == controls_.end()) controls_.emplace_back(control);
}

// Decides which table the grid shows. An empty name, # or the main table's base name, compared
// without regard to case, means the window's own data source; another name is asked from
// OnGetTable and gets a source of its own. Throws EDatabaseError when that yields no table.
void TQelDataWindow::ConnectDataGrid(TQelDataGrid& grid) {
  const std::string name = grid.TableName();
  if (name == "#") grid.SetTableName("");
  const bool ownTable =
      name.empty() || name == "#" ||
      (mainTable_ && QelAnsiToQString(VlnUpperTableBaseName(name))
                             .compare(QelAnsiToQString(mainTable_->GetTableBaseName()), Qt::CaseInsensitive) == 0);
  TDataSource* source = &dataSource_;
  if (!ownTable) {
    VlnDataSet::TVlnTable* table = OnGetTable ? OnGetTable(*this, name) : nullptr;
    if (table == nullptr) throw EDatabaseError("Tabelle '" + name + "' nicht gefunden");
    // The table from OnGetTable belongs to gridTables_ from here on; the window opens and closes
    // it together with its main table.
    gridTables_.emplace_back(table);
    gridSources_.push_back(std::make_unique<TDataSource>());
    gridSources_.back()->SetDataSet(table);
    source = gridSources_.back().get();
  }
  grid.SetDataSource(source);
  // The grid's table goes along with the formula handler, so that EvaluateFormulaField can
  // register its cursor before the main table's.
  auto* gridTable = dynamic_cast<VlnDataSet::TVlnTable*>(source->DataSet());
  grid.OnFormulaValue = [this, gridTable](TQelFormulaLabel& label, TVlnVariant& value) {
    EvaluateFormulaField(gridTable, label, value);
  };
  QelConnectGridController(grid);
  grid.OnSelectionChanged = [this](QObject* sender) {
    if (auto* changed = qobject_cast<TQelDataGrid*>(sender)) GridSelectionChanged(*changed);
  };
  grid.RealizeColumns();
}

// Installs or removes the user handlers by one flag, so that closeEvent undoes what Open did;
// removing means setting empty functions. A grid passes the call on to the editors of its columns.
void TQelDataWindow::HookControlEvents(QWidget* control, bool install) {
  IQelMaskControl* mask = QelMaskControlOf(control);
  if (mask == nullptr) return;
  // A grid's cells are edited with its column editors: they get the handlers too.
  if (auto* grid = dynamic_cast<TQelDataGrid*>(control))
    for (int i = 0; i < grid->DataGridColumns().Count(); ++i)
      HookControlEvents(grid->DataGridColumns().GetColumn(i)->EditControl(), install);
  mask->SetOnDblClick(install ? TQelNotifyEvent([this](QObject* sender) { ControlDblClick(*this, sender); })
                              : TQelNotifyEvent());
  mask->SetOnChange(install ? TQelNotifyEvent([this](QObject* sender) { ControlChange(*this, sender); })
                            : TQelNotifyEvent());
  mask->SetOnEnter(install ? TQelNotifyEvent([](QObject*) {}) : TQelNotifyEvent());
  mask->SetOnExit(install ? TQelNotifyEvent([](QObject*) {}) : TQelNotifyEvent());
  QelHookLookupControl(*this, control, install);
  // The editing flow watches entering and leaving where the focus really
  // goes: an editor's inner widget, which the handlers above never see.
  if (Flow != nullptr) Flow->HookControl(control, install);
}

// Gives a nameless control its data field, its type and the first free number as name: for field F
// and type T, FT2 if FT1 is taken. A control that has a name keeps it, and false is returned.
bool TQelDataWindow::AssignDefaultControlName(QWidget* control) {
  IQelMaskControl* mask = QelMaskControlOf(control);
  if (mask == nullptr || !ControlName(*mask).empty()) return false;
  std::string field, type;
  mask->GetDataField(field);
  mask->GetElementType(type);
  for (int n = 1;; ++n) {
    const std::string name = field + type + std::to_string(n);
    if (FindControlByName(name) == nullptr) {
      mask->SetQelName(name);
      return true;
    }
  }
}

// Takes a control out of sight without freeing it. As a parked child it still carries its element
// pointer, by which CapturePage knows that the element is not to be written back.
void TQelDataWindow::ParkControl(QWidget* control) {
  control->move(control->x(), kParkedTop);
  control->hide();
  control->setEnabled(false);
  if (IQelMaskControl* mask = QelMaskControlOf(control)) mask->SetQelName("_Deleted_");
}

// Removes a control and the form controls on it, the children first and from the last to the
// first. Tab sheets are really freed, along with the parked controls lying on them; other controls
// are parked. The entries in controls_, formulaLabels_ and pageControl_ go first, so that no later
// search finds the control.
void TQelDataWindow::DeleteControl(QWidget* control) {
  if (control == nullptr) return;
  const std::vector<QWidget*> children = FormControlChildren(control);
  for (auto it = children.rbegin(); it != children.rend(); ++it) DeleteControl(*it);
  controls_.erase(std::remove(controls_.begin(), controls_.end(), control), controls_.end());
  formulaLabels_.erase(std::remove_if(formulaLabels_.begin(), formulaLabels_.end(),
                                      [control](const QPointer<TQelFormulaLabel>& l) { return l.data() == control; }),
                       formulaLabels_.end());
  if (control == pageControl_) pageControl_ = nullptr;
  if (qobject_cast<TQelTabSheet*>(control) != nullptr) {
    delete control;
    return;
  }
  ParkControl(control);
}

// An object number of 0 or below means that nothing is registered, and without a language there is
// nothing to give back to.
void TQelDataWindow::UnregisterControlObject(QWidget* control) {
  IQelMaskControl* mask = QelMaskControlOf(control);
  if (mask != nullptr && module_.Scripting != nullptr && mask->GetScriptObject() > 0)
    mask->UnregisterScriptObject(*module_.Scripting);
}

void TQelDataWindow::DeleteAllControls() {
  // Parked controls still point at their elements; the model they came
  // from may go, so they go with the list.
  while (!controls_.empty()) {
    // Taken off the list before it is deleted. Freeing a control also frees its child widgets,
    // whose own entries then read null and are skipped; the script object is given back while the
    // control still exists.
    QPointer<QWidget> last = controls_.back();
    controls_.pop_back();
    if (last) {
      UnregisterControlObject(last.data());
      delete last.data();
    }
  }
  formulaLabels_.clear();
  pageControl_ = nullptr;
}

// The first match in the order of WalkControls wins, and case counts. Null means that the name is
// free, which AssignDefaultControlName relies on.
QWidget* TQelDataWindow::FindControlByName(const std::string& name) {
  for (QWidget* control : WalkControls()) {
    IQelMaskControl* mask = QelMaskControlOf(control);
    if (mask != nullptr && ControlName(*mask) == name) return control;
  }
  return nullptr;
}

// Member ids count up from kQelFirstFormMember in the order of memberElements_. The id gives an
// element, and the control is the one that points at it; an id outside the list, or an element
// without a control, gives null.
IQelMaskControl* TQelDataWindow::GetMemberControl(int32_t memberId) {
  const int32_t index = memberId - kQelFirstFormMember;
  if (index < 0 || index >= static_cast<int32_t>(memberElements_.size())) return nullptr;
  const TQelMaskElement* element = memberElements_[static_cast<size_t>(index)];
  for (QPointer<QWidget>& control : controls_)
    if (control && ElementOf(control.data()) == element) return QelMaskControlOf(control.data());
  return nullptr;
}

// ---- capture

void TQelDataWindow::CaptureMask() {
  // The loaded pages live on until every control is written: elements that
  // built no control are written back from them.
  std::vector<std::unique_ptr<TQelMaskPage>> loaded = std::move(mask_->Pages);
  mask_->Pages.clear();
  mask_->TablePage = static_cast<int16_t>(TablePage - 1);
  auto page = std::make_unique<TQelMaskPage>();
  // A one-page form's caption and condition show nowhere in the window.
  if (loaded.size() == 1) {
    page->Caption = loaded.front()->Caption;
    page->EnableCondition = loaded.front()->EnableCondition;
  }
  // With one loaded page, that page stands behind the window directly. With several, the window
  // gets no loaded page; the list is passed instead, so that each sheet of the window's page
  // control finds its old page by index.
  CapturePage(*page, this, loaded.size() == 1 ? loaded.front().get() : nullptr, &loaded);
  page->Color = windowColor_;
  // Units that read back as the window's pixels, as the controls' own.
  page->Width = static_cast<int16_t>(QelPixelToMaskExactX(width()));
  page->Height = static_cast<int16_t>(QelPixelToMaskExactY(height()));
  // The controls' elements lived in the old pages; the new ones are theirs now.
  mask_->AddPage(std::move(page));
}

void TQelDataWindow::CapturePage(TQelMaskPage& page, QWidget* parent) { CapturePage(page, parent, nullptr, nullptr); }

namespace {

// The values the file stores that nothing reads and no control holds: a
// written element of the loaded one's class takes them back from it.
void KeepUnreadValues(const TQelMaskElement& loaded, TQelMaskElement& written) {
  // The reference casts below throw if the classes differ, so the caller compares them with typeid
  // before calling.
  written.ElementByte = loaded.ElementByte;
  if (auto* input = dynamic_cast<TQelInputField*>(&written)) {
    const auto& from = dynamic_cast<const TQelInputField&>(loaded);
    input->InputWord = from.InputWord;
    input->PatternText2 = from.PatternText2;
  }
  if (auto* adl = dynamic_cast<TQelAdlField*>(&written))
    adl->AdlWord = dynamic_cast<const TQelAdlField&>(loaded).AdlWord;
  if (auto* memo = dynamic_cast<TQelMemoField*>(&written))
    memo->MemoText = dynamic_cast<const TQelMemoField&>(loaded).MemoText;
  if (auto* picture = dynamic_cast<TQelPictureField*>(&written))
    picture->PictureText = dynamic_cast<const TQelPictureField&>(loaded).PictureText;
  if (auto* macro = dynamic_cast<TQelMacroField*>(&written))
    macro->ButtonText3 = dynamic_cast<const TQelMacroField&>(loaded).ButtonText3;
  if (auto* grid = dynamic_cast<TQelConnectionField*>(&written))
    grid->GridColor = dynamic_cast<const TQelConnectionField&>(loaded).GridColor;
}

// What the control and the designer change on any element.
void CopyCommonPart(const TQelMaskElement& from, TQelMaskElement& to) {
  to.Name = from.Name;
  to.Hint = from.Hint;
  to.Left = from.Left;
  to.Top = from.Top;
  to.Right = from.Right;
  to.Bottom = from.Bottom;
  to.FrameType = from.FrameType;
  to.Color = from.Color;
  to.FontNo = from.FontNo;
  to.Anchors = from.Anchors;
  to.Visible = from.Visible;
}

// The entry restriction and the actions every field's control holds.
void CopyEntryRules(const TQelMaskField& from, TQelMaskField& to) {
  to.EnableNewOnly = from.EnableNewOnly;
  to.EnableCondition = from.EnableCondition;
  to.OnDblClickAction = from.OnDblClickAction;
  to.OnEnterAction = from.OnEnterAction;
  to.OnChangeAction = from.OnChangeAction;
  to.OnExitAction = from.OnExitAction;
}

// The written element where the control stands for its element: a control
// built for another kind writes that kind back, and a size the user left
// alone keeps the loaded extent (the control may have been given one line
// of its font, or rounded to pixels).
std::unique_ptr<TQelMaskElement> KeepLoadedShape(std::unique_ptr<TQelMaskElement> written,
                                                 const TQelMaskElement* loaded, QWidget* control) {
  if (loaded == nullptr) return written;
  if (typeid(*written) == typeid(*loaded)) KeepUnreadValues(*loaded, *written);
  // A page control goes back as written, without its extent or type being touched; the controls of
  // its pages are filled in by the caller afterwards.
  if (loaded->TypeCode == qtPageControl) return written;
  const QVariant built = control->property("QelBuiltSize");
  if (built.isValid() && built.toSize() == control->size()) {
    // Only the extent is restored, as the position may have changed: loaded from 10 to 110 and now
    // starting at 20, the element ends at 120.
    written->Right = static_cast<int16_t>(written->Left + (loaded->Right - loaded->Left));
    written->Bottom = static_cast<int16_t>(written->Top + (loaded->Bottom - loaded->Top));
  }
  // A control marked like this could not read its element, so its own entry rules must not replace
  // the loaded ones below.
  const bool unread = control->property("QelElementUnread").toBool();
  if (written->TypeCode == loaded->TypeCode && !unread) return written;
  // One class can serve several type codes: the written values stay and just the code is put back.
  if (typeid(*written) == typeid(*loaded) && !unread) {
    written->TypeCode = loaded->TypeCode;
    return written;
  }
  // Another class of element, or one the control could not read: the
  // loaded one with what the control and the designer change on any
  // element.
  std::unique_ptr<TQelMaskElement> kept = loaded->Clone();
  CopyCommonPart(*written, *kept);
  auto* keptField = dynamic_cast<TQelMaskField*>(kept.get());
  const auto* writtenField = dynamic_cast<const TQelMaskField*>(written.get());
  // Elements that are no fields are finished here; a data field and entry rules exist only where
  // both sides are fields.
  if (keptField == nullptr || writtenField == nullptr) return kept;
  keptField->DataField = writtenField->DataField;
  if (!unread) CopyEntryRules(*writtenField, *keptField);
  return kept;
}

}  // namespace

// Writes the controls of one parent into a page in three steps: find the children still present,
// write them merged with the tab order, then put back loaded elements that have no control. Sheets
// of a page control are written by recursion. With loaded null the third step is left out.
void TQelDataWindow::CapturePage(TQelMaskPage& page, QWidget* parent, const TQelMaskPage* loaded,
                                 const std::vector<std::unique_ptr<TQelMaskPage>>* windowPages) {
  // What no control holds of the page goes back as it was read (the form's
  // own page takes its size from the window afterwards).
  if (loaded != nullptr) {
    page.Width = loaded->Width;
    page.Height = loaded->Height;
    page.PageWord1 = loaded->PageWord1;
    page.PageWord2 = loaded->PageWord2;
    page.PageByte = loaded->PageByte;
  }
  std::vector<QWidget*> children;
  // The loaded elements that have a control here, parked ones included (a
  // control the user deleted takes its element with it).
  std::vector<const TQelMaskElement*> withControl;
  // The children come in stacking order, as Qt moves a widget within its parent's list when it is
  // raised or lowered. The merge below starts from this order.
  for (QWidget* child : parent->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (QelMaskControlOf(child) == nullptr) continue;
    // Noted before the parking test, so that a parked control's element counts as having a control
    // and is not put back at the end.
    if (const TQelMaskElement* element = ElementOf(child)) withControl.push_back(element);
    if (child->y() >= kParkedLimit) {
      children.push_back(child);
    } else {
      // Its element goes with the old pages.
      child->setProperty("QelElement", QVariant::fromValue(static_cast<void*>(nullptr)));
    }
  }
  std::vector<QWidget*> tabOrder;
  for (QWidget* w : GetTabOrderList(parent))
    if (w->parentWidget() == parent) tabOrder.push_back(w);
  // Each loaded element and the element written for it.
  std::vector<std::pair<const TQelMaskElement*, const TQelMaskElement*>> writtenFor;
  auto write = [this, &page, &writtenFor, windowPages](QWidget* control) {
    IQelMaskControl* mask = QelMaskControlOf(control);
    const TQelMaskElement* before = ElementOf(control);
    // Made first to learn which class the control writes; a clone of the loaded element replaces
    // it below when the classes are equal.
    std::unique_ptr<TQelMaskElement> element = mask->CreateMaskElement();
    // The control writes over its loaded element, so that what it neither
    // reads nor writes goes back as it was read.  A page control appends
    // its pages, a grid its sub-form's.
    if (before != nullptr && typeid(*element) == typeid(*before) && !dynamic_cast<const TQelConnectionField*>(before)) {
      element = before->Clone();
      // The clone brings the loaded pages along and WriteProperties appends the current ones;
      // without clearing, the page control would hold both.
      if (auto* pages = dynamic_cast<TQelPageControlElement*>(element.get())) pages->Pages.clear();
    }
    // The pointer itself is handed over and may come back empty, in which case nothing is written
    // for this control.
    mask->WriteProperties(element);
    if (!element) return;
    element = KeepLoadedShape(std::move(element), before, control);
    // The control has to point at the new element, since the old one is freed when CaptureMask
    // ends.
    control->setProperty("QelElement", QVariant::fromValue(static_cast<void*>(element.get())));
    TQelMaskElement& written = *element;
    if (before != nullptr) writtenFor.emplace_back(before, &written);
    page.AddElement(std::move(element));
    // A page control's element holds one page per tab sheet.
    if (auto* pages = qobject_cast<TQelPageControl*>(control))
      if (auto* pagesElement = dynamic_cast<TQelPageControlElement*>(&written)) {
        const auto* loadedPages = dynamic_cast<const TQelPageControlElement*>(before);
        for (int j = 0; j < pages->PageCount() && j < pagesElement->GetPageCount(); ++j) {
          // The loaded page of a sheet comes from the loaded page control's element or, while the
          // window's own page control has no element, from the window's list of pages. Sheets past
          // the loaded count get null.
          const TQelMaskPage* from = nullptr;
          if (loadedPages != nullptr && j < loadedPages->GetPageCount())
            from = &loadedPages->GetPage(j);
          else if (before == nullptr && control == pageControl_.data() && windowPages != nullptr &&
                   j < static_cast<int>(windowPages->size()))
            from = (*windowPages)[static_cast<size_t>(j)].get();
          CapturePage(pagesElement->GetPage(j), pages->Page(j), from, nullptr);
        }
      }
  };
  auto drop = [](std::vector<QWidget*>& list, QWidget* w) { list.erase(std::find(list.begin(), list.end(), w)); };
  // Merges two orders: a holds the children still to write, b those of them that are in the tab
  // order. A child outside the tab order is written when its turn in a comes; otherwise the tab
  // order decides. With a = L1 E1 L2 E2 and b = E2 E1, the result is L1 E2 E1 L2.
  std::vector<QWidget*> a = children;
  std::vector<QWidget*> b;
  for (QWidget* w : tabOrder)
    if (std::find(a.begin(), a.end(), w) != a.end()) b.push_back(w);
  while (!a.empty()) {
    QWidget* first = a.front();
    if (std::find(b.begin(), b.end(), first) == b.end()) {
      write(first);
      drop(a, first);
    } else if (b.front() != first) {
      // The first of b goes ahead of the current child, which stays at the front of a for the next
      // round. Each round shortens a list, so the loop ends.
      QWidget* next = b.front();
      if (std::find(a.begin(), a.end(), next) != a.end()) {
        write(next);
        drop(a, next);
      }
      drop(b, next);
    } else {
      write(first);
      drop(a, first);
      drop(b, first);
    }
  }
  if (loaded == nullptr) return;
  // Elements whose kind builds no control (or whose control could not be
  // built) are written as loaded, after the element loaded before them.
  size_t insertAt = 0;
  for (const auto& element : loaded->Elements) {
    const auto written = std::find_if(writtenFor.begin(), writtenFor.end(),
                                      [&](const auto& pair) { return pair.first == element.get(); });
    if (written != writtenFor.end()) {
      // The written order may differ from the loaded one, so the position is searched for; a
      // following element without a control goes right behind this one.
      for (size_t i = 0; i < page.Elements.size(); ++i)
        if (page.Elements[i].get() == written->second) insertAt = i + 1;
      continue;
    }
    // The element's control was parked or wrote nothing, so the element is not brought back.
    if (std::find(withControl.begin(), withControl.end(), element.get()) != withControl.end()) continue;
    // Moving on by one keeps neighbours in order: for loaded A, X, Y with only A written, at 0, X
    // goes to 1 and Y to 2.
    page.Elements.insert(page.Elements.begin() + static_cast<std::ptrdiff_t>(insertAt), element->Clone());
    ++insertAt;
  }
}

// Captures the controls into the model first, so that the file holds the window's present state.
// The new file name is kept even if Save throws.
void TQelDataWindow::SaveFormFile(const std::string& fileName) {
  CaptureMask();
  formFileName_ = fileName;
  TQelFormFile::Save(fileName, *mask_);
}

// ---- life

void TQelDataWindow::OpenDataSets() {
  // The main table is opened before the grids' tables, which are taken from last to first;
  // CloseDataSets leaves the main table until last. Sets that are already open are left alone.
  if (mainTable_ && !mainTable_->Active()) mainTable_->Open();
  for (auto table = gridTables_.rbegin(); table != gridTables_.rend(); ++table)
    if (!(*table)->Active()) (*table)->Open();
  ConnectDataSet();
}

void TQelDataWindow::CloseDataSets() {
  // The linked sets go before the table they may hang on.
  for (auto table = gridTables_.rbegin(); table != gridTables_.rend(); ++table)
    if ((*table)->Active()) (*table)->Close();
  if (mainTable_ && mainTable_->Active()) mainTable_->Close();
}

// Starts the user's side of the form: handlers are hooked unless it is being designed, formulas
// are calculated, the opening macro runs, and the value cache gets one empty entry per field of
// the main table. An error of the macro goes to the caller.
void TQelDataWindow::Open() {
  if (!Designing()) {
    for (QWidget* control : OwnedControls()) HookControlEvents(control, true);
    controlsHooked_ = true;
    if (Flow != nullptr) Flow->ConnectDataSet();
  }
  RefreshFormulas();
  RunMacro(mask_->OnOpen, false, false);
  cachedValues_.assign(mainTable_ ? static_cast<size_t>(mainTable_->FieldCount()) : 0, TVlnVariant());
  cachedValuesCreated_ = true;
}

bool TQelDataWindow::CloseQuery() {
  // Three parties can refuse in turn: the base form, the editing flow, and last the AllowClose
  // switch, which matters only while UserModeFlag is not 0.
  if (!TQelStandardForm::CloseQuery()) return false;
  // A modal run, and a pending record that is not written, keep it open.
  if (Flow != nullptr && !Flow->CloseQuery()) return false;
  return AllowClose || UserModeFlag == 0;
}

// Runs again on later shows; RegisterScriptObject skips what already has an object number.
void TQelDataWindow::showEvent(QShowEvent* event) {
  TQelStandardForm::showEvent(event);
  try {
    RegisterScriptObject();
  } catch (const std::exception& e) {
    ShowErrorBox(this, e.what());
  }
}

// Refuses while designing or when CloseQuery says no. After that, errors of the closing macro and
// of closing the tables are shown and the next step runs. The macro comes first, while tables and
// script objects are still there, and the handlers come off before the tables close, so that
// closing sets off no change action.
void TQelDataWindow::closeEvent(QCloseEvent* event) {
  if (Designing()) {
    event->ignore();
    return;
  }
  if (!CloseQuery()) {
    event->ignore();
    return;
  }
  try {
    RunMacro(mask_->OnClose, false, false);
  } catch (const std::exception& e) {
    ShowErrorBox(this, e.what());
  }
  if (controlsHooked_) {
    for (QWidget* control : OwnedControls()) HookControlEvents(control, false);
    controlsHooked_ = false;
  }
  try {
    CloseDataSets();
  } catch (const std::exception& e) {
    ShowErrorBox(this, e.what());
  }
  UnregisterScriptObject();
  TQelStandardForm::closeEvent(event);
}

bool TQelDataWindow::UsesTable(const VlnDataSet::TVlnTable* table) {
  if (table == nullptr) return false;
  if (table == mainTable_.get()) return true;
  return std::any_of(gridTables_.begin(), gridTables_.end(), [table](const auto& own) { return own.get() == table; });
}

int32_t TQelDataWindow::FindScriptObject(const std::string& elementName) {
  if (elementName.empty()) return scriptObject_;
  QWidget* control = FindControlByName(elementName);
  return control != nullptr ? QelMaskControlOf(control)->GetScriptObject() : 0;
}

// ---- the language

int32_t TQelDataWindow::RegisterFormClass() {
  // Without a language the members are still collected, with their messages shown, and 0 is
  // returned. Otherwise the registration shows the messages and the collection stays silent, so
  // that nothing is reported twice.
  WindowMessenger messages(this);
  if (module_.Scripting == nullptr) {
    memberElements_ = QelCollectFormClassMembers(*mask_, Caption, messages).Elements;
    return 0;
  }
  // The registration reports the names it leaves out; the member ids are
  // taken from the same collection.
  SilentMessenger silent;
  memberElements_ = QelCollectFormClassMembers(*mask_, Caption, silent).Elements;
  return QelRegisterFormClass(*module_.Scripting, *mask_, FormClassName, Caption, messages);
}

// Registers the window's object and those of its controls, skipping what is registered already.
// Without a FormClassName the window itself gets no object, but its controls do.
void TQelDataWindow::RegisterScriptObject() {
  if (module_.Scripting == nullptr) return;
  if (scriptObject_ == 0 && !FormClassName.empty()) {
    if (memberElements_.empty()) {
      // The member ids follow the class the host registered from the same form.
      SilentMessenger silent;
      memberElements_ = QelCollectFormClassMembers(*mask_, Caption, silent).Elements;
    }
    // The callback may be called after the window has gone; the guarded pointer then ends the call
    // with status 0 instead of touching freed memory.
    QPointer<TQelDataWindow> self(this);
    scriptObject_ = module_.Scripting->RegisterObject(
        FormClassName, [self](int32_t kind, int32_t member, int16_t& status, TUserStackBuilder* frame, bool execute) {
          if (!self) {
            status = 0;
            return;
          }
          self->ExecuteCommand(kind, member, status, frame, execute);
        });
  }
  for (QWidget* control : WalkControls()) {
    IQelMaskControl* mask = QelMaskControlOf(control);
    std::string type;
    mask->GetElementType(type);
    if (mask->GetScriptObject() == 0) mask->RegisterScriptObject(*module_.Scripting);
  }
}

// The controls' objects go before the window's. scriptObject_ returns to 0, so that showing the
// window again registers a new one.
void TQelDataWindow::UnregisterScriptObject() {
  if (scriptObject_ <= 0 || module_.Scripting == nullptr) return;
  for (QWidget* control : WalkControls()) UnregisterControlObject(control);
  module_.Scripting->UnregisterObject(scriptObject_);
  scriptObject_ = 0;
}

// Sorts a call by its member number. 0 and the numbers behind the window's own commands up to 1221
// go to the data controller, numbers from 1222 name a control and return its script object, and
// the window's own range goes to QelExecuteDataWindowCommand. What none of them handles fails with
// kFailedWithText.
void TQelDataWindow::ExecuteCommand(int32_t /*kind*/, int32_t member, int16_t& status, TUserStackBuilder* frame,
                                    bool execute) {
  status = 0;
  if (!execute) return;
  // Member 0 (the text the language reports a failed call with) and the
  // record commands are the data controller's.
  if (member == 0 || (member > kQelLastDataWindowCommand && member <= kLastControllerCommand)) {
    QelExecuteControllerMember(*this, member, status, frame, lastErrorText_);
    return;
  }
  // A failure of the window's own goes to the controller's slot too, which
  // member 0 reads: the newest failure answers, whoever had it.
  lastErrorText_.clear();
  // The destructor runs on every way out below, so each return that leaves a text also hands it to
  // the data controller.
  struct TShareFailure {
    TQelDataWindow& window;
    ~TShareFailure() {
      if (!window.lastErrorText_.empty()) window.DataController().SetLastError(window.lastErrorText_);
    }
  } share{*this};
  if (member > kLastControllerCommand) {
    IQelMaskControl* control = GetMemberControl(member);
    if (control == nullptr) {
      lastErrorText_ = "Das Formular hat kein Steuerelement mit der Nummer " + std::to_string(member) + ".";
      status = kFailedWithText;
      return;
    }
    QelSetResultInteger(frame, control->GetScriptObject());
    return;
  }
  if (member >= kQelFirstDataWindowCommand && member <= kQelLastDataWindowCommand) {
    try {
      if (QelExecuteDataWindowCommand(*this, member, frame)) return;
    } catch (const EAbort&) {
      return;
    }
  }
  lastErrorText_ = kNotAvailable;
  status = kFailedWithText;
}

// Rebuilds the module's list of cursors in order of precedence: the main table, the grids' tables,
// then open project tables whose base name has not come yet. Closed tables of the window are
// opened for this, closed project tables are skipped.
void TQelDataWindow::RegisterScriptTables() {
  module_.ClearTableHandles();
  std::vector<std::string> noted;
  if (mainTable_) {
    if (!mainTable_->Active()) mainTable_->Open();
    mainTable_->SyncCursor();
    module_.AddTableHandle(static_cast<int16_t>(mainTable_->CursorHandle()));
    noted.push_back(mainTable_->GetTableBaseName());
  }
  // The grids' own tables come before the project's: a name they share
  // with a project table reads the record the grid stands on.
  for (auto& table : gridTables_) {
    if (!table->Active()) table->Open();
    table->SyncCursor();
    module_.AddTableHandle(static_cast<int16_t>(table->CursorHandle()));
    noted.push_back(table->GetTableBaseName());
  }
  if (ProjectTables == nullptr) return;
  for (VlnDataSet::TVlnTable* table : *ProjectTables) {
    if (table == nullptr || table == mainTable_.get() || !table->Active()) continue;
    const std::string base = table->GetTableBaseName();
    if (std::find(noted.begin(), noted.end(), base) != noted.end()) continue;
    noted.push_back(base);
    module_.AddTableHandle(static_cast<int16_t>(table->CursorHandle()));
  }
}

// An empty text does nothing unless a macro is to be chosen. With editRecord, a main table that is
// only being browsed is put into edit state first, provided EditMode is on, so that the macro
// finds the record ready for changes. Running is left to OnRunMacro; without that handler nothing
// runs.
void TQelDataWindow::RunMacro(const std::string& text, bool debug, bool choose, bool editRecord) {
  if (text.empty() && !choose) return;
  if (editRecord && EditMode && mainTable_ && mainTable_->Active() && mainTable_->State() == dsBrowse)
    mainTable_->Edit();
  RegisterScriptTables();
  if (OnRunMacro) OnRunMacro(*this, module_, choose, debug, Context(), text);
}

// Expects the caller to have registered the tables, as RefreshFormulas, ReferenceClick and
// EvaluateFormulaField do. The result is set to an empty string first, and that is what an empty
// text returns.
void TQelDataWindow::Evaluate(const std::string& text, TVlnVariant& result) {
  VlnVarSetAnsiString(result, "", false);
  if (text.empty()) return;
  module_.Evaluate(Context(), text, result);
}

bool TQelDataWindow::EvaluateCondition(const std::string& text, const std::string& element,
                                       const std::string& property) {
  // No condition counts as met, and so does one that fails with an error caught below: the error
  // is shown and true is returned.
  if (text.empty()) return true;
  try {
    RegisterScriptTables();
    try {
      return module_.EvaluateCondition(Context(), text);
    } catch (const EVorlaneDBExpressionError&) {
      // Without the form context a condition sees the tables only, yet a
      // form's conditions name its controls (a control without a field is
      // range checked through its text): the window's class knows them as
      // members.  Only a condition the tables cannot answer goes there, so
      // a control named like a field changes no condition that works.
      if (Context() != 0 || scriptObject_ <= 0) throw;
      // The second try, with the window's object as context; if it fails too, its error goes to
      // the outer handlers.
      return module_.EvaluateCondition(scriptObject_, text);
    }
  } catch (const EVorlaneDBExpressionError& e) {
    ShowExpressionError(e, element, property);
    return true;
  } catch (const EEasyRuntime& e) {
    ShowErrorBox(this, std::string(e.what()) + "\r\nElement: " + AnsiToUtf8(element) + "\r\n" + property);
    return true;
  }
}

// Unlike in EvaluateCondition, an error caught here returns false, so SetValidityCondition keeps
// the old text.
bool TQelDataWindow::CheckValidityCondition(const std::string& text) {
  if (text.empty()) return true;
  try {
    RegisterScriptTables();
    module_.CheckCondition(Context(), text);
    return true;
  } catch (const EVorlaneDBExpressionError& e) {
    ShowExpressionError(e, "Formular", "Gültigkeitsbedingung");
  } catch (const EVorlaneDBError& e) {
    ShowErrorBox(this, std::string(e.what()) + ".");
  }
  return false;
}

bool TQelDataWindow::CheckMacroText(const std::string& text, const std::string& element,
                                    const std::string& property) {
  if (text.empty()) return true;
  try {
    module_.CheckExpression(Context(), text);
    return true;
  } catch (const EVorlaneDBExpressionError& e) {
    ShowExpressionError(e, element, property);
  } catch (const EVorlaneDBError& e) {
    ShowErrorBox(this, std::string(e.what()) + ".");
  }
  return false;
}

void TQelDataWindow::ShowExpressionError(const EVorlaneDBExpressionError& error, const std::string& element,
                                         const std::string& property) {
  if (OnExpressionError) {
    OnExpressionError(*this, error, element, property);
    return;
  }
  TQelVorlaneExpressionErrorDialog dialog(this);
  dialog.HelpRouter = OnHelpTopic;
  // The element's name comes in Windows-1252 and is converted; the property's name is UTF-8
  // already.
  dialog.Fill(error, AnsiToUtf8(element), property);
  QelExecDialog(dialog);
}

// The caption becomes either the formatted value or the error's text, so one failing formula does
// not stop the others. Captions are Windows-1252, hence the conversion; the full stop is added
// only to errors that are neither expression nor run-time errors.
void TQelDataWindow::EvaluateFormulaLabel(TQelFormulaLabel& label) {
  std::string text;
  try {
    TVlnVariant value;
    Evaluate(label.Formula(), value);
    label.FormatValue(value, text);
  } catch (const EVorlaneDBExpressionError& e) {
    text = hvUtf8ToAnsi(e.what());
  } catch (const EEasyRuntime& e) {
    text = hvUtf8ToAnsi(e.what());
  } catch (const std::exception& e) {
    text = hvUtf8ToAnsi(std::string(e.what()) + ".");
  }
  label.SetCaptionText(text);
}

void TQelDataWindow::EvaluateFormulaField(VlnDataSet::TVlnTable* table, TQelFormulaLabel& label, TVlnVariant& value) {
  // The record being calculated is the one the table has just fetched: its
  // cursor stands on it, and no table may move now (no SyncCursor), or the
  // fetch would go on from elsewhere.
  module_.ClearTableHandles();
  // The table being calculated comes first, so a field name found in both tables is read from it;
  // the main table follows only if it is another one, which keeps its cursor from being listed
  // twice.
  if (table != nullptr && table->Active()) module_.AddTableHandle(static_cast<int16_t>(table->CursorHandle()));
  if (mainTable_ && mainTable_.get() != table && mainTable_->Active())
    module_.AddTableHandle(static_cast<int16_t>(mainTable_->CursorHandle()));
  if (OnGetModuleUses) OnGetModuleUses(*this, module_);
  // A field's failure is its text: unlike a formula label, only a run-time
  // error of the language stands without a full stop; an expression that
  // does not compile is a database error like any other.
  try {
    Evaluate(label.Formula(), value);
  } catch (const EEasyRuntime& e) {
    VlnVarSetAnsiString(value, hvUtf8ToAnsi(e.what()), false);
  } catch (const EVorlaneDBExpressionError& e) {
    // The same error comes from compiling and from running: an expression
    // that compiles failed while the language ran it.  Asked only after a
    // failure, so the records that calculate pay nothing.
    bool compiles = true;
    try {
      module_.CheckExpression(Context(), label.Formula());
    } catch (const std::exception&) {
      compiles = false;
    }
    VlnVarSetAnsiString(value, hvUtf8ToAnsi(compiles ? std::string(e.what()) : std::string(e.what()) + "."), false);
  } catch (const std::exception& e) {
    VlnVarSetAnsiString(value, hvUtf8ToAnsi(std::string(e.what()) + "."), false);
  }
}

// The tables are registered once for all labels, and labels destroyed in the meantime are skipped.
void TQelDataWindow::RefreshFormulas() {
  if (formulaLabels_.empty()) return;
  RegisterScriptTables();
  if (OnGetModuleUses) OnGetModuleUses(*this, module_);
  for (QPointer<TQelFormulaLabel>& label : formulaLabels_)
    if (label) EvaluateFormulaLabel(*label);
}

// ---- clicks

void TQelDataWindow::MacroClick(QObject* sender) {
  auto* control = qobject_cast<QWidget*>(sender);
  if (control == nullptr) return;
  // As a posted message: the procedure runs after the click has returned,
  // and not at all when the control is gone by then.
  QPointer<QWidget> guarded(control);
  // The window is the context object: if it is destroyed first, Qt drops the queued call, so the
  // captured window pointer is still valid when the lambda runs.
  QMetaObject::invokeMethod(this, [this, guarded] { RunClickAction(guarded, false); }, Qt::QueuedConnection);
}

void TQelDataWindow::RunClickAction(QPointer<QWidget> control, bool debug) {
  if (!control) return;
  IQelMaskControl* mask = QelMaskControlOf(control.data());
  if (mask == nullptr) return;
  std::string action;
  mask->GetOnClickAction(action);
  try {
    RunMacro(action, debug, false);
  } catch (const std::exception& e) {
    ShowErrorBox(this, e.what());
  }
}

void TQelDataWindow::ControlTimer(QObject* sender) {
  auto* timer = dynamic_cast<TQelTimer*>(sender);
  if (timer == nullptr) return;
  // While a program is being debugged its timers stay quiet.
  TVlnEasyScripting* scripting = Scripting();
  if (scripting != nullptr && scripting->DebugState() != TEasyDebugState::edsNone) return;
  try {
    RunMacro(timer->OnTimerActionText(), false, false);
  } catch (const std::exception& e) {
    ShowErrorBox(this, e.what());
  }
}

// ActionType 1 makes the click action an expression whose value is the target to open; with
// another value, or none, the action is run as a macro. An error in the expression is shown and
// ends the click.
void TQelDataWindow::ReferenceClick(QObject* sender) {
  auto* control = qobject_cast<QWidget*>(sender);
  IQelMaskControl* mask = control != nullptr ? QelMaskControlOf(control) : nullptr;
  if (mask == nullptr) return;
  const QVariant type = control->property("ActionType");
  if (!type.isValid() || type.toInt() != 1) {
    MacroClick(sender);
    return;
  }
  std::string action;
  mask->GetOnClickAction(action);
  const std::string name = ControlName(*mask);
  std::string target;
  try {
    RegisterScriptTables();
    TVlnVariant value;
    Evaluate(action, value);
    if (!VlnVarIsNull(value)) target = VlnVarToStr(value);
  } catch (const EVorlaneDBExpressionError& e) {
    ShowExpressionError(e, name, "Referenz");
    return;
  } catch (const EVorlaneDBError& e) {
    ShowErrorBox(this, std::string(e.what()) + ".\r\nElement: " + AnsiToUtf8(name) + "\r\nAktion: Referenz");
    return;
  }
  // After an error, or with nothing to open, nothing is opened.
  if (target.empty()) return;
  std::string refusal;
  const QUrl url = QelReferenceUrl(target, refusal);
  if (!url.isValid()) {
    ShowErrorBox(this, refusal + ".\r\nElement: " + AnsiToUtf8(name) + "\r\nAktion: Referenz");
    return;
  }
  QelOpenUrl(url);
}

// ---- published properties

void TQelDataWindow::SetEventText(std::string& slot, const std::string& text, const char* property) {
  // A text that does not compile has been reported by CheckMacroText and leaves the stored one
  // unchanged; an empty text passes and clears the event.
  if (CheckMacroText(text, "Formular", property)) slot = text;
}
void TQelDataWindow::SetEasyOnOpen(const std::string& text) { SetEventText(mask_->OnOpen, text, "BeimÖffnen"); }
void TQelDataWindow::SetEasyOnClose(const std::string& text) {
  SetEventText(mask_->OnClose, text, "BeimSchließen");
}
void TQelDataWindow::SetEasyOnEnter(const std::string& text) {
  SetEventText(mask_->OnEnter, text, "BeimBetreten");
}
void TQelDataWindow::SetEasyOnExit(const std::string& text) {
  SetEventText(mask_->OnLeave, text, "BeimVerlassen");
}
void TQelDataWindow::SetEasyAfterExit(const std::string& text) {
  SetEventText(mask_->OnAfterLeave, text, "NachVerlassen");
}
void TQelDataWindow::SetValidityCondition(const std::string& text) {
  if (CheckValidityCondition(text)) mask_->ValidityCondition = text;
}

void TQelDataWindow::SetWindowColor(uint color) {
  windowColor_ = color;
  QelApplyWidgetColor(*this, color);
}

// The Q versions speak QString where the model holds Windows-1252. Their setters convert and then
// call the plain setters, so the same checks apply.
QString TQelDataWindow::EasyOnOpenQ() const { return QelAnsiToQString(mask_->OnOpen); }
QString TQelDataWindow::EasyOnCloseQ() const { return QelAnsiToQString(mask_->OnClose); }
QString TQelDataWindow::EasyOnEnterQ() const { return QelAnsiToQString(mask_->OnEnter); }
QString TQelDataWindow::EasyOnExitQ() const { return QelAnsiToQString(mask_->OnLeave); }
QString TQelDataWindow::EasyAfterExitQ() const { return QelAnsiToQString(mask_->OnAfterLeave); }
QString TQelDataWindow::ValidityConditionQ() const { return QelAnsiToQString(mask_->ValidityCondition); }
QString TQelDataWindow::ValidityErrorMessageQ() const { return QelAnsiToQString(mask_->ValidityErrorMessage); }
void TQelDataWindow::SetEasyOnOpenQ(const QString& text) { SetEasyOnOpen(QelQStringToAnsi(text)); }
void TQelDataWindow::SetEasyOnCloseQ(const QString& text) { SetEasyOnClose(QelQStringToAnsi(text)); }
void TQelDataWindow::SetEasyOnEnterQ(const QString& text) { SetEasyOnEnter(QelQStringToAnsi(text)); }
void TQelDataWindow::SetEasyOnExitQ(const QString& text) { SetEasyOnExit(QelQStringToAnsi(text)); }
void TQelDataWindow::SetEasyAfterExitQ(const QString& text) { SetEasyAfterExit(QelQStringToAnsi(text)); }
void TQelDataWindow::SetValidityConditionQ(const QString& text) { SetValidityCondition(QelQStringToAnsi(text)); }
void TQelDataWindow::SetValidityErrorMessageQ(const QString& text) {
  SetValidityErrorMessage(QelQStringToAnsi(text));
}
void TQelDataWindow::SetFormViewShown(bool on) { QelSetFormView(*this, on); }

// ---- inspector

namespace {
// These names must match those in EventPropertyText and EventPropertySetter: SetPropertyValue
// dereferences the text pointer of a name once it has found a setter for it.
const char* const kEventProperties[] = {"EasyOnOpen", "EasyOnClose", "EasyOnEnter", "EasyOnExit", "EasyAfterExit",
                                        "ValidityCondition"};
bool IsEventProperty(const std::string& name) {
  return std::find(std::begin(kEventProperties), std::end(kEventProperties), name) != std::end(kEventProperties);
}
}  // namespace

// The pointer leads into the current model and ends with it; a name that is no event property
// gives null. Writing through it would skip the setters' check.
std::string* TQelDataWindow::EventPropertyText(const std::string& name) {
  if (name == "EasyOnOpen") return &mask_->OnOpen;
  if (name == "EasyOnClose") return &mask_->OnClose;
  if (name == "EasyOnEnter") return &mask_->OnEnter;
  if (name == "EasyOnExit") return &mask_->OnLeave;
  if (name == "EasyAfterExit") return &mask_->OnAfterLeave;
  if (name == "ValidityCondition") return &mask_->ValidityCondition;
  return nullptr;
}

TQelDataWindow::TEventSetter TQelDataWindow::EventPropertySetter(const std::string& name) {
  if (name == "EasyOnOpen") return &TQelDataWindow::SetEasyOnOpen;
  if (name == "EasyOnClose") return &TQelDataWindow::SetEasyOnClose;
  if (name == "EasyOnEnter") return &TQelDataWindow::SetEasyOnEnter;
  if (name == "EasyOnExit") return &TQelDataWindow::SetEasyOnExit;
  if (name == "EasyAfterExit") return &TQelDataWindow::SetEasyAfterExit;
  if (name == "ValidityCondition") return &TQelDataWindow::SetValidityCondition;
  return nullptr;
}

bool TQelDataWindow::EditPropertyInDialog(const std::string&, bool&) { return false; }

bool TQelDataWindow::HasPropertyDialog(const std::string&, bool& hasDialog) {
  hasDialog = false;
  return true;
}

void TQelDataWindow::GetPropertyDisplayName(const std::string& name, std::string& displayName) {
  static const std::pair<const char*, const char*> kNames[] = {
      {"Color", "Farbe"},
      {"EasyAfterExit", "NachVerlassen"},
      {"EasyOnClose", "BeimSchließen"},
      {"EasyOnEnter", "BeimBetreten"},
      {"EasyOnExit", "BeimVerlassen"},
      {"EasyOnOpen", "BeimÖffnen"},
      {"Height", "Höhe"},
      {"TablePage", "TabellarischeSicht"},
      {"ValidityCondition", "Gültigkeitsbedingung"},
      {"ValidityErrorMessage", "Ungültigkeitsmeldung"},
      {"Width", "Breite"},
  };
  displayName = name;
  // The inspector's texts are Windows-1252.
  for (const auto& [english, german] : kNames)
    if (name == english) displayName = hvUtf8ToAnsi(german);
}

uint8_t TQelDataWindow::GetPropertyEditorKind(const std::string& name) {
  if (name == "Color") return 3;
  return IsEventProperty(name) ? 1 : 0;
}

void TQelDataWindow::GetPropertyValue(const std::string&, std::string&) {}

std::vector<std::string> TQelDataWindow::GetPropertyValues(const std::string& name) {
  std::vector<std::string> values;
  if (IsEventProperty(name) && OnGetPropertyValues) OnGetPropertyValues(*this, name, values);
  return values;
}

bool TQelDataWindow::IsPropertyVisible(const std::string& name) {
  return name == "Color" || IsEventProperty(name) || name == "TablePage" || name == "Width" || name == "Height" ||
         name == "ValidityErrorMessage";
}

bool TQelDataWindow::IsPropertyReadOnly(const std::string&) { return false; }

// Handles two special values of the event properties. True means that the value was dealt with
// here, even if the setter turned the text down; another name or value gives false and changes
// nothing.
bool TQelDataWindow::SetPropertyValue(const std::string& name, const std::string& value) {
  TEventSetter setter = EventPropertySetter(name);
  if (setter == nullptr) return false;
  if (value == "<Neues Makro>") {
    // The name loses its first four letters, so EasyOnOpen becomes FormOnOpen. OnNewMacro is
    // called before the setter, which takes only a text that compiles.
    std::string macro = "Form" + name.substr(std::min<size_t>(4, name.size()));
    if (OnNewMacro) OnNewMacro(*this, macro);
    (this->*setter)(macro);
    return true;
  }
  if (value == "<Formel-Assistent>") {
    // The assistant works on a copy, so when it returns false the model keeps its text.
    std::string text = *EventPropertyText(name);
    if (OnFormulaAssistant && OnFormulaAssistant(*this, name, text)) (this->*setter)(text);
    return true;
  }
  return false;
}
