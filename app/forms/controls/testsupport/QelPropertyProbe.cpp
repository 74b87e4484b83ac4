// The inspector probe of the control tests; see QelPropertyProbe.h.
#include "app/forms/controls/testsupport/QelPropertyProbe.h"

#include <QMetaEnum>
#include <QMetaProperty>
#include <QWidget>

#include <sstream>

#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelMaskControl.h"
#include "app/ui/testsupport/GoldenText.h"
#include "foundation/hvCodePage.h"

// Reads and writes a control's properties as text, combining Qt's meta-object with the control's
// own IQelInspectable answers. Reading starts from the Qt property's text, which the inspectable
// may then replace; writing asks the inspectable first and turns to the Qt property only when it
// declines. The probe puts the results for a whole control into one text, which the last function
// compares with a stored golden text.
std::string QelInspectorHostText(QObject* control, const char* name) {
  const QMetaObject* meta = control->metaObject();
  const int index = meta->indexOfProperty(name);
  if (index < 0) return "";
  const QMetaProperty property = meta->property(index);
  const QVariant value = property.read(control);
  if (property.isEnumType()) {
    const QMetaEnum e = property.enumerator();
    const int number = value.toInt();
    // Flags give all their set keys joined together. A single enum value without a key gives a
    // null pointer, which must not reach std::string, hence the test.
    return e.isFlag() ? e.valueToKeys(number).toStdString() : std::string(e.valueToKey(number) ? e.valueToKey(number) : "");
  }
  if (value.typeId() == QMetaType::QString) return QelQStringToAnsi(value.toString());
  // QVariant's own text would be "true" or "false"; the capitalised form is the one
  // QelInspectorWrite recognises.
  if (value.typeId() == QMetaType::Bool) return value.toBool() ? "True" : "False";
  return value.toString().toStdString();
}

bool QelInspectorWrite(QObject* control, const std::string& name, const std::string& text) {
  if (IQelInspectable* inspectable = QelInspectableOf(control)) {
    if (inspectable->SetPropertyValue(name, text)) return true;
  }
  const QMetaObject* meta = control->metaObject();
  const int index = meta->indexOfProperty(name.c_str());
  if (index < 0) return false;
  QMetaProperty property = meta->property(index);
  if (property.isEnumType()) {
    bool ok = false;
    const QMetaEnum e = property.enumerator();
    const int value = e.isFlag() ? e.keysToValue(text.c_str(), &ok) : e.keyToValue(text.c_str(), &ok);
    // A key the enum does not know leaves ok false, so nothing is written and the caller gets
    // false.
    return ok && property.write(control, value);
  }
  // Only the exact text "True" sets the property; anything else, "true" included, writes false.
  if (property.typeId() == QMetaType::Bool) return property.write(control, text == "True");
  return property.write(control, QelAnsiToQString(text));
}

// Gives one line per property with eight fields separated by tabs, or an empty text for a control
// that is not inspectable.
std::string QelInspectorProbe(QObject* control) {
  IQelInspectable* inspectable = QelInspectableOf(control);
  if (inspectable == nullptr) return "";
  std::ostringstream out;
  const QMetaObject* meta = control->metaObject();
  // Property indexes run on through the base classes, so starting at QWidget's count skips
  // everything inherited from QWidget and QObject.
  for (int i = QWidget::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
    const std::string name = meta->property(i).name();
    // The value is filled beforehand, so a property the inspectable leaves alone still shows its
    // Qt text.
    std::string display, value = QelInspectorHostText(control, name.c_str());
    inspectable->GetPropertyDisplayName(name, display);
    inspectable->GetPropertyValue(name, value);
    std::string list;
    for (const std::string& entry : inspectable->GetPropertyValues(name)) list += (list.empty() ? "" : ";") + entry;
    bool hasDialog = false;
    inspectable->HasPropertyDialog(name, hasDialog);
    out << name << "\t" << hvAnsiToUtf8(display) << "\t" << int(inspectable->GetPropertyEditorKind(name)) << "\t"
        << hvAnsiToUtf8(value) << "\t" << hvAnsiToUtf8(list) << "\t" << (inspectable->IsPropertyVisible(name) ? 1 : 0)
        << "\t" << (inspectable->IsPropertyReadOnly(name) ? 1 : 0) << "\t" << (hasDialog ? 1 : 0) << "\n";
  }
  return out.str();
}

bool QelMatchesGoldenText(const std::string& text, const std::string& name, std::string& message) {
  const ::testing::AssertionResult result = MatchesGoldenText(text, name);
  // The message is set only on a mismatch; after a match the caller's text stays as it was.
  if (!result) message = result.message();
  return static_cast<bool>(result);
}
