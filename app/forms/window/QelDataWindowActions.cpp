/*
 * Turns one static table of definitions into the data window's actions and runs the work behind
 * them. The constructor creates an action per definition, adds icon, tag and shortcuts, and hooks
 * into the application for focus changes and key events. A triggered action goes to Execute, which
 * offers its name to a chain of handlers until one takes it, and then refreshes the states.
 * UpdateActions recomputes enabled and checked states from the window's modes, rights, table and
 * focused control. Ctrl+Delete, Ctrl+Home and Ctrl+End take a shorter route through the event
 * filter. Detach has to cut the application hooks before the window's own part is destroyed.
 */
#include "app/forms/window/QelDataWindowActions.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>

#include <map>

#include "app/forms/controls/QelComboBox.h"
#include "app/forms/controls/QelDataGrid.h"
#include "app/forms/controls/QelEdit.h"
#include "app/forms/controls/QelLookupTableEdit.h"
#include "app/forms/controls/QelMemo.h"
#include "app/forms/tools/QelFieldListDialog.h"
#include "app/forms/tools/QelTableStructureForm.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowCommandTable.h"
#include "app/forms/window/QelDataWindowControllers.h"
#include "app/forms/window/QelDataWindowLinks.h"
#include "app/shell/QelTableTools.h"
#include "app/ui/QelMessageBox.h"
#include "components/table/VlnTable.h"
#include "engine/api/VlnEngineApi.h"
#include "foundation/hvCodePage.h"

namespace {

// The images, by index: the label each draws.
enum TImage {
  // The enumerators index both kImageLabels and the icon list built from it, so a new image needs
  // its label at the same position. For example, imFindNext is 8, and label 8 is "F3".
  // imImageCount must stay last, because it sizes the array.
  imCut, imCopy, imPaste, imAppend, imEdit, imDeleteRecord, imSearch, imReplace, imFindNext, imFirst,
  imPrevious, imNext, imLast, imPrevMarker, imNextMarker, imSwitchMark, imRemoveMarks, imPrevPage,
  imNextPage, imFormView, imSortOrder, imMarkedOnly, imAllRecords, imExit, imHelp, imImageCount
};

// Too many labels fail to compile, but one too few compiles and leaves a null pointer in the last
// place.
const char* const kImageLabels[imImageCount] = {
    "X", "C", "V", "+", "E", "-", "?", "R", "F3", "|<", "<", ">", ">|", "*<", ">*", "*", "0",
    "P<", ">P", "F", "S", "M", "A", "Q", "H"};

// The work of the window's own handlers, by action name.
const char* const kNotAvailable = "Diese Funktion ist noch nicht verfügbar";

}  // namespace

