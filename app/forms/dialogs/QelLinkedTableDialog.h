// "Verknüpfungen": the tables linked to the current table of a data
// window, each with the link column it is reached through, from which the
// user picks the table whose linked records are to be shown or entered.
// An entry reads "TABLE (über Base.Field)" (the bracket names the link
// column and the table it belongs to) or, for a table joined through the
// session's link model, the bare table name.  The list is built when it
// is first needed after the database or the table changed.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

class QListWidget;
class QPushButton;
class TVlnDatabase;
namespace VlnDataSet {
class TVlnTable;
}

// The entries for the current table among the data sets of the database,
// sorted, each once.  With linksOnly neither relation columns nor the link
// model count.
std::vector<std::string> QelLinkedTableEntries(TVlnDatabase& database, VlnDataSet::TVlnTable& current, bool linksOnly);

class TQelLinkedTableDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelLinkedTableDialog(QWidget* parent = nullptr);

  void SetDatabase(TVlnDatabase* database);
  void SetTable(VlnDataSet::TVlnTable* table);
  bool LinksOnly = false;

  int GetTableCount();
  // The selected entry's table (up to its first blank, without folder).
  std::string GetSelectedTableName() const;
  // The bracket's table and field; both empty without one.
  void GetSelection(std::string& table, std::string& field) const;
  // The chosen link column when it is the current table's, else empty.
  std::string GetSelectedLinkField() const;
  // The chosen link column when it is the other table's, else empty.
  std::string GetForeignLinkField() const;

  QListWidget* TableList() const { return list_; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Fill();
  std::string SelectedText() const;

  bool filled_ = false;
  TVlnDatabase* database_ = nullptr;
  VlnDataSet::TVlnTable* table_ = nullptr;
  QListWidget* list_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
};
