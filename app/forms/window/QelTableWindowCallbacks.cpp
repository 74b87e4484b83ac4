// The table window's host callbacks for the column controls of the format
// dialog; see QelTableWindow.h.
#include <QString>

#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/dialogs/QelExpressionDialog.h"
#include "app/forms/window/QelTableWindow.h"
#include "app/shell/QelStringEditorDialog.h"
#include "app/ui/QelMessageBox.h"
#include "language/scripting/VlnScriptingErrors.h"

void TQelTableWindow::ValueListCallback(QObject* /*sender*/, std::vector<std::string>& values) {
  // Replaces whatever the list held: an empty choice first, then the entry that stands for the
  // formula assistant.
  values = {std::string(), kQelFormulaAssistantEntry.toStdString()};
}

// The text is changed only when the dialog is accepted; on a cancel it and FormatChanged stay as
// they were. The script tables are registered first, before the assistant gets its module and
// table.
bool TQelTableWindow::FormulaAssistantCallback(QObject* /*sender*/, bool isCondition, std::u16string& text) {
  RegisterScriptTables();
  TQelExpressionDialog assistant(this);
  assistant.Module = Module();
  assistant.ConditionMode = isCondition;
  assistant.SetTable(MainTable());
  assistant.SetExpression(QString::fromStdU16String(text));
  if (QelExecDialog(assistant) != QDialog::Accepted) return false;
  text = assistant.GetExpression().toStdU16String();
  FormatChanged = true;
  return true;
}

bool TQelTableWindow::TextEditorCallback(QObject* /*sender*/, std::string& text) {
  TQelStringEditorDialog editor(this);
  // The editor works on a copy, so cancelling leaves the caller's text alone.
  QString edited = QelAnsiToQString(text);
  if (!editor.Execute(edited)) return false;
  text = QelQStringToAnsi(edited);
  FormatChanged = true;
  return true;
}

namespace {

// Runs one check against the window's module and turns an exception into a message and false, so
// the callers need no handling of their own.
template <typename Check>
bool CheckText(TQelTableWindow& window, const std::string& controlName, const std::string& propertyName,
               Check check) {
  try {
    // The host, when it has installed the event, gets the module before the check looks at it.
    if (window.OnGetModuleUses) window.OnGetModuleUses(window, *window.Module());
    check(*window.Module());
    return true;
  } catch (const EVorlaneDBExpressionError& e) {
    // Caught apart from other errors because its display also takes the control and property
    // names.
    window.ShowExpressionError(e, controlName, propertyName);
  } catch (const std::exception& e) {
    QelMessageBox(&window, QString::fromUtf8(e.what()), QStringLiteral("Fehler"), mbOK, miError);
  }
  return false;
}

}  // namespace

bool TQelTableWindow::CheckActionCallback(const std::string& controlName, const std::string& text,
                                          const std::string& propertyName) {
  return CheckText(*this, controlName, propertyName,
                   [&](TVlnEasyModule& module) { module.CheckExpression(Context(), text); });
}

bool TQelTableWindow::CheckConditionCallback(const std::string& controlName, const std::string& text,
                                             const std::string& propertyName) {
  return CheckText(*this, controlName, propertyName,
                   [&](TVlnEasyModule& module) { module.CheckCondition(Context(), text); });
}