// The names are the keys that the shortcut table, UpdateActions and ExecuteOwn use, so renaming a
// row here means renaming it there too. Names and categories are read as Latin-1 and should stay
// plain ASCII, while captions and hints are read as UTF-8.
const std::vector<TQelDataWindowActionDef>& QelDataWindowActionDefs() {
  // Built at the first call and kept for the program's life, so the returned reference stays
  // valid. In a caption a single & marks the access key and && shows a real ampersand, as in
  // "Suchen && &Ersetzen...".
  static const std::vector<TQelDataWindowActionDef> defs = {
      {"ActEditUndo", "&Rückgängig", "Rückgängig", 24321, "Edit", -1, false},
      {"ActEditCut", "Ausschneiden", "Ausschneiden", 24322, "Edit", imCut, false},
      {"ActEditCopy", "&Kopieren", "Kopieren", 24323, "Edit", imCopy, false},
      {"ActEditPaste", "&Einfügen", "Einfügen", 24324, "Edit", imPaste, false},
      {"ActEditDelete", "&Löschen", "Löschen", 24326, "Edit", -1, false},
      {"ActEditCopyFieldData", "&Feldinhalte kopieren...", "Feldinhalte kopieren", 10515, "Edit", -1, false},
      {"ActEditAppendRecords", "&Neue Datensätze eingeben", "Neue Datensätze eingeben", 10510, "Edit", imAppend, true},
      {"ActEditCloneRecord", "&Datensatz duplizieren", "Datensatz duplizieren", 10513, "Edit", -1, false},
      {"ActEditEditRecords", "Datensätze &ändern", "Datensätze ändern", 10511, "Edit", imEdit, true},
      {"ActEditDeleteRecord", "Datensatz l&öschen", "Datensatz löschen", 10512, "Edit", imDeleteRecord, false},
      {"ActEditDeleteMarkedRecords", "&Markierte Datensätze löschen", "Markierte Datensätze löschen", 10514, "Edit", -1,
       false},
      {"ActEditAppendLinkedRecords", "Neue &verknüpfte Datensätze eingeben...",
       "Neue verknüpfte Datensätze eingeben...", 10557, "Edit", -1, false},
      {"ActEditAddLinkedRecords", "K&opplung...", "", 10555, "Edit", -1, false},
      {"ActEditUndoRecord", "R&ückgängig: Datensatz", "Änderungen am Datensatz zurücknehmen", 10570, "Edit", -1, false},
      {"ActEditGetCachedValue", "Letzen Wert eintragen", "", 0, "Edit", -1, false},
      {"ActEditDesignForm", "ActEditDesignForm", "", 10426, "Obsolete", -1, false},
      {"ActFileImportDataSets", "Datensätze &importieren...", "Datensätze importieren", 10502, "File", -1, false},
      {"ActFileExportDataSets", "Datensätze &exportieren...", "Datensätze exportieren", 10503, "File", -1, false},
      {"ActFileTableList", "<Tabellenliste>", "", 10504, "File", -1, false},
      {"ActFileSetupPrinter", "Drucker einrichten...", "Drucker einrichten", 12008, "File", -1, false},
      {"ActFileSettings", "Einstellungen...", "Einstellungen", 12009, "File", -1, false},
      {"ActFileUserSettings", "Anwendereinstellungen", "", 12001, "File", -1, false},
      {"ActFileExit", "Beenden", "Programm beenden", 12002, "File", imExit, false},
      {"ActSearchIndexList", "<Indexliste>", "", 10561, "Search", -1, false},
      {"ActSearchByCondition", "Mit &Bedingung...", "Suchen mit Bedingung", 10522, "Search", imSearch, false},
      {"ActSearchByKeyword", "Nach &Stichwörtern...", "Stichwortsuche über Volltextindex", 10533, "Search", -1, false},
      {"ActSearchReplace", "Suchen && &Ersetzen...", "Suchen und Ersetzen", 10532, "Search", imReplace, false},
      {"ActSearchFindNext", "&Weitersuchen", "Suche wiederholen", 10523, "Search", imFindNext, false},
      {"ActSearchFirst", "&Anfang der Tabelle", "Gehe zum ersten Datensatz der Tabelle", 10524, "Search", imFirst, false},
      {"ActSearchPrevious", "&Vorheriger Datensatz", "Gehe zum vorherigen Datensatz", 10525, "Search", imPrevious, false},
      {"ActSearchNext", "&Nächster Datensatz", "Gehe zum nächsten Datensatz", 10526, "Search", imNext, false},
      {"ActSearchLast", "&Ende der Tabelle", "Gehe zum letzten Datensatz der Tabelle", 10527, "Search", imLast, false},
      {"ActSearchRecordNo", "&Satznummer...", "Gehe zum Datensatz mit der Nummer", 10528, "Search", -1, false},
      {"ActSearchRecordId", "A&uto-Nummer...", "", 0, "Search", -1, false},
      {"ActSearchPrevMarker", "V&orherige Markierung", "Gehe zur vorherigen Markierung", 10530, "Search", imPrevMarker,
       false},
      {"ActSearchNextMarker", "N&ächste Markierung", "Gehe zur nächsten Markierung", 10529, "Search", imNextMarker, false},
      {"ActSearchMarkDuplicates", "&Doppelte Einträge markieren", "Doppelte Einträge markieren", 10531, "Search", -1,
       false},
      {"ActSearchSwitchMark", "Markierung &umschalten", "Markierung umschalten", 10516, "Search", imSwitchMark, true},
      {"ActSearchRemoveMarks", "&Alle Markierungen entfernen", "Alle Markierungen entfernen", 10517, "Search",
       imRemoveMarks, false},
      {"ActSearchSortMarkedRecords", "Ma&rkierte Datensätze sortieren...", "Markierte Datensätze sortieren", 10518,
       "Search", -1, false},
      {"ActViewForm", "&Formularansicht", "Zwischen Formular- und Tabellenansicht umschalten", 10541, "View",
       imFormView, true},
      {"ActViewSortorder", "&Sortierung...", "Sortierung einstellen", 10520, "View", imSortOrder, false},
      {"ActViewMarkedOnly", "Nur &markierte Datensätze", "Zeigt nur die markierten Datensätze an", 10540, "View",
       imMarkedOnly, false},
      {"ActViewAllRecords", "&Alle Datensätze", "Zeigt alle vorhandenen Datensätze an", 10549, "View", imAllRecords,
       false},
      {"ActViewLinkedRecords", "&Verknüpfte Datensätze...", "Verknüpfte Datensätze anzeigen", 10556, "View", -1, false},
      {"ActViewFirstPage", "&Erste Seite", "Erste Seite des Formulares anzeigen", 10545, "View", -1, false},
      {"ActViewPrevPage", "&Vorherige Seite", "Vorherige Seite des Formulares anzeigen", 10547, "View", imPrevPage,
       false},
      {"ActViewNextPage", "&Nächste Seite", "Nächste Seite des Formulares anzeigen", 10546, "View", imNextPage, false},
      {"ActViewLastPage", "&Letzte Seite", "Letzte Seite des Formulares anzeigen", 10581, "View", -1, false},
      {"ActViewStatistics", "S&tatistik...", "Tabellenstatistik anzeigen", 10551, "View", -1, false},
      {"ActViewLinks", "&Verknüpfungen...", "Verknüpfungen anzeigen", 12006, "View", -1, false},
      {"ActViewNetMonitor", "&Netzmonitor...", "Netzmonitor anzeigen", 10553, "View", -1, false},
      {"ActViewTableStructure", "&Tabellenstruktur...", "Tabellenstruktur anzeigen", 12000, "View", -1, false},
      {"ActRunDial", "&Wählen...", "Feldinhalt als Telefonnummer wählen", 10554, "Run", -1, false},
      {"ActRunMacro", "&Makro...", "Makro ausführen", 10436, "Run", -1, false},
      {"ActRunStopMacro", "Makro &abbrechen", "Makro stoppen", 10441, "Run", -1, false},
      {"ActRunMacroList", "<Makroliste>", "", 10505, "Run", -1, false},
      {"ActPrintFonts", "Schriftart...", "Standard Schriftart einstellen", 12015, "Print", -1, false},
      {"ActPrintJobList", "<Jobliste>", "", 10558, "Print", -1, false},
      {"ActHelpContent", "Inhalt", "Hilfe anzeigen", 12013, "Help", imHelp, false},
      {"ActHelpUsage", "Hilfe verwenden", "", 12010, "Help", -1, false},
      {"ActHelpInfo", "Info...", "", 12011, "Help", -1, false},
      {"ActWindowCascade", "Ü&berlappend", "", 24361, "Window", -1, false},
      {"ActWindowTileVertical", "Übereinander", "", 24362, "Window", -1, false},
      {"ActWindowTileHorizontal", "Nebeneinander", "", 0, "Window", -1, false},
      {"ActWindowArrangeIcons", "Symbole anordnen", "", 24364, "Window", -1, false},
      {"ActWindowCloseAll", "&Alle Schließen", "", 24365, "Window", -1, false},
      {"ActWindowClose", "&Schließen", "", 11999, "Window", -1, false},
      {"ActWindowMinimize", "&Minimieren", "", 0, "Window", -1, false},
  };
  return defs;
}

