#include "app/designers/form/QelFormEditorFactory.h"

#include "app/designers/form/QelFormEditorForm.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/shell/QelFrame.h"

namespace {

class FormEditorFactory : public IQelFormEditors {
 public:
  TQelStandardForm* CreateFormEditor(TQelFrame& /*frame*/, TQelDataWindow* window,
                                     const std::string& fileName) override {
    auto* editor = new TQelFormEditorForm();
    editor->FileName = fileName;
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
