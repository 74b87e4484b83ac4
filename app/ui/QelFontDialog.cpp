/*
 * Builds a font dialog that translates a font and a colour into list rows, check boxes and an
 * editable size box, and back again. Setting a selection fills the controls, and their change
 * signals redraw the sample from what they now show. The controls themselves hold the choice;
 * size_ keeps the last usable point size given to the dialog, for when the size box holds no valid
 * number. QelChooseFont presets the dialog, runs it and hands the result back.
 */
#include "app/ui/QelFontDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFontInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/ui/QelMessageBox.h"

// The colour box lists these in this order; a colour is matched to its entry by value, not by
// name.
const TQelBasicColor kQelBasicColors[16] = {
    {"Schwarz", qRgb(0, 0, 0)},        {"Dunkelrot", qRgb(128, 0, 0)},  {"Grün", qRgb(0, 128, 0)},
    {"Olivgrün", qRgb(128, 128, 0)},   {"Marineblau", qRgb(0, 0, 128)}, {"Violett", qRgb(128, 0, 128)},
    {"Blaugrün", qRgb(0, 128, 128)},   {"Grau", qRgb(128, 128, 128)},   {"Silber", qRgb(192, 192, 192)},
    {"Rot", qRgb(255, 0, 0)},          {"Hellgrün", qRgb(0, 255, 0)},   {"Gelb", qRgb(255, 255, 0)},
    {"Blau", qRgb(0, 0, 255)},         {"Fuchsie", qRgb(255, 0, 255)},  {"Aquamarin", qRgb(0, 255, 255)},
    {"Weiß", qRgb(255, 255, 255)},
};

namespace {

// Style entries: bit 0 italic, bit 1 bold.
const char* const kStyles[] = {"Standard", "Kursiv", "Fett", "Fett Kursiv"};
// Suggestions for the size box; other sizes up to kMaxSize can be typed.
const int kSizes[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 22, 24, 26, 28, 36, 48, 72};
// The largest size whose character height still fits the record's 16 bits.
constexpr int kMaxSize = 1638;

QIcon Swatch(const QColor& color) {
  QPixmap pixmap(24, 12);
  pixmap.fill(color);
  QPainter painter(&pixmap);
  painter.setPen(Qt::black);
  // A one-pixel outline reaches one pixel past the given width and height, so 23 by 11 just frames
  // the 24 by 12 pixmap.
  painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
  return QIcon(pixmap);
}

// The buddy takes the focus when the letter marked with "&" in the text is pressed with Alt.
QLabel* Caption(const char* name, const char* text, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QString::fromUtf8(name));
  label->setBuddy(buddy);
  return label;
}

}  // namespace

