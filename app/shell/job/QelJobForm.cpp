/*
 * Wires a source editor, a script module and a printer renderer into one window whose commands are
 * QActions. Editing and searching actions go straight to the editor, while compiling, running and
 * project search go out through callbacks that the owner sets. The file name, scripting and
 * primary table are mirrored into the module by their setters, so they must be changed through
 * those setters. A compiled flag and the editor's unsaved state together decide whether a preview
 * or print compiles first. The file name has to be set before the job is loaded or saved.
 */
#include "app/shell/job/QelJobForm.h"

#include <QFontDialog>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/print/QelCurrentPrinter.h"
#include "app/print/hvPrinterRenderer.h"
#include "app/shell/QelSourceEditors.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/job/QelPlainSourceEditor.h"
#include "app/shell/job/QelSourceEditor.h"
#include "app/ui/QelAnsiText.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelWindowAction.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnEasyScripting.h"

TQelJobForm::TQelJobForm(QWidget* parent, std::unique_ptr<TQelSourceEditor> editor)
    : TQelStandardForm(parent), editor_(std::move(editor)) {
  setObjectName(QStringLiteral("QelJobForm"));
  WindowKind = 6;
  EditorFlag = 1;
  // The editor is chosen in three steps: the one passed in, then one from the registered factory,
  // then the plain editor. The second null test also covers a factory that returns nothing, so
  // editor_ is set from here on and the other methods use it unchecked.
  if (!editor_ && QelSourceEditors() != nullptr) editor_ = QelSourceEditors()->CreateJobEditor();
  if (!editor_) editor_ = std::make_unique<TQelPlainSourceEditor>();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  editor_->Widget()->setParent(this);
  layout->addWidget(editor_->Widget());

  renderer_ = std::make_unique<ThvPrinterRenderer>(QelCurrentPrinter());
  renderer_->Name = "hvPrinterRenderer";
  renderer_->MapMode = drmPixel;
  module_.Name = "VlnEasyModule";
  // The module holds a raw pointer to the renderer. The renderer is declared before the module in
  // the class, so it is destroyed after it; keep that order.
  module_.Renderer = renderer_.get();

  // The lambdas capture the editor object itself through this reference, not a local of the
  // constructor. They stay valid as long as editor_ isn't replaced, so a later exchange of the
  // editor would need new actions.
  TQelSourceEditor& e = *editor_;
  EditUndoAct = MakeAction("EditUndoAct", "&Rückgängig", QKeySequence(Qt::CTRL | Qt::Key_Z),
                           "Letzte Aktion zurücknehmen", [&e] { e.Undo(); });
  EditRedoAct = MakeAction("EditRedoAct", "&Wiederherstellen", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                           "Letzte Aktion wiederherstellen", [&e] { e.Redo(); });
  EditCutAct = MakeAction("EditCutAct", "&Ausschneiden", QKeySequence(Qt::CTRL | Qt::Key_X),
                          "Markierten Text ausschneiden", [&e] { e.Cut(); });
  EditCopyAct = MakeAction("EditCopyAct", "&Kopieren", QKeySequence(Qt::CTRL | Qt::Key_C), "Markierten Text kopieren",
                           [&e] { e.Copy(); });
  EditPasteAct =
      MakeAction("EditPasteAct", "&Einfügen", QKeySequence(Qt::CTRL | Qt::Key_V), "Text einfügen", [&e] { e.Paste(); });
  EditDeleteAct =
      MakeAction("EditDeleteAct", "&Löschen", QKeySequence(), "Markierten Text löschen", [&e] { e.DeleteSelection(); });
  EditSelectAllAct = MakeAction("EditSelectAllAct", "&Alles Markieren", QKeySequence(Qt::CTRL | Qt::Key_A),
                                "Alles auswählen", [&e] { e.SelectAll(); });
  EditIndentLines = MakeAction("EditIndentLines", "Zeilen einrücken", QKeySequence(Qt::CTRL | Qt::Key_I),
                               "Markierten Zeilen einrücken", [&e] { e.IndentLines(); });
  EditUnIntentLines = MakeAction("EditUnIntentLines", "Zeilen ausrücken", QKeySequence(Qt::CTRL | Qt::Key_U), "",
                                 [&e] { e.UnindentLines(); });
  EditCommentLines = MakeAction("EditCommentLines", "Zeilen kommentieren", QKeySequence(Qt::CTRL | Qt::Key_K),
                                "Markierte Zeilen auskommentieren", [&e] { e.CommentLines(); });
  EditUnCommentLines = MakeAction("EditUnCommentLines", "Zeilen ent-kommentieren", QKeySequence(Qt::CTRL | Qt::Key_J),
                                  "Markierten Zeilen entkommentieren", [&e] { e.UncommentLines(); });
  ActEditInsertExpression =
      MakeAction("ActEditInsertExpression", "&Ausdruck einfügen...", QKeySequence(Qt::CTRL | Qt::Key_E),
                 "Formel-Assistent ausführen", [&e] { e.EditSelectionAsExpression(); });
  FindAct = MakeAction("FindAct", "&Suchen...", QKeySequence(Qt::CTRL | Qt::Key_F), "Text suchen", [&e] { e.Find(); });
  FindNextAct =
      MakeAction("FindNextAct", "&Weitersuchen", QKeySequence(Qt::Key_F3), "Weitersuchen", [&e] { e.FindNext(); });
  ReplaceAct = MakeAction("ReplaceAct", "Erse&tzen...", QKeySequence(Qt::CTRL | Qt::Key_H), "Text Suchen und Ersetzen",
                          [&e] { e.Replace(); });
  // The callback is looked up at the time of the click, so it can be set after construction;
  // without one the action does nothing.
  FindInProjectAct = MakeAction("FindInProjectAct", "Im &Projekt suchen...", QKeySequence(),
                                "In allen Modulen und Jobs des Projekts suchen", [this] {
                                  if (OnFindInProject) OnFindInProject();
                                });
  GotoLineAct = MakeAction("GotoLineAct", "&Gehe zu Zeile...", QKeySequence(Qt::CTRL | Qt::Key_G), "Gehe zu Zeile",
                           [&e] { e.GotoLine(); });
  // Neither the menus nor the tool bar built below hold this action. It is reached by Ctrl+F9,
  // while the menu and the tool bar have compile actions of their own that call the same method.
  CompileAct = MakeAction("CompileAct", "&Übersetzen", QKeySequence(Qt::CTRL | Qt::Key_F9), "Jobs und Module übersetzen",
                          [this] { Compile(); });
  PreviewAct = MakeAction("PreviewAct", "&Vorschau", QKeySequence(Qt::Key_F9),
                          "Datenbankjob in die Druckvorschau ausgeben", [this] { Preview(); });
  // Shift+F9 belongs to this action alone: Qt fires neither of two actions
  // that share a shortcut.
  PrintJobAct = MakeAction("PrintJobAct", "&Drucken...", QKeySequence(Qt::SHIFT | Qt::Key_F9), "Datenbankjob ausführen",
                           [this] { PrintJob(); });
  DebugAct = MakeAction("DebugAct", "D&ebuggen", QKeySequence(), "", [this] { DebugJob(); });
  JobFontAct = MakeAction("JobFontAct", "&Schriftart", QKeySequence(), "Textart für den Ausdruck festlegen",
                          [this] { ChooseJobFont(); });
  PrintCodeAct =
      MakeAction("PrintCodeAct", "&Quelltext drucken...", QKeySequence(), "Quelltext drucken", [&e] { e.PrintSource(); });
  OptionsAct =
      MakeAction("OptionsAct", "&Optionen...", QKeySequence(), "Einstellungen vornehmen", [&e] { e.EditOptions(); });
  // The menu's compile item shows Shift+F9 as text only.
  CompileItem = new QAction(QStringLiteral("Ü&bersetzen\tShift+F9"), this);
  CompileItem->setObjectName(QStringLiteral("CompileItem"));
  CompileItem->setStatusTip(QStringLiteral("Compiles the module"));
  CompileItem->setToolTip(QStringLiteral("Compiles the module"));
  connect(CompileItem, &QAction::triggered, this, [this] { Compile(); });

  // Both builders add the action pointers set above, and those members have no initial value, so
  // the calls must stay at the end.
  BuildMenus();
  BuildToolBar();
}

