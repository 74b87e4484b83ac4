// The designer window's side of the object inspector: shows its adapters in
// the frame's property grid and routes the grid's editor events back, and
// lets go of the grid before the adapters go.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QObject;
class TQelPropertyGrid;
class TQelQtPublishedProperties;

class ReportPropertyGridLink {
 public:
  ReportPropertyGridLink();
  ~ReportPropertyGridLink();

  // The grid (not owned; null: none).  Its editor events go to the two
  // functions: the dialog button of a row the adapter left to the host, and
  // whether such a row's button is enabled.
  void SetGrid(TQelPropertyGrid* grid, std::function<bool(const std::string& property)> callEditor,
               std::function<bool(const std::string& property)> hasEditor);
  TQelPropertyGrid* Grid() const;
  // Shows the objects (the adapters); empty: clears the grid.
  void Show(const std::vector<QObject*>& objects);
  void Clear() { Show({}); }
  void Refresh();
  // The grid's value edit box when it has the focus, else null.
  QLineEdit* FocusedEdit() const;

 private:
  void Release();
  QPointer<TQelPropertyGrid> grid_;
  std::vector<std::unique_ptr<TQelQtPublishedProperties>> shown_;
};
