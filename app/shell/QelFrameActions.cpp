// The design environment's commands: one action per command, shared by the
// design-mode menu, the two tool bars and the tab bar's pop-up; the enabled
// rules; the debug actions that follow the scripting session's state; help.
//
// The menus and tool bars are built once, by the design environment's
// start-up (the runtime never shows them).  The top-level menus carry their
// group index for merging with a child window's menus.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QUrl>

#include "app/shell/QelFrame.h"
#include "app/shell/QelHistory.h"
#include "app/shell/QelProjectWindow.h"
#include "app/shell/QelSourceEditors.h"
#include "app/shell/QelStandardForm.h"
#include "app/shell/model/QelProject.h"
#include "app/ui/QelFileFilter.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelUrlOpener.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyScripting.h"

#ifndef VLN_HOME_PAGE
#error "VLN_HOME_PAGE (the maker's home page) is a build setting"
#endif

namespace {

// One row per command; BuildDesignMenus turns each row into a QAction owned by the frame. A new
// command needs a row here first, because the handlers, menus and tool bars find their actions by
// name.
struct ActionSpec {
  // Becomes the action's object name, the key that Action() searches for. The compiler can't catch
  // a misspelled name at a call site: the lookup just returns null.
  const char* name;
  // UTF-8 text, hence the fromUtf8 conversion when the action is made; the ampersand marks the
  // mnemonic letter.
  const char* caption;
  // An empty string means no shortcut. It must not be null, since BuildDesignMenus reads its first
  // character without a check.
  const char* shortcut;
};

// Captions and shortcuts of the frame's actions.  "Ü&bersetzen"-style
// duplicates are avoided: every shortcut belongs to one action.
constexpr ActionSpec kActions[] = {
    {"ActFileNewProject", "&Projekt ...", ""},
    {"ActFileOpenProject", "&Öffnen ...", "Ctrl+O"},
    {"ActFileOpenSampleProject", "&Beispielprojekt öffnen ...", ""},
    {"ActFileNewTable", "&Tabelle...", ""},
    {"ActFileNewForm", "&Formular mit Feldern", ""},
    {"ActFileNewFormEmpty", "&Leeres Formular", ""},
    {"ActFileNewModule", "&Modul...", ""},
    {"ActFileNewJob", "&Datenbankjob...", ""},
    {"ActFileNewReport", "&Bericht ...", ""},
    {"ActFileAddToProject", "Projektelement hinzufügen ...", ""},
    {"ActFileRemoveFromProject", "Projektelement &entfernen", ""},
    {"ActFileRenameElement", "Projektelement umbenennen ...", ""},
    {"ActFileSave", "&Speichern", "Ctrl+S"},
    {"ActFileSaveAll", "&Alles Speichern", "Ctrl+Shift+S"},
    {"ActFileClose", "S&chließen", ""},
    {"ActFileSettings", "Einstellungen...", ""},
    {"ActFileSetupPrinter", "&Drucker einrichten...", ""},
    {"ActFileApplicationCompile", "Anwendung übersetzen", "Ctrl+F9"},
    {"ActFileApplicationTest", "Anwendung testen", ""},
    {"ActFileApplicationCreateExecutable", "Anwendung erzeugen", ""},
    {"ActFileExit", "Be&enden", ""},
    {"ActEditEdit", "&Entwerfen", ""},
    {"ActDebugStepOver", "&Überspringen", "F8"},
    {"ActDebugTraceInto", "&Betreten", "F7"},
    {"ActDebugPause", "Pa&use", ""},
    {"ActDebugReset", "&Zurücksetzen", "Ctrl+F2"},
    {"ActDebugEvaluate", "&Auswerten...", "Ctrl+F7"},
    {"ActDebugContinue", "&Fortsetzen", ""},
    {"ActWindowTileVertical", "&Nebeneinander", ""},
    {"ActWindowTileHorizontal", "&Übereinander", ""},
    {"ActWindowCascade", "&Überlappend", ""},
    {"ActWindowMinimizeAll", "&Minimieren", ""},
    {"ActWindowArrange", "Symbole &anordnen", ""},
    {"ActWindowClose", "&Schließen", ""},
    {"ActWindowCloseAll", "A&lle schließen", ""},
    {"ActWindowProjectNavigatorToggle", "P&rojektfenster ein- und ausblenden", ""},
    {"ActHelpContents", "&Inhalt", "F1"},
    {"ActHelpHalvaneHomepage", "Halvane &Hompage", ""},
    {"ActHelpInfo", "&Über VorlaneDB Studio...", ""},
};

// Menus are appended, so the order of the calls is the order in the bar. Keep the group numbers
// ascending (1, 40, 50, 51): MergeWindowMenu puts a child's menu before the first menu with a
// higher group, and a child's menu of an equal group hides the frame's own. A child menu with
// group 45 would thus land between Debug and Fenster.
QMenu* TopMenu(QMenuBar* bar, const char* name, const char* title, int group) {
  QMenu* menu = bar->addMenu(QString::fromUtf8(title));
  menu->setObjectName(QString::fromUtf8(name));
  // MergeWindowMenu reads this property from the menu's action, not from the menu. Without it the
  // group would read as 0.
  menu->menuAction()->setProperty("GroupIndex", group);
  return menu;
}

// Accepts null, so the result of GetActiveWindow() can be passed straight in. ShowHelp uses it to
// decide whether a word from the window may choose the help page.
bool IsEditorWindow(const TQelStandardForm* window) {
  return window != nullptr && (window->WindowKind == 5 || window->WindowKind == 9 || window->WindowKind == 6);
}

}  // namespace

