/*
 * Shows control prototypes in a list view and turns a dragged row into a short text that names the
 * palette by address and the row by number. AddElement fills three parallel lists, and Refresh
 * rebuilds the view from them. The constructor and destructor keep a set of living palettes,
 * against which PrototypeOf checks a drop before it reads the palette. The two fill functions
 * empty a palette, then add prototypes created under its hidden holder between BeginUpdate and
 * EndUpdate. The image functions draw icon lists whose positions are the image indexes given to
 * AddElement.
 */
#include "app/designers/form/QelElementPalette.h"

#include <QByteArray>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include <set>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelMaskControl.h"
#include "app/forms/model/QelMaskElement.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/ui/QelAnsiText.h"

const char* const TQelElementPalette::kMimeType = "application/x-qel-element-palette";

namespace {

// The palettes alive now: a drag's data is taken only from one of them.
std::set<const TQelElementPalette*>& LivePalettes() {
  // Built on first use, so it exists before the first palette registers. It has no lock because Qt
  // confines widgets to the GUI thread.
  static std::set<const TQelElementPalette*> palettes;
  return palettes;
}

// The list view whose drag carries the palette and the row.
class PaletteListView : public QListWidget {
 public:
  // The palette passes itself here while it is still being constructed, so only its pointer is
  // kept and none of its methods are called.
  PaletteListView(TQelElementPalette* palette, QWidget* parent) : QListWidget(parent), palette_(palette) {
    setObjectName(QStringLiteral("ListView"));
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setWrapping(false);
    setWordWrap(false);
    setIconSize(QSize(25, 25));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(true);
    // The view takes no drops, so a user cannot reorder the items and an item's row stays its
    // index in the palette's parallel lists.
    setDragDropMode(QAbstractItemView::DragOnly);
    setFrameShape(QFrame::NoFrame);
    setBackgroundRole(QPalette::Button);
  }

 protected:
  // QListWidget's model calls this when a drag starts. Only the first item is carried, and a null
  // result means that no drag begins.
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
    if (items.isEmpty()) return nullptr;
    return palette_->MimeData(row(items.front()));
  }

 private:
  TQelElementPalette* palette_;
};

// Writes the address in hexadecimal and the row in decimal: a palette at 0x1a2b and row 3 give
// "1a2b:3". PrototypeOf parses the same layout, so the two must change together.
QByteArray EncodeDrag(const TQelElementPalette* palette, int row) {
  return QByteArray::number(static_cast<qulonglong>(reinterpret_cast<quintptr>(palette)), 16) + ':' +
         QByteArray::number(row);
}

// One image: a frame in the element's colour and its short sign.
QIcon DrawImage(const QString& sign, const QColor& colour) {
  QPixmap pixmap(25, 25);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setPen(colour.darker(160));
  painter.setBrush(colour.lighter(170));
  // A one pixel outline makes drawRect cover one pixel more than its size, here x 1 to 23 and y 3
  // to 21. The text rectangle below is therefore 23 by 19 and centres the sign in the whole frame.
  painter.drawRect(1, 3, 22, 18);
  QFont font = painter.font();
  // Signs of three characters such as "img" get the smaller font to fit the frame; "OK" keeps 10
  // pixels.
  font.setPixelSize(sign.size() > 2 ? 8 : 10);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(colour.darker(200));
  painter.drawText(QRect(1, 3, 23, 19), Qt::AlignCenter, sign);
  // Painting has to end before the icon copies the pixmap.
  painter.end();
  return QIcon(pixmap);
}

}  // namespace

TQelElementPalette::TQelElementPalette(QWidget* owner)
    : QWidget(owner), listView_(new PaletteListView(this, this)), holder_(new QWidget(this)) {
  setObjectName(QStringLiteral("ElementPalette"));
  resize(200, 100);
  setBackgroundRole(QPalette::Button);
  setAutoFillBackground(true);
  holder_->setObjectName(QStringLiteral("Prototypes"));
  // Hidden explicitly, the holder stays hidden when the palette is shown, and so do the prototypes
  // below it. It is also left out of the layout.
  holder_->hide();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(listView_);
  LivePalettes().insert(this);
}

// Unregisters before the QWidget destructor frees the children, so no drop can resolve to a
// palette being torn down. Remaining prototypes go with the holder.
TQelElementPalette::~TQelElementPalette() { LivePalettes().erase(this); }

