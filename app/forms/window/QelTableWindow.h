// The table window: a table of the project as one data grid filling the
// window.  Its form is never read from a file: the model holds one page with
// one grid element, whose columns are either generated from the table's
// fields (the standard format) or the layout the user left and the window
// saved (the configuration's GridMask).
//
// FormatChanged tells whether the user changed the layout or the font since
// the window opened: only then does closing save a new GridMask.  While
// StandardFormat is set the saved GridMask is empty, so the next opening
// generates the columns again (a field added meanwhile appears, a font
// change made on the standard format is not kept).  Restoring a saved
// layout is no change of the user's.
#pragma once

#include <QAction>

#include <memory>
#include <string>
#include <vector>

#include "app/forms/window/QelDataWindow.h"

class QMenu;
class TVlnFieldDefs;

class TQelTableWindow : public TQelDataWindow {
  Q_OBJECT

 public:
  explicit TQelTableWindow(QWidget* owner = nullptr);
  ~TQelTableWindow() override;

  // ---- the saved layout
  void SaveConfiguration(TQelFormConfiguration& configuration, uint8_t openFlag) override;
  // Builds the grid: from the configuration's GridMask when it has pages,
  // else the standard columns fitted to the rows in view; then the data
  // window's grid formats and page.
  void ApplyConfiguration(const TQelFormConfiguration* configuration) override;
  // A table window is no object of the language.
  void RegisterScriptObject() override {}
  void UnregisterScriptObject() override {}

  void BuildStandardGrid();
  void ApplyGridMask(const TQelMask& model);
  // The grid's notice of a column moved or sized by the user.
  void MarkFormatChanged();

  // ---- the actions; each does nothing without a grid
  void ActViewGridFontExecute();
  void ActViewGridFormatExecute();
  void ActViewGridStdFormatExecute();

  // ---- the host callbacks the format dialog hands its column copies
  // (QelTableWindowCallbacks.cpp); true when confirmed or correct.
  void ValueListCallback(QObject* sender, std::vector<std::string>& values);
  bool FormulaAssistantCallback(QObject* sender, bool isCondition, std::u16string& text);
  bool TextEditorCallback(QObject* sender, std::string& text);
  bool CheckActionCallback(const std::string& controlName, const std::string& text, const std::string& propertyName);
  bool CheckConditionCallback(const std::string& controlName, const std::string& text,
                              const std::string& propertyName);

  // Appends the grid's entries to a view menu: a separator, then "&Format...",
  // "S&tandard-Format" (design mode only) and "S&chriftart...".
  void AddViewMenuEntries(QMenu& viewMenu, bool designMode);

  TQelDataGrid* QelDataGrid() const { return grid_; }
  bool FormatChanged = false;
  bool StandardFormat = false;

  QAction* ActViewGridFormat;
  QAction* ActViewGridStdFormat;
  QAction* ActViewGridFont;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The grid's entries in the design-mode and the standard user-mode view
  // menus, the page submenu hidden in design mode.
  void MergeViewMenuEntries();
  // The first grid among the controls, filling the window and telling the
  // window of the user's layout changes.
  void AdoptGrid();
  // Format 0's colour as the grid's text colour.
  void ShowTextColor();
  // The table's field definitions as the generators read them.
  TVlnFieldDefs* TableFieldDefs();

  TQelDataGrid* grid_ = nullptr;
};
