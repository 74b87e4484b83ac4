// TSQLEditForm: a small modal editor for one SQL statement with two pick
// lists, the tables of a data source and the fields of the selected table;
// a double-click inserts the name at the caret.  It knows no database: the
// caller's callbacks fill the lists, and without them it is a plain text
// editor.  While another control has the focus a marker keeps the
// insertion point visible.
#pragma once

#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "app/designers/model/tools/SqlEditRules.h"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// The tables of the source; the flag asks for system tables as well.
using TSqlTablesCallback = std::function<void(std::vector<std::u16string>& tables, bool systemTables)>;
using TSqlFieldsCallback = std::function<void(const std::u16string& table, std::vector<std::u16string>& fields)>;

struct TSqlEditSettings {
  std::u16string table;  // selected at first when listed
  std::u16string quote;
  TSqlNameCheck needsQuotes;  // empty: capitals, digits and "_" go unquoted
  TSqlFieldsCallback fields;
  TSqlTablesCallback tables;
};

class TSQLEditForm : public QDialog {
  Q_OBJECT

 public:
  explicit TSQLEditForm(QWidget* parent = nullptr);

  void SetSettings(TSqlEditSettings settings) { settings_ = std::move(settings); }
  void SetStatement(const std::u16string& statement);
  std::u16string Statement() const;

  // Inserts at the caret as the pick lists do.
  void InsertText(const std::u16string& text);
  void AddTableButtonClick();
  void AddFieldButtonClick();
  void TableListClick();

  QListWidget* TableList() const { return tableList_; }
  QListWidget* FieldList() const { return fieldList_; }
  QPlainTextEdit* SQLMemo() const { return sqlMemo_; }
  QLabel* CaretMark() const { return caretMark_; }
  QPushButton* OkButton() const { return okButton_; }
  QPushButton* CancelButton() const { return cancelButton_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FillTables();
  void FillFields();
  void DrawCaretMark();

  TSqlEditSettings settings_;
  bool filled_ = false;
  QListWidget* tableList_;
  QListWidget* fieldList_;
  QPlainTextEdit* sqlMemo_;
  QLabel* caretMark_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
};

// Shows the editor on the statement; OK writes the edited text back and
// answers true, anything else leaves the statement as it was.
bool VlnShowSqlEditor(QWidget* parent, std::u16string& statement, TSqlEditSettings settings);