// The macro must expand to a string literal, because QStringLiteral works on literals only.
QString TQelFrame::HomePage() { return QStringLiteral(VLN_HOME_PAGE); }

// Searches the frame's direct children only, so an action of the same name inside a child window
// is never returned. The result is null until BuildDesignMenus has run; UpdateActions and
// UpdateDebugActions rely on that to do nothing before then.
QAction* TQelFrame::Action(const char* name) const {
  return findChild<QAction*>(QString::fromUtf8(name), Qt::FindDirectChildrenOnly);
}

void TQelFrame::BuildDesignMenus() {
  // The first action of the table stands for the whole set: if it exists, a second call returns
  // before it can double the actions, menus and connections.
  if (Action("ActFileNewProject") != nullptr) return;
  for (const ActionSpec& spec : kActions) {
    auto* action = new QAction(QString::fromUtf8(spec.caption), this);
    action->setObjectName(QString::fromUtf8(spec.name));
    if (*spec.shortcut != '\0') action->setShortcut(QKeySequence(QString::fromUtf8(spec.shortcut)));
  }
  // Replaces the single F1 from the table, so F1 has to be repeated in this list.
  Action("ActHelpContents")->setShortcuts({QKeySequence(Qt::Key_F1), QKeySequence(Qt::CTRL | Qt::Key_F1)});
  Action("ActWindowArrange")->setEnabled(false);
  Action("ActWindowProjectNavigatorToggle")->setCheckable(true);
  // The caption names the side the panel would move to, not the one it is on: with
  // ProjectPanelAlign 3 it offers the right, and the handler below then asks for 4. Both tests
  // must stay in step.
  alignAction_->setText(ProjectPanelAlign == 3 ? QStringLiteral("Projektfenster rechts &anordnen")
                                               : QStringLiteral("Projektfenster links &anordnen"));
  alignAction_->setParent(this);

  // The frame is the context object of each connection, so the handlers are disconnected when it
  // is destroyed. The table loop above must have run, because the sender is looked up by name
  // here.
  auto on = [this](const char* name, auto handler) { connect(Action(name), &QAction::triggered, this, handler); };
  on("ActFileNewProject", [this] { NewProject(); });
  on("ActFileOpenProject", [this] { OpenProjectDialog(QStringLiteral("Projekt öffnen"), QString()); });
  on("ActFileOpenSampleProject", [this] {
    OpenProjectDialog(QStringLiteral("VorlaneDB Studio Beispiel Projekt öffnen"),
                      QString::fromStdString(GetSamplesFolder()));
  });
  on("ActFileSave", [this] { SaveProject(); });
  on("ActFileSaveAll", [this] { SaveProject(); });
  on("ActFileClose", [this] { CloseProject(); });
  on("ActFileSettings", [this] { EditNetworkSettings(); });
  on("ActFileSetupPrinter", [this] { PrinterSetupEvent(); });
  on("ActFileApplicationCompile", [this] { IsProgramUpToDate(true); });
  on("ActFileApplicationTest", [this] { TestApplication(); });
  on("ActFileApplicationCreateExecutable", [this] {
    // The compile check runs only after a successful save; if SaveProject returns false, nothing
    // further happens.
    if (SaveProject()) IsProgramUpToDate(true);
  });
  on("ActFileExit", [this] { close(); });
  on("ActFileNewTable", [this] { projectWindow_->NewTable(); });
  on("ActFileNewForm", [this] { projectWindow_->NewForm(false); });
  on("ActFileNewFormEmpty", [this] { projectWindow_->NewForm(true); });
  on("ActFileNewModule", [this] { projectWindow_->NewModule(); });
  on("ActFileNewJob", [this] { projectWindow_->NewJob(); });
  on("ActFileNewReport", [this] { projectWindow_->NewReport(); });
  on("ActFileAddToProject", [this] { projectWindow_->AddExistingElement(); });
  on("ActFileRemoveFromProject", [this] { projectWindow_->DeleteSelected(false); });
  on("ActEditEdit", [this] {
    if (project_ && projectWindow_->Tree() != nullptr) DesignSelectedElement();
  });
  // The state is asked again at the moment of the command, because the enabled flag only reflects
  // the last UpdateDebugActions and the session may have ended since.
  on("ActDebugStepOver", [this] {
    if (scripting_->DebugState() != TEasyDebugState::edsNone) scripting_->DebugStepOver();
  });
  on("ActDebugTraceInto", [this] {
    if (scripting_->DebugState() != TEasyDebugState::edsNone) scripting_->DebugStepInto();
  });
  on("ActDebugPause", [this] { scripting_->DebugPause(); });
  on("ActDebugReset", [this] { scripting_->DebugStop(); });
  on("ActDebugEvaluate", [this] {
    IQelSourceEditors* editors = QelSourceEditors();
    if (editors == nullptr) return;
    // The active editor's selection is the first expression.
    QString selected;
    TQelStandardForm* active = GetActiveWindow();
    // Qt separates the lines of a selection with a paragraph separator instead of a newline. Each
    // becomes a blank, so a selection running over two lines reaches the evaluator as one line.
    // With no active window or no editor text the expression stays empty.
    if (QPlainTextEdit* text = active != nullptr ? editors->EditorText(*active) : nullptr)
      selected = text->textCursor().selectedText().replace(QChar::ParagraphSeparator, QLatin1Char(' '));
    editors->ShowEvaluator(*this, selected.toStdString());
  });
  // UpdateDebugActions sets no enabled rule for this action, so this check alone keeps it from
  // acting when there is no session.
  on("ActDebugContinue", [this] {
    if (scripting_->DebugState() != TEasyDebugState::edsNone) scripting_->DebugRun();
  });
  on("ActWindowTileVertical", [this] { Workspace()->tileSubWindows(); });
  on("ActWindowTileHorizontal", [this] { Workspace()->tileSubWindows(); });
  on("ActWindowCascade", [this] { Workspace()->cascadeSubWindows(); });
  on("ActWindowMinimizeAll", [this] {
    for (QMdiSubWindow* sub : Workspace()->subWindowList()) sub->showMinimized();
  });
  on("ActWindowClose", [this] { CloseWindow(GetActiveWindow()); });
  on("ActWindowCloseAll", [this] { CloseAllWindows(); });
  connect(alignAction_, &QAction::triggered, this, [this] { SetProjectPanelAlign(ProjectPanelAlign == 3 ? 4 : 3); });
  // A checkable action has already flipped its mark when triggered arrives, so the handler goes by
  // the panel itself: hidden means show, shown means hide. UpdateActions then sets the mark from
  // the result.
  on("ActWindowProjectNavigatorToggle", [this] {
    ShowProjectPanel(projectTreePanel_->isHidden());
    UpdateActions();
  });
  on("ActHelpContents", [this] { ShowHelp(std::string()); });
  on("ActHelpHalvaneHomepage", [] { QelOpenUrl(QUrl(HomePage())); });
  on("ActHelpInfo", [this] { ActHelpInfoExecute(); });

  QMenuBar* bar = noUserModeMenu_;
  QMenu* file = TopMenu(bar, "FileMenu", "&Datei", 1);
  QMenu* fresh = file->addMenu(QStringLiteral("&Neu ..."));
  fresh->addAction(Action("ActFileNewProject"));
  fresh->addSeparator();
  fresh->addAction(Action("ActFileNewTable"));
  QMenu* form = fresh->addMenu(QStringLiteral("Formular"));
  form->addAction(Action("ActFileNewForm"));
  form->addAction(Action("ActFileNewFormEmpty"));
  fresh->addAction(Action("ActFileNewModule"));
  fresh->addAction(Action("ActFileNewReport"));
  fresh->addAction(Action("ActFileNewJob"));
  file->addAction(Action("ActFileOpenProject"));
  file->addAction(Action("ActFileOpenSampleProject"));
  recentMenu_ = file->addMenu(QStringLiteral("Zuletzt geöffnete Projekte"));
  recentMenu_->setObjectName(QStringLiteral("RecentProjectsMenu"));
  file->addAction(Action("ActFileSaveAll"));
  file->addAction(Action("ActFileClose"));
  file->addSeparator();
  file->addAction(Action("ActFileSettings"));
  file->addAction(Action("ActFileSetupPrinter"));
  file->addSeparator();
  file->addAction(Action("ActFileAddToProject"));
  file->addAction(Action("ActFileRenameElement"));
  file->addAction(Action("ActFileRemoveFromProject"));
  file->addSeparator();
  file->addAction(Action("ActFileApplicationCompile"));
  file->addAction(Action("ActFileApplicationTest"));
  file->addAction(Action("ActFileApplicationCreateExecutable"));
  file->addSeparator();
  file->addAction(Action("ActFileExit"));

  // Kept in a member because UpdateDebugActions shows and hides the whole menu; it must exist
  // before the first update at the end of this method.
  debugMenu_ = TopMenu(bar, "DebugMenu", "&Debug", 40);
  for (const char* name : {"ActDebugStepOver", "ActDebugTraceInto", "ActDebugPause", "ActDebugReset"})
    debugMenu_->addAction(Action(name));
  debugMenu_->addSeparator();
  debugMenu_->addAction(Action("ActDebugEvaluate"));

  QMenu* window = TopMenu(bar, "WindowMenu", "&Fenster", 50);
  for (const char* name : {"ActWindowTileVertical", "ActWindowTileHorizontal", "ActWindowCascade",
                           "ActWindowMinimizeAll", "ActWindowArrange"})
    window->addAction(Action(name));
  window->addSeparator();
  window->addAction(Action("ActWindowClose"));
  window->addAction(Action("ActWindowCloseAll"));
  window->addSeparator();
  window->addAction(alignAction_);
  window->addAction(Action("ActWindowProjectNavigatorToggle"));
  windowMenu_ = window;
  // In design mode the list of open windows goes into the frame's own menu, refilled each time it
  // opens. In the other modes ChildWindowActivate hands over the active child's window menu
  // instead.
  if (UserMode == 0) SetWindowListMenu(windowMenu_);

  QMenu* help = TopMenu(bar, "HelpMenu", "&Hilfe", 51);
  help->addAction(Action("ActHelpContents"));
  help->addAction(Action("ActHelpHalvaneHomepage"));
  help->addSeparator();
  help->addAction(Action("ActHelpInfo"));

  // Enabled rules are looked at whenever they may have changed and when a
  // menu opens.
  for (QMenu* menu : {file, fresh, form, debugMenu_, window, help})
    connect(menu, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
  // Qt also sends this signal, with a null window, when the last active sub-window is deactivated.
  // The handler ignores the argument and lets UpdateActions ask for the active window.
  connect(Workspace(), &QMdiArea::subWindowActivated, this, [this] { UpdateActions(); });

  BuildToolBars();
  tabPopup_ = new QMenu(frameTabs_);
  tabPopup_->setObjectName(QStringLiteral("TabPopupMenu"));
  // The same action as in the window menu, so it closes the active window and is disabled along
  // with it.
  tabPopup_->addAction(Action("ActWindowClose"));
  // Without this policy the tab bar doesn't emit customContextMenuRequested. The signal's position
  // is relative to the tab bar, hence the mapping to screen coordinates.
  frameTabs_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(frameTabs_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { tabPopup_->popup(frameTabs_->mapToGlobal(at)); });
  ConnectTabBar();
  UpdateDebugActions();
  UpdateActions();
}

// Adds the very actions the menus use, so one setEnabled or setChecked shows in both places. It
// has to follow the creation of the actions.
void TQelFrame::BuildToolBars() {
  for (const char* name : {"ActFileNewProject", "ActFileOpenProject", "ActFileSave", "ActFileSaveAll",
                           "ActFileApplicationTest", "ActHelpContents", "ActWindowProjectNavigatorToggle"})
    frameToolBar_->addAction(Action(name));
  for (const char* name : {"ActDebugStepOver", "ActDebugTraceInto", "ActDebugEvaluate", "ActDebugContinue",
                           "ActDebugPause", "ActDebugReset"})
    debugToolBar_->addAction(Action(name));
}

void TQelFrame::OpenProjectDialog(const QString& title, const QString& folder) {
  QFileDialog dialog(this, title, folder,
                     QelQtFileFilter(QStringLiteral("VorlaneDB Studio Projekt (*.vln)|*.vln")));
  dialog.setObjectName(QStringLiteral("OpenProjectDialog"));
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  // Cancelling leaves the current project untouched, as nothing is closed before a file is chosen.
  // The test for an empty list protects the front() call that follows.
  if (QelExecDialog(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const std::string chosen = dialog.selectedFiles().front().toStdString();
  // If CloseProject returns false, the old project stays and the chosen file is not opened. The
  // actions are refreshed either way.
  if (CloseProject()) OpenProject(chosen, std::string(), 0);
  UpdateActions();
}

// Maps the session state to the commands: with no session the debug bar and menu are hidden; while
// running, Pause is enabled and stepping, reset and evaluation are not; when paused it is the
// other way round.
void TQelFrame::UpdateDebugActions() {
  if (Action("ActDebugPause") == nullptr) return;
  const TEasyDebugState state = scripting_->DebugState();
  const bool paused = state == TEasyDebugState::edsPaused;
  for (const char* name : {"ActDebugTraceInto", "ActDebugStepOver", "ActDebugReset", "ActDebugEvaluate"})
    Action(name)->setEnabled(paused);
  Action("ActDebugPause")->setEnabled(state == TEasyDebugState::edsRunning);
  const bool debugging = state != TEasyDebugState::edsNone;
  debugToolBar_->setVisible(debugging && UserMode == 0);
  // Visibility is set on the menu's action, which removes the title from the bar; calling
  // setVisible on the menu itself would open or close the pop-up.
  debugMenu_->menuAction()->setVisible(debugging);
}

void TQelFrame::UpdateActions() {
  if (Action("ActFileSave") == nullptr) return;
  const bool open = project_ != nullptr;
  const bool design = UserMode == 0;
  TQelStandardForm* active = GetActiveWindow();
  // Opening a project closes the current one first, so this is blocked while a script is running
  // or paused.
  Action("ActFileOpenProject")->setEnabled(design && scripting_->DebugState() == TEasyDebugState::edsNone);
  // The element commands act on the project window's selection.
  Action("ActFileNewTable")->setEnabled(projectWindow_->CanAddElement(3));
  // Both form commands ask about kind 4, since they create the same kind of element and differ
  // only in the flag given to NewForm.
  Action("ActFileNewForm")->setEnabled(projectWindow_->CanAddElement(4));
  Action("ActFileNewFormEmpty")->setEnabled(projectWindow_->CanAddElement(4));
  Action("ActFileNewModule")->setEnabled(projectWindow_->CanAddElement(5));
  Action("ActFileNewJob")->setEnabled(projectWindow_->CanAddElement(6));
  Action("ActFileNewReport")->setEnabled(projectWindow_->CanAddElement(7));
  Action("ActFileRenameElement")->setEnabled(false);
  const bool panel = open && !projectTreePanel_->isHidden();
  Action("ActFileAddToProject")->setEnabled(panel);
  Action("ActFileRemoveFromProject")->setEnabled(panel);
  // Two independent reasons to save: a modified active window that is an editor (EditorFlag not
  // 0), or changes in the open project's window. A modified window with EditorFlag 0 does not
  // count by itself.
  Action("ActFileSave")->setEnabled(design && ((active != nullptr && active->EditorFlag != 0 && active->IsModified()) ||
                                               (open && projectWindow_->Modified())));
  Action("ActFileSaveAll")->setEnabled(design);
  Action("ActFileApplicationCompile")->setEnabled(open && design);
  Action("ActFileApplicationTest")->setEnabled(open);
  Action("ActFileApplicationCreateExecutable")->setEnabled(open);
  Action("ActWindowClose")->setEnabled(active != nullptr);
  Action("ActWindowCloseAll")->setEnabled(active != nullptr);
  alignAction_->setEnabled(!projectTreePanel_->isHidden());
  Action("ActWindowProjectNavigatorToggle")->setEnabled(open);
  // setChecked does not emit triggered, so correcting the mark here can't call the toggle handler
  // again.
  Action("ActWindowProjectNavigatorToggle")->setChecked(panel);
  UpdateDebugActions();
}

// The caller supplies the action to be set. It is enabled only if the tree's current item has node
// type 3; a missing tree or no current item disables it.
void TQelFrame::CheckForTable(QAction* action) {
  const QTreeWidget* tree = projectWindow_->Tree();
  const QTreeWidgetItem* node = tree != nullptr ? tree->currentItem() : nullptr;
  action->setEnabled(node != nullptr && TQelProjectWindow::GetNodeType(node) == 3);
}

// Outside design mode the project's help level decides and the word is ignored; in design mode the
// word may pick the page. False comes back without any topic being tried when no project is open
// or its level is hlNone.
bool TQelFrame::ShowHelp(const std::string& word) {
  if (UserMode != 0) {
    if (!project_ || project_->GetHelpLevel() == hlNone) return false;
    TQelStandardForm* active = GetActiveWindow();
    // Context help needs a running form: kind 4 with EditorFlag 0. A form named Kunden gives the
    // topic ctxFrmKunden; any other active window falls through to the empty topic.
    if (project_->GetHelpLevel() == hlContext && active != nullptr && active->WindowKind == 4 &&
        active->EditorFlag == 0)
      return ShowHelpTopic("ctxFrm" + active->ElementName);
    return ShowHelpTopic(std::string());
  }
  // A keyword names a page only when it is an identifier: no path, no
  // address can come in through the editor's text.
  static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,254}$"));
  // Summe_1 passes as a keyword, while 1a, a.b or a word with an umlaut does not. An empty word
  // fails too, so the help command, which passes one, ends at the empty topic below.
  if (IsEditorWindow(GetActiveWindow()) && identifier.match(QString::fromStdString(word)).hasMatch())
    return ShowHelpTopic(word);
  return ShowHelpTopic(std::string());
}
