/*
 * A window around one source editor for a module's text, with the actions, menus and tool bar that
 * drive it. Most actions go straight to the editor; compiling, running and project search go out
 * through callbacks, which the owner sets after construction and which may be missing. The
 * scripting engine and primary table are kept both in the module component and in the editor, so
 * the setters update the two together. SetFileName has to come before LoadSource and Save, which
 * use the stored name. CloseQuery ties it together: it asks, saves, compiles, and only then lets
 * the window go.
 */
#include "app/designers/module/QelModuleForm.h"

#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "app/designers/editor/SourceEditorFrm.h"
#include "app/designers/model/editor/QelModuleTexts.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelFormConfiguration.h"
#include "app/ui/QelMessageBox.h"
#include "app/ui/QelWindowAction.h"
#include "foundation/VlnCommon.h"
#include "foundation/hvCodePage.h"

TQelModuleForm::TQelModuleForm(QWidget* parent) : TQelStandardForm(parent) {
  setObjectName(QStringLiteral("QelModuleForm"));
  setWindowTitle(QStringLiteral("Module"));
  WindowKind = 5;
  EditorFlag = 1;
  module_.Name = "VlnEasyModule";
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  editor_ = new TSourceEditorFrm(this, TQelSourceStyler::Module);
  // The editor keeps pointing at this member, which sets the order of destruction in the
  // destructor.
  editor_->SetModule(&module_);
  layout->addWidget(editor_);

  // The actions' lambdas hold this reference to the editor itself, not to the member pointer, so
  // editor_ must not be exchanged for another editor later.
  TSourceEditorFrm& e = *editor_;
  ActModulePrint = MakeAction("ActModulePrint", "&Drucken...", "Modul drucken", {}, [&e] { e.PrintSource(); });
  ActSearchFind =
      MakeAction("ActSearchFind", "&Suchen...", "Text Suchen", QKeySequence(Qt::CTRL | Qt::Key_F), [&e] { e.Find(); });
  ActSearchReplace = MakeAction("ActSearchReplace", "Erse&tzen...", "Text suchen und ersetzen",
                                QKeySequence(Qt::CTRL | Qt::Key_H), [&e] { e.FindReplace(); });
  // Ctrl+F9 compiles the application in the frame; two actions with one
  // shortcut would both stay silent, so the module's compile has Shift+F9,
  // the key its menu shows.
  ActModuleCompile = MakeAction("ActModuleCompile", "&Übersetzen", "Modul übersetzen",
                                QKeySequence(Qt::SHIFT | Qt::Key_F9), [this] { Compile(); });
  ActSearchFindNext = MakeAction("ActSearchFindNext", "&Weitersuchen", "Text nochmals suchen",
                                 QKeySequence(Qt::Key_F3), [&e] { e.FindNext(); });
  ActSearchGotoLine = MakeAction("ActSearchGotoLine", "Gehe zu &Zeile...", "Gehe zu Zeilennummer",
                                 QKeySequence(Qt::CTRL | Qt::Key_G), [&e] { e.GotoLineDialog(); });
  ActModuleOptions = MakeAction("ActModuleOptions", "&Einstellungen...", "Moduloptionen", {}, [&e] { e.EditOptions(); });
  ActModuleRunProcedure = MakeAction("ActModuleRunProcedure", "Prozedur &ausführen...", "Prozedur starten",
                                     QKeySequence(Qt::Key_F9), [this] {
                                       // Set only after construction through SetRunProcedureEvent;
                                       // until then F9 does nothing.
                                       if (onRunProcedure_) onRunProcedure_(*this);
                                     });
  // Cut, copy, paste and select all get no shortcut here: the Qt text widget handles the usual
  // keys for them by itself.
  ActEditCut = MakeAction("ActEditCut", "A&usschneiden", "Ausgewählten Bereich in die Zwischenablage verschieben", {},
                          [&e] { e.Cut(); });
  ActEditCopy = MakeAction("ActEditCopy", "&Kopieren", "Ausgewählten Bereich in die Zwischenablage kopieren", {},
                           [&e] { e.Copy(); });
  ActEditPaste =
      MakeAction("ActEditPaste", "&Einfügen", "Inhalt der Zwischenablage einfügen", {}, [&e] { e.Paste(); });
  ActEditSelectAll = MakeAction("ActEditSelectAll", "&Alles auswählen", "Den gesamten Text des Moduls auswählen", {},
                                [&e] { e.SelectAll(); });
  ActEditUndo = MakeAction("ActEditUndo", "&Rückgängig", "Letzte Aktion rückgängig machen",
                           QKeySequence(Qt::CTRL | Qt::Key_Z), [&e] { e.Undo(); });
  ActEditDelete =
      MakeAction("ActEditDelete", "&Löschen", "Den ausgewählten Bereich löschen", {}, [&e] { e.DeleteSelection(); });
  ActEditRedo = MakeAction("ActEditRedo", "&Wiederherstellen", "letzte Aktion wiederherstellen",
                           QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), [&e] { e.Redo(); });
  EditCommentLines =
      MakeAction("EditCommentLines", "Zeilen kommentieren",
                 "Setzt Kommentarzeichen an den anfang jeder ausgewählten Zeile", QKeySequence(Qt::CTRL | Qt::Key_K),
                 [&e] { e.CommentLines(); });
  EditUnCommentLines = MakeAction("EditUnCommentLines", "Zeilen ent-kommentieren",
                                  "Beseitigt evtl. vorhandene Kommentarzeichen für alle ausgewählten Zeilen",
                                  QKeySequence(Qt::CTRL | Qt::Key_J), [&e] { e.UncommentLines(); });
  ActSearchInProject = MakeAction("ActSearchInProject", "Im &Projekt suchen...", "Text im Projekt suchen", {}, [this] {
    if (OnSearchInProject) OnSearchInProject();
  });
  ActEditInsertExpression = MakeAction("ActEditInsertExpression", "&Ausdruck einfügen...",
                                       "Formel-Assistenten ausführen", QKeySequence(Qt::CTRL | Qt::Key_E),
                                       [&e] { e.EditSelectionAsExpression(); });
  EditIndentLines = MakeAction("EditIndentLines", "Zeilen einrücken", "", QKeySequence(Qt::CTRL | Qt::Key_I),
                               [&e] { e.IndentLines(); });
  EditUnIndentLines = MakeAction("EditUnIndentLines", "Zeilen ausrücken", "", QKeySequence(Qt::CTRL | Qt::Key_U),
                                 [&e] { e.UnindentLines(); });
  // Both builders put the action pointers into menus and bars, so they have to run after the last
  // MakeAction.
  BuildMenus();
  BuildToolBar();
}

