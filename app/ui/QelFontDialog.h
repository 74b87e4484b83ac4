// The font dialog "Schriftart": face, style, size, underline, strike-out
// and one of the 16 basic colours, with a sample.  Qt's own dialog has no
// colour, which the formats of forms and grids keep beside their font.
//
// The chosen font goes into the 50-byte font record through QelFontRecord:
// the bytes Qt has no value for (width, escapement, orientation,
// character set, precisions, quality, pitch and family) are written 0.
#pragma once

#include <QColor>
#include <QDialog>
#include <QFont>

#include "app/ui/QelFontRecord.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

class TQelFontDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelFontDialog(QWidget* parent = nullptr);

  // The font and colour the dialog shows.  A face the font database does
  // not list and a colour that is none of the basic ones are offered as
  // extra entries, so OK keeps them.
  void SetSelectedFont(const QFont& font);
  void SetSelectedColor(const QColor& color);
  // What the controls hold now.
  QFont SelectedFont() const;
  QColor SelectedColor() const;
  TQelFontBytes SelectedFontRecord() const { return QelFontToRecord(SelectedFont()); }

  QListWidget* FaceList() const { return faces_; }
  QListWidget* StyleList() const { return styles_; }
  QComboBox* SizeBox() const { return sizes_; }
  QCheckBox* UnderlineCheck() const { return underline_; }
  QCheckBox* StrikeOutCheck() const { return strikeOut_; }
  QComboBox* ColorBox() const { return colors_; }
  QLabel* SampleLabel() const { return sample_; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 private:
  void UpdateSample();
  int ChosenSize() const;

  QListWidget* faces_;
  QListWidget* styles_;
  QComboBox* sizes_;
  QCheckBox* underline_;
  QCheckBox* strikeOut_;
  QComboBox* colors_;
  QLabel* sample_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
  // The size kept when the size box holds no usable number.
  int size_ = 10;
};

struct TQelBasicColor {
  const char* name;
  QRgb rgb;
};
// The 16 basic colours in the dialog's order.
extern const TQelBasicColor kQelBasicColors[16];

// Runs the dialog on font and color; on OK both take the user's choice and
// true is returned, on Cancel both stay as they were.
bool QelChooseFont(QWidget* parent, QFont& font, QColor& color);
