/*
 * Hosts a data window on a scrolling canvas and lets the user arrange, edit, copy and restyle its
 * controls through an overlay surface, menus and the object inspector. The controls hold the live
 * state; the window's mask is the stored model and lags behind until SetModified captures the
 * controls into it, so an undo copy can still be taken after a control has changed. Code that
 * writes into the mask directly needs its copy beforehand. Controls that are loaded, dropped,
 * pasted or rebuilt by Undo pass through HookControl, which ties their property rows to this form.
 * SetDataWindow creates the surface the editing commands work on.
 */
#include "app/designers/form/QelFormEditorForm.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

#include "app/designers/form/QelElementPalette.h"
#include "app/designers/form/QelFormEditorDialogs.h"
#include "app/designers/menu/QelFormMenuEditing.h"
#include "app/designers/model/form/QelFormClipboardText.h"
#include "app/designers/model/form/QelFormColorEntries.h"
#include "app/designers/surface/QelDesignSurface.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelColors.h"
#include "app/forms/controls/QelComboBox.h"
#include "app/forms/controls/QelRadioGroup.h"
#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelImage.h"
#include "app/forms/controls/QelPictureOptionDialog.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/controls/QelLookupTableEdit.h"
#include "app/forms/controls/QelRelationEdit.h"
#include "app/forms/dialogs/QelExpressionDialog.h"
#include "app/forms/dialogs/QelProcedureList.h"
#include "app/forms/controls/QelMaskControl.h"
#include "app/forms/controls/QelPageControl.h"
#include "app/forms/controls/QelTabSheet.h"
#include "app/forms/model/QelMask.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowActions.h"
#include "app/forms/window/QelDataWindowMenus.h"
#include "app/forms/window/QelGridFormatDialog.h"
#include "app/shell/QelStringEditorDialog.h"
#include "app/shell/model/QelProject.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelFontRecord.h"
#include "components/table/VlnTable.h"
#include "language/scripting/VlnEasyModule.h"
#include "language/scripting/VlnScriptingErrors.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelFileFilter.h"
#include "app/ui/QelFormUnits.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "language/scripting/VlnEasyScripting.h"

namespace {

// A widget that is no mask control gives an empty name, so callers can join the result into a text
// without a check of their own.
std::string NameOf(QWidget* control) {
  std::string name;
  if (IQelMaskControl* mask = QelMaskControlOf(control)) mask->GetQelName(name);
  return name;
}

// The tab chain of a container's own controls, in the order given.  Qt
// moves a control with its inner editors, but leaves a control that takes
// no focus itself (its inner editor does) where it is: for the move each
// takes tab focus.  Setting a policy passes it on to the focus proxy, so
// the proxy's own comes back after the control's.
void SetTabChain(const std::vector<QWidget*>& order) {
  // What SetTabChain must put back on a control once the chain is set: its own focus policy and,
  // where it has a focus proxy, the policy of that proxy.
  struct Kept {
    QWidget* control;
    Qt::FocusPolicy own;
    QWidget* proxy;
    Qt::FocusPolicy proxyOwn;
  };
  std::vector<Kept> kept;
  for (QWidget* w : order) {
    QWidget* proxy = w->focusProxy();
    // Both policies are read before the control's own is touched, because setFocusPolicy would
    // already have changed the proxy's by the time it was read.
    kept.push_back({w, w->focusPolicy(), proxy, proxy != nullptr ? proxy->focusPolicy() : Qt::NoFocus});
    if (w->focusPolicy() == Qt::NoFocus) w->setFocusPolicy(Qt::TabFocus);
  }
  // Links neighbours pairwise: for A, B, C it sets A before B, then B before C, and the order of
  // the calls matters since each builds on the last. An empty list or a single control makes no
  // call.
  for (size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  for (const Kept& k : kept) {
    k.control->setFocusPolicy(k.own);
    if (k.proxy != nullptr) k.proxy->setFocusPolicy(k.proxyOwn);
  }
}

// The tab order list of a container can also hold widgets that lie deeper. Keeping direct children
// alone means that controls on a nested page stay out of the order of the container around it.
std::vector<QWidget*> OwnTabOrder(QWidget* container) {
  std::vector<QWidget*> list;
  for (QWidget* w : GetTabOrderList(container))
    if (w->parentWidget() == container) list.push_back(w);
  return list;
}

}  // namespace

// Creates the actions first, then the menus, popup and tool bar that share them, then the layout.
// No data window or surface exists yet, so UpdateActions at the end runs with both still null and
// leaves the commands that depend on them disabled.
TQelFormEditorForm::TQelFormEditorForm(QWidget* parent)
    : TQelStandardForm(parent),
      menuBar_(new QMenuBar(this)),
      popup_(new QMenu(this)),
      toolBar_(new QToolBar(this)),
      statusBar_(new QStatusBar(this)),
      editArea_(new QScrollArea(this)),
      canvas_(new QWidget) {
  setObjectName(QStringLiteral("FormEditorForm"));
  WindowKind = 4;
  // The same value that SaveConfiguration writes into the stored configuration.
  EditorFlag = 1;
  using F = TQelFormEditorForm;
  QAction* undo = MakeAction("ActEditUndo", "Rückgängig", "Rückgängig", QKeySequence(Qt::CTRL | Qt::Key_Z), &F::Undo);
  QAction* cut = MakeAction("ActEditCut", "&Ausschneiden", "Ausschneiden", {}, &F::CutSelection);
  QAction* copy = MakeAction("ActEditCopy", "&Kopieren", "Kopieren", {}, &F::CopySelection);
  QAction* paste = MakeAction("ActEditPaste", "&Einfügen", "Einfügen", {}, &F::Paste);
  QAction* del = MakeAction("ActEditDelete", "Löschen", "Löschen", QKeySequence(Qt::Key_Delete), &F::DeleteSelection);
  QAction* all = MakeAction("ActEditSelectAll", "Alles &auswählen", "Alles auswählen", {}, &F::SelectAll);
  // Ctrl+A is the secondary shortcut: the menu shows none.
  all->setShortcuts({QKeySequence(), QKeySequence(Qt::CTRL | Qt::Key_A)});
  all->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  // MakeAction attaches an action to the form only when it is given a shortcut. This one gets its
  // shortcut afterwards and has to be attached here, or Ctrl+A would not work within the form.
  addAction(all);
  QAction* front = MakeAction("ActEditBringToFront", "Nach &vorne", "In den Vordergrund", {}, &F::BringToFront);
  QAction* back = MakeAction("ActEditSendToBack", "Nach &hinten", "In den Hintergrund", {}, &F::SendToBack);
  QAction* newPage = MakeAction("ActEditNewPage", "&Neue Seite einfügen",
                                "Dem selektierten Register eine neue Seite hinzufügen", {}, &F::NewPage);
  QAction* menuStructure =
      MakeAction("ActEditMenuStructure", "&Menüstruktur", "Menüstruktur bearbeiten", {}, &F::EditMenuStructure);
  // The two page commands pass no method: they are connected further down to lambdas that also
  // refresh the enabled state, since moving to another page decides whether there is still a next
  // or a previous one.
  QAction* prev = MakeAction("ActGotoPreviousPage", "&Vorherige Seite", "Vorherige Seite", {}, nullptr);
  QAction* next = MakeAction("ActGotoNextPage", "&Nächste Seite", "Nächste Seite", {}, nullptr);
  struct AlignRow {
    const char* name;
    const char* caption;
    const char* hint;
    TQelAlignCommand command;
  };
  // The order of the rows is fixed by the menus and the tool bar, which pick these actions by
  // index: 0 to 3 are the edges, 4 and 5 the centres, 6 to 9 the sizes. A new row belongs at the
  // end, or the indices below must move with it.
  const AlignRow alignRows[] = {
      {"ActAlignLeft", "Links", "Linksbündig ausrichten", TQelAlignCommand::Left},
      {"ActAlignRight", "Rechts", "Rechtsbündig ausrichten", TQelAlignCommand::Right},
      {"ActAlignTop", "Oben", "Am oberen Rand ausrichten", TQelAlignCommand::Top},
      {"ActAlignBottom", "Unten", "Am unteren Rand ausrichten", TQelAlignCommand::Bottom},
      {"ActAlignHorCenter", "Horizontal zentriert", "Horizontal zentrieren", TQelAlignCommand::HorCenter},
      {"ActAlignVerCenter", "Vertikal zentriert", "Vertikal zentrieren", TQelAlignCommand::VerCenter},
      {"ActAlignMaxWidth", "Maximale Breite", "Breitestes Feld", TQelAlignCommand::MaxWidth},
      {"ActAlignMinWidth", "Minmale Breite", "Schmalstes Feld", TQelAlignCommand::MinWidth},
      {"ActAlignMaxHeight", "Maximale Höhe", "Höchstes Feld", TQelAlignCommand::MaxHeight},
      {"ActAlignMinHeight", "Minimale Höhe", "Niedrigstes Feld", TQelAlignCommand::MinHeight},
  };
  std::vector<QAction*>& aligns = alignActions_;
  for (const AlignRow& row : alignRows) {
    QAction* action = MakeAction(row.name, QString::fromUtf8(row.caption), QString::fromUtf8(row.hint), {}, nullptr);
    // Copied out of the row so that the lambda holds its own value; the table is local and gone
    // when the action is triggered.
    const TQelAlignCommand command = row.command;
    connect(action, &QAction::triggered, this, [this, command] { Align(command); });
    aligns.push_back(action);
  }
  QAction* tabOrder = MakeAction("ActTabOrder", "&Reihenfolge...", "Tabulator Reihenfolge", {}, &F::TabOrderDialog);
  QAction* grid = MakeAction("ActToolsGridOptions", "R&astereinstellungen...", "Rastereinstellungen", {},
                             &F::GridOptionsDialog);
  QAction* test = MakeAction("ActToolsTestForm", "Formular &testen", "Formular testen", QKeySequence(Qt::Key_F9), nullptr);
  // The callback is looked up when the action runs, so it may be set at any time after
  // construction. Without one, F9 does nothing.
  connect(test, &QAction::triggered, this, [this] {
    if (OnTestForm) OnTestForm(*this);
  });
  connect(prev, &QAction::triggered, this, [this] {
    if (dataWindow_ && dataWindow_->PageControl()) dataWindow_->PageControl()->ShowPriorPage();
    UpdateActions();
  });
  connect(next, &QAction::triggered, this, [this] {
    if (dataWindow_ && dataWindow_->PageControl()) dataWindow_->PageControl()->ShowNextPage();
    UpdateActions();
  });

  menuBar_->setObjectName(QStringLiteral("MainMenu"));
  QMenu* edit = menuBar_->addMenu(QStringLiteral("&Bearbeiten"));
  edit->setObjectName(QStringLiteral("MenuEdit"));
  edit->menuAction()->setProperty("GroupIndex", 2);
  edit->addAction(undo);
  edit->addSeparator();
  // The menu items carry the clipboard shortcuts (the actions do not, so an
  // edit box keeps its own).
  QAction* cutItem = edit->addAction(cut->text(), cut, &QAction::trigger);
  cutItem->setObjectName(QStringLiteral("MenuEditCut"));
  cutItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_X));
  QAction* copyItem = edit->addAction(copy->text(), copy, &QAction::trigger);
  copyItem->setObjectName(QStringLiteral("MenuEditCopy"));
  copyItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
  QAction* pasteItem = edit->addAction(paste->text(), paste, &QAction::trigger);
  pasteItem->setObjectName(QStringLiteral("MenuEditPaste"));
  pasteItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_V));
  // With this context a shortcut works while the focus is in a widget the item is attached to, or
  // in a child of it. Being in the menu alone is not enough, hence the items are also added to the
  // form.
  for (QAction* item : {cutItem, copyItem, pasteItem}) item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  addActions({cutItem, copyItem, pasteItem});
  edit->addAction(del);
  edit->addSeparator();
  edit->addAction(all);
  edit->addSeparator();
  edit->addActions({newPage, prev, next});
  edit->addSeparator();
  edit->addAction(menuStructure);
  QMenu* form = menuBar_->addMenu(QStringLiteral("&Formular"));
  form->setObjectName(QStringLiteral("MenuForm"));
  form->menuAction()->setProperty("GroupIndex", 2);
  form->addAction(test);
  form->addSeparator();
  QMenu* position = form->addMenu(QStringLiteral("&Position"));
  position->setObjectName(QStringLiteral("MenuPosition"));
  position->addActions({aligns[0], aligns[1], aligns[2], aligns[3]});
  position->addSeparator();
  position->addActions({aligns[4], aligns[5]});
  QMenu* size = form->addMenu(QStringLiteral("&Größe"));
  size->setObjectName(QStringLiteral("MenuSize"));
  size->addActions({aligns[6], aligns[7], aligns[8], aligns[9]});
  form->addAction(tabOrder);
  form->addSeparator();
  form->addAction(grid);

  popup_->setObjectName(QStringLiteral("DesignerPopup"));
  popup_->addActions({cut, copy, paste, del});
  popup_->addSeparator();
  popup_->addAction(all);
  popup_->addSeparator();
  popup_->addActions({front, back});
  popup_->addSeparator();
  popup_->addActions({newPage, prev, next});

  toolBar_->setObjectName(QStringLiteral("ToolBarFormEditor"));
  toolBar_->setIconSize(QSize(20, 20));
  // The tool bar shows the same action objects as the menus, so one setEnabled in UpdateActions
  // changes both.
  toolBar_->addActions({aligns[0], aligns[1], aligns[2], aligns[3], aligns[4], aligns[5]});
  toolBar_->addSeparator();
  toolBar_->addActions({aligns[6], aligns[7], aligns[8], aligns[9]});
  toolBar_->addSeparator();
  toolBar_->addActions({prev, next});
  toolBar_->addSeparator();
  toolBar_->addActions({tabOrder, test});
  statusBar_->setObjectName(QStringLiteral("FormEditorStatusBar"));

  editArea_->setObjectName(QStringLiteral("EditArea"));
  // The canvas keeps the size FitEditArea gives it. A resizable widget would be stretched to the
  // viewport and the scroll range would no longer follow the data window.
  editArea_->setWidgetResizable(false);
  canvas_->setObjectName(QStringLiteral("EditAreaCanvas"));
  canvas_->resize(200, 200);
  // The canvas was created without a parent; from here on the scroll area owns it.
  editArea_->setWidget(canvas_);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->setMenuBar(menuBar_);
  layout->addWidget(toolBar_);
  layout->addWidget(editArea_, 1);
  layout->addWidget(statusBar_);
  resize(640, 480);
  // Looks the actions up by name and uses them without a null check, so this must stay after the
  // last MakeAction.
  UpdateActions();
}

