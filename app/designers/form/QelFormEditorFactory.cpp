/*
 * Connects the form designer to the main frame through the IQelFormEditors interface. Creating an
 * editor wires its callbacks to the frame and then hands it the data window; the palette, table
 * name and inspector methods later work on such an editor. They take the general form type and
 * find the designer by dynamic_cast, so another kind of form yields an empty result or is left
 * alone.
 */
#include "app/designers/form/QelFormEditorFactory.h"

#include <QPointer>
#include <QVBoxLayout>

#include "app/designers/form/QelElementPalette.h"
#include "app/designers/form/QelFormEditorForm.h"
#include "app/designers/module/QelModuleEditors.h"
#include "app/forms/window/QelDataWindow.h"
#include "app/shell/QelFrame.h"
#include "app/shell/QelTableComponent.h"
#include "app/shell/model/QelProject.h"

namespace {

// A palette filling the page (whose other palettes it shares the page with).
TQelElementPalette* NewPaletteOn(QWidget* page) {
  // A widget can have only one layout, so it is created for the first palette and reused by later
  // ones.
  auto* palette = new TQelElementPalette(page);
  if (page->layout() == nullptr) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
  }
  page->layout()->addWidget(palette);
  return palette;
}

// Holds no data of its own; what an editor needs is kept in that editor and its callbacks.
class FormEditorFactory : public IQelFormEditors {
 public:
  // The editor is created without a parent, so its lifetime is up to the caller. The window must
  // not be null, as its name is read for the caption.
  TQelStandardForm* CreateFormEditor(TQelFrame& frame, TQelDataWindow* window, const std::string& fileName) override {
    auto* editor = new TQelFormEditorForm();
    editor->FileName = fileName;
    // The callbacks hold copies of this QPointer, which turns null when the frame is destroyed; a
    // late call then does nothing.
    QPointer<TQelFrame> host(&frame);
    editor->OnFormSaved = [host](TQelFormEditorForm& sender) {
      if (host) host->FormEditorSaveForm(&sender, sender.GridFormatsChanged);
    };
    editor->OnTestForm = [host](TQelFormEditorForm& sender) {
      if (host) host->FormEditorTestForm(&sender);
    };
    // A new macro goes into the form's module in its module window, under
    // a name no procedure there has yet; without that window the name stays.
    editor->OnNewMacro = [host](TQelFormEditorForm& sender, std::string& name) {
      if (host) QelFormEditorNewMacro(*host, sender.FileName, name);
    };
    editor->Project = frame.Project();
    editor->OnGetFamilyTable = [host](const std::string& tableFile) -> VlnDataSet::TVlnTable* {
      // The project is asked for anew on every call, whereas the editor's Project is set once, at
      // creation. A file that belongs to no family, or a missing project, gives null.
      if (!host || host->Project() == nullptr) return nullptr;
      const TQelProjectFamily* family = host->Project()->FindFamilyByFileName(tableFile);
      return family != nullptr ? host->FindOpenTable(family->Name) : nullptr;
    };
    editor->setWindowTitle(TQelFrame::GetWindowCaption(window->ElementName, 4, 1));
    // Comes last, so the callbacks and the project are already in place whatever this call sets
    // off.
    editor->SetDataWindow(window);
    return editor;
  }

  QWidget* CreateStandardElementPalette(QWidget* panel) override {
    TQelElementPalette* palette = NewPaletteOn(panel);
    palette->SetImages(QelStandardElementImages());
    QelFillStandardElementPalette(*palette);
    return palette;
  }

  // Returns an empty name if the form is no designer, or has no data window or main table.
  std::string EditorTableName(TQelStandardForm& editor) override {
    auto* form = dynamic_cast<TQelFormEditorForm*>(&editor);
    if (form == nullptr || form->DataWindow() == nullptr || form->DataWindow()->MainTable() == nullptr) return {};
    return form->DataWindow()->MainTable()->GetTableBaseName();
  }

  void ConnectInspector(TQelStandardForm& editor, TQelPropertyGrid* inspector) override {
    if (auto* form = dynamic_cast<TQelFormEditorForm*>(&editor)) form->SetInspector(inspector);
  }

  // Without a main table the palette is still created, with an empty table name and no fields.
  QWidget* CreateTableElementPalette(TQelStandardForm& editor, QWidget* page) override {
    auto* form = dynamic_cast<TQelFormEditorForm*>(&editor);
    VlnDataSet::TVlnTable* table =
        form != nullptr && form->DataWindow() != nullptr ? form->DataWindow()->MainTable() : nullptr;
    TQelElementPalette* palette = NewPaletteOn(page);
    palette->SetImages(QelTableElementImages());
    palette->TableName = EditorTableName(editor);
    std::vector<TQelPaletteField> fields;
    if (table != nullptr)
      for (int i = 0; i < table->FieldDefsVln().Count(); ++i)
        fields.push_back({table->FieldDefsVln()[i].Name(), table->FieldDefsVln()[i].DataTypeVln()});
    QelFillTableElementPalette(*palette, fields);
    return palette;
  }
};

}  // namespace

// The one factory is built on the first call and shared by all callers, who must not delete it.
IQelFormEditors& QelFormEditorFactory() {
  static FormEditorFactory factory;
  return factory;
}
