// The blob info window (TVlnBlobInfoForm, "Blob Info"): what a blob picture
// provider holds — its kind, where it comes from, its size — in a small
// stay-on-top window whose pop-up menu switches the stay-on-top style.
//
// Invariants: bound to a data source, the window chains its own data-change
// and update-data handlers in front of the source's and puts the source's
// back when it is destroyed (the source must outlive the window).
#pragma once

#include <QDialog>

#include <functional>

#include "components/base/DataSource.h"

class QAction;
class QMenu;
class QTreeWidget;
class TVlnBlobProvider;

class TVlnBlobInfoForm : public QDialog {
  Q_OBJECT

 public:
  explicit TVlnBlobInfoForm(QWidget* parent = nullptr);
  ~TVlnBlobInfoForm() override;

  // The caption becomes the provider's field name; the rows are refreshed.
  void SetProvider(TVlnBlobProvider* provider);
  void SetDataSource(TDataSource* source);
  void RefreshRows();

  QTreeWidget* List() const { return list_; }
  QMenu* PopupMenu() const { return menu_; }
  QAction* StayOnTopAction() const { return stayOnTop_; }
  bool StaysOnTop() const { return (windowFlags() & Qt::WindowStaysOnTopHint) != 0; }

 private:
  void ToggleStayOnTop();
  void Unbind();

  QTreeWidget* list_;
  QMenu* menu_;
  QAction* stayOnTop_;
  TVlnBlobProvider* provider_ = nullptr;
  TDataSource* source_ = nullptr;
  std::function<void(TDataSource&, TField*)> keptDataChange_;
  std::function<void(TDataSource&)> keptUpdateData_;
};
