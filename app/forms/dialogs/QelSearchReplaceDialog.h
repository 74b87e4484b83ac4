// "Suchen und Ersetzen": the replacements ("field := expression") to carry
// out and the condition of the records to change, each with its assistant
// (the formula assistant and the search-by-condition dialog, which the
// caller hands in).
#pragma once

#include <QDialog>
#include <QString>

#include <cstdint>

#include "app/forms/dialogs/QelReplacementList.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class TQelByConditionDialog;
class TQelExpressionDialog;
class TVlnEasyModule;

class TQelSearchReplaceDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TQelSearchReplaceDialog(QWidget* parent = nullptr);

  // Stored only (not owned).
  void SetModule(TVlnEasyModule* module) { module_ = module; }
  void SetObjectContext(int32_t context) { context_ = context; }
  void SetConditionDialog(TQelByConditionDialog* dialog) { conditionDialog_ = dialog; }
  // The long-lived formula assistant the expression is written with.
  void SetExpressionDialog(TQelExpressionDialog* dialog) { expressionDialog_ = dialog; }

  // The field names offered (filled by the caller).
  QComboBox* FieldBox() const { return fieldBox_; }

  void AddReplacement();
  void RemoveReplacement();
  void RunExpressionAssistant();
  void RunConditionAssistant();

  // The replacements as one text: ";" between entries, double quotes where
  // an entry needs them.
  QString ReplacementText() const;
  QString Condition() const;
  const TQelReplacementList& Replacements() const { return replacements_; }

  QLineEdit* ExpressionEdit() const { return expressionEdit_; }
  QListWidget* ReplacementListBox() const { return listBox_; }
  QPlainTextEdit* ConditionMemo() const { return conditionMemo_; }
  QToolButton* ExpressionAssistantBtn() const { return expressionAssistantBtn_; }
  QToolButton* AddBtn() const { return addBtn_; }
  QToolButton* RemoveBtn() const { return removeBtn_; }
  QToolButton* ConditionAssistantBtn() const { return conditionAssistantBtn_; }
  QPushButton* OKBtn() const { return okBtn_; }
  QPushButton* CancelBtn() const { return cancelBtn_; }

 private:
  void ShowList();

  TVlnEasyModule* module_ = nullptr;
  int32_t context_ = 0;
  TQelByConditionDialog* conditionDialog_ = nullptr;
  TQelExpressionDialog* expressionDialog_ = nullptr;
  TQelReplacementList replacements_;
  QComboBox* fieldBox_;
  QLineEdit* expressionEdit_;
  QToolButton* expressionAssistantBtn_;
  QToolButton* addBtn_;
  QToolButton* removeBtn_;
  QListWidget* listBox_;
  QPlainTextEdit* conditionMemo_;
  QToolButton* conditionAssistantBtn_;
  QPushButton* okBtn_;
  QPushButton* cancelBtn_;
};
