// A designer window's side of the object inspector: shows its objects in
// the frame's property grid and routes the grid's editor events back, and
// lets go of the grid before the objects go.  The grid's own host (the
// project window) gets its editor events back when the designer lets go.
#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/propertygrid/QelPropertyGridModel.h"

class QLineEdit;
class QObject;
class TQelPropertyGrid;
class TQelQtPublishedProperties;

class TQelPropertyGridLink {
 public:
  TQelPropertyGridLink();
  ~TQelPropertyGridLink();

  // The grid (not owned; null: none, and the grid's own events come back).
  // Its editor events go to the functions: the dialog button of a row the
  // object left to the host, whether such a row's button is enabled, and
  // (may be empty) a value set in the grid: typed or chosen in its row
  // (editing) or from the row's dialog, and (may be empty) a value about to
  // be written by the grid.  The grid's host's own say over a written value
  // stays out while the link holds the grid: it concerns the host's objects.
  void SetGrid(TQelPropertyGrid* grid, std::function<bool(const std::string& property)> callEditor,
               std::function<bool(const std::string& property)> hasEditor,
               std::function<void(const std::string& property, bool editing)> valueChanged = nullptr,
               std::function<void(const std::string& property)> beforeWrite = nullptr);
  TQelPropertyGrid* Grid() const;
  // Shows the objects; empty: clears the grid.
  void Show(const std::vector<QObject*>& objects);
  void Clear() { Show({}); }
  void Refresh();
  // Whether the grid shows objects of this link.
  bool Showing() const;
  // The grid's value edit box when it has the focus, else null.
  QLineEdit* FocusedEdit() const;

 private:
  void Release();
  QPointer<TQelPropertyGrid> grid_;
  std::vector<std::unique_ptr<TQelQtPublishedProperties>> shown_;
  // The grid's events as its host had set them before the link took it.
  std::function<bool(const TQelPropertyRow&)> savedCallEditor_;
  std::function<bool(const TQelPropertyRow&)> savedEnableExternalEditor_;
  std::function<void(const TQelPropertyRow&)> savedValueChanged_;
  std::function<bool(const TQelPropertyRow&, const std::string&)> savedSetValue_;
};