TQelJobForm::~TQelJobForm() {
  // The editor frame is freed with the window; its widget is a child.
  if (editor_) editor_->Widget()->setParent(nullptr);
  // Resetting here, after the widget has left the window, leaves the editor with one owner: the
  // window's QObject destructor finds no such child to delete again. It also ends the editor
  // before the module and the primary table go.
  editor_.reset();
}

QAction* TQelJobForm::MakeAction(const char* name, const QString& caption, const QKeySequence& shortcut,
                                 const QString& hint, std::function<void()> run) {
  return QelMakeWindowAction(*this, name, caption, hint, shortcut, std::move(run));
}

// The bar stays hidden and serves as a container whose menus the frame can merge by their
// "GroupIndex". The menus share the window's action objects, so a change to an action's state
// shows in the menu and the tool bar alike.
void TQelJobForm::BuildMenus() {
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName(QStringLiteral("JobMenu"));
  menuBar_->hide();
  QMenu* edit = menuBar_->addMenu(QStringLiteral("&Bearbeiten"));
  edit->menuAction()->setProperty("GroupIndex", 2);
  edit->addActions({EditUndoAct, EditRedoAct});
  edit->addSeparator();
  edit->addActions({EditCutAct, EditCopyAct, EditPasteAct, EditDeleteAct});
  edit->addSeparator();
  edit->addAction(EditSelectAllAct);
  edit->addSeparator();
  edit->addActions({EditIndentLines, EditUnIntentLines, EditCommentLines, EditUnCommentLines});
  edit->addSeparator();
  edit->addAction(ActEditInsertExpression);
  QMenu* search = menuBar_->addMenu(QStringLiteral("&Suchen"));
  search->menuAction()->setProperty("GroupIndex", 3);
  search->addActions({FindAct, FindNextAct, ReplaceAct, FindInProjectAct});
  search->addSeparator();
  search->addAction(GotoLineAct);
  QMenu* job = menuBar_->addMenu(QStringLiteral("Datenbank&job"));
  job->menuAction()->setProperty("GroupIndex", 4);
  job->addActions({DebugAct, PreviewAct, PrintJobAct});
  job->addSeparator();
  job->addActions({CompileItem, JobFontAct});
  job->addSeparator();
  job->addActions({PrintCodeAct, OptionsAct});
}

