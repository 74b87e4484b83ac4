/*
 * Puts each adapter behind its published properties, feeds them to the grid model and turns the
 * model's answers into plain text. Each read or edit refreshes the model first, so changes a test
 * makes directly on the objects are seen.
 */
#include "app/reports/adapters/testsupport/PropertyGridHarness.h"

PropertyGridHarness::PropertyGridHarness(std::vector<QObject*> objects) {
  std::vector<TQelInspectedObject> inspected;
  for (QObject* o : objects) {
    properties_.push_back(std::make_unique<TQelQtPublishedProperties>(o));
    // The model gets bare pointers; properties_ keeps their targets alive.
    inspected.push_back({properties_.back().get(), properties_.back()->Inspectable()});
  }
  model_.OnCallEditor = [this](const TQelPropertyRow& row) {
    HostEditorCalls.push_back(row.Property);
    return false;
  };
  model_.SetObjects(std::move(inspected));
}

std::string PropertyGridHarness::Dump() {
  model_.Refresh();
  return model_.Dump();
}

std::string PropertyGridHarness::Value(const std::string& property) {
  model_.Refresh();
  const int row = model_.FindRow(property);
  return row < 0 ? "<none>" : model_.Rows()[row].Value;
}

bool PropertyGridHarness::HasRow(const std::string& property) {
  model_.Refresh();
  return model_.FindRow(property) >= 0;
}

std::string PropertyGridHarness::Set(const std::string& property, const std::string& text) {
  model_.Refresh();
  // A property without a row gives a negative index, which the model refuses.
  switch (model_.SetValue(model_.FindRow(property), text)) {
    case TQelSetOutcome::Set: return "set";
    case TQelSetOutcome::ReadOnly: return "readonly";
    case TQelSetOutcome::Refused: break;
  }
  return "refused";
}

bool PropertyGridHarness::CallEditor(const std::string& property) {
  model_.Refresh();
  return model_.CallEditor(model_.FindRow(property));
}