// A null prototype is ignored, which keeps the three lists equally long. Outside an update each
// call rebuilds the whole view: 20 single adds create 1 + 2 + ... + 20 = 210 items, against 20
// within one update.
void TQelElementPalette::AddElement(QWidget* prototype, const std::string& name, int imageIndex) {
  if (prototype == nullptr) return;
  prototype->hide();
  prototype->setParent(holder_);
  names_.push_back(name);
  prototypes_.push_back(prototype);
  imageIndexes_.push_back(imageIndex);
  if (!updating_) Refresh();
}

// The running update is a flag, not a counter: after nested BeginUpdate calls the first EndUpdate
// already ends it.
void TQelElementPalette::EndUpdate() {
  Refresh();
  updating_ = false;
}

// Deleting a prototype also detaches it from the holder, so it is not freed twice. The images and
// a running update are left as they are.
void TQelElementPalette::Clear() {
  listView_->clear();
  for (QWidget* prototype : prototypes_) delete prototype;
  names_.clear();
  prototypes_.clear();
  imageIndexes_.clear();
}

// Rebuilds the view even during an update, because existing items only get their icons in Refresh.
void TQelElementPalette::SetImages(const QList<QIcon>& images) {
  images_ = images;
  Refresh();
}

void TQelElementPalette::Refresh() {
  listView_->clear();
  for (size_t i = 0; i < names_.size(); ++i) {
    auto* item = new QListWidgetItem(QelAnsiToQString(names_[i]), listView_);
    const int image = imageIndexes_[i];
    // An index outside the list leaves the item without an icon: with 19 images, 18 has one, while
    // 19 and -1 have none.
    if (image >= 0 && image < images_.size()) item->setIcon(images_[image]);
    item->setData(Qt::UserRole, static_cast<int>(i));
  }
}

// The row is not checked here; PrototypeOf checks it against the count at the time of the drop.
QMimeData* TQelElementPalette::MimeData(int row) const {
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kMimeType), EncodeDrag(this, row));
  return data;
}

QWidget* TQelElementPalette::PrototypeOf(const QMimeData* data) {
  if (data == nullptr || !data->hasFormat(QString::fromLatin1(kMimeType))) return nullptr;
  const QList<QByteArray> parts = data->data(QString::fromLatin1(kMimeType)).split(':');
  // Exactly one colon is required; "zz" yields a single part and is refused.
  if (parts.size() != 2) return nullptr;
  bool addressOk = false;
  bool rowOk = false;
  const quintptr address = static_cast<quintptr>(parts[0].toULongLong(&addressOk, 16));
  const int row = parts[1].toInt(&rowOk);
  if (!addressOk || !rowOk) return nullptr;
  // Compared as addresses only: nothing is dereferenced that is not alive.
  for (const TQelElementPalette* palette : LivePalettes()) {
    if (reinterpret_cast<quintptr>(palette) != address) continue;
    // The parse accepts a sign, so "-1" arrives as a valid number and the lower bound is needed
    // too.
    if (row < 0 || row >= palette->Count()) return nullptr;
    QWidget* prototype = palette->Prototype(row);
    // AddElement does not check for the control interface, so a prototype without it is listed but
    // refused here.
    return QelMaskControlOf(prototype) != nullptr ? prototype : nullptr;
  }
  return nullptr;
}

// ---- the frame's palettes