void TQelJobForm::BuildToolBar() {
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName(QStringLiteral("ToolBar"));
  toolBar_->hide();
  toolBar_->addActions({EditUndoAct, EditRedoAct, EditCutAct, EditCopyAct, EditPasteAct, EditDeleteAct});
  toolBar_->addSeparator();
  toolBar_->addActions({FindAct, FindNextAct, ReplaceAct});
  toolBar_->addSeparator();
  // This button is a separate action with its own caption and hint, so disabling CompileAct or
  // CompileItem doesn't affect it.
  QAction* compile = toolBar_->addAction(QStringLiteral("&Compile"));
  compile->setObjectName(QStringLiteral("CompileButton"));
  compile->setToolTip(QStringLiteral("Compiles the module"));
  compile->setStatusTip(QStringLiteral("Compiles the module"));
  connect(compile, &QAction::triggered, this, [this] { Compile(); });
  toolBar_->addAction(PreviewAct);
}

std::string TQelJobForm::JobFileNameFor(const std::string& name) {
  std::string lower = name;
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which ANSI umlauts have where char is signed.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // The lower-case copy serves the search alone, and the result keeps the given spelling. A match
  // counts anywhere: "Liste.Job" and "liste.job.alt" stay as they are, "liste.txt" becomes
  // "liste.txt.job".
  return lower.find(".job") == std::string::npos ? name + ".job" : name;
}

void TQelJobForm::SetElementName(const std::string& name) {
  ElementName = name;
  setWindowTitle(QelAnsiToQString(name));
}

// The window loads and saves by jobFileName_ while the module carries its own copy, so both are
// set together from the completed name.
void TQelJobForm::SetJobFileName(const std::string& name) {
  jobFileName_ = JobFileNameFor(name);
  module_.FileName = jobFileName_;
}

void TQelJobForm::SetTables(const std::vector<TQelTableComponent*>& tables) { editor_->SetTables(tables); }

// Preview reads the scripting from the module to see whether a run is paused, so without this call
// it never resumes one.
void TQelJobForm::SetScripting(TVlnEasyScripting* scripting) {
  module_.Scripting = scripting;
  editor_->SetScripting(scripting);
}

void TQelJobForm::LoadJob() { editor_->LoadFromFile(jobFileName_); }

void TQelJobForm::SetEditorFont(const std::string& name, int size, int tabWidth) {
  editor_->SetEditorFont(name, size, tabWidth);
}

void TQelJobForm::SetPrintFont(const std::string& name, int size) {
  printFontName_ = name;
  printFontSize_ = size;
}

