// The blob info window (see VlnBlobInfoForm.h).
#include "app/ui/VlnBlobInfoForm.h"

#include <QAction>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "components/pictures/VlnBlobProvider.h"

// The rows are made once with empty values; RefreshRows later fills column 1 by row number.
TVlnBlobInfoForm::TVlnBlobInfoForm(QWidget* parent) : QDialog(parent) {
  setObjectName("BlobInfoForm");
  setWindowTitle("Blob Info");
  // The window starts on top although its menu item starts unchecked, so the first click only
  // brings the two into line.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);
  list_ = new QTreeWidget(this);
  list_->setObjectName("ListView");
  list_->setRootIsDecorated(false);
  list_->setColumnCount(2);
  list_->setHeaderLabels({QString::fromUtf8("Eigenschaft"), QString::fromUtf8("Wert")});
  list_->setColumnWidth(0, 100);
  list_->setColumnWidth(1, 150);
  for (const char* name : {"Typ", "Quelle", "Größe"})
    new QTreeWidgetItem(list_, QStringList{QString::fromUtf8(name), QString()});
  list_->setContextMenuPolicy(Qt::CustomContextMenu);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(list_);
  menu_ = new QMenu(this);
  menu_->setObjectName("PopupMenu");
  stayOnTop_ = menu_->addAction(QString::fromUtf8("Immer im &Vordergrund"));
  stayOnTop_->setObjectName("StayOnTop");
  stayOnTop_->setCheckable(true);
  stayOnTop_->setChecked(false);
  // The check mark is managed here: the first click keeps the window on
  // top and checks the item, the next one makes it a normal window.
  connect(stayOnTop_, &QAction::triggered, this, [this] { ToggleStayOnTop(); });
  // The position arrives in viewport coordinates, so it is the viewport, not the tree, that maps
  // it to the screen.
  connect(list_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { menu_->popup(list_->viewport()->mapToGlobal(at)); });
}

// The installed handlers capture this, so they must be off the source before the window is gone.
TVlnBlobInfoForm::~TVlnBlobInfoForm() { Unbind(); }

// Gives the source its kept handlers back and forgets it. Without a bound source it does nothing,
// so it may be called repeatedly.
void TVlnBlobInfoForm::Unbind() {
  if (source_ == nullptr) return;
  source_->OnDataChange = keptDataChange_;
  source_->OnUpdateData = keptUpdateData_;
  keptDataChange_ = nullptr;
  keptUpdateData_ = nullptr;
  source_ = nullptr;
}

void TVlnBlobInfoForm::ToggleStayOnTop() {
  // triggered() has flipped the check already: checked now means it was
  // unchecked before the click.
  const bool onTop = stayOnTop_->isChecked();
  // Changing a window flag hides a visible window, so it has to be shown again; one that was
  // hidden stays hidden.
  const bool wasVisible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  if (wasVisible) show();
}

// A null provider empties the values but leaves the caption as it was. The pointer is kept, not
// owned.
void TVlnBlobInfoForm::SetProvider(TVlnBlobProvider* provider) {
  provider_ = provider;
  if (provider_) setWindowTitle(QString::fromStdString(provider_->FieldName()));
  RefreshRows();
}

void TVlnBlobInfoForm::SetDataSource(TDataSource* source) {
  // Unbinding first matters even for the same source: otherwise the window's own handler would be
  // kept as the earlier one and would call itself without end.
  Unbind();
  if (source == nullptr) return;
  source_ = source;
  keptDataChange_ = source->OnDataChange;
  keptUpdateData_ = source->OnUpdateData;
  // The rows are refreshed before the kept handler runs, and that one may be empty.
  source->OnDataChange = [this](TDataSource& s, TField* field) {
    RefreshRows();
    if (keptDataChange_) keptDataChange_(s, field);
  };
  source->OnUpdateData = [this](TDataSource& s) {
    RefreshRows();
    if (keptUpdateData_) keptUpdateData_(s);
  };
}

// Values start empty, so whatever the provider cannot tell clears the old text in its row.
void TVlnBlobInfoForm::RefreshRows() {
  QString type, origin, size;
  if (provider_) {
    type = QString::fromStdString(provider_->Description());
    const TVlnPicture* picture = provider_->GetPicture();
    // Without a graphic the origin stays blank, even if the provider has a link file.
    if (picture != nullptr && picture->Graphic() != nullptr)
      origin = provider_->IsEmbedded() ? QString::fromUtf8("Eingebettet") : QString::fromStdString(provider_->LinkFile());
    if (provider_->GetSize() > 0) size = QString("%1 Byte").arg(provider_->GetSize());
  }
  // The indexes follow the order in which the constructor made the rows: Typ, Quelle, Größe.
  list_->topLevelItem(0)->setText(1, type);
  list_->topLevelItem(1)->setText(1, origin);
  list_->topLevelItem(2)->setText(1, size);
}
