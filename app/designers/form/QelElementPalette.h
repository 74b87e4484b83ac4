// TQelElementPalette: a panel listing control prototypes by icon and name,
// from which new controls are dragged onto a form being designed.  The
// frame keeps one palette of standard elements and one per table with a
// prototype per field.
//
// A drag carries the palette and the row, never the prototype itself: a
// drop asks PrototypeOf, which answers only for a palette that is still
// alive and a row it still lists, so data from another program or from a
// palette cleared meanwhile is refused.
//
// Invariants: Names, the prototypes and the image indexes are parallel
// lists in insertion order; the prototypes belong to the palette, live
// under a hidden holder and are never shown.
#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

#include <string>
#include <vector>

class QListWidget;
class QMimeData;

class TQelElementPalette : public QWidget {
  Q_OBJECT

 public:
  explicit TQelElementPalette(QWidget* owner = nullptr);
  ~TQelElementPalette() override;

  // The MIME type of a palette drag.
  static const char* const kMimeType;

  // Appends a prototype (a control that supports IQelMaskControl; the
  // palette takes it) and refreshes the list unless an update is running.
  void AddElement(QWidget* prototype, const std::string& name, int imageIndex);
  void BeginUpdate() { updating_ = true; }
  void EndUpdate();
  // Empties the lists (freeing the prototypes) and the list view.
  void Clear();
  void SetImages(const QList<QIcon>& images);
  // The list view anew: one item per prototype, in insertion order.
  void Refresh();

  QListWidget* ListView() const { return listView_; }
  // The parent the prototypes are created under (hidden).
  QWidget* PrototypeParent() const { return holder_; }
  int Count() const { return static_cast<int>(names_.size()); }
  const std::string& Name(int row) const { return names_[row]; }
  QWidget* Prototype(int row) const { return prototypes_[row]; }
  // The base name of the table a table palette belongs to; empty for the
  // standard palette.
  std::string TableName;

  // The data a drag of the row carries (the caller owns it).
  QMimeData* MimeData(int row) const;
  // The prototype a drag's data names: nullptr unless it comes from a
  // living palette, names a listed row and that prototype supports
  // IQelMaskControl.
  static QWidget* PrototypeOf(const QMimeData* data);

 private:
  QListWidget* listView_;
  QWidget* holder_;
  QList<QIcon> images_;
  std::vector<std::string> names_;
  std::vector<QWidget*> prototypes_;
  std::vector<int> imageIndexes_;
  bool updating_ = false;
};

// The frame's standard palette: the 20 prototypes in their order, with
// the standard element images.
void QelFillStandardElementPalette(TQelElementPalette& palette);

// A field of a table, as its palette lists it.
struct TQelPaletteField {
  std::string Name;
  uint8_t DataType = 0;
};
// A table's palette: one prototype per field in order, the field's element
// kind bound to it, captioned with the field's name, within one update.
void QelFillTableElementPalette(TQelElementPalette& palette, const std::vector<TQelPaletteField>& fields);

// The 25 x 25 images of the standard elements (by image index, 0 to 18)
// and of the table elements (element type − 1, 0 to 9), drawn in code.
QList<QIcon> QelStandardElementImages();
QList<QIcon> QelTableElementImages();
