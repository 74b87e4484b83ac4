#include "app/ui/propertygrid/QelPropertyGridLink.h"

#include <QLineEdit>

#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/propertygrid/QelQtPublishedProperties.h"

TQelPropertyGridLink::TQelPropertyGridLink() = default;

TQelPropertyGridLink::~TQelPropertyGridLink() { Release(); }

bool TQelPropertyGridLink::Showing() const {
  if (grid_ == nullptr) return false;
  for (const TQelInspectedObject& o : grid_->Model().Objects())
    for (const auto& p : shown_)
      if (o.Properties == p.get()) return true;
  return false;
}

void TQelPropertyGridLink::Release() {
  // The grid outlives the window: when it still shows the objects it lets
  // go of them; another window's rows stay.  Its host's events come back,
  // or its own editors would stay dead once a designer had the grid.
  if (grid_ == nullptr) return;
  if (Showing()) grid_->SetObjects({});
  TQelPropertyGridModel& model = grid_->Model();
  model.OnCallEditor = std::move(savedCallEditor_);
  model.OnEnableExternalEditor = std::move(savedEnableExternalEditor_);
  model.OnValueChanged = std::move(savedValueChanged_);
  model.OnSetValue = std::move(savedSetValue_);
  savedCallEditor_ = nullptr;
  savedEnableExternalEditor_ = nullptr;
  savedValueChanged_ = nullptr;
  savedSetValue_ = nullptr;
  grid_ = nullptr;
}

void TQelPropertyGridLink::SetGrid(TQelPropertyGrid* grid, std::function<bool(const std::string&)> callEditor,
                                   std::function<bool(const std::string&)> hasEditor,
                                   std::function<void(const std::string&, bool)> valueChanged,
                                   std::function<void(const std::string&)> beforeWrite) {
  if (grid != grid_) {
    Release();
    if (grid != nullptr) {
      TQelPropertyGridModel& model = grid->Model();
      savedCallEditor_ = model.OnCallEditor;
      savedEnableExternalEditor_ = model.OnEnableExternalEditor;
      savedValueChanged_ = model.OnValueChanged;
      savedSetValue_ = model.OnSetValue;
    }
  }
  grid_ = grid;
  if (grid_ == nullptr) return;
  TQelPropertyGridModel& model = grid_->Model();
  model.OnCallEditor = [callEditor](const TQelPropertyRow& row) { return callEditor && callEditor(row.Property); };
  model.OnEnableExternalEditor = [hasEditor](const TQelPropertyRow& row) {
    return hasEditor && hasEditor(row.Property);
  };
  // The grid writes the value itself: the host's handling (a project
  // item's rename) must not take a designer's row for its own.
  model.OnSetValue = [beforeWrite](const TQelPropertyRow& row, const std::string&) {
    if (beforeWrite) beforeWrite(row.Property);
    return false;
  };
  TQelPropertyGrid* owner = grid_;
  model.OnValueChanged = [valueChanged, owner](const TQelPropertyRow& row) {
    if (valueChanged) valueChanged(row.Property, !owner->Model().ChangedInDialog());
  };
}

TQelPropertyGrid* TQelPropertyGridLink::Grid() const { return grid_; }

void TQelPropertyGridLink::Show(const std::vector<QObject*>& objects) {
  std::vector<std::unique_ptr<TQelQtPublishedProperties>> shown;
  std::vector<TQelInspectedObject> inspected;
  for (QObject* o : objects) {
    shown.push_back(std::make_unique<TQelQtPublishedProperties>(o));
    inspected.push_back({shown.back().get(), shown.back()->Inspectable()});
  }
  if (grid_ != nullptr) grid_->SetObjects(std::move(inspected));
  // The old rows are gone from the grid before their objects go.
  shown_ = std::move(shown);
}

void TQelPropertyGridLink::Refresh() {
  if (grid_ != nullptr) grid_->Refresh();
}

QLineEdit* TQelPropertyGridLink::FocusedEdit() const {
  if (grid_ == nullptr) return nullptr;
  QLineEdit* edit = grid_->ValueEdit();
  return edit != nullptr && edit->hasFocus() ? edit : nullptr;
}