TQelFormEditorForm::~TQelFormEditorForm() {
  // The surface watches the data window: it goes first.
  delete surface_;
  surface_ = nullptr;
  // The window itself is a child of the canvas and is destroyed with it by the base class; its
  // data sets are closed here while the window is still whole.
  if (dataWindow_) dataWindow_->CloseDataSets();
}

// Makes an action owned by the form and named so that Action can find it again. The shortcut and
// the method are both optional: without a shortcut the action is not attached to the form, and
// with a null method the caller connects it itself.
QAction* TQelFormEditorForm::MakeAction(const char* name, const QString& caption, const QString& hint,
                                        const QKeySequence& shortcut, void (TQelFormEditorForm::*run)()) {
  auto* action = new QAction(caption, this);
  action->setObjectName(QString::fromLatin1(name));
  action->setStatusTip(hint);
  action->setToolTip(hint);
  if (!shortcut.isEmpty()) {
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    addAction(action);
  }
  if (run != nullptr) connect(action, &QAction::triggered, this, [this, run] { (this->*run)(); });
  return action;
}

// Searches direct children only, which are the actions made by MakeAction. The separate cut, copy
// and paste items belong to the edit menu and are not found here. An unknown name returns null.
QAction* TQelFormEditorForm::Action(const char* name) const {
  return findChild<QAction*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
}

// Takes the window into the canvas and makes it editable. The order counts: the surface has to
// exist before the grid options are loaded into it, and the controls are hooked before the window
// is selected and its state shown.
void TQelFormEditorForm::SetDataWindow(TQelDataWindow* window) {
  dataWindow_ = window;
  window->setProperty("Tag", kDesignerWindowTag);
  window->setParent(canvas_);
  window->move(kQelSurfaceMargin, kQelSurfaceMargin);
  // Needed although the window may have been visible before, because setParent hides a widget.
  window->show();
  surface_ = new TQelDesignSurface(window);
  // Runs after a change made on the surface. The canvas is fitted to the new extent first, then
  // SetModified captures the controls into the mask.
  surface_->OnChange = [this] {
    FitEditArea();
    SetModified(true);
  };
  surface_->OnSelectionChanged = [this] { SelectionChanged(); };
  surface_->OnDragAccept = [](const QMimeData* data) { return AcceptsDrop(data); };
  surface_->OnDrop = [this](const QMimeData* data, const QPoint& at) { DropAt(data, at); };
  // A double click opens an editor for data grids only; on other controls it has no effect here.
  surface_->OnControlDblClick = [this](QWidget* control) {
    if (dynamic_cast<TQelDataGrid*>(control) != nullptr) EditGridFormats(control);
  };
  // Refreshed just before showing, so the popup's entries match the selection it was opened on.
  surface_->OnPopup = [this](const QPoint& at) {
    UpdateActions();
    popup_->popup(at);
  };
  // The form's own event rows list the macros and make new ones as the
  // controls' rows do.
  window->OnGetPropertyValues = [this](TQelDataWindow&, const std::string&, std::vector<std::string>& values) {
    values = GetMacroList();
  };
  window->OnNewMacro = [this](TQelDataWindow& sender, std::string& name) { NewMacro(&sender, name); };
  if (!window->OnFormulaAssistant)
    window->OnFormulaAssistant = [this](TQelDataWindow& sender, const std::string& property, std::string& text) {
      // The window passes its text in ANSI while the assistant works on UTF-16, so it is converted
      // both ways. The ANSI text is replaced only after the dialog was accepted; false leaves it
      // as it came. ValidityCondition is edited as a condition, other properties as plain
      // expressions.
      std::u16string formula = QelAnsiToQString(text).toStdU16String();
      if (!EditFormula(&sender, property == "ValidityCondition", formula)) return false;
      text = QelQStringToAnsi(QString::fromStdU16String(formula));
      return true;
    };
  // Reads the mask's options into the surface created above.
  LoadGridOptions();
  HookControls();
  FitEditArea();
  surface_->Select(window);
  UpdateActions();
}

// The edit area scrolls over the window and 20 pixels beyond it.
void TQelFormEditorForm::FitEditArea() {
  if (!dataWindow_) return;
  canvas_->resize(dataWindow_->x() + dataWindow_->width() + 20, dataWindow_->y() + dataWindow_->height() + 20);
}

