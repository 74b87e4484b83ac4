// Data windows as DDE topics; see QelDataWindowFrame.h.
#include <QString>

#include <exception>
#include <string>

#include "app/forms/window/QelDataWindow.h"
#include "app/forms/window/QelDataWindowFrame.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "language/scripting/VlnScriptingErrors.h"
#include "platform/hvDdeTransport.h"

namespace {

// Every data window's DDE server item: made with the window, unnamed, and
// its text never changed (a poke changes nothing).  A request for it
// answers that text and evaluates nothing.
const std::string kServerItemName;
const std::string kServerItemText;

}  // namespace

std::string QelDdeItemExpression(const std::string& item) {
  const size_t open = item.find('(');
  const size_t close = item.find(')');
  if (open == std::string::npos || close != item.size() - 1) return item;
  if (close < open) return item;
  return item.substr(open + 1, close - open - 1) + "." + item.substr(0, open);
}

TQelDataWindow* TQelDataWindowFrame::DdeTopicWindow(const std::string& topic) const {
  const QString wanted = QString::fromStdString(topic);
  for (QWidget* child : Children()) {
    auto* window = dynamic_cast<TQelDataWindow*>(child);
    if (window != nullptr && window->WindowKind == 4 && window->EditorFlag == 0 &&
        window->windowTitle().compare(wanted, Qt::CaseInsensitive) == 0)
      return window;
  }
  return nullptr;
}

bool TQelDataWindowFrame::DdeHasTopic(const std::string& topic) { return DdeTopicWindow(topic) != nullptr; }

bool TQelDataWindowFrame::DdeExecute(const std::string& topic, const std::string& command) {
  TQelDataWindow* window = DdeTopicWindow(topic);
  if (window == nullptr) return false;
  // The peer's lines, joined by line breaks, as one macro of the window.
  std::string macro;
  for (char c : command) {
    if (c == '\r') continue;
    macro += c == '\n' ? std::string("\r\n") : std::string(1, c);
  }
  try {
    window->RunMacro(hvUtf8ToAnsi(macro), false, false);
  } catch (const std::exception& e) {
    AddHint(std::string("DDE: ") + e.what());
    return false;
  }
  return true;
}

bool TQelDataWindowFrame::DdeRequest(const std::string& topic, const std::string& item, uint16_t format,
                                     std::string& data) {
  TQelDataWindow* window = DdeTopicWindow(topic);
  if (window == nullptr || format != kDdeFormatText) return false;
  const std::string name = hvUtf8ToAnsi(item);
  if (name == kServerItemName) {
    data = kServerItemText;
    return true;
  }
  // The requester always gets text: the value, or the error's message.
  try {
    TVlnVariant value;
    window->RegisterScriptTables();
    window->Evaluate(QelDdeItemExpression(name), value);
    if (VlnVarIsNull(value) || VlnVarIsEmpty(value))
      data.clear();
    else if (value.VType == ValueType::String)
      data = hvWideToAnsi(value.Str);
    else
      data = VlnVarToStr(value);
  } catch (const EEasyRuntime& e) {
    data = hvUtf8ToAnsi(e.what());
  } catch (const std::exception& e) {
    data = hvUtf8ToAnsi(std::string(e.what()) + ".");
  }
  return true;
}
