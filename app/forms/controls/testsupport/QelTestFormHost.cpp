// The data window stand-in of the control tests; see QelTestFormHost.h.
#include "app/forms/controls/testsupport/QelTestFormHost.h"

#include <QPointer>

#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelLabel.h"
#include "app/forms/controls/QelMaskControl.h"
#include "app/forms/model/QelMaskElement.h"
#include "app/shell/model/QelTextFolding.h"
#include "app/ui/QelFontRecord.h"
#include "foundation/VlnVariant.h"
#include "language/scripting/VlnEasyScripting.h"

TQelTestFormHost::TQelTestFormHost(QWidget* parent) : QWidget(parent) {
  setObjectName("TestFormHost");
  resize(400, 300);
}

TQelTestFormHost::~TQelTestFormHost() { ClearControls(); }

std::vector<QWidget*> TQelTestFormHost::OwnedControls() {
  std::vector<QWidget*> controls;
  for (QWidget* w : findChildren<QWidget*>()) {
    IQelMaskControl* mask = QelMaskControlOf(w);
    if (mask != nullptr && mask->GetOwner() == this) controls.push_back(w);
  }
  return controls;
}

void TQelTestFormHost::BuildControls() {
  if (Mask.GetPageCount() == 0) return;
  const TQelMaskPage& page = Mask.GetPage(0);
  for (int i = 0; i < page.GetElementCount(); ++i) {
    QWidget* control = CreateControlForElement(page.GetElement(i), this, this, &Source);
    if (control == nullptr) continue;
    built_.push_back(control);
    ConnectControl(control);
  }
}

void TQelTestFormHost::ConnectControl(QWidget* control) {
  IQelMaskControl* mask = QelMaskControlOf(control);
  if (mask == nullptr) return;
  auto record = [this](const char* what) {
    return [this, what](QObject* sender) { Calls.push_back(std::string(what) + ":" + sender->objectName().toStdString()); };
  };
  mask->SetOnDblClick(record("dblclick"));
  // A button's click is run later, as the data window posts it to itself.
  std::string type;
  mask->GetElementType(type);
  if (type == "Button") {
    mask->SetOnClick([this](QObject* sender) {
      QPointer<QObject> button(sender);
      QMetaObject::invokeMethod(
          this,
          [this, button] {
            IQelMaskControl* clicked = button ? QelMaskControlOf(button.data()) : nullptr;
            if (clicked == nullptr) return;
            std::string action;
            clicked->GetOnClickAction(action);
            Calls.push_back("run:" + button->objectName().toStdString() + ":" + action);
          },
          Qt::QueuedConnection);
    });
  }
  mask->SetOnEnter(record("enter"));
  mask->SetOnExit(record("exit"));
  mask->SetDataSource(&Source);
  // The form's formats: a number beyond them falls back to the first; a
  // negative one keeps the control's own font.
  if (Mask.GetFormatCount() > 0 && mask->GetFontNo() >= 0) {
    if (mask->GetFontNo() >= Mask.GetFormatCount()) mask->SetFontNo(0);
    mask->SetFont(QelFontFromRecord(Mask.GetFormat(mask->GetFontNo()).Font.Bytes));
    Calls.push_back("font:" + control->objectName().toStdString() + ":" + std::to_string(mask->GetFontNo()));
  }
  if (ScriptingSession != nullptr && type != "DataGrid") mask->RegisterScriptObject(*ScriptingSession);
}

void TQelTestFormHost::ClearControls() {
  for (QWidget* control : OwnedControls()) {
    IQelMaskControl* mask = QelMaskControlOf(control);
    if (ScriptingSession != nullptr && mask->GetScriptObject() > 0) mask->UnregisterScriptObject(*ScriptingSession);
  }
  std::vector<QPointer<QWidget>> controls;
  for (QWidget* control : OwnedControls()) controls.emplace_back(control);
  for (QPointer<QWidget>& control : controls) delete control.data();
  built_.clear();
}

QWidget* TQelTestFormHost::FindControl(const std::string& name) {
  for (QWidget* control : OwnedControls())
    if (QelSameText(control->objectName().toStdString(), name)) return control;
  return nullptr;
}

std::unique_ptr<TQelMask> TQelTestFormHost::CaptureMask() {
  auto mask = std::make_unique<TQelMask>();
  auto page = QelCreateMaskPage(0);
  for (QWidget* control : OwnedControls()) {
    IQelMaskControl* contract = QelMaskControlOf(control);
    std::unique_ptr<TQelMaskElement> element = contract->CreateMaskElement();
    contract->WriteProperties(element);
    if (element) page->AddElement(std::move(element));
  }
  mask->AddPage(std::move(page));
  return mask;
}

void TQelTestFormHost::EvaluateFormulas() {
  for (QWidget* control : OwnedControls()) {
    auto* label = dynamic_cast<TQelFormulaLabel*>(control);
    if (label == nullptr || label->Formula().empty()) continue;
    std::string text;
    if (ScriptingSession != nullptr) {
      try {
        TVlnVariant value;
        ScriptingSession->Evaluate(0, label->Formula(), value, ScriptModule);
        label->FormatValue(value, text);
      } catch (const std::exception&) {
        text.clear();
      }
    }
    label->SetCaptionText(text);
  }
}
