// Typing into a row of one of the menu designer's inspectors as a person
// does: the row selected, its text replaced key by key, Return.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <string>

#include "app/ui/propertygrid/QelPropertyGrid.h"

inline void TypeIntoInspector(TQelPropertyGrid* grid, const std::string& property, const QString& text) {
  const int row = grid->Model().FindRow(property);
  ASSERT_GE(row, 0) << property;
  grid->SelectRow(row);
  QLineEdit* edit = grid->ValueEdit();
  ASSERT_NE(edit, nullptr) << property;
  // Typed keys are not to be completed from the value list.
  if (grid->ValueList() != nullptr) grid->ValueList()->setCompleter(nullptr);
  edit->setFocus();
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(edit, Qt::Key_Backspace);
  QTest::keyClicks(edit, text);
  QTest::keyClick(edit, Qt::Key_Return);
}
