// "Makros": the procedures of a script module a user can start, sorted;
// starting one closes the dialog with idYes ("&Starten", or a double
// click), "&Debuggen" with idNo (hidden and disabled as made), cancelling
// with QDialog::Rejected.
#pragma once

#include <QDialog>
#include <QString>

#include <string>

class QListWidget;
class QPushButton;
class TVlnEasyModule;

class TQelProcedureDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelProcedureDialog(QWidget* parent = nullptr);

  // Set by the caller before showing (not owned).
  void SetModule(TVlnEasyModule* module) { module_ = module; }
  // The selected procedure, empty without a selection.
  QString SelectedProcedure() const;
  // Fills the list from the module; showing does this too.
  void FillList();

  QListWidget* ProcedureList() const { return list_; }
  QPushButton* StartBtn() const { return startBtn_; }
  QPushButton* DebugBtn() const { return debugBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TVlnEasyModule* module_ = nullptr;
  QListWidget* list_;
  QPushButton* startBtn_;
  QPushButton* debugBtn_;
  QPushButton* cancelBtn_;
};

// The chooser as the frame's macro runs ask it: shows the module's macros;
// with "&Starten" (or a double click) the chosen procedure and debug off,
// with "&Debuggen" debug on; false when cancelled or nothing was chosen.
bool QelChooseProcedure(TQelProcedureDialog& dialog, TVlnEasyModule& module, std::string& procedure, bool& debug);
