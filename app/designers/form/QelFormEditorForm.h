// TQelFormEditorForm: the design-mode window of one form.  It hosts the
// form's live data window in its edit area under the design surface, keeps
// the changed flag and a one-step undo copy of the form model, saves the
// form file through the data window and offers the commands on controls:
// align and size, stacking, select all, delete, the clipboard, pages, tab
// order and the grid options.
//
// Invariants:
// - Every command that changes the form ends in SetModified(true), which
//   first copies the model as it stood into the undo copy and then has the
//   data window capture its controls: the undo copy is always the model
//   before the latest change.
// - The designer moves and sizes controls only through the surface, which
//   never moves the data window and never changes a control's parent.
// - A failed save keeps the window open and the changed flag set.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/designers/model/form/QelFormDesignRules.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/shell/QelStandardForm.h"
#include "app/ui/propertygrid/QelPropertyGridLink.h"

class QAction;
class QMimeData;
class QMenu;
class QMenuBar;
class QScrollArea;
class QStatusBar;
class QToolBar;
class TQelDesignSurface;
class TQelMask;
class TQelMaskElement;
class TQelProject;
class TQelPropertyGrid;
namespace VlnDataSet {
class TVlnTable;
}

// The tag of the data window being designed.
constexpr int kDesignerWindowTag = 2542921;

class TQelFormEditorForm : public TQelStandardForm {
  Q_OBJECT

 public:
  explicit TQelFormEditorForm(QWidget* parent = nullptr);
  ~TQelFormEditorForm() override;

  // Takes the data window (owned from now on as a child of the edit area)
  // and starts designing it.
  void SetDataWindow(TQelDataWindow* window);
  TQelDataWindow* DataWindow() const { return dataWindow_; }
  TQelDesignSurface* Designer() const { return surface_; }
  // The form file the window saves to.
  std::string FileName;

  // ---- TQelStandardForm
  QStatusBar* GetStatusBar() override { return statusBar_; }
  QToolBar* GetToolBar() override { return toolBar_; }
  QMenuBar* GetMenuBar() override { return menuBar_; }
  bool IsModified() override { return modified_; }
  void Save() override;
  void SaveConfiguration(TQelFormConfiguration& configuration, uint8_t openFlag) override;

  void SetModified(bool flag);
  const TQelMask* UndoMask() const { return undoMask_.get(); }

  // ---- grid
  bool ShowGrid() const { return showGrid_; }
  void SetShowGrid(bool show);
  // Stores the grid options into the form model (marks the form changed).
  void StoreGridOptions(bool showGrid, bool snap, int step);

  // ---- commands
  void Undo();
  void Align(TQelAlignCommand command);
  void BringToFront();
  void SendToBack();
  void SelectAll();
  void DeleteSelection();
  void CopySelection();
  void CutSelection();
  void Paste();
  void PasteText(const std::string& text);
  void NewPage();
  void TabOrderDialog();
  void GridOptionsDialog();
  // "&Menüstruktur": the form's own menu, tool bar and shortcuts in the menu
  // designer, the macros as its user commands; OK marks the form changed.
  void EditMenuStructure();
  // The empty entry, "<Neues Makro>" and "<Formel-Assistent>", then the
  // procedures (Windows-1252).
  std::vector<std::string> GetMacroList();
  // "<Neues Makro>": the frame's new-macro event names the procedure;
  // without the event the name stays.
  void NewMacro(QObject* sender, std::string& name);
  // The forms of a project table as "file base name=form name"; empty
  // when the table does not exist.
  std::vector<std::string> GetFamilyForms(const std::string& tableName);
  // Every project table's file name without extension, in project order.
  std::vector<std::string> GetTableList();
  // The formula assistant and the text editor of the controls.
  bool EditFormula(QObject* sender, bool isCondition, std::u16string& text);
  bool EditText(QObject* sender, std::string& text);
  // An action or condition just set through the inspector, tested in the
  // form's module: an error is shown, the value stays; true when it passed.
  bool CheckExpression(const std::u16string& controlName, const std::u16string& propertyName,
                       const std::u16string& value);
  bool CheckCondition(const std::u16string& controlName, const std::u16string& propertyName,
                      const std::u16string& value);
  // Every control with a FontNo of 0 or more gets the font of its format;
  // a number beyond the formats becomes the last one's.
  void BringFontsInLine();
  // The table-format dialog of a grid with the designer's callbacks;
  // GridFormatsChanged keeps its answer.
  void EditGridFormats(QWidget* grid);
  // A picture file chosen for a picture control, embedded or linked as the
  // picture option dialog answers; false when either dialog was cancelled.
  bool LoadPicture(QWidget* control);
  // "Color" or "ColorFocused" of the controls through the colour dialog,
  // which offers the form's 16 colours as its custom colours and gives
  // them back; false after Cancel.
  bool EditColor(const std::vector<QWidget*>& controls, const std::string& property);
  // One of the form's formats for the controls' font (the first control's
  // FontNo chooses the line), then every control brought in line; false
  // after Cancel and for a form without formats.
  bool EditFont(const std::vector<QWidget*>& controls);
  // "ValueList" of a combo box (its values) or of a radio group without a
  // data field (its items, value and caption alike), one per line in the
  // text input dialog; a combo box over a field's values and a radio group
  // with a data field get the display-text dialog.  False after Cancel and
  // for other controls.
  bool EditValueList(QWidget* control);
  // "Anzeige-Texte": the display texts of a combo box's value list or of a
  // radio group's items (one fixed row per item); false after Cancel and
  // for other controls.
  bool EditAliases(QWidget* control);
  // The properties whose value the designer edits in a dialog of its own.
  static bool HasPropertyEditor(const std::string& property);
  // That dialog for the controls the inspector shows (the data window has
  // its colour); true when something changed.
  bool EditProperty(const std::vector<QWidget*>& controls, const std::string& property);

