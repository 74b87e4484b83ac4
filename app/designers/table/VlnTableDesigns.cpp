/*
 * Runs the table designer and the fulltext wizard as modal dialogs on a table the caller owns.
 * Each call builds its own dialog on the stack, hands it the table's address and reads results
 * back before the dialog is destroyed.
 */
#include "app/designers/table/VlnTableDesigns.h"

#include "app/designers/table/VlnFulltextWizard.h"
#include "app/designers/table/VlnTableDesigner.h"
#include "app/ui/QelMessageBox.h"

bool TVlnTableDesigns::DesignTable(QWidget* owner, VlnDataSet::TVlnTable& table, bool newTable,
                                   std::u16string& typedKey) {
  TVlnTableDesigner designer(owner);
  designer.SetTable(&table);
  designer.SetNewTable(newTable);
  const bool ok = QelExecDialog(designer) == QDialog::Accepted;
  // On cancel typedKey keeps whatever the caller had in it.
  if (ok) typedKey = designer.TypedKey();
  return ok;
}

void TVlnTableDesigns::ShowTableStructure(QWidget* owner, VlnDataSet::TVlnTable& table) {
  TVlnTableDesigner designer(owner);
  designer.SetTable(&table);
  designer.SetNewTable(false);
  designer.SetReadOnly(true);
  QelExecDialog(designer);
}

bool TVlnTableDesigns::FulltextIndexWizard(QWidget* owner, VlnDataSet::TVlnTable& table,
                                           std::string& newKeywordTable) {
  // Cleared first, so a refused table, a cancel or a run outside new-index mode all leave the name
  // empty.
  newKeywordTable.clear();
  TVlnFulltextWizard wizard(owner);
  // The frame's own caption for the wizard it runs.
  wizard.setWindowTitle(QStringLiteral("Fulltext Index"));
  if (!wizard.SetTable(&table)) return false;
  const bool ok = wizard.Execute() == 1;
  if (ok && wizard.NewIndexMode()) newKeywordTable = wizard.KeywordTableName();
  return ok;
}

// Built on the first call; later calls return the same object.
TVlnTableDesigns& VlnTableDesigns() {
  static TVlnTableDesigns designs;
  return designs;
}
