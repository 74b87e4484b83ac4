// The dialog in which the user chooses where a job goes: the preview, the
// printer, or a file as Windows text, DOS text or HTML.  The frame sets
// the element's name and a file name, runs it, and reads the target, the
// file format and the file name back (codes below).
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class TQelPrintPreviewDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelPrintPreviewDialog(QWidget* parent = nullptr);

  // The label: "Drucken von " and the name.
  void SetCaption(const QString& name);
  void SetFileName(const QString& name);
  // Shows the dialog modally (through the dialog answerer in tests); true
  // on OK.
  bool Execute();
  // 1 printer, 2 preview, 3 file.
  int32_t GetTarget() const;
  // 1 DOS text, 3 HTML, 2 otherwise.
  int32_t GetFileFormat() const;
  // The edit's name; a name without an extension gets ".html" (HTML) or
  // ".txt" in the edit first.  An empty name stays empty.
  QString GetFileName();
  // The open dialog's filter entry for the checked format, from 1.
  int BrowseFilterIndex() const;

  QLabel* LabelPrintWhat() const { return labelPrintWhat_; }
  QLabel* LabelPrinterName() const { return labelPrinterName_; }
  QLabel* LabelPrinterPort() const { return labelPrinterPort_; }
  QRadioButton* RadioButtonPreview() const { return radioButtonPreview_; }
  QRadioButton* RadioButtonPrinter() const { return radioButtonPrinter_; }
  QRadioButton* WindowsTextRadioButton() const { return windowsTextRadioButton_; }
  QRadioButton* DosTextRadioButton() const { return dosTextRadioButton_; }
  QRadioButton* HtmlRadioButton() const { return htmlRadioButton_; }
  QLineEdit* EditFileName() const { return editFileName_; }
  QPushButton* ButtonSearchFile() const { return buttonSearchFile_; }
  QPushButton* ButtonSetupPrinter() const { return buttonSetupPrinter_; }
  QPushButton* ButtonOk() const { return buttonOk_; }
  QPushButton* ButtonCancel() const { return buttonCancel_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowPrinter();
  void RadioClicked();
  void SetupPrinter();
  void SearchFile();

  QLabel* labelPrintWhat_;
  QLabel* labelPrinterName_;
  QLabel* labelPrinterPort_;
  QRadioButton* radioButtonPreview_;
  QRadioButton* radioButtonPrinter_;
  QRadioButton* windowsTextRadioButton_;
  QRadioButton* dosTextRadioButton_;
  QRadioButton* htmlRadioButton_;
  QLineEdit* editFileName_;
  QPushButton* buttonSearchFile_;
  QPushButton* buttonSetupPrinter_;
  QPushButton* buttonOk_;
  QPushButton* buttonCancel_;
};