namespace {

// The standard shortcuts, the first the one shown.
const std::map<std::string, QList<QKeySequence>>& StandardShortcuts() {
  // An action without an entry gets an empty shortcut list from AssignActionTags. Cut and copy
  // have none here, since Qt's line edits handle Ctrl+X and Ctrl+C themselves. Ctrl+Delete,
  // Ctrl+Home and Ctrl+End are missing too, because WindowKeyWork decides them by the focused
  // control.
  static const std::map<std::string, QList<QKeySequence>> keys = {
      {"ActEditPaste", {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
      {"ActEditAppendRecords", {QKeySequence(Qt::CTRL | Qt::Key_N)}},
      {"ActEditCloneRecord", {QKeySequence(Qt::CTRL | Qt::Key_D)}},
      {"ActEditEditRecords", {QKeySequence(Qt::CTRL | Qt::Key_E), QKeySequence(Qt::CTRL | Qt::Key_Adiaeresis)}},
      {"ActEditAddLinkedRecords", {QKeySequence(Qt::Key_F4)}},
      {"ActEditUndoRecord", {QKeySequence(Qt::Key_Escape)}},
      {"ActEditGetCachedValue", {QKeySequence(Qt::CTRL | Qt::Key_K)}},
      {"ActFileExit", {QKeySequence(Qt::ALT | Qt::Key_F4)}},
      {"ActSearchByCondition", {QKeySequence(Qt::CTRL | Qt::Key_F)}},
      {"ActSearchByKeyword", {QKeySequence(Qt::CTRL | Qt::Key_F3)}},
      {"ActSearchReplace", {QKeySequence(Qt::CTRL | Qt::Key_R)}},
      {"ActSearchFindNext", {QKeySequence(Qt::Key_F3)}},
      {"ActSearchPrevious", {QKeySequence(Qt::CTRL | Qt::Key_PageUp)}},
      {"ActSearchNext", {QKeySequence(Qt::CTRL | Qt::Key_PageDown)}},
      {"ActSearchPrevMarker", {QKeySequence(Qt::SHIFT | Qt::Key_F5)}},
      {"ActSearchNextMarker", {QKeySequence(Qt::Key_F5)}},
      {"ActSearchSwitchMark", {QKeySequence(Qt::Key_F8)}},
      {"ActSearchRemoveMarks", {QKeySequence(Qt::SHIFT | Qt::Key_F8)}},
      {"ActViewForm", {QKeySequence(Qt::Key_F7)}},
      {"ActViewSortorder", {QKeySequence(Qt::SHIFT | Qt::Key_F7)}},
      {"ActViewMarkedOnly", {QKeySequence(Qt::CTRL | Qt::Key_F7)}},
      {"ActViewAllRecords", {QKeySequence(Qt::ALT | Qt::Key_F7)}},
      {"ActViewPrevPage", {QKeySequence(Qt::ALT | Qt::Key_PageUp)}},
      {"ActViewNextPage", {QKeySequence(Qt::ALT | Qt::Key_PageDown)}},
      {"ActRunDial", {QKeySequence(Qt::CTRL | Qt::Key_W)}},
      {"ActRunMacro", {QKeySequence(Qt::CTRL | Qt::Key_O)}},
      {"ActRunStopMacro", {QKeySequence(Qt::CTRL | Qt::Key_U)}},
  };
  return keys;
}

// Captions and hints hold umlauts of two bytes each in UTF-8; read as Latin-1, "ü" would show as
// "Ã¼".
QString Text(const char* utf8) { return QString::fromUtf8(utf8); }

}  // namespace

// Draws one icon per label in index order, so that an image index from the definitions picks its
// icon directly. It paints on pixmaps and therefore needs the running GUI application.
std::vector<QIcon> QelDataWindowImages() {
  std::vector<QIcon> images;
  QFont font(QStringLiteral("Arial"));
  // The size is in pixels rather than points, so the text keeps its proportion to the 20-pixel
  // image whatever the screen resolution.
  font.setPixelSize(9);
  font.setBold(true);
  for (const char* label : kImageLabels) {
    QPixmap pixmap(20, 20);
    // A new pixmap starts with undefined contents, so it is cleared before anything is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QColor(0x30, 0x50, 0x80));
    painter.setBrush(QColor(0xE8, 0xEE, 0xF8));
    // A one-pixel outline makes the drawn box one pixel larger than the given size: 17 from
    // position 1 covers pixels 1 to 18. That is the 18 by 18 area the label is centred in, with
    // one pixel left free on each side.
    painter.drawRect(1, 1, 17, 17);
    painter.setFont(font);
    painter.setPen(QColor(0x10, 0x20, 0x40));
    painter.drawText(QRect(1, 1, 18, 18), Qt::AlignCenter, QString::fromLatin1(label));
    // Painting ends before the pixmap is copied into the icon, so the copy takes the finished
    // picture.
    painter.end();
    images.emplace_back(pixmap);
  }
  return images;
}

// The window is the Qt parent of this object, and this object is the parent of the list, so both
// are freed along with the window.
TQelDataWindowActions::TQelDataWindowActions(TQelDataWindow& window)
    : QObject(&window), window_(window), list_(new TQelActionList(this)) {
  list_->setObjectName(QStringLiteral("DataWndActionList"));
  // The images must be in the list before AddActions, which takes the icons from it by index.
  list_->Images = QelDataWindowImages();
  // The actions must exist before AssignActionTags, which finds them by name and skips the ones it
  // cannot find.
  AddActions();
  AssignActionTags();
  list_->SetShortcutWidget(&window);
  // A filter on the window would see the window's own events but not those sent to its child
  // controls, so it sits on the application. It is therefore called for events of other windows
  // too, and eventFilter has to sort those out.
  qApp->installEventFilter(this);
  // Most states hang on the focused control.
  focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    // Focus leaving the window counts as well as focus entering it: Cut, for instance, must go off
    // once no edit of this window has the focus.
    if ((old != nullptr && window_.isAncestorOf(old)) || (now != nullptr && window_.isAncestorOf(now))) UpdateActions();
  });
}