// ---- changed flag and undo

void TQelFormEditorForm::KeepUndoCopy() {
  if (!dataWindow_) return;
  // One copy is held, so undo goes back a single step: a newer copy overwrites the older one in
  // the same object.
  if (!undoMask_) undoMask_ = std::make_unique<TQelMask>();
  undoMask_->Assign(dataWindow_->Mask());
  // Tells the next SetModified(true) that the state before the change is already saved, so that it
  // does not replace it with a mask that has been written to.
  undoKept_ = true;
}

// Called after a change. With true it completes the undo step: the mask still holds the state
// before the controls changed, so it is copied first and only then overwritten from the controls.
// With false it just clears the flag and refreshes the actions.
void TQelFormEditorForm::SetModified(bool flag) {
  modified_ = flag;
  if (flag && dataWindow_) {
    // A change made to the model itself kept its copy before it began.
    if (!undoKept_) KeepUndoCopy();
    undoKept_ = false;
    // Must follow the undo copy. Captured earlier, the mask would already hold the new state and
    // undo would restore what is on the screen.
    dataWindow_->CaptureMask();
    // Elements from a paste are kept alive up to this point; once the capture has run they are
    // released.
    pastedElements_.clear();
  }
  UpdateActions();
}

// Goes back by putting the kept copy into the mask and rebuilding the controls from it, the
// reverse of the usual direction from controls to mask.
void TQelFormEditorForm::Undo() {
  if (!undoMask_ || !dataWindow_) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  try {
    // Before the rebuild, so that the surface does not hold on to controls that are about to be
    // replaced.
    surface_->ClearSelection();
    dataWindow_->Mask().Assign(*undoMask_);
    dataWindow_->BuildControls();
    // The rebuilt controls are new ones: they need the designer's editors
    // and lists as the old ones had them.
    HookControls();
    undoMask_.reset();
    // The step, snapping and grid display are part of the mask too, so an undone change of the
    // grid options has to be read back into the surface.
    LoadGridOptions();
    FitEditArea();
    surface_->Select(dataWindow_);
    // Undoing is itself a change against the file, so the form counts as modified afterwards.
    SetModified(true);
  } catch (...) {
    // The override cursor is a stack in Qt: it must be popped on the failing path as well, or the
    // wait cursor would stay for the whole application.
    QApplication::restoreOverrideCursor();
    throw;
  }
  QApplication::restoreOverrideCursor();
}

// ---- saving and closing

void TQelFormEditorForm::Save() {
  // Saves the form file, then renews the scripting class made from it. An error inside the try
  // block is reported in a message and not passed on; callers see the failure by modified_ still
  // being set, as closeEvent does.
  TQelStandardForm::Save();
  try {
    if (!dataWindow_) return;
    dataWindow_->SaveFormFile(FileName);
    // The form's class follows the saved form.
    if (TVlnEasyScripting* scripting = dataWindow_->Scripting(); scripting != nullptr &&
                                                                 !dataWindow_->FormClassName.empty()) {
      // Object before class on the way out, class before object on the way in: the object is
      // registered again only once its new class is there.
      dataWindow_->UnregisterScriptObject();
      scripting->UnregisterClass(dataWindow_->FormClassName);
      dataWindow_->RegisterFormClass();
      dataWindow_->RegisterScriptObject();
    }
    if (OnFormSaved) OnFormSaved(*this);
    // Cleared last, so that an exception while writing, registering or in the callback leaves the
    // form marked as modified.
    modified_ = false;
    UpdateActions();
  } catch (const std::exception& e) {
    const std::string caption = dataWindow_ ? dataWindow_->Caption : std::string();
    QelMessageBox(this,
                  QStringLiteral("Das Formular %1 kann nicht gespeichert werden.").arg(QelAnsiToQString(caption)) +
                      QStringLiteral(" ") + QString::fromUtf8(e.what()),
                  QStringLiteral("Fehler"), mbOK, miError);
  }
}

// The flag is set after the base class has filled the configuration, so the base cannot overwrite
// it.
void TQelFormEditorForm::SaveConfiguration(TQelFormConfiguration& configuration, uint8_t openFlag) {
  TQelStandardForm::SaveConfiguration(configuration, openFlag);
  configuration.EditorFlag = 1;
}

// Asks only when there are changes. Cancel keeps the window, Yes closes it if the save succeeded,
// and No drops the changes.
void TQelFormEditorForm::closeEvent(QCloseEvent* event) {
  if (modified_) {
    const QString caption = dataWindow_ ? QelAnsiToQString(dataWindow_->Caption) : windowTitle();
    const int answer = QelMessageBox(
        this, QStringLiteral("Sollen die am Formular %1 durchgeführten Änderungen gespeichert werden?").arg(caption),
        QStringLiteral("Bestätigen"), mbYesNoCancel, miQuestion);
    if (answer == idCancel) {
      event->ignore();
      return;
    }
    if (answer == idYes) {
      Save();
      // A failed save keeps the window and its changes.
      if (modified_) {
        event->ignore();
        return;
      }
    } else {
      // Clearing the flag keeps a further close event from asking the same question again.
      modified_ = false;
    }
  }
  if (surface_) surface_->ClearSelection();
  TQelStandardForm::closeEvent(event);
}

// ---- grid

void TQelFormEditorForm::LoadGridOptions() {
  const TQelMask& mask = dataWindow_->Mask();
  surface_->SnapToGrid = mask.SnapToGrid != 0;
  // The mask stores the step in its own units; it is turned into pixels first and then clamped, so
  // the limits apply to pixels.
  surface_->GridStep = QelClampGridStep(QelMaskToPixelX(mask.GridStep));
  showGrid_ = mask.ShowGrid != 0;
  ApplyGridBrush();
}

void TQelFormEditorForm::SetShowGrid(bool show) {
  showGrid_ = show;
  ApplyGridBrush();
}

// Paints the grid by way of the window's palette: the background brush becomes a repeated tile,
// and the plain colour when the grid is off. To be called again after the step or the display
// option has changed.
void TQelFormEditorForm::ApplyGridBrush() {
  if (!dataWindow_) return;
  QPalette palette = dataWindow_->palette();
  // The textured brush set below carries the plain colour as well, so this still reads the true
  // background when a grid is already showing.
  const QColor background = palette.color(QPalette::Window);
  if (!showGrid_) {
    dataWindow_->setProperty("GridShown", false);
    palette.setBrush(QPalette::Window, background);
    dataWindow_->setPalette(palette);
    return;
  }
  // One dot in the font colour at every multiple of the step: a tile of one
  // step square, repeated from the window's top-left corner.
  const int step = std::max(2, surface_->GridStep);
  // The tile is never smaller than 2 by 2 pixels. With a step of 1 each pixel would be a dot and
  // the background would vanish. With a step of 8 the dots lie at 0, 8, 16 and so on in both
  // directions.
  QPixmap tile(step, step);
  tile.fill(background);
  QPainter painter(&tile);
  painter.setPen(palette.color(QPalette::WindowText));
  painter.drawPoint(0, 0);
  // The painter has to let go of the pixmap before the brush copies it.
  painter.end();
  palette.setBrush(QPalette::Window, QBrush(background, tile));
  dataWindow_->setProperty("GridShown", true);
  dataWindow_->setPalette(palette);
  dataWindow_->setAutoFillBackground(true);
  dataWindow_->update();
}

// Applies the options to the surface and stores them in the mask. The step is set before
// SetShowGrid, because that call draws the tile with the surface's current step.
void TQelFormEditorForm::StoreGridOptions(bool showGrid, bool snap, int step) {
  if (!dataWindow_) return;
  surface_->SnapToGrid = snap;
  surface_->GridStep = QelClampGridStep(step);
  SetShowGrid(showGrid);
  // The mask is written directly below, so its old state has to be kept now; SetModified would
  // come too late for that.
  KeepUndoCopy();
  TQelMask& mask = dataWindow_->Mask();
  // True is stored as -1 and false as 0. LoadGridOptions tests for non-zero, so other non-zero
  // values in a file count as true too.
  mask.ShowGrid = showGrid ? -1 : 0;
  mask.SnapToGrid = snap ? -1 : 0;
  // Units that read back as the step: a cut one would shrink it by a pixel
  // at every save and reopening.
  mask.GridStep = static_cast<int16_t>(QelPixelToMaskExactX(surface_->GridStep));
  SetModified(true);
}

void TQelFormEditorForm::EditMenuStructure() {
  if (!dataWindow_) return;
  TQelDataWindowMenus& menus = dataWindow_->Menus();
  // Besides the mask the dialog needs the standard menu and tool bar, the image list of the
  // actions and the macros that can be assigned.
  TQelFormMenuSources sources;
  sources.StandardMenu = menus.UserModeMenuStandard;
  sources.StandardToolBar = menus.UserModeToolBarStandard;
  sources.Images = dataWindow_->Actions().List()->Images;
  sources.MacroList = GetMacroList();
  // The dialog writes into the model itself, and only after OK: the undo
  // copy is the model before it, taken without touching the one kept now.
  auto before = std::make_unique<TQelMask>();
  before->Assign(dataWindow_->Mask());
  // On cancel the local copy is simply dropped, and an undo step kept earlier stays available.
  if (!QelEditFormMenus(this, dataWindow_->Mask(), sources)) return;
  undoMask_ = std::move(before);
  undoKept_ = true;
  SetModified(true);
}

