// TTableElementsFrm: one table in the data model window — a small framed
// window inside the window's scrolling area, captioned with the table's
// base name, listing the table's columns with their types.
//
// A mouse press anywhere in it (title or list) activates it before the
// press is handled, so that the data model window's commands act on the
// table the user points at.
#pragma once

#include <QFrame>

#include <functional>
#include <string>

class QLabel;
class QTreeWidget;
namespace VlnDataSet {
class TVlnTable;
}

class TTableElementsFrm : public QFrame {
  Q_OBJECT

 public:
  explicit TTableElementsFrm(QWidget* parent = nullptr);

  // Keeps the table, takes its base name as caption and fills the list.
  void SetTable(VlnDataSet::TVlnTable* table);
  VlnDataSet::TVlnTable* Table() const { return table_; }
  // The table's columns in definition order: name and type description.
  void RefreshColumns();

  QString Caption() const;
  void SetCaption(const QString& caption);
  // Draws the title bar active or inactive.
  void SetTitleActive(bool active);
  bool TitleActive() const { return active_; }

  QTreeWidget* TableElementsListView() const { return list_; }
  QLabel* TitleBar() const { return title_; }

  std::function<void(TTableElementsFrm*)> OnActivate;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* title_;
  QTreeWidget* list_;
  VlnDataSet::TVlnTable* table_ = nullptr;
  bool active_ = false;
};
