// The confirmation of a restructure: every change the designer will make,
// one row each, before anything is written.
#pragma once

#include <QDialog>

#include <vector>

#include "app/designers/model/table/VlnTableDesignRules.h"

class QPushButton;
class QTreeWidget;

class TTableStructureDifferenceDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TTableStructureDifferenceDlg(QWidget* parent = nullptr);

  void SetRows(const std::vector<VlnTableDesign::TChangeRow>& rows);

  QTreeWidget* ModificationsListView() const { return list_; }
  QPushButton* OkBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 private:
  QTreeWidget* list_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
};