TQelFontDialog::TQelFontDialog(QWidget* parent)
    : QDialog(parent),
      faces_(new QListWidget(this)),
      styles_(new QListWidget(this)),
      sizes_(new QComboBox(this)),
      underline_(new QCheckBox(QStringLiteral("&Unterstrichen"), this)),
      strikeOut_(new QCheckBox(QStringLiteral("&Durchgestrichen"), this)),
      colors_(new QComboBox(this)),
      sample_(new QLabel(QStringLiteral("AaBbYyZz"), this)),
      okBtn_(new QPushButton(QStringLiteral("OK"), this)),
      cancelBtn_(new QPushButton(QStringLiteral("Abbrechen"), this)) {
  setObjectName(QStringLiteral("QelFontDialog"));
  setWindowTitle(QStringLiteral("Schriftart"));
  faces_->setObjectName(QStringLiteral("FaceList"));
  styles_->setObjectName(QStringLiteral("StyleList"));
  sizes_->setObjectName(QStringLiteral("SizeBox"));
  underline_->setObjectName(QStringLiteral("UnderlineCheck"));
  strikeOut_->setObjectName(QStringLiteral("StrikeOutCheck"));
  colors_->setObjectName(QStringLiteral("ColorBox"));
  sample_->setObjectName(QStringLiteral("SampleLabel"));
  okBtn_->setObjectName(QStringLiteral("OKBtn"));
  cancelBtn_->setObjectName(QStringLiteral("CancelBtn"));

  faces_->addItems(QFontDatabase::families());
  for (const char* style : kStyles) styles_->addItem(QString::fromUtf8(style));
  sizes_->setEditable(true);
  // A typed size is used but does not become a new entry of the list.
  sizes_->setInsertPolicy(QComboBox::NoInsert);
  // The validator still lets unfinished input such as an empty box stand, which ChosenSize has to
  // deal with.
  sizes_->lineEdit()->setValidator(new QIntValidator(1, kMaxSize, sizes_));
  for (int size : kSizes) sizes_->addItem(QString::number(size));
  // The colour travels as the entry's data, where SetSelectedColor searches for it and
  // SelectedColor reads it.
  for (const TQelBasicColor& color : kQelBasicColors)
    colors_->addItem(Swatch(QColor(color.rgb)), QString::fromUtf8(color.name), QColor(color.rgb));
  sample_->setAlignment(Qt::AlignCenter);
  sample_->setMinimumHeight(60);
  okBtn_->setDefault(true);
  connect(okBtn_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
  connect(faces_, &QListWidget::currentRowChanged, this, [this] { UpdateSample(); });
  connect(styles_, &QListWidget::currentRowChanged, this, [this] { UpdateSample(); });
  connect(sizes_, &QComboBox::currentTextChanged, this, [this] { UpdateSample(); });
  connect(underline_, &QCheckBox::toggled, this, [this] { UpdateSample(); });
  connect(strikeOut_, &QCheckBox::toggled, this, [this] { UpdateSample(); });
  connect(colors_, &QComboBox::currentIndexChanged, this, [this] { UpdateSample(); });

  auto* choice = new QGridLayout;
  choice->addWidget(Caption("FaceLabel", "&Schriftart:", faces_, this), 0, 0);
  choice->addWidget(Caption("StyleLabel", "Schrift&schnitt:", styles_, this), 0, 1);
  choice->addWidget(Caption("SizeLabel", "Schrift&grad:", sizes_, this), 0, 2);
  choice->addWidget(faces_, 1, 0, 2, 1);
  choice->addWidget(styles_, 1, 1, 2, 1);
  choice->addWidget(sizes_, 1, 2);
  choice->setColumnStretch(0, 3);
  choice->setColumnStretch(1, 2);
  choice->setColumnStretch(2, 1);

  auto* effects = new QGroupBox(QStringLiteral("Effekte"), this);
  effects->setObjectName(QStringLiteral("EffectsBox"));
  auto* effectsLayout = new QVBoxLayout(effects);
  effectsLayout->addWidget(strikeOut_);
  effectsLayout->addWidget(underline_);
  effectsLayout->addWidget(Caption("ColorLabel", "&Farbe:", colors_, effects));
  effectsLayout->addWidget(colors_);
  effectsLayout->addStretch(1);
  auto* sampleBox = new QGroupBox(QStringLiteral("Beispiel"), this);
  sampleBox->setObjectName(QStringLiteral("SampleBox"));
  auto* sampleLayout = new QVBoxLayout(sampleBox);
  sampleLayout->addWidget(sample_);
  auto* lower = new QHBoxLayout;
  lower->addWidget(effects, 1);
  lower->addWidget(sampleBox, 2);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(okBtn_);
  buttons->addWidget(cancelBtn_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(choice, 1);
  layout->addLayout(lower);
  layout->addLayout(buttons);
  resize(430, 380);
  // Gives the controls a valid selection, and the sample its look, even if the caller sets neither
  // font nor colour.
  SetSelectedFont(font());
  SetSelectedColor(Qt::black);
}

void TQelFontDialog::SetSelectedFont(const QFont& font) {
  const QString family = font.family();
  // Ignores case, so "arial" finds "Arial".
  QList<QListWidgetItem*> found = faces_->findItems(family, Qt::MatchFixedString);
  if (found.isEmpty() && !family.isEmpty()) {
    // A family that is not installed gets its own entry at the top, so that accepting the dialog
    // unchanged keeps its name.
    faces_->insertItem(0, family);
    found = faces_->findItems(family, Qt::MatchFixedString);
  }
  if (!found.isEmpty()) faces_->setCurrentItem(found.first());
  // The row number is the style's bits: bold and italic give 1 | 2 = 3, "Fett Kursiv". The order
  // of kStyles must keep to this.
  styles_->setCurrentRow((font.italic() ? 1 : 0) | (font.bold() ? 2 : 0));
  // A font given in pixels: its size in points on this screen.
  const int points = font.pointSize() > 0 ? font.pointSize() : qRound(QFontInfo(font).pointSizeF());
  // A size outside the range is passed over, and the box shows the previous one again.
  if (points >= 1 && points <= kMaxSize) size_ = points;
  sizes_->setCurrentText(QString::number(size_));
  underline_->setChecked(font.underline());
  strikeOut_->setChecked(font.strikeOut());
  UpdateSample();
}

void TQelFontDialog::SetSelectedColor(const QColor& color) {
  // Drops the alpha value: a half-transparent red selects "Rot" and comes back opaque.
  const QRgb rgb = color.rgb();
  int index = -1;
  for (int i = 0; i < colors_->count(); ++i)
    if (colors_->itemData(i).value<QColor>().rgb() == rgb) index = i;
  if (index < 0) {
    // These entries stay for the life of the dialog; setting the same colour again finds its entry
    // instead of adding a second.
    colors_->addItem(Swatch(QColor(rgb)), QStringLiteral("Benutzerdefiniert"), QColor(rgb));
    index = colors_->count() - 1;
  }
  colors_->setCurrentIndex(index);
}

// The size box reports each change of its text, so this also runs on half-typed input. An empty
// box, "0" or "2000" gives size_ instead.
int TQelFontDialog::ChosenSize() const {
  bool ok = false;
  const int size = sizes_->currentText().toInt(&ok);
  return ok && size >= 1 && size <= kMaxSize ? size : size_;
}

QFont TQelFontDialog::SelectedFont() const {
  QFont font;
  // Without a current face the application's default family stays.
  if (faces_->currentItem() != nullptr) font.setFamily(faces_->currentItem()->text());
  // With no row selected currentRow is -1, whose bits are all set and would read as bold italic;
  // it counts as "Standard" instead.
  const int style = std::max(styles_->currentRow(), 0);
  font.setItalic((style & 1) != 0);
  font.setBold((style & 2) != 0);
  font.setPointSize(ChosenSize());
  font.setUnderline(underline_->isChecked());
  font.setStrikeOut(strikeOut_->isChecked());
  return font;
}

QColor TQelFontDialog::SelectedColor() const {
  return colors_->currentIndex() < 0 ? QColor(Qt::black) : colors_->currentData().value<QColor>();
}

void TQelFontDialog::UpdateSample() {
  sample_->setFont(SelectedFont());
  QPalette palette = sample_->palette();
  palette.setColor(QPalette::WindowText, SelectedColor());
  sample_->setPalette(palette);
}

// Font and colour are both start values and results; on cancel they stay untouched and the
// function returns false.
bool QelChooseFont(QWidget* parent, QFont& font, QColor& color) {
  TQelFontDialog dialog(parent);
  dialog.SetSelectedFont(font);
  dialog.SetSelectedColor(color);
  if (QelExecDialog(dialog) != QDialog::Accepted) return false;
  font = dialog.SelectedFont();
  color = dialog.SelectedColor();
  return true;
}