void TQelJobForm::SetPrimaryTable(std::unique_ptr<TQelTableComponent> table) {
  // The assignment frees the former table, so the module's raw pointer must be renewed right after
  // it. A null table clears that pointer too.
  primaryTable_ = std::move(table);
  module_.PrimaryTable = primaryTable_ ? primaryTable_->ScriptingTable() : nullptr;
}

QStatusBar* TQelJobForm::GetStatusBar() { return editor_->StatusBar(); }
bool TQelJobForm::IsModified() { return editor_->NeedsSave(); }

bool TQelJobForm::UsesTable(const VlnDataSet::TVlnTable* table) {
  // The null test matters: a window without a primary table would otherwise claim to use a null
  // table. Tables are compared by identity, not by name.
  return table != nullptr && table == primaryTable_.get();
}

void TQelJobForm::Save() { editor_->SaveToFile(jobFileName_); }

void TQelJobForm::SaveConfiguration(TQelFormConfiguration& configuration, uint8_t openFlag) {
  // The base fills the configuration first, so that the editor flag set below has the last word.
  TQelStandardForm::SaveConfiguration(configuration, openFlag);
  // Reopens as the job editor in design mode only.
  configuration.EditorFlag = 1;
}

void TQelJobForm::Compile() {
  // Starting from false means that without a compile handler, or with one that leaves the flag
  // alone, the job counts as not compiled.
  bool success = false;
  if (onCompile_) onCompile_(*this, success);
  compiled_ = success;
}

// Compiling doesn't clear the editor's unsaved state here. Unless the handler saves the text, a
// changed job is therefore compiled again on each preview or print.
bool TQelJobForm::ChangedOrNotCompiled() { return editor_->NeedsSave() || !compiled_; }

void TQelJobForm::Preview() {
  // A paused debug run has to be caught first: F9 then continues it, where the code below would
  // compile and start a second run.
  if (module_.Scripting != nullptr && module_.Scripting->DebugState() == TEasyDebugState::edsPaused) {
    module_.Scripting->DebugRun();
    return;
  }
  if (ChangedOrNotCompiled()) Compile();
  // The arguments after the window are module, debug and preview. A normal run passes no module;
  // PrintJob differs from this call in the last flag alone.
  if (compiled_ && onRun_) onRun_(*this, nullptr, false, true);
}

void TQelJobForm::PrintJob() {
  if (ChangedOrNotCompiled()) Compile();
  if (compiled_ && onRun_) onRun_(*this, nullptr, false, false);
}

void TQelJobForm::DebugJob() {
  // A debug run hands over the window's own module and, unlike Preview and PrintJob, starts
  // without compiling here first.
  if (onRun_) onRun_(*this, &module_, true, true);
}

void TQelJobForm::ChooseJobFont() {
  QFont font(QelAnsiToQString(printFontName_));
  // A size of 0 means none has been set, and the font then keeps Qt's default size.
  if (printFontSize_ > 0) font.setPointSize(printFontSize_);
  QFontDialog dialog(font, this);
  dialog.setOption(QFontDialog::ScalableFonts);
  if (QelExecDialog(dialog) != QDialog::Accepted) return;
  const QFont chosen = dialog.selectedFont();
  // The new font is stored before the event fires, so the handler can read it from PrintFontName
  // and PrintFontSize.
  SetPrintFont(QelQStringToAnsi(chosen.family()), chosen.pointSize());
  if (onPrintFont_) onPrintFont_(*this);
}

bool TQelJobForm::CloseQuery() {
  if (!editor_->NeedsSave()) return true;
  // The element name is ANSI and the literal UTF-8, so the name is converted before joining; the
  // joined text is then decoded as UTF-8 once.
  const std::string text =
      hvAnsiToUtf8(ElementName) + " wurde geändert\r\nSoll der geänderte Job gespeichert werden?";
  switch (QelMessageBox(this, QString::fromUtf8(text.c_str()), QStringLiteral("Bestätigen"), mbYesNoCancel, miNone)) {
    case idYes: {
      // The text is written before compiling, so a compile that reads the file sees the new state.
      // If the compile fails the window stays open with the file already saved; a second close
      // then passes without a question, as nothing is unsaved. An exception from saving leaves
      // before the compile.
      Save();
      bool success = false;
      if (onCompile_) onCompile_(*this, success);
      compiled_ = success;
      return success;
    }
    case idNo:
      // The text is dropped by clearing the flag, not by reloading: the file keeps its old content
      // and IsModified no longer reports a change.
      editor_->SetModified(false);
      return true;
    default:
      // Cancel, or any other result, keeps the window open and the text marked as changed.
      return false;
  }
}
