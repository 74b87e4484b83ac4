// Works the procedure chooser "Makros" while the scope lasts: selects the
// procedure and presses "&Starten" (or "&Debuggen"); an empty name cancels.
#pragma once

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <string>

#include "app/forms/dialogs/QelProcedureDialog.h"
#include "app/ui/testsupport/ScopedAnswerers.h"

inline ScopedDialogAnswerer ChooseProcedure(const std::string& procedure, bool debug = false) {
  return ScopedDialogAnswerer([procedure, debug](QDialog& shown) {
    auto& dialog = dynamic_cast<TQelProcedureDialog&>(shown);
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Makros");
    if (procedure.empty()) {
      QTest::mouseClick(dialog.CancelBtn(), Qt::LeftButton);
      return;
    }
    dialog.FillList();
    const auto found = dialog.ProcedureList()->findItems(QString::fromStdString(procedure), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << procedure;
    dialog.ProcedureList()->setCurrentItem(found[0]);
    QTest::mouseClick(debug ? dialog.DebugBtn() : dialog.StartBtn(), Qt::LeftButton);
  });
}
