// The object inspector's grid model over one or more adapters, for the
// tests: rows read and set as the grid shows and takes them.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/ui/propertygrid/QelPropertyGridModel.h"
#include "app/ui/propertygrid/QelQtPublishedProperties.h"

class QObject;

class PropertyGridHarness {
 public:
  explicit PropertyGridHarness(std::vector<QObject*> objects);

  std::string Dump();
  // The row's shown value; "<none>" when the property has no row.
  std::string Value(const std::string& property);
  bool HasRow(const std::string& property);
  // "set", "refused" or "readonly", as the grid answers a typed or chosen text.
  std::string Set(const std::string& property, const std::string& text);
  // The row's dialog button; true when the value changed.
  bool CallEditor(const std::string& property);
  // What the host's editor was asked for (the default handling), in order.
  std::vector<std::string> HostEditorCalls;

 private:
  std::vector<std::unique_ptr<TQelQtPublishedProperties>> properties_;
  TQelPropertyGridModel model_;
};