namespace {

// The base name of a file path: no folder, no extension.
std::string FileBaseName(const std::string& path) {
  // Without a separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole text is
  // taken. Only the last extension goes: "forms/Kunden.alt.frm" becomes "Kunden.alt".
  std::string name = path.substr(path.find_last_of("/\\") + 1);
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  return name;
}

// The procedures of a module file, each with the prefix; a module whose
// program will not load adds nothing.
void AddModuleProcedures(TVlnEasyModule& module, const std::string& fileName, const std::string& prefix,
                         std::vector<std::string>& names) {
  if (fileName.empty()) return;
  // Names are gathered here first, so a module that fails halfway through adds none of them
  // instead of a part.
  std::vector<std::string> found;
  try {
    module.FileName = fileName;
    // The program has to be loaded before its procedures can be counted; a load that throws ends
    // in the handler below.
    module.NeedProgram();
    const int32_t count = module.GetProcedureCount();
    for (int32_t n = 0; n < count; ++n) found.push_back(prefix + module.GetProcedureName(n));
  } catch (const std::exception&) {
    return;
  }
  names.insert(names.end(), found.begin(), found.end());
}

}  // namespace

// Builds the choice list for event rows: an empty entry, the two commands, then the procedures of
// the project's families, the form's own family first. Modules are loaded anew on every call, so
// the list follows the files.
std::vector<std::string> TQelFormEditorForm::GetMacroList() {
  std::vector<std::string> list = {"", "<Neues Makro>", "<Formel-Assistent>"};
  TVlnEasyScripting* scripting = dataWindow_ ? dataWindow_->Scripting() : nullptr;
  // Without a project, scripting or a way to get family tables, the three fixed entries are still
  // returned.
  if (Project == nullptr || scripting == nullptr || !OnGetFamilyTable) return list;
  // Null when the form's file is not part of the project. Then no family counts as the own one,
  // and the families come in project order.
  const TQelProjectElement* element = Project->FindElementByFileName(FileName);
  const TQelProjectFamily* own = element != nullptr ? element->Family : nullptr;
  std::vector<const TQelProjectFamily*> families;
  if (own != nullptr) families.push_back(own);
  for (int i = 0; i < Project->GetFamilyCount(); ++i)
    if (&Project->GetFamily(i) != own) families.push_back(&Project->GetFamily(i));
  for (const TQelProjectFamily* family : families) {
    VlnDataSet::TVlnTable* table = OnGetFamilyTable(family->FileName);
    // A family whose table cannot be had is left out, and the others are still listed.
    if (table == nullptr) continue;
    // A new module object for each family, because the primary table its programs are loaded with
    // differs from family to family.
    TVlnEasyModule module;
    module.Scripting = scripting;
    module.PrimaryTable = table->ScriptingTable();
    // Names in the form's own module stand without a prefix, those of project modules carry the
    // module's base name: a procedure Drucken appears as "Drucken" from the form's module and as
    // "Tools.Drucken" from a module file Tools.
    std::vector<std::string> names;
    if (family == own)
      if (const auto* form = dynamic_cast<const TQelProjectForm*>(element); form != nullptr && form->HasModule())
        AddModuleProcedures(module, form->GetModule().FileName, std::string(), names);
    for (int k = 0; k < family->GetElementCount(); ++k)
      if (const auto* source = dynamic_cast<const TQelProjectModule*>(&family->GetElement(k)))
        AddModuleProcedures(module, source->FileName, FileBaseName(source->FileName) + ".", names);
    // Sorted family by family before being appended, so the own family's names stay ahead of the
    // others whatever their spelling.
    QelSortFolded(names);
    list.insert(list.end(), names.begin(), names.end());
  }
  return list;
}

// Hands the request on to the owner of the designer; the name is passed by reference so the owner
// can fill it in. Without a callback it stays unchanged.
void TQelFormEditorForm::NewMacro(QObject* /*sender*/, std::string& name) {
  if (OnNewMacro) OnNewMacro(*this, name);
}

// Lists the forms of a table's family as "file=name", with the file's base name on the left. An
// unknown table or a missing project gives an empty list.
std::vector<std::string> TQelFormEditorForm::GetFamilyForms(const std::string& tableName) {
  std::vector<std::string> list;
  const TQelProjectFamily* family = Project != nullptr ? Project->FindFamilyByName(tableName) : nullptr;
  if (family == nullptr) return list;
  for (int k = 0; k < family->GetElementCount(); ++k)
    if (const auto* form = dynamic_cast<const TQelProjectForm*>(&family->GetElement(k)))
      list.push_back(FileBaseName(form->FileName) + "=" + form->Name);
  return list;
}

// Names the project's tables by the base names of their family files, in project order.
std::vector<std::string> TQelFormEditorForm::GetTableList() {
  std::vector<std::string> list;
  if (Project == nullptr) return list;
  for (int i = 0; i < Project->GetFamilyCount(); ++i) list.push_back(FileBaseName(Project->GetFamily(i).FileName));
  return list;
}

// Runs the expression assistant on the text and returns true only when it was accepted; otherwise
// the text is untouched. It does not mark the form as modified, that is left to the code that
// stores the text.
bool TQelFormEditorForm::EditFormula(QObject* /*sender*/, bool isCondition, std::u16string& text) {
  if (!dataWindow_) return false;
  // The script tables are registered before the assistant is given the module and the main table.
  dataWindow_->RegisterScriptTables();
  TQelExpressionDialog assistant(this);
  assistant.Module = dataWindow_->Module();
  assistant.ConditionMode = isCondition;
  assistant.SetTable(dataWindow_->MainTable());
  assistant.SetExpression(QString::fromStdU16String(text));
  if (QelExecDialog(assistant) != QDialog::Accepted) return false;
  text = assistant.GetExpression().toStdU16String();
  return true;
}

// Edits a longer text in a dialog. Unlike EditFormula it marks the form itself once the dialog was
// accepted.
bool TQelFormEditorForm::EditText(QObject* /*sender*/, std::string& text) {
  TQelStringEditorDialog editor(this);
  QString edited = QelAnsiToQString(text);
  if (!editor.Execute(edited)) return false;
  text = QelQStringToAnsi(edited);
  SetModified(true);
  return true;
}

bool TQelFormEditorForm::CheckExpression(const std::u16string& controlName, const std::u16string& propertyName,
                                         const std::u16string& value) {
  return CheckText(controlName, propertyName, value, false);
}

bool TQelFormEditorForm::CheckCondition(const std::u16string& controlName, const std::u16string& propertyName,
                                        const std::u16string& value) {
  return CheckText(controlName, propertyName, value, true);
}

// Shared by CheckExpression and CheckCondition, which differ in the last argument only. A failing
// check shows its own message and returns false; the property callbacks ignore the result, so a
// faulty expression is reported and not taken back.
bool TQelFormEditorForm::CheckText(const std::u16string& controlName, const std::u16string& propertyName,
                                   const std::u16string& value, bool condition) {
  if (!dataWindow_) return false;
  const std::string control = QelQStringToAnsi(QString::fromStdU16String(controlName));
  const std::string property = QelQStringToAnsi(QString::fromStdU16String(propertyName));
  try {
    dataWindow_->RegisterScriptTables();
    TVlnEasyModule& module = *dataWindow_->Module();
    // The module's uses have to be known before the check, so that names from them can be
    // resolved.
    if (dataWindow_->OnGetModuleUses) dataWindow_->OnGetModuleUses(*dataWindow_, module);
    const std::string text = QelQStringToAnsi(QString::fromStdU16String(value));
    if (condition)
      module.CheckCondition(dataWindow_->Context(), text);
    else
      module.CheckExpression(dataWindow_->Context(), text);
    return true;
  } catch (const EVorlaneDBExpressionError& e) {
    // An expression error goes to the window together with the control and property it belongs to;
    // other errors have no such place and get a plain message box.
    dataWindow_->ShowExpressionError(e, control, property);
  } catch (const std::exception& e) {
    QelMessageBox(this, QString::fromUtf8(e.what()), QStringLiteral("Fehler"), mbOK, miError);
  }
  return false;
}

void TQelFormEditorForm::BringFontsInLine() {
  if (!dataWindow_) return;
  const TQelMask& mask = dataWindow_->Mask();
  const int count = mask.GetFormatCount();
  // Without formats there is nothing to bring the numbers in line with.
  if (count == 0) return;
  // Runs over the controls at every depth, including those on pages. A negative font number marks
  // a control without a format and is left alone.
  for (QWidget* control : dataWindow_->findChildren<QWidget*>()) {
    IQelMaskControl* maskControl = QelMaskControlOf(control);
    if (maskControl == nullptr || maskControl->GetFontNo() < 0) continue;
    // A number past the end falls back to the last format: with 3 formats, number 5 becomes 2. The
    // font itself is set afterwards in every case, since the format may have changed under the
    // same number.
    if (maskControl->GetFontNo() >= count) maskControl->SetFontNo(count - 1);
    maskControl->SetFont(QelFontFromRecord(mask.GetFormat(maskControl->GetFontNo()).Font.Bytes));
  }
}

