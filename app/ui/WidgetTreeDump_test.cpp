// The test helper is checked where its users are: a dump of a small tree.
#include "app/ui/testsupport/WidgetTreeDump.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

// The expected text fixes the format: two spaces of indent for each level, "-" for a widget
// without a name, and a position for children only.
TEST(WidgetTreeDump, ListsClassNameTextGeometryAndState) {
  QWidget top;
  top.setObjectName("Top");
  top.setWindowTitle("Fenster");
  top.setGeometry(0, 0, 200, 100);
  auto* group = new QGroupBox("Gruppe", &top);
  group->setObjectName("Group");
  group->setGeometry(5, 5, 190, 90);
  // The line break and the quotes must come out escaped, so that each widget stays on one line.
  auto* label = new QLabel("Zeile 1\n\"2\"", group);
  label->setGeometry(10, 20, 50, 30);
  auto* edit = new QLineEdit("Text", group);
  edit->setObjectName("Edit");
  edit->setGeometry(70, 20, 100, 22);
  edit->setEnabled(false);
  auto* check = new QCheckBox("Ja", group);
  check->setObjectName("Check");
  check->setGeometry(10, 60, 40, 20);
  // Hidden explicitly, so showing the top window leaves it hidden; its siblings become visible
  // with their parent.
  check->hide();
  top.show();
  EXPECT_EQ(DumpWidgetTree(&top),
            "QWidget Top \"Fenster\" 200x100 visible enabled\n"
            "  QGroupBox Group \"Gruppe\" 5,5 190x90 visible enabled\n"
            "    QLabel - \"Zeile 1\\n\\\"2\\\"\" 10,20 50x30 visible enabled\n"
            "    QLineEdit Edit \"Text\" 70,20 100x22 visible disabled\n"
            "    QCheckBox Check \"Ja\" 10,60 40x20 hidden enabled\n");
}