// Left to Qt, both hooks would last until this object is destroyed as a child of the window, which
// is after the window's own members are gone. Until then a focus change would still call
// UpdateActions and read them.
void TQelDataWindowActions::Detach() {
  disconnect(focusWatch_);
  qApp->removeEventFilter(this);
}

// Adds the actions in the order of the definitions. Tags and shortcuts are left to
// AssignActionTags, which can be called again later without creating actions twice.
void TQelDataWindowActions::AddActions() {
  for (const TQelDataWindowActionDef& def : QelDataWindowActionDefs()) {
    auto* action = new QAction(Text(def.caption));
    action->setObjectName(QString::fromLatin1(def.name));
    action->setProperty("Category", QString::fromLatin1(def.category));
    action->setToolTip(Text(def.hint));
    action->setStatusTip(Text(def.hint));
    action->setCheckable(def.checkable);
    QelSetImageIndex(action, def.image);
    // An index of -1 means no image and would reach outside the list, so such an action gets no
    // icon.
    if (def.image >= 0) action->setIcon(list_->Images[def.image]);
    const QString name = action->objectName();
    // The name is captured by value because the handler outlives the loop. The sender passed on is
    // the triggered action itself, which the macro list needs. Setting a check mark in
    // UpdateActions does not emit triggered, so a refresh does not start any work.
    connect(action, &QAction::triggered, this, [this, name] { Execute(name, sender()); });
    list_->Add(action);
  }
  // Sorting the marked records has no work: the action stays out of sight.
  Action("ActSearchSortMarkedRecords")->setVisible(false);
}

