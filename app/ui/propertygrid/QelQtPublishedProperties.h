// The published properties of a Qt object for the object inspector: the
// Q_PROPERTYs its own classes declare (those of QWidget and QObject are not
// published), as the form controls publish theirs.  Texts go in and out as
// Windows-1252; enumerations by their value names, flags as a set
// "[a,b]".  A property without a setter is read-only.
#pragma once

#include <QPointer>

#include "app/shell/model/QelPublishedProperties.h"

class TQelQtPublishedProperties : public IQelPublishedProperties {
 public:
  explicit TQelQtPublishedProperties(QObject* object) : object_(object) {}

  std::vector<TQelPublishedProperty> GetPublishedProperties() override;
  std::string GetPublishedText(const std::string& name) override;
  bool SetPublishedText(const std::string& name, const std::string& text) override;

  // The object, and what it answers of IQelInspectable (null: nothing), as
  // the grid takes them.
  QObject* Object() const { return object_; }
  IQelInspectable* Inspectable() const;

 private:
  QPointer<QObject> object_;
};
