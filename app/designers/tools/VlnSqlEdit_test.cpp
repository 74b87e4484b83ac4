// The SQL editor driven by keys and double-clicks: lists filled by the
// caller's callbacks, names inserted quoted and spaced, the caret marker,
// and the statement given back only on OK.
#include "app/designers/tools/VlnSqlEdit.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

#include "app/ui/testsupport/GoldenImage.h"
#include "app/ui/testsupport/ScopedAnswerers.h"
#include "app/ui/testsupport/WidgetTreeDump.h"

namespace {

// Two overloads bring widget text and the form's UTF-16 strings to the same UTF-8 type, so that
// the expectations can compare them with plain literals.
std::string Utf8(const QString& text) { return text.toStdString(); }
std::string Utf8(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

// Collects the item texts in row order, so a comparison checks the order of the list as well as
// its content.
std::vector<std::string> Items(const QListWidget* list) {
  std::vector<std::string> items;
  for (int row = 0; row < list->count(); ++row) items.push_back(Utf8(list->item(row)->text()));
  return items;
}

// Sends a single click before the double click, as a real mouse would: the first click makes the
// row current, the second event triggers the insertion. The rectangle is in viewport coordinates,
// which is why the events go to the viewport and not to the list itself.
void DoubleClick(QListWidget* list, int row) {
  const QRect rect = list->visualItemRect(list->item(row));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
  QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
}

// A data source of three tables; the fields callback records what it was
// asked for.
struct Source {
  // Tables in the order their fields were requested; the first entry shows which table the form
  // loaded at the start.
  std::vector<std::string> fieldsAskedFor;
  // The fields callback captures this object, so the Source must outlive the dialog that uses the
  // settings. Without an argument no table is preselected.
  TSqlEditSettings Settings(std::u16string table = u"") {
    TSqlEditSettings settings;
    settings.table = std::move(table);
    settings.quote = u"\"";
    settings.tables = [](std::vector<std::u16string>& tables, bool systemTables) {
      EXPECT_FALSE(systemTables);
      // Deliberately unsorted: the tests expect the list as "ARTIKEL 2", "Aufträge", "KUNDEN".
      tables = {u"KUNDEN", u"Aufträge", u"ARTIKEL 2"};
    };
    settings.fields = [this](const std::u16string& table, std::vector<std::u16string>& fields) {
      fieldsAskedFor.push_back(Utf8(table));
      // "ARTIKEL 2" matches neither line, so its field list stays as the caller passed it; this
      // serves the case of a table without fields.
      if (table == u"KUNDEN") fields = {u"NR", u"Name", u"STRASSE"};
      if (table == u"Aufträge") fields = {u"NR", u"Menge"};
    };
    return settings;
  }
};

TEST(SqlEditor, ListsComeFromTheCallbacksAndDoubleClicksInsertQuotedNames) {
  Source source;
  std::u16string statement = u"SELECT";
  std::string dump;
  // The lambda runs at once and limits the answerer's life to this one modal call. The answerer
  // has to exist before the editor opens, because the call returns only after the dialog is
  // closed.
  const bool ok = [&] {
    ScopedDialogAnswerer answerer([&](QDialog& dialog) {
      auto& form = static_cast<TSQLEditForm&>(dialog);
      EXPECT_EQ(Items(form.TableList()), (std::vector<std::string>{"ARTIKEL 2", "Aufträge", "KUNDEN"}));
      EXPECT_EQ(Utf8(form.TableList()->currentItem()->text()), "KUNDEN") << "the preselected table";
      // The form puts "*" before the names from the callback, so the callback's first field is at
      // row 1.
      EXPECT_EQ(Items(form.FieldList()), (std::vector<std::string>{"*", "NR", "Name", "STRASSE"}));
      // The caret stands at the end of "SELECT": fields go in spaced.
      form.SQLMemo()->moveCursor(QTextCursor::End);
      // Drops whatever the form selected by itself, so that exactly NR and Name are inserted.
      form.FieldList()->clearSelection();
      form.FieldList()->item(1)->setSelected(true);
      form.FieldList()->item(2)->setSelected(true);
      form.AddFieldButtonClick();
      // "NR" consists of capitals and goes in bare, "Name" has small letters and is quoted. A
      // space is added after "SELECT" and between the two names.
      EXPECT_EQ(Utf8(form.SQLMemo()->toPlainText()), "SELECT NR \"Name\"");
      form.SQLMemo()->insertPlainText(QStringLiteral(" FROM "));
      // Another table by a click loads its fields; its name needs quotes.
      const int orders = 1;
      // Row 1 is "Aufträge" in the sorted list. The one gesture is checked twice: the fields were
      // reloaded, and the quoted name was inserted after " FROM " without a second space.
      DoubleClick(form.TableList(), orders);
      EXPECT_EQ(Items(form.FieldList()), (std::vector<std::string>{"*", "NR", "Menge"}));
      EXPECT_EQ(Utf8(form.SQLMemo()->toPlainText()), "SELECT NR \"Name\" FROM \"Aufträge\"");
      EXPECT_FALSE(form.SQLMemo()->hasFocus());
      EXPECT_TRUE(form.CaretMark()->isVisible()) << "the insertion point marked while the list has the focus";
      // Taken while the form is still open; the comparison follows after the modal call, when the
      // form can no longer be asked.
      dump = DumpWidgetTree(&form);
      EXPECT_TRUE(MatchesGolden(GrabWidget(&form), "SqlEditor"));
      form.SQLMemo()->setFocus();
      // Lets the pending focus events reach the form before the marker is checked.
      QApplication::processEvents();
      // A test platform may refuse the focus to the window, so the hidden marker is expected only
      // when the memo really got it.
      if (form.SQLMemo()->hasFocus()) {
        EXPECT_FALSE(form.CaretMark()->isVisible());
      }
      QTest::mouseClick(form.OkButton(), Qt::LeftButton);
    });
    return VlnShowSqlEditor(nullptr, statement, source.Settings(u"KUNDEN"));
  }();
  EXPECT_TRUE(ok);
  EXPECT_EQ(Utf8(statement), "SELECT NR \"Name\" FROM \"Aufträge\"");
  // The preselected table is loaded first, before the double-click on the other one.
  EXPECT_EQ(source.fieldsAskedFor.front(), "KUNDEN");
  EXPECT_EQ(dump,
            "TSQLEditForm SQLEditForm \"SQL Query Builder\" 460x440 visible enabled\n"
            "  QPlainTextEdit SQLMemo \"SELECT NR \\\"Name\\\" FROM \\\"Aufträge\\\"\" 11,219 438x182 visible enabled\n"
            "  QPushButton OkButton \"OK\" 283,407 80x22 visible enabled\n"
            "  QPushButton CancelButton \"Cancel\" 369,407 80x22 visible enabled\n"
            "  QWidget MetaInfoPanel 11,11 438x182 visible enabled\n"
            "    QLabel TableLabel \"Available &Tables:\" 0,0 216x14 visible enabled\n"
            "    QLabel FieldLabel \"Available &Fields:\" 222,0 216x14 visible enabled\n"
            "    QListWidget TableList 0,20 216x162 visible enabled\n"
            "    QListWidget FieldList 222,20 216x162 visible enabled\n"
            "  QLabel SQLLabel \"SQL\" 11,199 438x14 visible enabled\n"
            "  QSizeGrip - 443,423 17x17 visible enabled\n");
}

TEST(SqlEditor, WithoutAPreselectedTableTheFirstIsChosenAndStarIsNeverQuoted) {
  Source source;
  std::u16string statement;
  ScopedDialogAnswerer answerer([&](QDialog& dialog) {
    auto& form = static_cast<TSQLEditForm&>(dialog);
    // No table was named in the settings, so the first row of the sorted list becomes current, not
    // the first name the callback gave.
    EXPECT_EQ(Utf8(form.TableList()->currentItem()->text()), "ARTIKEL 2");
    EXPECT_TRUE(form.FieldList()->count() == 0) << "a table without fields gets no \"*\"";
    // A table into an empty statement leaves the caret at its start.
    form.AddTableButtonClick();
    // The blank in the name makes the quotes necessary, although the rest is capitals and a digit.
    EXPECT_EQ(Utf8(form.SQLMemo()->toPlainText()), "\"ARTIKEL 2\"");
    EXPECT_EQ(form.SQLMemo()->textCursor().position(), 0);
    form.SQLMemo()->setPlainText(QStringLiteral("SELECT COUNT("));
    // Replacing the whole text puts the caret at the start, so it has to be moved behind the
    // bracket before the insertion.
    form.SQLMemo()->moveCursor(QTextCursor::End);
    // Row 2 is KUNDEN. Changing the current row must load its fields at once, since the next line
    // takes the item at row 0, the "*".
    form.TableList()->setCurrentRow(2);
    form.FieldList()->item(0)->setSelected(true);
    form.AddFieldButtonClick();
    // No space after the opening bracket and no quotes around the star.
    EXPECT_EQ(Utf8(form.SQLMemo()->toPlainText()), "SELECT COUNT(*");
    form.accept();
  });
  EXPECT_TRUE(VlnShowSqlEditor(nullptr, statement, source.Settings()));
  EXPECT_EQ(Utf8(statement), "SELECT COUNT(*");
}

TEST(SqlEditor, WithoutCallbacksItIsAPlainEditorAndCancelKeepsTheStatement) {
  std::u16string statement = u"SELECT * FROM T";
  ScopedDialogAnswerer answerer([&](QDialog& dialog) {
    auto& form = static_cast<TSQLEditForm&>(dialog);
    EXPECT_EQ(form.TableList()->count(), 0);
    EXPECT_EQ(form.FieldList()->count(), 0);
    // With empty lists nothing is selected, so both buttons must leave the text as it is.
    form.AddTableButtonClick();
    form.AddFieldButtonClick();
    EXPECT_EQ(Utf8(form.SQLMemo()->toPlainText()), "SELECT * FROM T");
    form.SQLMemo()->setFocus();
    form.SQLMemo()->moveCursor(QTextCursor::End);
    // Real key events, not a call that sets the text, show that the memo accepts typing.
    QTest::keyClicks(form.SQLMemo(), QStringLiteral(" WHERE X=1"));
    EXPECT_EQ(Utf8(form.SQLMemo()->toPlainText()), "SELECT * FROM T WHERE X=1");
    QTest::mouseClick(form.CancelButton(), Qt::LeftButton);
  });
  EXPECT_FALSE(VlnShowSqlEditor(nullptr, statement, {}));
  // The text was changed in the memo but the caller's string was not, because Cancel writes
  // nothing back.
  EXPECT_EQ(Utf8(statement), "SELECT * FROM T");
  // The close box answers as Cancel.
  ScopedDialogAnswerer closer([](QDialog& dialog) {
    // Changes the text and presses no button, so the expectations below show that the edit alone
    // does not reach the caller.
    static_cast<TSQLEditForm&>(dialog).SQLMemo()->setPlainText(QStringLiteral("DELETE FROM T"));
  });
  EXPECT_FALSE(VlnShowSqlEditor(nullptr, statement, {}));
  EXPECT_EQ(Utf8(statement), "SELECT * FROM T");
}

// The caller's lists may fail; the editor stays usable.
TEST(SqlEditor, FailingCallbacksLeaveAWorkingEditor) {
  TSqlEditSettings settings;
  // Both callbacks throw; neither exception may leave the form, or the modal call below would not
  // return normally.
  settings.tables = [](std::vector<std::u16string>&, bool) { throw std::runtime_error("no connection"); };
  settings.fields = [](const std::u16string&, std::vector<std::u16string>&) { throw std::runtime_error("gone"); };
  std::u16string statement = u"SELECT 1";
  ScopedDialogAnswerer answerer([&](QDialog& dialog) {
    auto& form = static_cast<TSQLEditForm&>(dialog);
    EXPECT_EQ(form.TableList()->count(), 0);
    // A null override cursor shows that a wait cursor set during loading was removed on the error
    // path too.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass is given back";
    form.accept();
  });
  EXPECT_TRUE(VlnShowSqlEditor(nullptr, statement, std::move(settings)));
  EXPECT_EQ(Utf8(statement), "SELECT 1");
}

}  // namespace