// Opens the column dialog for a grid, wired to the same helpers that HookControl gives to the
// controls' own rows. The outcome is left in GridFormatsChanged, where EditProperty picks it up.
void TQelFormEditorForm::EditGridFormats(QWidget* control) {
  auto* grid = dynamic_cast<TQelDataGrid*>(control);
  if (grid == nullptr || !dataWindow_) return;
  TQelDataGridFormatDialog dialog(this);
  dialog.Grid = grid;
  dialog.ValueListCallback = [this](QObject*, std::vector<std::string>& list) { list = GetMacroList(); };
  dialog.NewMacroCallback = [this](QObject* sender, std::string& name) { NewMacro(sender, name); };
  dialog.FormulaAssistantCallback = [this](QObject* sender, bool isCondition, std::u16string& text) {
    return EditFormula(sender, isCondition, text);
  };
  dialog.TextEditorCallback = [this](QObject* sender, std::string& text) { return EditText(sender, text); };
  dialog.ActionChangedCallback = [this](QObject*, const std::u16string& control, const std::u16string& property,
                                        const std::u16string& value) { CheckExpression(control, property, value); };
  dialog.PropertyChangedCallback = [this](QObject*, const std::u16string& control, const std::u16string& property,
                                          const std::u16string& value) { CheckCondition(control, property, value); };
  dialog.PropertyEditorCallback = [this](const std::vector<QWidget*>& controls, const std::string& property) {
    return EditProperty(controls, property);
  };
  // Brings the mask up to date with the controls before the dialog starts. When the dialog changes
  // something, the second call below then keeps exactly this state as its undo copy.
  SetModified(true);
  GridFormatsChanged = dialog.Execute();
  if (GridFormatsChanged) SetModified(true);
}