// Compares object names exactly, one action after the other. AssignActionTags tests the result for
// null, but UpdateActions uses it directly, so the names used there must remain in the
// definitions.
QAction* TQelDataWindowActions::Action(const char* name) const {
  const QString wanted = QString::fromLatin1(name);
  for (QAction* action : list_->Actions())
    if (action->objectName() == wanted) return action;
  return nullptr;
}

void TQelDataWindowActions::AssignActionTags() {
  for (const TQelDataWindowActionDef& def : QelDataWindowActionDefs()) {
    QAction* action = Action(def.name);
    if (action == nullptr) continue;
    // Several definitions have command id 0, so a search for tag 0 cannot tell their actions
    // apart.
    QelSetTag(action, def.commandId);
    const auto keys = StandardShortcuts().find(def.name);
    // Replaces the whole shortcut list: a repeated call drops shortcuts set in the meantime, also
    // on actions that have no standard ones.
    action->setShortcuts(keys == StandardShortcuts().end() ? QList<QKeySequence>{} : keys->second);
  }
}

namespace {

// Gives the focused line edit, which may be the inner editor of a larger control. The result is
// null when nothing has the focus, when another kind of widget has it, or when the edit belongs to
// another window.
QLineEdit* FocusedPlainEdit(QWidget& window) {
  auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
  return edit != nullptr && window.isAncestorOf(edit) ? edit : nullptr;
}

// The form control holding the focus: the focus widget or the first of its
// ancestors below the window that is one.
QWidget* FocusedFormControl(QWidget& window) {
  // The parent chain can lead out of a dialog into the window that owns it, but isAncestorOf stops
  // at window borders. A control inside such a dialog therefore gives null.
  for (QWidget* widget = QApplication::focusWidget(); widget != nullptr && widget != &window;
       widget = widget->parentWidget())
    if (QelMaskControlOf(widget) != nullptr) return window.isAncestorOf(widget) ? widget : nullptr;
  return nullptr;
}

// Null gives false, since a cast of null stays null. ActRunDial in ExecuteOwn reads the text of
// the same three control types, so a further type has to be added in both places.
bool IsDialControl(QWidget* control) {
  return qobject_cast<TQelEdit*>(control) != nullptr || qobject_cast<TQelComboBox*>(control) != nullptr ||
         qobject_cast<TQelLookupTableEdit*>(control) != nullptr;
}

}  // namespace

