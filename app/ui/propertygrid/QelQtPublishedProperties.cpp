/*
 * Reads and writes an object's Q_PROPERTYs as text through Qt's meta-object system. Listing runs
 * from the index FirstPublished gives and lets Describe classify each property, while reading and
 * writing find theirs by name in FindProperty, which applies the same lower bound. Writing calls
 * Describe again to choose the parser and its limits, so the kinds listed and the texts accepted
 * stay in step. The object is held by a QPointer: once it is destroyed the list is empty, reads
 * give "" and writes give false.
 */
#include "app/ui/propertygrid/QelQtPublishedProperties.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <QWidget>

#include "app/ui/QelAnsiText.h"

namespace {

// The first property the object's own classes declare.
int FirstPublished(const QMetaObject* meta) {
  // Qt numbers inherited properties first, so a base's propertyCount() is the index of the first
  // one declared below it. A plain QWidget therefore publishes nothing.
  for (const QMetaObject* m = meta; m != nullptr; m = m->superClass())
    if (m == &QWidget::staticMetaObject) return QWidget::staticMetaObject.propertyCount();
  return QObject::staticMetaObject.propertyCount();
}

bool FindProperty(QObject* object, const std::string& name, QMetaProperty& property) {
  if (object == nullptr) return false;
  const QMetaObject* meta = object->metaObject();
  const int index = meta->indexOfProperty(name.c_str());
  // An unknown name gives -1, so this one comparison refuses both unknown and inherited
  // properties.
  if (index < FirstPublished(meta)) return false;
  property = meta->property(index);
  return true;
}

std::vector<std::string> EnumNames(const QMetaEnum& e) {
  std::vector<std::string> names;
  for (int i = 0; i < e.keyCount(); ++i) names.emplace_back(e.key(i));
  return names;
}

TQelPublishedProperty Describe(const QMetaProperty& property) {
  TQelPublishedProperty published;
  published.Name = property.name();
  published.ReadOnly = !property.isWritable();
  // Comes before the switch because an enum has a type id of its own, which would fall to the
  // default and become a string.
  if (property.isEnumType()) {
    published.Kind = property.enumerator().isFlag() ? TQelPropertyKind::pkSet : TQelPropertyKind::pkEnumeration;
    published.Names = EnumNames(property.enumerator());
    return published;
  }
  switch (property.typeId()) {
    case QMetaType::Bool:
      published.Kind = TQelPropertyKind::pkBoolean;
      break;
    case QMetaType::Int:
      published.Kind = TQelPropertyKind::pkInteger;
      // SetPublishedText parses within these limits, which keeps its later cast to int from losing
      // anything.
      published.Minimum = INT32_MIN;
      published.Maximum = INT32_MAX;
      break;
    case QMetaType::UInt:
      published.Kind = TQelPropertyKind::pkInteger;
      published.Maximum = UINT32_MAX;
      break;
    default:
      published.Kind = TQelPropertyKind::pkString;
      break;
  }
  return published;
}

// A set's members are its flag values in key order: bit i of the set is
// the i-th key.
uint32_t FlagsToBits(const QMetaEnum& e, int value) {
  uint32_t bits = 0;
  // Bits follow key positions, not flag values: with keys worth 2 and 8, the value 8 gives bit 1.
  // A zero key is skipped since it would match every value, and a key of several bits needs them
  // all. The shift is defined only below 32.
  for (int i = 0; i < e.keyCount() && i < 32; ++i)
    if (e.value(i) != 0 && (value & e.value(i)) == e.value(i)) bits |= 1u << i;
  return bits;
}

}  // namespace

IQelInspectable* TQelQtPublishedProperties::Inspectable() const { return dynamic_cast<IQelInspectable*>(object_.data()); }

std::vector<TQelPublishedProperty> TQelQtPublishedProperties::GetPublishedProperties() {
  std::vector<TQelPublishedProperty> properties;
  if (object_ == nullptr) return properties;
  const QMetaObject* meta = object_->metaObject();
  for (int i = FirstPublished(meta); i < meta->propertyCount(); ++i) properties.push_back(Describe(meta->property(i)));
  return properties;
}

std::string TQelQtPublishedProperties::GetPublishedText(const std::string& name) {
  QMetaProperty property;
  if (!FindProperty(object_, name, property)) return "";
  const QVariant value = property.read(object_);
  if (property.isEnumType()) {
    const QMetaEnum e = property.enumerator();
    if (e.isFlag()) return QelSetText(EnumNames(e), FlagsToBits(e, value.toInt()));
    const char* key = e.valueToKey(value.toInt());
    return key != nullptr ? key : "";
  }
  // QVariant would spell these in lower case.
  if (property.typeId() == QMetaType::Bool) return value.toBool() ? "True" : "False";
  return QelQStringToAnsi(value.toString());
}

bool TQelQtPublishedProperties::SetPublishedText(const std::string& name, const std::string& text) {
  QMetaProperty property;
  if (!FindProperty(object_, name, property) || !property.isWritable()) return false;
  const TQelPublishedProperty published = Describe(property);
  switch (published.Kind) {
    case TQelPropertyKind::pkEnumeration: {
      const int index = QelParseEnumerationText(text, published.Names);
      // The index is a position in Names, in key order, so it is turned back into the enum's value
      // here.
      return index >= 0 && property.write(object_, property.enumerator().value(index));
    }
    case TQelPropertyKind::pkSet: {
      uint32_t bits = 0;
      if (!QelParseSetText(text, published.Names, bits)) return false;
      // Starts from zero, so the text replaces the old set. "[sdTop]" parses to bit 1, and key 1
      // has the value 2.
      int value = 0;
      for (size_t i = 0; i < published.Names.size() && i < 32; ++i)
        if ((bits & (1u << i)) != 0) value |= property.enumerator().value(static_cast<int>(i));
      return property.write(object_, value);
    }
    case TQelPropertyKind::pkBoolean: {
      bool flag = false;
      return QelParseBooleanText(text, flag) && property.write(object_, flag);
    }
    case TQelPropertyKind::pkInteger: {
      int64_t number = 0;
      if (!QelParseIntegerText(text, published.Minimum, published.Maximum, number)) return false;
      // The variant is built in the property's own type; 4278190085 fits uint but not int.
      return property.typeId() == QMetaType::UInt ? property.write(object_, static_cast<uint>(number))
                                                  : property.write(object_, static_cast<int>(number));
    }
    case TQelPropertyKind::pkString:
      break;
  }
  return property.write(object_, QelAnsiToQString(text));
}