// Loads a picture file into an image control. The options are asked before the file is read, so
// cancelling either dialog leaves the control as it was.
bool TQelFormEditorForm::LoadPicture(QWidget* control) {
  auto* image = dynamic_cast<TQelImage*>(control);
  if (image == nullptr) return false;
  QFileDialog dialog(this, QString(), QString(),
                     QelQtFileFilter(QStringLiteral("All (*.gif;*.bmp;*.wmf)|*.gif;*.bmp;*.wmf;")));
  dialog.setObjectName(QStringLiteral("PictureOpenDialog"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  if (QelExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  const QString chosen = dialog.selectedFiles().front();
  TQelPictureOptionDialog& options = QelPictureOptionDialog();
  if (options.Ask() != QDialog::Accepted) return false;
  QFile file(chosen);
  std::string bytes;
  // A file that cannot be opened leaves the bytes empty and is reported by the same message as an
  // empty or unreadable picture.
  if (file.open(QIODevice::ReadOnly)) bytes = file.readAll().toStdString();
  std::string error;
  if (bytes.empty() || !image->LoadPictureBytes(bytes, &error)) {
    QelMessageBox(this,
                  QStringLiteral("Bild %1 kann nicht geladen werden.\r\n%2").arg(chosen, QString::fromUtf8(error)),
                  QStringLiteral("Fehler"), mbOK, miError);
    return false;
  }
  // Set only after the picture was loaded, so a failed load does not change the name or the
  // embedding of the old picture.
  image->SetEmbedded(options.GetEmbed());
  image->SetFileName(QelQStringToAnsi(chosen));
  SetModified(true);
  return true;
}

namespace {

// Red is in the lowest byte: 0xFF8040 gives red 64, green 128 and blue 255.
QColor ColorOfValue(uint32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

// The reverse of ColorOfValue: red 64, green 128 and blue 255 give 0xFF8040 again. An alpha value
// is not carried over.
uint32_t ValueOfColor(const QColor& color) {
  return static_cast<uint32_t>(color.red()) | static_cast<uint32_t>(color.green()) << 8 |
         static_cast<uint32_t>(color.blue()) << 16;
}

}  // namespace

// Lets the user pick a colour for a group of controls or for the data window, and takes over the
// dialog's custom colours into the form as well. The first entry decides which colour the dialog
// starts with; the chosen one goes to the whole group.
bool TQelFormEditorForm::EditColor(const std::vector<QWidget*>& controls, const std::string& property) {
  if (!dataWindow_ || controls.empty()) return false;
  const bool focused = property == "ColorFocused";
  // The data window has a colour of its own, and no focused one.
  const bool window = controls.front() == dataWindow_;
  IQelMaskControl* first = QelMaskControlOf(controls.front());
  // Refuses the focused colour for the window and, for anything else, a first widget that is no
  // mask control. After this line first may be null only when the window is being edited, which is
  // why the next line asks for the window before using it.
  if (window ? focused : first == nullptr) return false;
  const TColor start = window ? dataWindow_->WindowColor() : focused ? first->GetColorFocused() : first->GetColor();
  TQelMask& mask = dataWindow_->Mask();
  QColorDialog dialog(this);
  dialog.setObjectName(QStringLiteral("QelColorDialog"));
  dialog.setWindowTitle(QStringLiteral("Farbauswahl"));
  dialog.setOption(QColorDialog::DontUseNativeDialog);
  dialog.setCurrentColor(QelColorToQColor(start, palette()));
  // The dialog's custom colours are the form's: its entries, as the form
  // file knows them, read into the dialog's 16 places.
  std::vector<uint32_t> colors;
  // Qt keeps the custom colours in one place for all its colour dialogs, so they are filled from
  // this form each time.
  for (int i = 0; i < mask.GetColorCount(); ++i) colors.push_back(mask.GetColor(i));
  const std::vector<std::string> entries = QelCustomColorEntries(colors);
  for (int i = 0; i < static_cast<int>(entries.size()) && i < QColorDialog::customCount(); ++i)
    QColorDialog::setCustomColor(i, ColorOfValue(QelCustomColorValue(entries[i])));
  if (QelExecDialog(dialog) != QDialog::Accepted) return false;
  // SetColor below writes into the mask directly. The copy is taken after the dialog was accepted,
  // so cancelling does not use up the earlier undo step.
  KeepUndoCopy();
  const QColor picked = dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor();
  // The colour left as it was keeps its stored value: a system colour stays one.
  const TColor chosen = picked == QelColorToQColor(start, palette()) ? start : QelColorFromQColor(picked);
  // The window and ordinary controls may be in the same list; widgets without the mask interface
  // are passed over.
  for (QWidget* control : controls) {
    if (control == dataWindow_) dataWindow_->SetWindowColor(chosen);
    IQelMaskControl* target = QelMaskControlOf(control);
    if (target == nullptr) continue;
    if (focused)
      target->SetColorFocused(chosen);
    else
      target->SetColor(chosen);
  }
  colors.clear();
  // Reads back no more colours than the form has entries, so colours left in the shared places by
  // another form do not get in. Entries beyond the dialog's places keep their values.
  for (int i = 0; i < mask.GetColorCount() && i < QColorDialog::customCount(); ++i)
    colors.push_back(ValueOfColor(QColorDialog::customColor(i)));
  const std::vector<std::string> edited = QelCustomColorEntries(colors);
  for (int i = 0; i < static_cast<int>(edited.size()); ++i) mask.SetColor(i, QelCustomColorValue(edited[i]));
  // The window's colour marks the form only when it changed.
  SetModified(!window || modified_ || chosen != start);
  return true;
}

// Assigns one of the form's numbered formats to the controls. A control stores the number of a
// format, not a font of its own.
bool TQelFormEditorForm::EditFont(const std::vector<QWidget*>& controls) {
  if (!dataWindow_ || controls.empty()) return false;
  const TQelMask& mask = dataWindow_->Mask();
  // The rules below need a format to choose; a form without any has none.
  if (mask.GetFormatCount() == 0) return false;
  IQelMaskControl* first = QelMaskControlOf(controls.front());
  std::vector<QString> lines;
  for (int i = 0; i < mask.GetFormatCount(); ++i) lines.push_back(QelAnsiToQString(mask.GetFormat(i).GetDescription()));
  TQelFontListDialog dialog(this);
  // Marks the first control's format in the list; -1 stands for no choice when that widget has no
  // format number to offer.
  dialog.FillList(lines, first != nullptr ? first->GetFontNo() : -1);
  if (QelExecDialog(dialog) != QDialog::Accepted || dialog.Selected() < 0) return false;
  for (QWidget* control : controls)
    if (IQelMaskControl* target = QelMaskControlOf(control)) target->SetFontNo(dialog.Selected());
  // SetFontNo stores the number; the visible font is then set from the format here, for every
  // control that has one.
  BringFontsInLine();
  SetModified(true);
  return true;
}

namespace {

// The lines of an edited text; a final line break ends the last line
// rather than starting an empty one.
std::vector<std::string> TextLines(const QString& text) {
  // Splits an edited text into ANSI lines. "Rot", a break, "Blau" and a final break give two
  // lines; an empty text or a lone break gives none, while a second break at the end does leave
  // one empty line.
  QString body = text;
  body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  if (body.endsWith(QLatin1Char('\n'))) body.chop(1);
  std::vector<std::string> lines;
  // Without this test split would return one empty string for an empty text, and the list would
  // get an empty row.
  if (body.isEmpty()) return lines;
  for (const QString& line : body.split(QLatin1Char('\n'))) lines.push_back(QelQStringToAnsi(line));
  return lines;
}

}  // namespace

// Edits the values of a combo box or radio group as lines of text, unless the field supplies the
// values: then EditAliases takes over, which leaves the rows in place.
bool TQelFormEditorForm::EditValueList(QWidget* control) {
  auto* combo = dynamic_cast<TQelComboBox*>(control);
  auto* radio = dynamic_cast<TQelRadioGroup*>(control);
  std::string field;
  if (radio != nullptr) radio->GetDataField(field);
  if (combo == nullptr && radio == nullptr) return false;
  // Values that belong to the field keep their rows: only their texts change.
  if ((combo != nullptr && combo->FieldValueList()) || (radio != nullptr && !field.empty())) return EditAliases(control);
  QStringList shown;
  if (combo != nullptr) {
    for (const std::string& value : combo->ValueList()) shown << QelAnsiToQString(value);
  } else {
    for (const TQelRadioGroup::TItem& item : radio->Items()) shown << QelAnsiToQString(item.Value);
  }
  QString text = shown.join(QLatin1Char('\n'));
  TQelStringEditorDialog dialog(this);
  if (!dialog.Execute(text)) return false;
  // Lines become the new list in the order typed, so adding, removing and sorting rows happens in
  // the text.
  const std::vector<std::string> lines = TextLines(text);
  if (combo != nullptr) {
    combo->SetValueList(lines);
  } else {
    std::vector<TQelRadioGroup::TItem> items;
    // A free list has no separate texts: the line serves as value and as caption at once.
    for (const std::string& line : lines) items.push_back({line, line});
    radio->SetItems(items);
  }
  SetModified(true);
  return true;
}

// Changes the texts shown for values that are fixed by the field. The dialog works on "value=text"
// lines, for example "1=Offen".
bool TQelFormEditorForm::EditAliases(QWidget* control) {
  auto* combo = dynamic_cast<TQelComboBox*>(control);
  auto* radio = dynamic_cast<TQelRadioGroup*>(control);
  if (combo == nullptr && radio == nullptr) return false;
  std::vector<std::string> lines;
  if (combo != nullptr) {
    // A combo box's list is passed on as it is and later replaced by the dialog's lines, whereas a
    // radio group's lines are put together from its items.
    lines = combo->ValueList();
  } else {
    for (const TQelRadioGroup::TItem& item : radio->Items()) lines.push_back(item.Value + "=" + item.Caption);
  }
  TQelEnumAliasDialog dialog(this);
  dialog.SetLines(lines);
  if (QelExecDialog(dialog) != QDialog::Accepted) return false;
  if (combo != nullptr) {
    combo->SetValueList(dialog.Lines());
  } else {
    std::vector<TQelRadioGroup::TItem> items = radio->Items();
    const std::vector<std::string> texts = dialog.DisplayTexts();
    // Only captions are replaced, matched by position, so the values cannot change. Should the
    // counts differ, the shorter one ends the loop and the remaining items keep their captions.
    for (size_t i = 0; i < items.size() && i < texts.size(); ++i) items[i].Caption = texts[i];
    radio->SetItems(items);
  }
  SetModified(true);
  return true;
}

// Tells the inspector which rows get an editor button. A new editor needs its name here as well as
// a branch in EditProperty. Names are compared exactly, including case.
bool TQelFormEditorForm::HasPropertyEditor(const std::string& property) {
  static const char* const properties[] = {"Font",  "Color",     "ColorFocused",   "Picture",
                                           "Glyph", "ValueList", "DataGridColumns"};
  for (const char* name : properties)
    if (property == name) return true;
  return false;
}

// Picks the dialog for a property and returns whether something was changed. Fonts and colours
// apply to the whole list, while pictures, value lists and grid columns are edited for the first
// control alone.
bool TQelFormEditorForm::EditProperty(const std::vector<QWidget*>& controls, const std::string& property) {
  if (controls.empty()) return false;
  if (property == "Font") return EditFont(controls);
  if (property == "Color" || property == "ColorFocused") return EditColor(controls, property);
  if (property == "Picture") return LoadPicture(controls.front());
  if (property == "ValueList") return EditValueList(controls.front());
  if (property == "DataGridColumns") {
    // Checked here although EditGridFormats checks it too: that method would return without
    // setting GridFormatsChanged, and the result of an earlier dialog would be reported.
    if (dynamic_cast<TQelDataGrid*>(controls.front()) == nullptr) return false;
    EditGridFormats(controls.front());
    return GridFormatsChanged;
  }
  return false;
}

// ---- hooking controls and drops

void TQelFormEditorForm::HookControl(QWidget* control) {
  // Gives a control the callbacks its property rows need from the designer. The lambdas hold this
  // form, and setting them again replaces them with equal ones, so hooking a control twice does no
  // harm.
  IQelMaskControl* mask = QelMaskControlOf(control);
  if (mask == nullptr || !dataWindow_) return;
  if (auto* lookup = dynamic_cast<TQelLookupTableEdit*>(control)) {
    lookup->FormNamesCallback = [this](QObject*, const std::string& table, std::vector<std::string>& list) {
      list = GetFamilyForms(table);
    };
    lookup->TableNamesCallback = [this](QObject*, std::vector<std::string>& list) { list = GetTableList(); };
  } else if (auto* relation = dynamic_cast<TQelDBRelationEdit*>(control)) {
    relation->FormNamesCallback = [this](QObject*, const std::string& table, std::vector<std::string>& list) {
      list = GetFamilyForms(table);
    };
  } else if (auto* grid = dynamic_cast<TQelDataGrid*>(control)) {
    // In the designer the columns keep their widths against the mouse.
    grid->LockColumnSizing(true);
  }
  mask->SetValueListProvider([this](QObject*, std::vector<std::string>& list) { list = GetMacroList(); });
  mask->SetNewMacroCreator([this](QObject* sender, std::string& name) { NewMacro(sender, name); });
  mask->SetFormulaAssistant([this](QObject* sender, bool isCondition, std::u16string& text) {
    return EditFormula(sender, isCondition, text);
  });
  mask->SetTextEditor([this](QObject* sender, std::string& text) { return EditText(sender, text); });
  // Changed actions are checked as expressions, changed conditions as conditions. The lambda drops
  // the result because the check has already shown its message.
  mask->SetActionChanged([this](QObject*, const std::u16string& control, const std::u16string& property,
                                const std::u16string& value) { CheckExpression(control, property, value); });
  mask->SetPropertyChanged([this](QObject*, const std::u16string& control, const std::u16string& property,
                                  const std::u16string& value) { CheckCondition(control, property, value); });
}

// Hooks the controls at every depth of the window. Run after the window is set and after Undo has
// rebuilt it; controls added later are hooked one by one as they are inserted.
void TQelFormEditorForm::HookControls() {
  if (!dataWindow_) return;
  for (QWidget* control : dataWindow_->findChildren<QWidget*>())
    if (control != surface_ && QelMaskControlOf(control) != nullptr) HookControl(control);
}

// A drag is accepted when it carries a control from the element palette; the prototype is what
// DropAt later clones.
bool TQelFormEditorForm::AcceptsDrop(const QMimeData* data) { return TQelElementPalette::PrototypeOf(data) != nullptr; }

// Finds the container for a control dropped at a point given in the data window's coordinates. The
// window and a page take the control themselves; a drop on any other control goes beside it, into
// that control's parent.
QWidget* TQelFormEditorForm::DropAt(const QMimeData* data, const QPoint& formPoint) {
  QWidget* prototype = TQelElementPalette::PrototypeOf(data);
  if (prototype == nullptr || !dataWindow_) return nullptr;
  QWidget* target = surface_->ControlAt(formPoint);
  QWidget* container = target;
  if (auto* pages = qobject_cast<TQelPageControl*>(target)) {
    // A page control takes the drop on its active page; without pages the
    // drop goes to the page control's parent.
    container = pages->ActivePage() != nullptr ? static_cast<QWidget*>(pages->ActivePage()) : target->parentWidget();
  } else if (target != dataWindow_ && qobject_cast<TQelTabSheet*>(target) == nullptr) {
    container = target->parentWidget();
  }
  if (container == nullptr) return nullptr;
  // The point is converted into the container's own coordinates. If a page starts at (10, 30) in
  // the window, a drop at (50, 80) lands at (40, 50) on the page.
  return DropControl(prototype, container, container->mapFrom(dataWindow_, formPoint));
}

// Clones the prototype into the container and gives it the defaults of its class. Returns the new
// control, or null when the prototype or the clone is no mask control.
QWidget* TQelFormEditorForm::DropControl(QWidget* prototype, QWidget* container, const QPoint& point) {
  IQelMaskControl* source = QelMaskControlOf(prototype);
  if (source == nullptr || !dataWindow_) return nullptr;
  QWidget* control = QelCloneControl(*source, dataWindow_, container);
  IQelMaskControl* mask = QelMaskControlOf(control);
  if (mask == nullptr) {
    // A clone that cannot be edited is removed at once, so that it does not remain in the
    // container.
    delete control;
    return nullptr;
  }
  // Placed before InsertControl shows it, so the control does not appear in the corner first.
  control->move(point);
  InsertControl(control, container);
  surface_->Select(control);
  if (surface_->SnapToGrid)
    control->move(QelSnapToGrid(control->x(), surface_->GridStep), QelSnapToGrid(control->y(), surface_->GridStep));
  // Read after InsertControl, because the control gets its default name there and captions below
  // are made from that name.
  const std::string className = control->metaObject()->className();
  const QString name = QelAnsiToQString(NameOf(control));
  TDataSource* dataSource = dataWindow_->ControlDataSource();
  // Classes that are bound to the window's data source when dropped. The names are compared with
  // the exact class, so a derived class needs an entry of its own.
  static const char* const bound[] = {
      "TQelDBEdit",       "TQelDBDateTimePicker", "TQelDBCheckBox",       "TQelDBComboBox",
      "TQelDBMemo",       "TQelDBRadioGroup",     "TQelDBRelationEdit",   "TQelImage",
      "TQelDBMemoButton", "TQelDBImageButton",    "TQelDBLookupTableEdit"};
  for (const char* boundClass : bound)
    if (className == boundClass) mask->SetDataSource(dataSource);
  if (className == "TQelLabel") {
    control->setProperty("Caption", name);
    // Transparent: the stored colour of the parent's.
    std::unique_ptr<TQelMaskElement> element = mask->CreateMaskElement();
    mask->WriteProperties(element);
    // The colour is changed by writing the control's properties into an element, setting the
    // colour there and reading them back; the other properties pass through unchanged. The element
    // is tested after WriteProperties, which is handed the pointer itself.
    if (element) {
      element->Color = kQelParentColor;
      mask->ReadProperties(*element);
    }
  } else if (className == "TQelFormulaLabel") {
    control->setProperty("Formula", QStringLiteral("'Aktuelles Datum: ' + DateStr(Today)"));
  } else if (className == "TQelDBCheckBox" || className == "TQelButton") {
    control->setProperty("Caption", name);
  } else if (auto* relation = dynamic_cast<TQelDBRelationEdit*>(control)) {
    relation->SetLineCount(3);
  } else if (auto* pages = qobject_cast<TQelPageControl*>(control)) {
    while (pages->PageCount() < 2) pages->AddPage();
    // A dropped page control is filled up to two pages and starts with the first one in front.
    pages->ShowFirstPage();
  }
  std::string field;
  mask->GetDataField(field);
  if (!field.empty()) {
    // Through an element of its own kind the control takes the defaults
    // that depend on the field.
    std::unique_ptr<TQelMaskElement> element = mask->CreateMaskElement();
    mask->WriteProperties(element);
    if (element) mask->ReadProperties(*element);
  }
  // Repaints the surface, since the control may have moved and changed after it was selected.
  surface_->update();
  SetModified(true);
  return control;
}

void TQelFormEditorForm::GridOptionsDialog() {
  if (!dataWindow_) return;
  TQelFormEditorGridDialog dialog(this);
  dialog.SetOptions(showGrid_, surface_->SnapToGrid, surface_->GridStep);
  if (QelExecDialog(dialog) != QDialog::Accepted) return;
  // The dialog is only asked for its values here; applying them, storing them and keeping the undo
  // copy is done by StoreGridOptions.
  StoreGridOptions(dialog.ShowGrid(), dialog.SnapToGrid(), dialog.GridStep());
}

// ---- selection and enabling

QWidget* TQelFormEditorForm::SelectionContainer() const {
  // Finds where SelectAll looks for controls: the first selected page, or the active page of the
  // first page control that has one. Other controls in the selection are passed over, and without
  // a match the whole window is the container.
  for (QWidget* control : surface_->Selection()) {
    if (qobject_cast<TQelTabSheet*>(control) != nullptr) return control;
    if (auto* pages = qobject_cast<TQelPageControl*>(control))
      if (pages->ActivePage() != nullptr) return pages->ActivePage();
  }
  return dataWindow_;
}

void TQelFormEditorForm::SelectionChanged() {
  // A value typed for the old selection reaches it before the rows go.
  if (inspector_.Grid() != nullptr && inspector_.Showing()) inspector_.Grid()->PostEdit();
  ShowSelectionInInspector();
  UpdateActions();
}

// ---- the object inspector

void TQelFormEditorForm::SetInspector(TQelPropertyGrid* inspector) {
  // A null grid detaches the inspector. Another grid gets its callbacks and is filled with the
  // current selection at once.
  if (inspector == nullptr) {
    // The pending text is written while the callbacks are still set; after the grid is released it
    // could no longer reach the control.
    if (inspector_.Grid() != nullptr && inspector_.Showing()) inspector_.Grid()->PostEdit();
    inspector_.SetGrid(nullptr, nullptr, nullptr);
    return;
  }
  // The callbacks, in order: open an editor, ask whether a row has one, after a value was written,
  // before a value is written. The last two work as a pair through textsBeforeWrite_.
  inspector_.SetGrid(
      inspector, [this](const std::string& p) { return InspectorCallEditor(p); },
      [](const std::string& p) { return HasPropertyEditor(p); },
      [this](const std::string& p, bool editing) { PropertyValueChanged(p, editing); },
      [this](const std::string& p) { PropertyValueWriting(p); });
  ShowSelectionInInspector();
}

void TQelFormEditorForm::ShowSelectionInInspector() {
  if (inspector_.Grid() == nullptr) return;
  std::vector<QObject*> objects;
  // The surface may not exist yet when the inspector is set early; the grid is then shown with no
  // objects.
  if (surface_ != nullptr)
    for (QWidget* control : surface_->Selection()) objects.push_back(control);
  inspector_.Show(objects);
}

// Opens the editor for a row on the selected controls. The data window is left out of the list,
// since the editors are meant for controls; its colour is the exception.
bool TQelFormEditorForm::InspectorCallEditor(const std::string& property) {
  std::vector<QWidget*> controls;
  if (surface_ != nullptr)
    for (QWidget* control : surface_->Selection())
      if (control != dataWindow_) controls.push_back(control);
  // Applies only when no control is selected, so a window chosen together with controls keeps its
  // own colour.
  if (controls.empty() && property == "Color" && dataWindow_) controls.push_back(dataWindow_);
  return EditProperty(controls, property);
}

std::vector<std::string> TQelFormEditorForm::ShownTexts(const std::string& property) const {
  // The grid's objects, not the selection: a value typed for the old
  // selection is written after the surface has chosen the new one.
  std::vector<std::string> texts;
  if (inspector_.Grid() != nullptr)
    for (const TQelInspectedObject& object : inspector_.Grid()->Model().Objects())
      texts.push_back(object.Properties->GetPublishedText(property));
  return texts;
}

// Called before the inspector writes a value. It keeps the undo copy, as a later one might already
// hold the new value, and notes the texts that PropertyValueChanged compares with.
void TQelFormEditorForm::PropertyValueWriting(const std::string& property) {
  KeepUndoCopy();
  textsBeforeWrite_ = ShownTexts(property);
}

// Called after the inspector has written a value. Posting a text that changes nothing does not
// mark the form as modified.
void TQelFormEditorForm::PropertyValueChanged(const std::string& property, bool editing) {
  if (!editing) {
    if (property == "Glyph") SetModified(true);
    return;
  }
  // Moved out and cleared, so that texts noted for one write cannot be compared with the result of
  // another.
  std::vector<std::string> before = std::move(textsBeforeWrite_);
  textsBeforeWrite_.clear();
  // An empty list means that nothing was noted beforehand; the write then counts as a change.
  if (!before.empty() && ShownTexts(property) == before) return;
  SetModified(true);
  // A new data field changes which rows the control has.
  if (property == "DataField") inspector_.Refresh();
  // The handles follow a control moved or sized in the grid.
  FitEditArea();
  if (surface_ != nullptr) surface_->update();
}

// Sets the enabled state from the selection, the active page and the undo copy. Nothing calls it
// by itself when one of these changes, so code that changes them has to.
void TQelFormEditorForm::UpdateActions() {
  const std::vector<QWidget*> selection = surface_ ? surface_->Selection() : std::vector<QWidget*>();
  QWidget* first = selection.empty() ? nullptr : selection.front();
  // Looks at the first selected control, the same one NewPage works on, so the command is enabled
  // exactly when it would find a page control or a page.
  const bool pageFirst = first != nullptr && (qobject_cast<TQelPageControl*>(first) != nullptr ||
                                              qobject_cast<TQelTabSheet*>(first) != nullptr);
  Action("ActEditNewPage")->setEnabled(pageFirst);
  TQelPageControl* pages = dataWindow_ ? dataWindow_->PageControl() : nullptr;
  // With 3 pages and index 2 the test is 2 < 2 and there is no next page. A page control without
  // pages has index -1, and -1 < -1 disables the command as well.
  Action("ActGotoNextPage")->setEnabled(pages != nullptr && pages->currentIndex() < pages->PageCount() - 1);
  Action("ActGotoPreviousPage")->setEnabled(pages != nullptr && pages->currentIndex() > 0);
  // Aligning compares controls with each other and so needs at least two of them.
  for (QAction* align : alignActions_) align->setEnabled(selection.size() > 1);
  Action("ActEditBringToFront")->setEnabled(selection.size() == 1);
  Action("ActEditSendToBack")->setEnabled(selection.size() == 1);
  Action("ActEditUndo")->setEnabled(undoMask_ != nullptr);
  Action("ActEditMenuStructure")->setEnabled(dataWindow_ != nullptr);
}

// ---- commands

void TQelFormEditorForm::Align(TQelAlignCommand command) {
  if (surface_) surface_->AlignSelection(command);
}

void TQelFormEditorForm::BringToFront() { Restack(true); }

void TQelFormEditorForm::SendToBack() { Restack(false); }

// Moves one control to the top or bottom of its siblings and takes it to the same end of their tab
// order.
void TQelFormEditorForm::Restack(bool toFront) {
  const std::vector<QWidget*> selection = surface_->Selection();
  // The window alone also counts as a selection of one and leaves the commands enabled, so it is
  // turned away here.
  if (selection.size() != 1 || selection.front() == dataWindow_) return;
  QWidget* control = selection.front();
  if (toFront) {
    control->raise();
    // The surface stays above every control.
    surface_->raise();
  } else {
    control->lower();
  }
  std::vector<QWidget*> order = OwnTabOrder(control->parentWidget());
  if (auto at = std::find(order.begin(), order.end(), control); at != order.end()) {
    // Taken out first and put in at an end: from A, B, C, moving B to the front gives A, C, B, and
    // to the back B, A, C. A control missing from the tab order changes its stacking only.
    order.erase(at);
    order.insert(toFront ? order.end() : order.begin(), control);
    SetTabChain(order);
  }
  SetModified(true);
}

void TQelFormEditorForm::SelectAll() {
  if (!dataWindow_) return;
  // One change for the whole selection: the inspector shows it once, not
  // once for each control added.
  surface_->SelectControls(surface_->DesignableChildren(SelectionContainer()));
}

void TQelFormEditorForm::DeleteSelection() {
  // Typed in the inspector's edit box, the key acts on the text.
  if (QLineEdit* edit = inspector_.FocusedEdit()) {
    edit->del();
    return;
  }
  if (!dataWindow_) return;
  // A copy, because the next step empties the surface's selection before the controls are
  // destroyed; the surface must not be left with pointers to them.
  std::vector<QWidget*> selection = surface_->Selection();
  bool removed = false;
  surface_->ClearSelection();
  for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
    QWidget* control = *it;
    // The data window can be part of the selection but is never deleted.
    if (control == dataWindow_) continue;
    dataWindow_->DeleteControl(control);
    removed = true;
  }
  // With the window alone selected nothing is removed, and the form is not marked as modified.
  if (removed) SetModified(true);
  // Something stays selected after deleting, so the inspector shows the window's own rows.
  if (surface_->Selection().empty()) surface_->Select(dataWindow_);
}

void TQelFormEditorForm::CopySelection() {
  // While the inspector's edit box has the focus, the command belongs to its text and not to the
  // controls.
  if (QLineEdit* edit = inspector_.FocusedEdit()) {
    edit->copy();
    return;
  }
  if (!dataWindow_) return;
  const std::vector<QWidget*> selection = surface_->Selection();
  // The copies are the elements the form file stores: where the controls
  // stand now, the extent a control was built with while its size is left
  // alone, a page control with the controls on its pages.
  dataWindow_->CaptureMask();
  std::string text;
  for (auto it = selection.rbegin(); it != selection.rend(); ++it) {
    QWidget* control = *it;
    if (control == dataWindow_ || QelMaskControlOf(control) == nullptr) continue;
    const TQelMaskElement* element = TQelDataWindow::ElementOfControl(control);
    // Skipped like the data window itself: without a stored element there is nothing to write out.
    if (element == nullptr) continue;
    // The descriptions are simply joined one after another, the last selected control first;
    // PasteText reads them back in that order.
    text += QelEncodeClipboardObject(NameOf(control), control->metaObject()->className(), *element);
  }
  // When nothing could be copied, the clipboard keeps what it had.
  if (!text.empty()) QApplication::clipboard()->setText(QelAnsiToQString(text));
}

void TQelFormEditorForm::CutSelection() {
  if (QLineEdit* edit = inspector_.FocusedEdit()) {
    edit->cut();
    return;
  }
  // The copy comes first, as the controls and their elements are gone after the deletion. Both
  // methods look for the inspector's edit box themselves, but that case has already been handled
  // above.
  CopySelection();
  DeleteSelection();
}

void TQelFormEditorForm::Paste() {
  if (QLineEdit* edit = inspector_.FocusedEdit()) {
    edit->paste();
    return;
  }
  const QString text = QApplication::clipboard()->text();
  if (text.isEmpty()) return;
  PasteText(QelQStringToAnsi(text));
}

// Builds controls from their text descriptions and selects them. They go to the page that belongs
// to the first selected control, or to the window when there is none.
void TQelFormEditorForm::PasteText(const std::string& text) {
  if (!dataWindow_) return;
  QWidget* container = dataWindow_;
  // Only the first selected control is looked at. The order of the tests matters for a page
  // control that itself lies on a page: it counts as a control on that page, so the paste goes
  // beside it and not into its active page.
  for (QWidget* control : surface_->Selection()) {
    if (qobject_cast<TQelTabSheet*>(control) != nullptr) {
      container = control;
    } else if (auto* sheet = qobject_cast<TQelTabSheet*>(control->parentWidget())) {
      container = sheet;
    } else if (auto* pages = qobject_cast<TQelPageControl*>(control)) {
      if (pages->ActivePage() != nullptr) container = pages->ActivePage();
    }
    break;
  }
  // What reads stays; a damaged description ends the reading.
  TQelClipboardRead read = QelDecodeClipboardText(text);
  std::vector<QWidget*> pasted;
  for (TQelClipboardObject& object : read.Objects) {
    // The lookup is made inside the loop, object by object, so the names in the window are checked
    // as they stand at that moment.
    QelNamePastedElement(*object.Element,
                         [this](const std::string& name) { return dataWindow_->FindControlByName(name) != nullptr; });
    // Built as loading builds it: bound, with the controls on its pages.
    QWidget* control = dataWindow_->BuildElementControl(*object.Element, container);
    if (control == nullptr) continue;
    // The element is kept for the control built from it and must outlive this loop; SetModified
    // lets it go after the capture. Moving the pointer does not move the element.
    pastedElements_.push_back(std::move(object.Element));
    const QRect stored = control->geometry();
    // The stored position may not suit another container, so the place is worked out from the
    // stored rectangle and the container's size.
    const TQelDesignRect placed = QelPastePlacement({stored.x(), stored.y(), stored.width(), stored.height()},
                                                    container->width(), container->height());
    control->move(placed.Left, placed.Top);
    // Used instead of InsertControl, because the control was built inside the container and is
    // already bound. It hooks the outer control; the loop below does the same for the controls on
    // its pages.
    ShowInsertedControl(control);
    for (QWidget* inner : control->findChildren<QWidget*>())
      if (QelMaskControlOf(inner) != nullptr) HookControl(inner);
    pasted.push_back(control);
  }
  // A text that holds no usable description ends here, with selection and undo copy unchanged.
  if (pasted.empty()) return;
  surface_->ClearSelection();
  for (QWidget* control : pasted) {
    if (surface_->SnapToGrid)
      control->move(QelSnapToGrid(control->x(), surface_->GridStep), QelSnapToGrid(control->y(), surface_->GridStep));
    // The true adds to the selection, which was cleared above, so in the end exactly the pasted
    // controls are selected.
    surface_->Select(control, true);
  }
  // Called once after the loop, so a single undo takes back the whole paste.
  SetModified(true);
}

// Puts a control that is not yet bound into the container, connects it to the window, then names,
// shows and hooks it.
void TQelFormEditorForm::InsertControl(QWidget* control, QWidget* container) {
  // A control already in the container is not set again: setParent would hide it and move it to
  // the corner, and DropControl has already placed it.
  if (control->parentWidget() != container) control->setParent(container);
  dataWindow_->ConnectControl(control);
  ShowInsertedControl(control);
}

void TQelFormEditorForm::ShowInsertedControl(QWidget* control) {
  // The name comes before the control is shown and hooked. Raising the surface last matters
  // because a newly shown child would otherwise lie above it and catch the mouse.
  dataWindow_->AssignDefaultControlName(control);
  control->show();
  HookControl(control);
  surface_->raise();
}

void TQelFormEditorForm::NewPage() {
  const std::vector<QWidget*> selection = surface_->Selection();
  if (selection.empty()) return;
  // The selected control is either the page control itself or one of its pages. From a page the
  // search climbs, since other widgets may lie between the two; it stops at the nearest page
  // control, which is the right one when they are nested.
  TQelPageControl* pages = qobject_cast<TQelPageControl*>(selection.front());
  if (pages == nullptr && qobject_cast<TQelTabSheet*>(selection.front()) != nullptr)
    for (QWidget* up = selection.front()->parentWidget(); up != nullptr && pages == nullptr; up = up->parentWidget())
      pages = qobject_cast<TQelPageControl*>(up);
  if (pages == nullptr) return;
  pages->AddPage();
  // A new page is added at the end and brought to the front, ready to take controls.
  pages->ShowLastPage();
  SetModified(true);
}

void TQelFormEditorForm::TabOrderDialog() {
  if (!dataWindow_) return;
  const std::vector<QWidget*> selection = surface_->Selection();
  // The order is edited for one container at a time: the selected page itself, otherwise the
  // parent of the first selected control, or the window when nothing else is selected.
  QWidget* container = dataWindow_;
  if (!selection.empty() && selection.front() != dataWindow_) {
    QWidget* first = selection.front();
    if (qobject_cast<TQelTabSheet*>(first) != nullptr)
      container = first;
    else
      container = first->parentWidget();
  }
  // Controls whose top lies outside the designable range are not offered and so are not part of
  // the chain set below.
  std::vector<QWidget*> controls;
  for (QWidget* w : OwnTabOrder(container))
    if (QelIsDesignableTop(w->y())) controls.push_back(w);
  TQelTabOrderDialog dialog(this);
  for (QWidget* control : controls) {
    std::string type;
    QelMaskControlOf(control)->GetElementType(type);
    // Each line reads "name: type" and carries its control, so the dialog can return the controls
    // themselves in the new order.
    dialog.AddLine(QelAnsiToQString(NameOf(control) + ": " + type), control);
  }
  if (QelExecDialog(dialog) != QDialog::Accepted) return;
  // Reached only after OK; until then the dialog has changed nothing but its own list.
  SetTabChain(dialog.Order());
  SetModified(true);
}