  // ---- the frame's object inspector
  // Shows the selection in the grid (null: lets go of it) and takes its
  // editor events while the window is the active child.
  void SetInspector(TQelPropertyGrid* inspector);
  TQelPropertyGridLink& Inspector() { return inspector_; }
  // The grid's dialog button of a row its object left to the host: the
  // designer's editor for the objects the grid shows.
  bool InspectorCallEditor(const std::string& property);
  // A value set in the grid: typed or chosen (editing) marks the form
  // changed; from a dialog only "Glyph" does, the designer's own dialogs
  // having marked it already.
  void PropertyValueChanged(const std::string& property, bool editing);
  // A value the grid is about to write: the model as it stands becomes the
  // undo copy (the form's own settings are written into the model itself).
  void PropertyValueWriting(const std::string& property);

  // ---- hooking controls for design and drops from the element palettes
  void HookControl(QWidget* control);
  // Every control of the data window.
  void HookControls();
  // A palette drag that names a prototype.
  static bool AcceptsDrop(const QMimeData* data);
  // The drop of a palette drag at a point of the form: the target under
  // the point decides the container (a page control: its active page);
  // the new control, or nullptr when nothing was dropped.
  QWidget* DropAt(const QMimeData* data, const QPoint& formPoint);
  // A copy of the prototype placed at a point of the container.
  QWidget* DropControl(QWidget* prototype, QWidget* container, const QPoint& point);
  void UpdateActions();
  QAction* Action(const char* name) const;
  QMenu* Popup() const { return popup_; }

  // Set when the table-format dialog changed a grid's formats: the saved
  // grid layouts of the form's data window no longer fit.
  bool GridFormatsChanged = false;
  // The frame's events.
  std::function<void(TQelFormEditorForm& editor)> OnFormSaved;
  std::function<void(TQelFormEditorForm& editor)> OnTestForm;
  // Creates a procedure in the form's module under a free name and answers
  // that name.
  std::function<void(TQelFormEditorForm& editor, std::string& name)> OnNewMacro;
  // The open data set of a project table, by the table's file name.
  std::function<VlnDataSet::TVlnTable*(const std::string& tableFileName)> OnGetFamilyTable;
  // The project whose tables and modules the lists come from (not owned).
  const TQelProject* Project = nullptr;

  // The container the commands act in: the selected tab sheet, the active
  // page of a selected page control, else the data window.
  QWidget* SelectionContainer() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QAction* MakeAction(const char* name, const QString& caption, const QString& hint, const QKeySequence& shortcut,
                      void (TQelFormEditorForm::*run)());
  void InsertControl(QWidget* control, QWidget* container);
  // A control the data window has bound in its container: named, shown and
  // hooked for design.
  void ShowInsertedControl(QWidget* control);
  // The one selected control to the front or the back of its container:
  // above or below its siblings and last or first in their tab chain.
  void Restack(bool toFront);
  void SelectionChanged();
  void ApplyGridBrush();
  void LoadGridOptions();
  void FitEditArea();
  // Copies the model into the undo copy before a change to the model itself.
  void KeepUndoCopy();
  void ShowSelectionInInspector();
  // The inspector's texts of a property of the objects it shows.
  std::vector<std::string> ShownTexts(const std::string& property) const;
  bool CheckText(const std::u16string& controlName, const std::u16string& propertyName, const std::u16string& value,
                 bool condition);

  QMenuBar* menuBar_ = nullptr;
  QMenu* popup_ = nullptr;
  // The ten align and size commands, in the order of their table.
  std::vector<QAction*> alignActions_;
  QToolBar* toolBar_ = nullptr;
  QStatusBar* statusBar_ = nullptr;
  QScrollArea* editArea_ = nullptr;
  QWidget* canvas_ = nullptr;
  QPointer<TQelDataWindow> dataWindow_;
  TQelDesignSurface* surface_ = nullptr;
  std::unique_ptr<TQelMask> undoMask_;
  // Pasted elements live until the next capture gives their controls new ones.
  std::vector<std::unique_ptr<TQelMaskElement>> pastedElements_;
  bool modified_ = false;
  bool undoKept_ = false;
  bool showGrid_ = false;
  TQelPropertyGridLink inspector_;
  // The shown objects' texts of the property the grid is writing: a write
  // the objects refused (an event text that does not compile) changes
  // nothing and leaves the form unmarked.
  std::vector<std::string> textsBeforeWrite_;
};