TQelModuleForm::~TQelModuleForm() {
  // The editor refers to the module component, which goes before the
  // child widgets: the editor goes first.
  delete editor_;
  // A deleted child leaves its parent's list, so the QWidget destructor does not delete the editor
  // again.
  editor_ = nullptr;
}

QAction* TQelModuleForm::MakeAction(const char* name, const QString& caption, const QString& hint,
                                    const QKeySequence& shortcut, std::function<void()> run) {
  return QelMakeWindowAction(*this, name, caption, hint, shortcut, std::move(run));
}

void TQelModuleForm::BuildMenus() {
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName(QStringLiteral("ModuleMenu"));
  // Hidden and kept out of the layout: the bar serves as the holder of the three menus, whose
  // GroupIndex values 2, 3 and 4 rise in the order they are added.
  menuBar_->hide();
  QMenu* edit = menuBar_->addMenu(QStringLiteral("&Bearbeiten"));
  edit->menuAction()->setProperty("GroupIndex", 2);
  edit->addActions({ActEditUndo, ActEditRedo});
  edit->addSeparator();
  edit->addActions({ActEditCut, ActEditCopy, ActEditPaste, ActEditDelete, ActEditSelectAll});
  edit->addSeparator();
  edit->addActions({EditIndentLines, EditUnIndentLines, EditCommentLines, EditUnCommentLines});
  edit->addSeparator();
  edit->addAction(ActEditInsertExpression);
  QMenu* search = menuBar_->addMenu(QStringLiteral("&Suchen"));
  search->menuAction()->setProperty("GroupIndex", 3);
  search->addActions({ActSearchFind, ActSearchFindNext, ActSearchReplace, ActSearchInProject});
  search->addSeparator();
  search->addAction(ActSearchGotoLine);
  QMenu* module = menuBar_->addMenu(QStringLiteral("&Modul"));
  module->menuAction()->setProperty("GroupIndex", 4);
  module->addActions({ActModuleRunProcedure, ActModuleCompile});
  module->addSeparator();
  module->addActions({ActModulePrint, ActModuleOptions});
}

void TQelModuleForm::BuildToolBar() {
  toolBar_ = new QToolBar(this);
  toolBar_->setObjectName(QStringLiteral("ToolBar"));
  // Hidden like the menu bar. It shares the menus' QAction objects, so disabling an action greys
  // out its button and its menu entry together.
  toolBar_->hide();
  toolBar_->addAction(ActModulePrint);
  toolBar_->addSeparator();
  toolBar_->addActions({ActEditUndo, ActEditRedo});
  toolBar_->addSeparator();
  toolBar_->addActions({ActEditCut, ActEditCopy, ActEditPaste, ActEditDelete});
  toolBar_->addSeparator();
  toolBar_->addActions({ActSearchFind, ActSearchFindNext, ActSearchReplace});
  toolBar_->addSeparator();
  toolBar_->addActions({ActModuleCompile, ActModuleRunProcedure});
}

