#include "app/reports/adapters/testsupport/PropertyGridHarness.h"

#include "app/ui/propertygrid/QelPropertyGridModel.h"
#include "app/ui/propertygrid/QelQtPublishedProperties.h"

struct PropertyGridHarness::Impl {
  std::vector<std::unique_ptr<TQelQtPublishedProperties>> properties;
  TQelPropertyGridModel model;
};

PropertyGridHarness::PropertyGridHarness(std::vector<QObject*> objects) : impl_(std::make_unique<Impl>()) {
  std::vector<TQelInspectedObject> inspected;
  for (QObject* o : objects) {
    impl_->properties.push_back(std::make_unique<TQelQtPublishedProperties>(o));
    inspected.push_back({impl_->properties.back().get(), impl_->properties.back()->Inspectable()});
  }
  impl_->model.OnCallEditor = [this](const TQelPropertyRow& row) {
    HostEditorCalls.push_back(row.Property);
    return false;
  };
  impl_->model.SetObjects(std::move(inspected));
}

PropertyGridHarness::~PropertyGridHarness() = default;

std::string PropertyGridHarness::Dump() {
  impl_->model.Refresh();
  return impl_->model.Dump();
}

std::string PropertyGridHarness::Value(const std::string& property) {
  impl_->model.Refresh();
  const int row = impl_->model.FindRow(property);
  return row < 0 ? "<none>" : impl_->model.Rows()[row].Value;
}

bool PropertyGridHarness::HasRow(const std::string& property) {
  impl_->model.Refresh();
  return impl_->model.FindRow(property) >= 0;
}

std::string PropertyGridHarness::Set(const std::string& property, const std::string& text) {
  impl_->model.Refresh();
  switch (impl_->model.SetValue(impl_->model.FindRow(property), text)) {
    case TQelSetOutcome::Set: return "set";
    case TQelSetOutcome::ReadOnly: return "readonly";
    case TQelSetOutcome::Refused: break;
  }
  return "refused";
}

bool PropertyGridHarness::CallEditor(const std::string& property) {
  impl_->model.Refresh();
  return impl_->model.CallEditor(impl_->model.FindRow(property));
}
