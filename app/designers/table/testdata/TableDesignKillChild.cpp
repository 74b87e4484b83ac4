// The process the kill tests of the table designer and the full-text
// wizard kill: it opens the test's database, works the window offscreen as
// a user would and presses the button that starts the restructure.  It is
// a program of its own because the test process runs Qt's threads, after
// which a forked child may only exec.
//
//   vln_table_design_kill_child designer <database folder> <A|B>
//     the designer restructures "Kunden" from the given layout to the other
//   vln_table_design_kill_child wizard <database folder>
//     the wizard builds a new keyword index of "Texte"
//
// Standard output is the test's pipe: 'b' just before the press, nothing
// else.  Exit code 0 when the window ended with its work done.
#include <unistd.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>
#include <exception>
#include <string>

#include "app/designers/table/VlnColumnPropsEditor.h"
#include "app/designers/table/VlnDiffDlg.h"
#include "app/designers/table/VlnFulltextWizard.h"
#include "app/designers/table/VlnTableDesigner.h"
#include "app/ui/QelApplication.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/UiTestEnvironment.h"
#include "components/database/VlnDatabase.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"

using VlnDataSet::TVlnTable;

namespace {

int report = -1;

void Begin() {
  const char b = 'b';
  if (::write(report, &b, 1) != 1) ::_exit(9);
}

// 0 when the window ended with its work done and asked nothing; what it
// asked goes to standard error.
int Outcome(bool done, const ScopedMessageAnswers& messages) {
  for (const TQelMessageRequest& m : messages.Asked()) std::fprintf(stderr, "asked: %s\n", m.text.toUtf8().constData());
  return done && messages.Asked().empty() ? 0 : 3;
}

void Type(QLineEdit* edit, const QString& text) {
  edit->setFocus();
  edit->selectAll();
  QTest::keyClicks(edit, text);
  emit edit->editingFinished();
}

void Select(TVlnTableDesigner& designer, int row) {
  designer.ColumnListView()->setCurrentItem(designer.ColumnListView()->topLevelItem(row));
}

// A: Nr, Name, Ort, Betrag, Alt (integer), Notiz.
// B: Nr, Kundenname, Ort, Betrag, Alt (string), Notiz, Neu.
int RunDesigner(TVlnTable& table, char from) {
  TVlnTableDesigner designer;
  designer.SetTable(&table);
  designer.show();
  Select(designer, 1);
  Type(designer.ColumnPage()->NameEdit(), from == 'A' ? "Kundenname" : "Name");
  Select(designer, 4);
  const int type = from == 'A' ? dtString : dtInteger;
  designer.ColumnPage()->DataTypeBox()->setCurrentIndex(type - 1);
  emit designer.ColumnPage()->DataTypeBox()->activated(type - 1);
  if (from == 'A') {
    Select(designer, 5);
    designer.AddColumnAction()->trigger();
    Select(designer, 6);
    Type(designer.ColumnPage()->NameEdit(), "Neu");
  } else {
    Select(designer, 6);
    designer.DeleteColumnAction()->trigger();
  }
  ScopedMessageAnswers messages;
  ScopedDialogAnswerer confirm([](QDialog& d) {
    auto* changes = qobject_cast<TTableStructureDifferenceDlg*>(&d);
    if (changes == nullptr) ::_exit(4);
    Begin();
    QTest::mouseClick(changes->OkBtn(), Qt::LeftButton);
  });
  QTest::mouseClick(designer.OkBtn(), Qt::LeftButton);
  return Outcome(designer.result() == QDialog::Accepted, messages);
}

int RunWizard(TVlnTable& table) {
  table.Open();
  TVlnFulltextWizard wizard;
  wizard.FinishPauseMs = 0;
  if (!wizard.SetTable(&table)) return 5;
  ScopedMessageAnswers messages;
  ScopedDialogAnswerer work([](QDialog& d) {
    auto& w = static_cast<TVlnFulltextWizard&>(d);
    if (w.ActivePage() == VlnFulltextWizard::wpChoose) {
      w.NewIndexRBtn()->click();
      QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    }
    w.TableSelectEdit()->setText(QStringLiteral("Worte"));
    w.FieldSelectEdit()->setText(QStringLiteral("Stichwörter"));
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    QTest::mouseClick(w.InsertAllBtn(), Qt::LeftButton);
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
    if (w.ActivePage() != VlnFulltextWizard::wpRun) ::_exit(6);
    Begin();
    QTest::mouseClick(w.NextBtn(), Qt::LeftButton);
  });
  const int result = wizard.Execute();
  return Outcome(result == 1, messages);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  // Whatever else the program prints must not reach the test's pipe.
  report = ::dup(1);
  ::dup2(2, 1);
  PrepareUiTestEnvironment();
  TQelApplication app(argc, argv);
  ApplyUiTestLook(app);
  SetQelDialogAnswerer([](QDialog& d) {
    std::fprintf(stderr, "unexpected dialog %s\n", d.objectName().toUtf8().constData());
    ::_exit(7);
  });
  SetQelMessageAnswerer([](const TQelMessageRequest& request) {
    std::fprintf(stderr, "unexpected message %s\n", request.text.toUtf8().constData());
    return static_cast<int>(idCancel);
  });
  const std::string mode = argv[1];
  if (VlnStartEngineInterface() != 0) return 10;
  try {
    TVlnDatabase database;
    database.SetDatabaseName("Db");
    database.SetLocation(argv[2]);
    database.SetConnected(true);
    TVlnTable table;
    table.SetDatabaseName("Db");
    if (mode == "designer" && argc == 4) {
      table.SetTableName("Kunden");
      return RunDesigner(table, argv[3][0]);
    }
    if (mode == "wizard") {
      table.SetTableName("Texte");
      return RunWizard(table);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 8;
  }
  return 2;
}