void QelFillStandardElementPalette(TQelElementPalette& palette) {
  // The image is a position in QelStandardElementImages and may repeat, as 8 and 4 do. Only
  // indexes are passed on: icons appear once the caller has given the palette its images.
  struct Row {
    const char* caption;
    const char* className;
    int image;
  };
  static const Row rows[] = {
      {"Rahmen", "TQelLabeledBevel", 0},
      {"Beschriftung", "TQelLabel", 1},
      {"Tabelle", "TQelDataGrid", 3},
      {"Schalter", "TQelButton", 4},
      {"Linie", "TQelLine", 5},
      {"Formel", "TQelFormulaLabel", 16},
      {"Referenz", "TQelReferenceLabel", 18},
      {"Register", "TQelPageControl", 7},
      {"Zeitgeber", "TQelTimer", 6},
      {"Eingabefeld", "TQelDBEdit", 8},
      {"Blob", "TQelImage", 9},
      {"Kontrollkästchen", "TQelDBCheckBox", 10},
      {"Optionsfeld", "TQelDBRadioGroup", 11},
      {"Kombinationsfeld", "TQelDBComboBox", 12},
      {"Memo", "TQelDBMemo", 13},
      {"Kalender", "TQelDBDateTimePicker", 14},
      {"Nachschlagefeld", "TQelDBLookupTableEdit", 17},
      {"Relationsfeld", "TQelDBRelationEdit", 8},
      {"Memo Editor", "TQelDBMemoButton", 4},
      {"Blob Editor", "TQelDBImageButton", 4},
  };
  palette.Clear();
  palette.BeginUpdate();
  // A class for which the factory returns null is skipped, and later rows move up. Captions are
  // converted from UTF-8 to the 8-bit text that Refresh converts back.
  for (const Row& row : rows)
    if (QWidget* prototype = QelCreateControlOfClass(row.className, palette.PrototypeParent()))
      palette.AddElement(prototype, QelQStringToAnsi(QString::fromUtf8(row.caption)), row.image);
  palette.EndUpdate();
}

// Fields for which no element or control can be made are left out, so a row number need not equal
// the field's position in the input.
void QelFillTableElementPalette(TQelElementPalette& palette, const std::vector<TQelPaletteField>& fields) {
  palette.Clear();
  palette.BeginUpdate();
  for (const TQelPaletteField& field : fields) {
    const int16_t type = QelElementTypeForField(field.DataType);
    std::unique_ptr<TQelMaskElement> element = QelCreateMaskElement(type);
    if (!element) continue;
    // The field is bound before the control is created, because the control is built from this
    // element.
    if (auto* bound = dynamic_cast<TQelMaskField*>(element.get())) bound->DataField = field.Name;
    QWidget* prototype = CreateControlForElement(*element, nullptr, palette.PrototypeParent(), nullptr);
    if (prototype == nullptr) continue;
    // Element types count from 1 and images from 0: type 3 takes image 2, the "x" of
    // QelTableElementImages.
    palette.AddElement(prototype, field.Name, type - 1);
  }
  palette.EndUpdate();
}

// Order is the contract here: inserting a sign shifts the index of each one after it. QPixmap
// needs a running GUI application, so this cannot serve a static initialiser.
QList<QIcon> QelStandardElementImages() {
  struct Sign {
    const char* text;
    QColor colour;
  };
  const Sign signs[] = {
      {"[ ]", QColor(128, 128, 128)},  // 0 frame
      {"A", QColor(0, 0, 160)},        // 1 label
      {"...", QColor(96, 96, 96)},     // 2
      {"#", QColor(0, 112, 0)},        // 3 grid
      {"OK", QColor(96, 64, 0)},       // 4 button
      {"/", QColor(64, 64, 64)},       // 5 line
      {"T", QColor(160, 0, 160)},      // 6 timer
      {"P", QColor(0, 96, 128)},       // 7 page control
      {"ab", QColor(0, 64, 160)},      // 8 edit
      {"img", QColor(160, 96, 0)},     // 9 picture
      {"x", QColor(0, 128, 64)},       // 10 check box
      {"o", QColor(0, 128, 128)},      // 11 radio group
      {"v", QColor(64, 0, 160)},       // 12 combo box
      {"M", QColor(128, 64, 64)},      // 13 memo
      {"31", QColor(160, 0, 0)},       // 14 date
      {"...", QColor(96, 96, 96)},     // 15
      {"f", QColor(128, 0, 64)},       // 16 formula
      {"?", QColor(0, 96, 96)},        // 17 lookup
      {"->", QColor(0, 0, 128)},       // 18 reference
  };
  QList<QIcon> images;
  for (const Sign& sign : signs) images << DrawImage(QString::fromLatin1(sign.text), sign.colour);
  return images;
}

// Position is the element type minus one, so the order must follow the type numbers. These indexes
// differ from the standard ones: "x" is 2 here and 10 there.
QList<QIcon> QelTableElementImages() {
  const char* const signs[] = {"ab", "img", "x", "v", "o", "?", "31", "1..", "M", "->"};
  QList<QIcon> images;
  for (const char* sign : signs) images << DrawImage(QString::fromLatin1(sign), QColor(0, 64, 128));
  return images;
}
