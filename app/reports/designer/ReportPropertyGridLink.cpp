/*
 * Connects a designer window's selection to a property grid it does not own. Show wraps each
 * object in an adapter, gives the grid raw pointers to them and keeps the adapters alive in
 * shown_. Release takes those pointers out of the grid again; it runs in the destructor and when
 * another grid is set.
 */
#include "app/reports/designer/ReportPropertyGridLink.h"

#include <QLineEdit>

#include "app/ui/propertygrid/QelPropertyGrid.h"
#include "app/ui/propertygrid/QelQtPublishedProperties.h"

ReportPropertyGridLink::ReportPropertyGridLink() = default;

ReportPropertyGridLink::~ReportPropertyGridLink() { Release(); }

void ReportPropertyGridLink::Release() {
  // The grid outlives the window: when it still shows the adapters it lets
  // go of them and of the window's events; another window's rows stay.
  if (grid_ == nullptr) return;
  // The rows are recognised by address: one inspected object pointing at an adapter in shown_ is
  // enough.
  bool ours = false;
  for (const TQelInspectedObject& o : grid_->Model().Objects())
    for (const auto& p : shown_) ours = ours || o.Properties == p.get();
  if (!ours) return;
  grid_->SetObjects({});
  TQelPropertyGridModel& model = grid_->Model();
  model.OnCallEditor = nullptr;
  model.OnEnableExternalEditor = nullptr;
  model.OnValueChanged = nullptr;
}

void ReportPropertyGridLink::SetGrid(TQelPropertyGrid* grid, std::function<bool(const std::string&)> callEditor,
                                     std::function<bool(const std::string&)> hasEditor) {
  if (grid != grid_) Release();
  grid_ = grid;
  if (grid_ == nullptr) return;
  TQelPropertyGridModel& model = grid_->Model();
  // The callbacks are captured by value, and an empty one answers false.
  model.OnCallEditor = [callEditor](const TQelPropertyRow& row) { return callEditor && callEditor(row.Property); };
  model.OnEnableExternalEditor = [hasEditor](const TQelPropertyRow& row) { return hasEditor && hasEditor(row.Property); };
  // Replaces a handler set earlier, so that one no longer runs.
  model.OnValueChanged = [](const TQelPropertyRow&) {};
}

TQelPropertyGrid* ReportPropertyGridLink::Grid() const { return grid_; }

void ReportPropertyGridLink::Show(const std::vector<QObject*>& objects) {
  std::vector<std::unique_ptr<TQelQtPublishedProperties>> shown;
  std::vector<TQelInspectedObject> inspected;
  for (QObject* o : objects) {
    // Each adapter lives on the heap, so the pointer given to the grid stays valid while the
    // vector grows and is moved into shown_.
    shown.push_back(std::make_unique<TQelQtPublishedProperties>(o));
    inspected.push_back({shown.back().get(), shown.back()->Inspectable()});
  }
  if (grid_ != nullptr) grid_->SetObjects(std::move(inspected));
  // The old rows are gone from the grid before their objects go.
  shown_ = std::move(shown);
}

void ReportPropertyGridLink::Refresh() {
  if (grid_ != nullptr) grid_->Refresh();
}

QLineEdit* ReportPropertyGridLink::FocusedEdit() const {
  if (grid_ == nullptr) return nullptr;
  QLineEdit* edit = grid_->ValueEdit();
  return edit != nullptr && edit->hasFocus() ? edit : nullptr;
}