// Works the states out afresh from the window, so it can be called at any time and as often as
// needed. It runs after an executed action, a focus change, a change of rights and a window key.
// Actions not named here keep the state they have.
void TQelDataWindowActions::UpdateActions() {
  VlnDataSet::TVlnTable* table = window_.MainTable();
  const bool open = table != nullptr && table->Active();
  // The open test comes first, so the record count is not asked of a missing or closed table.
  const bool hasRecords = open && table->RecordCount() > 0;
  const bool editing = window_.EditMode || window_.AppendMode;
  QLineEdit* edit = FocusedPlainEdit(window_);
  const bool selection = edit != nullptr && edit->hasSelectedText();
  // The rights are a bit mask, one bit tested per kind of change. Deleting marked records needs
  // the delete right and at least one mark, but not a current record; the marks are counted only
  // when the table is open, because the count needs its cursor handle.
  const uint8_t rights = window_.TableRights;
  // The action is used without a null test, so each name passed in must have a row in the
  // definitions.
  auto set = [this](const char* name, bool enabled) { Action(name)->setEnabled(enabled); };
  set("ActEditCut", edit != nullptr && editing && selection);
  set("ActEditDelete", edit != nullptr && editing && selection);
  set("ActEditCopy", selection);
  set("ActEditPaste", edit != nullptr && editing);
  // Appending in any of its forms needs the append right, as editing and
  // deleting need theirs.
  for (const char* name : {"ActEditAppendRecords", "ActEditCloneRecord", "ActEditAppendLinkedRecords"})
    set(name, (rights & trWndAppend) != 0);
  set("ActEditEditRecords", hasRecords && (rights & trWndEdit) != 0);
  set("ActEditDeleteRecord", hasRecords && (rights & trWndDelete) != 0);
  set("ActEditDeleteMarkedRecords",
      open && (rights & trWndDelete) != 0 && VlnGetMarkCount(static_cast<int32_t>(table->CursorHandle())) > 0);
  // Qt flips the mark of a checkable action as soon as it is chosen. Setting it from the real mode
  // puts it right again when the change of mode did not happen.
  Action("ActEditEditRecords")->setChecked(window_.EditMode);
  Action("ActEditAppendRecords")->setChecked(window_.AppendMode);
  if (open && hasRecords) {
    // A record number of 0 or less means there is no current record, and the engine is then not
    // asked for its mark.
    const int32_t record = table->GetCurrentRecordNo();
    Action("ActSearchSwitchMark")->setChecked(
        record > 0 && VlnIsMarked(static_cast<int32_t>(table->CursorHandle()), record) > 0);
  } else {
    // Without this the mark of the last record shown would stay set after the table is closed or
    // emptied.
    Action("ActSearchSwitchMark")->setChecked(false);
  }
  // The table view is a page of the form; without one there is only the
  // form view.
  TQelPageControl* pages = window_.PageControl();
  // The page index counts from 0 while TablePage counts from 1, with 0 for no table page. The
  // value -1 stands for a window without pages.
  const int current = pages != nullptr ? pages->currentIndex() : -1;
  set("ActViewForm", window_.TablePage > 0);
  // Checked means the form is showing. With TablePage 2, index 0 gives 1, which differs from 2, so
  // the mark is set; index 1 gives 2, the table page, and the mark is cleared.
  Action("ActViewForm")->setChecked(pages != nullptr && window_.TablePage > 0 && current + 1 != window_.TablePage);
  // Dialling's update also gives the page actions theirs.
  set("ActRunDial", IsDialControl(FocusedFormControl(window_)));
  for (const char* name : {"ActViewFirstPage", "ActViewLastPage", "ActViewNextPage", "ActViewPrevPage"})
    set(name, pages != nullptr);
  // Narrows the states just set by the loop. With three pages, index 0 switches off the previous
  // page and index 2 the next one, since 2 is not below 3 - 1. First and last page stay enabled
  // throughout.
  if (pages != nullptr) {
    set("ActViewPrevPage", current > 0);
    set("ActViewNextPage", current < pages->PageCount() - 1);
  }
  // Arranging windows means nothing where every window fills the frame.
  const bool arranging = window_.UserModeFlag != 1;
  for (const char* name : {"ActWindowTileVertical", "ActWindowTileHorizontal", "ActWindowCascade",
                           "ActWindowArrangeIcons", "ActWindowCloseAll"}) {
    set(name, arranging);
    // Visibility is set in both directions, so the actions return when the mode changes back.
    Action(name)->setVisible(arranging);
  }
  // A modal run leaves only the actions that fit its task.
  if (window_.Flow != nullptr) window_.Flow->LimitActions();
}

// The handlers are asked in a fixed order: the window's own, the data controller, the linked
// records, the flow if there is one, and finally OnAction. The first to return true ends the
// chain, so a name handled early does not reach the later ones.
void TQelDataWindowActions::Execute(const QString& name, QObject* sender) {
  if (!ExecuteOwn(name, sender) && !QelControllerAction(window_, name, sender) &&
      !QelLinkedRecordsAction(window_, name) &&
      !(window_.Flow != nullptr && window_.Flow->ExecuteAction(name.toStdString())) && window_.OnAction)
    window_.OnAction(window_, name.toStdString(), sender);
  // The work may have changed the mode, the record, the marks or the page, so the states are
  // refreshed whether or not a handler took the name.
  UpdateActions();
}

