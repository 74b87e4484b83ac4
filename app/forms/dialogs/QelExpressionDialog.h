// "Formel-Assistent": writing a formula of the language (an expression or a
// condition) with operator buttons and lists of tables, fields and built-in
// functions, checked before the dialog closes with OK.
//
// One object serves the whole run of the program: the frame hands it the
// project's table components when a project opens, and every caller sets
// the module, context object, condition mode and table it needs before
// each use, since they keep what the last caller set.
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

#include "app/forms/dialogs/QelFormulaText.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TComponent;
class TVlnEasyModule;
namespace VlnDataSet {
class TVlnTable;
}

class TQelExpressionDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelExpressionDialog(QWidget* parent = nullptr);

  // The project's table components (not owned); entries that are not table
  // components are not listed.
  std::vector<TComponent*>* Tables = nullptr;
  bool ConditionMode = false;
  TVlnEasyModule* Module = nullptr;
  int32_t ContextObject = 0;

  void SetExpression(const QString& text);
  QString GetExpression() const;
  // The current table becomes the first entry of the tables list with the
  // table's base name (without regard to case); the first entry without
  // one.
  void SetTable(VlnDataSet::TVlnTable* table);
  int CurrentTable() const { return currentTable_; }

  // What the buttons and double clicks do.
  void ApplyButton(const TQelFormulaButton& button);
  void InsertTable();
  void InsertField();
  void InsertFunction();
  void Undo();

  QComboBox* TablesBox() const { return tablesBox_; }
  QListWidget* FieldList() const { return fieldList_; }
  QListWidget* FunctionList() const { return functionList_; }
  QLineEdit* FormulaEdit() const { return formulaEdit_; }
  // The button of the table's entry (in the order of QelFormulaButtons).
  QPushButton* FormulaButton(int index) const { return formulaButtons_.at(static_cast<size_t>(index)); }
  QToolButton* UndoBtn() const { return undoBtn_; }
  QToolButton* InsertTableBtn() const { return insertTableBtn_; }
  QToolButton* InsertFieldBtn() const { return insertFieldBtn_; }
  QToolButton* InsertFunctionBtn() const { return insertFunctionBtn_; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 public slots:
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FillTables();
  void FillFields();
  void FillFunctions();
  VlnDataSet::TVlnTable* TableAt(int index) const;
  VlnDataSet::TVlnTable* SelectedTable() const;
  void Insert(const TQelFormulaState& changed);
  TQelFormulaState State() const;

  int currentTable_ = 0;
  // One step of undo, as the edits of the system have it: the text before
  // the last change (an undo is a change too, so a second one redoes).
  QString shownText_;
  QString undoText_;
  QComboBox* tablesBox_;
  QListWidget* fieldList_;
  QListWidget* functionList_;
  QLineEdit* formulaEdit_;
  std::vector<QPushButton*> formulaButtons_;
  QToolButton* undoBtn_;
  QToolButton* insertTableBtn_;
  QToolButton* insertFieldBtn_;
  QToolButton* insertFunctionBtn_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
};

// The inspector's entry that opens the assistant on a formula property.
inline const QString kQelFormulaAssistantEntry = QStringLiteral("<Formel-Assistent>");

// Sets a property from the assistant's formula.
using TQelPropertySetter = std::function<void(const QString& text)>;
// Edits a formula property with the assistant: its current text and its
// setter; answers whether it handled the value (always, also when the
// assistant was cancelled).
using TQelFormulaAssistantCallback = std::function<bool(const QString& currentText, const TQelPropertySetter& setter)>;

// The callback a data window hands its inspector: the assistant gets the
// property's text and the window's main table and checks in the table's
// context (no module, no context object, as an expression); on OK the
// setter gets the formula.
TQelFormulaAssistantCallback QelFormulaAssistantCallback(TQelExpressionDialog& assistant,
                                                         VlnDataSet::TVlnTable* mainTable);
