// The question whether a picture file is embedded in the document or only
// linked, asked by the picture control's load command and the form
// designer's picture loading.  One instance lives for the whole run
// (QelPictureOptionDialog()); tests answer it through the dialog answerer.
#pragma once

#include <QDialog>

class QRadioButton;

class TQelPictureOptionDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TQelPictureOptionDialog(QWidget* parent = nullptr);
  // True when "Einbetten" is selected.
  bool GetEmbed() const;
  QRadioButton* EmbedButton() const { return embed_; }
  QRadioButton* LinkButton() const { return link_; }
  // Each showing starts with "Einbetten" selected.
  int Ask();

 private:
  QRadioButton* embed_;
  QRadioButton* link_;
};

// The program's one dialog, made on first use (the start-up makes it).
TQelPictureOptionDialog& QelPictureOptionDialog();