// True means the name is dealt with here, even if nothing was done; false passes it to the next
// handler. Cut outside editing, for example, does nothing and still returns true. The conditions
// of UpdateActions are tested again because Execute also runs disabled actions.
bool TQelDataWindowActions::ExecuteOwn(const QString& name, QObject* sender) {
  const bool editing = window_.EditMode || window_.AppendMode;
  QLineEdit* edit = FocusedPlainEdit(window_);
  if (name == QLatin1String("ActEditUndo")) {
    // The editors of the control pack undo through their data binding,
    // which is the editing flow's.
    if (edit == nullptr) return false;
    edit->undo();
  } else if (name == QLatin1String("ActEditCut")) {
    if (edit != nullptr && editing) edit->cut();
  } else if (name == QLatin1String("ActEditCopy")) {
    if (edit != nullptr) edit->copy();
  } else if (name == QLatin1String("ActEditPaste")) {
    // Outside edit and append mode the paste ends here; returning false would hand it on to the
    // later handlers.
    if (!editing) return true;
    // A memo pastes through its own binding, the editing flow's.
    if (qobject_cast<TQelMemo*>(FocusedFormControl(window_)) != nullptr) return false;
    if (edit != nullptr) edit->paste();
  } else if (name == QLatin1String("ActEditDelete")) {
    // Qt's del removes the selected text, or the character right of the cursor if nothing is
    // selected.
    if (edit != nullptr && editing) edit->del();
  } else if (name == QLatin1String("ActViewStatistics") || name == QLatin1String("ActViewNetMonitor")) {
    // The database tools are the program's to install.
    IQelTableTools* tools = QelTableTools();
    // Without installed tools the user gets a message. With tools but no main table nothing
    // happens, and the action still counts as done.
    if (tools == nullptr)
      QelMessageBox(&window_, QString::fromUtf8(kNotAvailable), QString(), mbOK, miInformation);
    else if (window_.MainTable() != nullptr && name == QLatin1String("ActViewStatistics"))
      tools->ShowStatistics(&window_, *window_.MainTable());
    else if (window_.MainTable() != nullptr)
      tools->ShowTableUsage(&window_, *window_.MainTable());
  } else if ((name == QLatin1String("ActFileImportDataSets") || name == QLatin1String("ActFileExportDataSets")) &&
             QelTableTools() != nullptr) {
    // The second argument is true for import and false for export. Unlike the statistics, these
    // two names are passed on to the next handler when no tools are installed, because the
    // condition above then fails.
    QelRunBatchMoveWizard(window_, name == QLatin1String("ActFileImportDataSets"));
  } else if (name == QLatin1String("ActEditCopyFieldData")) {
    CopyFieldData();
  } else if (name == QLatin1String("ActViewTableStructure")) {
    if (window_.MainTable() != nullptr) QelShowTableStructure(*window_.MainTable());
  } else if (name == QLatin1String("ActViewLinks")) {
    QelMessageBox(&window_, QStringLiteral("Function not implemented yet"), QString(), mbOK);
  } else if (name == QLatin1String("ActRunMacro")) {
    window_.RunMacro(std::string(), false, true);
  } else if (name == QLatin1String("ActRunMacroList")) {
    // The macro's name comes from the sender, so without one there is nothing to run.
    if (sender == nullptr) return true;
    ActRunMacroDirectExecute(sender);
  } else if (name == QLatin1String("ActRunDial")) {
    QWidget* control = FocusedFormControl(window_);
    // Execute can be called while the action is disabled, so the control is tested again before
    // its text is read.
    if (!IsDialControl(control)) return true;
    // The text is handed on in the ANSI code page: the edit and the combo box are converted from
    // UTF-8, while the lookup's text is taken as it comes.
    std::string text;
    if (auto* plain = qobject_cast<TQelEdit*>(control))
      text = hvUtf8ToAnsi(plain->ShownText().toStdString());
    else if (auto* combo = qobject_cast<TQelComboBox*>(control))
      text = hvUtf8ToAnsi(combo->currentText().toStdString());
    else if (auto* lookup = qobject_cast<TQelLookupTableEdit*>(control))
      text = lookup->ShownText();
    // An empty field is not dialled, and OnDial is tested before it is called.
    if (!text.empty() && window_.OnDial) window_.OnDial(window_, text);
  } else if (name == QLatin1String("ActEditDesignForm") || name == QLatin1String("ActFileTableList") ||
             name == QLatin1String("ActFileUserSettings") || name == QLatin1String("ActSearchSortMarkedRecords") ||
             name == QLatin1String("ActPrintFonts") || name == QLatin1String("ActWindowMinimize")) {
    // Nothing to do.
  } else {
    // Names without a branch above go on to the controller and the handlers after it. The names in
    // the branch before this one end here instead, without any effect.
    return false;
  }
  return true;
}

// Takes the macro's name from the sender. A user action is tested first, so its Command has
// precedence over a caption; a sender of neither kind leaves the name empty.
void TQelDataWindowActions::ActRunMacroDirectExecute(QObject* sender) {
  std::string text;
  if (auto* user = qobject_cast<ThvUserAction*>(sender)) {
    text = user->Command;
  } else if (auto* item = qobject_cast<QAction*>(sender)) {
    QString caption = item->text();
    // A menu caption shows spaces where the macro's name has underscores: "Alle drucken" runs
    // Alle_drucken.
    caption.replace(QLatin1Char(' '), QLatin1Char('_'));
    text = hvUtf8ToAnsi(caption.toStdString());
  }
  window_.RunMacro(text, false, false);
}

// ---- keys

namespace {

// Finds the nearest grid around the focus, so a cell editor inside a grid counts as that grid. It
// gives null when the focus is outside a grid.
TQelDataGrid* EnclosingGrid(QWidget& window) {
  for (QWidget* widget = QApplication::focusWidget(); widget != nullptr && widget != &window;
       widget = widget->parentWidget())
    if (auto* grid = qobject_cast<TQelDataGrid*>(widget)) return grid;
  return nullptr;
}

}  // namespace

