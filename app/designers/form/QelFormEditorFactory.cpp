#include "app/designers/form/QelFormEditorFactory.h"

#include <QPointer>

#include "app/designers/form/QelFormEditorForm.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/shell/QelFrame.h"

namespace {

class FormEditorFactory : public IQelFormEditors {
 public:
  TQelStandardForm* CreateFormEditor(TQelFrame& frame, TQelDataWindow* window, const std::string& fileName) override {
    auto* editor = new TQelFormEditorForm();
    editor->FileName = fileName;
    QPointer<TQelFrame> host(&frame);
    editor->OnFormSaved = [host](TQelFormEditorForm& sender) {
      if (host) host->FormEditorSaveForm(&sender, sender.GridFormatsChanged);
    };
    editor->OnTestForm = [host](TQelFormEditorForm& sender) {
      if (host) host->FormEditorTestForm(&sender);
    };
    editor->setWindowTitle(TQelFrame::GetWindowCaption(window->ElementName, 4, 1));
    editor->SetDataWindow(window);
    return editor;
  }
};

}  // namespace

IQelFormEditors& QelFormEditorFactory() {
  static FormEditorFactory factory;
  return factory;
}
