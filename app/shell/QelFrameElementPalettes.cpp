// The element palettes of the bottom panel while forms are designed: the
// standard palette, made on first use, and one palette per table shared by
// the designers of that table's forms.  Their classes are the designers',
// reached through the installed form editors; see QelFrame.h.
#include <QTabWidget>
#include <QVariant>

#include <algorithm>

#include "app/shell/QelFormEditors.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelStandardForm.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelAnsiText.h"

namespace {

const char* const kTableNameProperty = "TableName";

std::string PaletteTable(const QWidget* palette) {
  return palette->property(kTableNameProperty).toByteArray().toStdString();
}

}  // namespace

void TQelFrame::ShowElementPalettes(TQelStandardForm* editor) {
  IQelFormEditors* editors = QelFormEditors();
  const int standardTab = debuggerPages_->indexOf(standardElementsPage_);
  const int tableTab = debuggerPages_->indexOf(tableElementPage_);
  debuggerPages_->setTabVisible(standardTab, true);
  if (editors != nullptr && elementPalette_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).isEmpty())
    editors->CreateStandardElementPalette(elementPalette_);
  const std::string table = editors != nullptr ? editors->EditorTableName(*editor) : std::string();
  // Kept on the window: when it is destroyed only its base is left to ask.
  editor->setProperty(kTableNameProperty, QByteArray::fromStdString(table));
  debuggerPages_->setTabText(tableTab, QelAnsiToQString(table));
  QWidget* shown = nullptr;
  for (QWidget* palette : tableElementPalettes_) {
    const bool mine = shown == nullptr && QelSameText(PaletteTable(palette), table);
    palette->setVisible(mine);
    if (mine) shown = palette;
  }
  if (shown == nullptr && editors != nullptr) {
    if (QWidget* palette = editors->CreateTableElementPalette(*editor, tableElementPage_)) {
      palette->setProperty(kTableNameProperty, QByteArray::fromStdString(table));
      tableElementPalettes_.push_back(palette);
      palette->show();
    }
  }
  debuggerPages_->setTabVisible(tableTab, true);
  const int current = debuggerPages_->currentIndex();
  if (current != standardTab && current != tableTab) debuggerPages_->setCurrentIndex(standardTab);
}

void TQelFrame::HideElementPalettes() {
  debuggerPages_->setTabVisible(debuggerPages_->indexOf(standardElementsPage_), false);
  debuggerPages_->setTabVisible(debuggerPages_->indexOf(tableElementPage_), false);
}

void TQelFrame::ReleaseTableElementPalette(TQelStandardForm* editor) {
  IQelFormEditors* editors = QelFormEditors();
  if (editors == nullptr) return;
  if (!editor->property(kTableNameProperty).isValid()) return;
  const std::string table = PaletteTable(editor);
  for (int i = 0; i < GetWindowCount(); ++i) {
    TQelStandardForm* other = GetWindow(i);
    if (other != nullptr && other != editor && other->WindowKind == 4 && other->EditorFlag != 0 &&
        QelSameText(editors->EditorTableName(*other), table))
      return;
  }
  auto found = std::find_if(tableElementPalettes_.begin(), tableElementPalettes_.end(),
                            [&](QWidget* palette) { return QelSameText(PaletteTable(palette), table); });
  if (found == tableElementPalettes_.end()) return;
  QWidget* palette = *found;
  tableElementPalettes_.erase(found);
  delete palette;
}