// Qt sends a key to the focused widget first as ShortcutOverride and, if that is accepted, then as
// KeyPress instead of firing a shortcut. The filter answers both steps through WindowKeyWork,
// claiming the key in the first and doing its work in the second.
bool TQelDataWindowActions::eventFilter(QObject* watched, QEvent* event) {
  // The window's keys come first: also before a control's own use of them
  // (an edit's Ctrl+Home).
  if ((event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress) && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    // Qt passes an unused key press on from a widget to its parents, and the filter sees it again
    // at each. Taking it at the focus widget alone keeps it from being handled twice. Controls in
    // separate dialogs are not descendants in the sense of isAncestorOf, so their keys are left
    // alone.
    if (widget == QApplication::focusWidget() && (widget == &window_ || window_.isAncestorOf(widget))) {
      auto& key = static_cast<QKeyEvent&>(*event);
      if (event->type() == QEvent::ShortcutOverride) {
        // Claimed here, done when the key arrives.
        TKeyWork work;
        if (!WindowKeyWork(key.key(), key.modifiers(), work)) return false;
        // Accepting the override tells Qt to deliver the key as a normal key press, which
        // FormKeyDown then receives.
        event->accept();
        return true;
      }
      // True keeps the key from the control; false lets the control use it as usual.
      return FormKeyDown(key);
    }
  }
  return QObject::eventFilter(watched, event);
}

// Decides what a key would do without doing it, because it is asked twice per key, for the claim
// and for the press. In a plain edit Ctrl+Home gives ActSearchFirst with no grid; in a memo it
// returns false and the memo keeps the key.
bool TQelDataWindowActions::WindowKeyWork(int key, Qt::KeyboardModifiers modifiers, TKeyWork& work) {
  // In the form editor the editor has the keys.
  if (window_.Embedded) return false;
  // The keypad flag is ignored, so Ctrl+Home on the numeric keypad works as well. Any further
  // modifier, as in Ctrl+Shift+End, leaves the key to the control.
  if ((modifiers & ~Qt::KeypadModifier) != Qt::ControlModifier) return false;
  if (key == Qt::Key_Delete) {
    TQelDataGrid* grid = EnclosingGrid(window_);
    // The record count or the rights' effect may have changed since the last refresh without a
    // change of focus, so the states are renewed before isEnabled is read.
    UpdateActions();
    // Ctrl+Delete deletes a record only inside a grid that allows deleting and while the action is
    // enabled. Otherwise the control gets the key, for instance to delete text.
    if (grid == nullptr || !grid->GetAllowDelete() || !Action("ActEditDeleteRecord")->isEnabled()) return false;
    work = {"ActEditDeleteRecord", grid};
    return true;
  }
  if (key == Qt::Key_Home || key == Qt::Key_End) {
    // A memo needs Ctrl+Home and Ctrl+End to move within its own text.
    if (qobject_cast<TQelMemo*>(FocusedFormControl(window_)) != nullptr) return false;
    work = {key == Qt::Key_Home ? "ActSearchFirst" : "ActSearchLast", EnclosingGrid(window_)};
    return true;
  }
  return false;
}

// Works out the key's action again rather than remembering it from the claim, so a state changed
// in between is respected. A key that is not the window's returns false with the event untouched.
bool TQelDataWindowActions::FormKeyDown(QKeyEvent& event) {
  TKeyWork work;
  if (!WindowKeyWork(event.key(), event.modifiers(), work)) return false;
  // This route asks only the data controller and then OnAction, not the full chain of Execute. The
  // grid goes along as the sender, so that its own controller can do the work.
  if (!QelControllerAction(window_, QString::fromLatin1(work.action), work.grid) && window_.OnAction)
    window_.OnAction(window_, work.action, work.grid);
  UpdateActions();
  // The key counts as used even if neither handler did anything, so the control does not act on it
  // as well.
  event.accept();
  return true;
}

void TQelDataWindowActions::CopyFieldData() {
  VlnDataSet::TVlnTable* table = window_.MainTable();
  if (table == nullptr) return;
  // One chooser serves every copy; it keeps the last choice's size.
  if (!fieldChooser_) fieldChooser_ = new TQelFieldListDialog(&window_);
  fieldChooser_->setWindowTitle(QStringLiteral("Feldinhalte kopieren"));
  // The chooser is kept between calls, so it is given the current main table each time.
  fieldChooser_->SetTable(table);
  // Cancelling leaves the clipboard as it was.
  if (QelExecDialog(*fieldChooser_) != QDialog::Accepted) return;
  QStringList values;
  // The values follow the order in which the chooser reports its selection. A name the table has
  // no field for is skipped without leaving an empty line.
  for (int n = 0; n < fieldChooser_->GetSelCount(); ++n) {
    QString field;
    fieldChooser_->GetSelected(n, field);
    if (TField* value = table->FieldByName(field.toStdString()))
      values << QString::fromStdString(value->AsString());
  }
  // The line break stands between the values and not after the last: "Meier" and "Ulm" become
  // "Meier\r\nUlm". Accepting without a selection puts an empty text on the clipboard.
  QApplication::clipboard()->setText(values.join(QStringLiteral("\r\n")));
}

// ---- the window's side

void TQelDataWindow::SetTableRights(uint8_t rights) {
  // The rights are stored first because UpdateActions reads them from the window. If the actions
  // do not exist yet, the stored value takes effect with their first update.
  TableRights = rights;
  if (actions_ != nullptr) actions_->UpdateActions();
}