void TQelModuleForm::SetScripting(TVlnEasyScripting* scripting) {
  module_.Scripting = scripting;
  // Module and editor have to work with the same engine, so neither is set alone.
  editor_->SetScripting(scripting);
}

void TQelModuleForm::SetFileName(const std::string& name) {
  // The converted name is what counts from here on: loading and saving use it, and the module
  // component gets the same one.
  fileName_ = QelModuleFileName(name);
  module_.FileName = fileName_;
}

void TQelModuleForm::SetPrimaryTable(std::unique_ptr<TQelTableComponent> table) {
  // Cleared first, because the assignment below destroys the old table that this pointer leads
  // into.
  module_.PrimaryTable = nullptr;
  primaryTable_ = std::move(table);
  if (primaryTable_) {
    // The table is opened, if it is not yet, before its scripting table is handed to the module.
    if (!primaryTable_->Active()) primaryTable_->Open();
    module_.PrimaryTable = primaryTable_->ScriptingTable();
  }
  // Passes null when no table was given, so the editor lets go of the old one too.
  editor_->SetPrimaryTable(primaryTable_.get());
}

// These tables stay with the caller, unlike the one SetPrimaryTable takes over; they must remain
// open as long as the editor may use them.
void TQelModuleForm::SetTables(const std::vector<TQelTableComponent*>& tables) { editor_->SetTables(tables); }

void TQelModuleForm::LoadSource() { editor_->LoadFromFile(fileName_); }

void TQelModuleForm::SelectErrorPosition(int line, int column) { editor_->SelectErrorPosition(line, column); }

QStatusBar* TQelModuleForm::GetStatusBar() { return editor_->StatusBar(); }
bool TQelModuleForm::IsModified() { return editor_->NeedsSave(); }

bool TQelModuleForm::UsesTable(const VlnDataSet::TVlnTable* table) {
  // Only the table owned through SetPrimaryTable counts, not those from SetTables. Without the
  // null check a window with no primary table would claim to use a null table.
  return table != nullptr && table == primaryTable_.get();
}

// Lets a failed save's exception through; CloseQuery is where it becomes a message.
void TQelModuleForm::Save() { editor_->SaveToFile(fileName_); }

void TQelModuleForm::SaveConfiguration(TQelFormConfiguration& configuration, uint8_t openFlag) {
  // The base class goes first, so that the flag set below has the last word.
  TQelStandardForm::SaveConfiguration(configuration, openFlag);
  // Reopens as the module editor.
  configuration.EditorFlag = 1;
}

void TQelModuleForm::EditorHook() {
  TQelStandardForm::EditorHook();
  editor_->HostNotify();
}

bool TQelModuleForm::Compile() {
  // Starts as false, so a missing handler, or one that leaves the flag alone, counts as a failed
  // compile. After a Yes in the close question the window then stays open.
  bool success = false;
  if (onCompile_) onCompile_(*this, success);
  return success;
}

bool TQelModuleForm::CloseQuery() {
  // Without unsaved changes the window closes with neither a question nor a compile.
  if (!editor_->NeedsSave()) return true;
  // The display name is held in the ANSI code page, while the text is read as UTF-8 below, so it
  // is converted first.
  const std::string text = QelModuleCloseQueryText(hvAnsiToUtf8(displayName_));
  switch (QelMessageBox(this, QString::fromUtf8(text.c_str()), QStringLiteral("Bestätigen"), mbYesNoCancel, miNone)) {
    case idYes:
      // Saved here before the compile: a failed compile keeps the window
      // open but never loses the edits; a text that cannot be saved keeps
      // it open too, with the reason.
      try {
        Save();
      } catch (const EVlnEngine& e) {
        // Caught ahead of std::exception to show the engine's own UTF-16 description instead of
        // what().
        QelShowError(this, QString::fromStdU16String(e.Description()));
        return false;
      } catch (const std::exception& e) {
        QelShowError(this, QString::fromUtf8(e.what()));
        return false;
      }
      // The compile's result decides: with errors in the program the window stays open, though the
      // text is already saved.
      return Compile();
    case idNo:
      // Nothing is written and the text is not reset; only the mark goes, so a second close query
      // does not ask again.
      editor_->SetModified(false);
      return true;
    default:
      // Cancel, or any answer other than Yes and No, keeps the window and its changes.
      return false;
  }
}
