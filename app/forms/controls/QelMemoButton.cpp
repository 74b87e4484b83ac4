// The memo button; see QelMemoButton.h.
#include "app/forms/controls/QelMemoButton.h"

#include <filesystem>

#include "app/forms/controls/QelMemo.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/windows/QelMemoEditorForm.h"
#include "app/ui/QelMemoFont.h"
#include "components/dataset/VlnDataSet.h"
#include "components/table/VlnTable.h"

TQelDBMemoButton::TQelDBMemoButton(const TQelControlRequest& request) : TQelButton(request) {
  source_ = request.Source;
  // The click is taken by the button itself to open the memo window, which is why
  // IsPropertyVisible hides OnClickAction.
  connect(this, &QPushButton::clicked, this, [this] { ShowEditor(); });
}

TQelDBMemoButton::~TQelDBMemoButton() {
  // A window still open goes with the button.
  if (editor_) {
    // The handler is cleared before the delete, so that closing the window cannot call
    // EditorClosed on a button that is being destroyed.
    editor_->OnCloseEditor = nullptr;
    delete editor_.data();
  }
}

QWidget* TQelDBMemoButton::Clone(IQelFormHost* owner) { return QelCloneControl(*this, owner, parentWidget()); }

std::unique_ptr<TQelMaskElement> TQelDBMemoButton::CreateMaskElement() { return std::make_unique<TQelMemoField>(); }

void TQelDBMemoButton::ReadProperties(const TQelMaskElement& element) {
  // The button reads the common part, the font number and the colours.
  TQelButton::ReadProperties(element);
  const auto* memo = dynamic_cast<const TQelMemoField*>(&element);
  // Another kind of element still gives the button its general properties through the base call
  // above; only the memo part is skipped.
  if (memo == nullptr) return;
  SetDataField(memo->DataField);
  SetCaptionText(memo->MemoText);
  allowExport_ = memo->AllowExport != 0;
  formatting_ = memo->PlainText == 0;
}

void TQelDBMemoButton::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // The button is stored as a memo element, not as a button's. Null or another class is replaced,
  // so the static_cast below holds.
  if (dynamic_cast<TQelMemoField*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& memo = static_cast<TQelMemoField&>(*element);
  WriteCommonProperties(memo, *this);
  memo.FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  // Subtype 2 marks the button; TQelMemo writes 1 into the same class. The caption travels in
  // MemoText.
  memo.Subtype = 2;
  memo.MemoText = CaptionText();
  memo.Color = ColorToElement(StateColor(bsNormal), false);
  memo.DataField = dataField_;
  memo.AllowExport = allowExport_ ? 1 : 0;
  memo.PlainText = formatting_ ? 0 : 1;
}

void TQelDBMemoButton::GetQualifiedFieldName(std::string& name) {
  name.clear();
  if (dataField_.empty() || source_ == nullptr) return;
  auto* table = dynamic_cast<VlnDataSet::TVlnTable*>(source_->DataSet());
  if (table == nullptr) return;
  // The table's file name without folder and extension comes before the field: table
  // "data/orders.dat" with field "Note" gives "orders.Note". The name stays empty without a field,
  // a source or a table behind it.
  name = std::filesystem::path(table->TableName()).stem().string() + "." + dataField_;
}

std::vector<std::string> TQelDBMemoButton::GetPropertyValues(const std::string& name) {
  if (name != "DataField") return TQelButton::GetPropertyValues(name);
  std::vector<std::string> names;
  TDataSource* source = FindControlDataSource(this);
  // The source is looked up from the control here, not taken from source_. Without a suitable data
  // set the list of choices is empty.
  auto* table = source != nullptr ? dynamic_cast<TVlnDataSet*>(source->DataSet()) : nullptr;
  if (table == nullptr) return names;
  try {
    TVlnFieldDefs& defs = table->FieldDefsVln();
    for (int i = 0; i < defs.Count(); ++i)
      if (defs[i].DataTypeVln() == dtMemo) names.push_back(defs[i].Name());
  } catch (const std::exception&) {
    // A failure halfway through the definitions drops the names already collected, so the caller
    // gets a full list or none.
    names.clear();
  }
  return names;
}

bool TQelDBMemoButton::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name != "DataField") return TQelButton::SetPropertyValue(name, value);
  SetDataField(value);
  return true;
}

bool TQelDBMemoButton::IsPropertyVisible(const std::string& name) {
  if (name == "DataField" || name == "Formatting" || name == "AllowExport") return true;
  if (name == "Glyph" || name == "OnClickAction") return false;
  return TQelButton::IsPropertyVisible(name);
}

void TQelDBMemoButton::ShowEditor() {
  // One window per button: while it exists, another click brings it to the front and keeps its
  // content and settings.
  if (editor_) {
    editor_->show();
    editor_->raise();
    return;
  }
  // Owned by the button, but a window of its own.
  auto* editor = new TQelMemoEditorForm(this);
  editor->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
  editor->setWindowTitle(QelAnsiToQString(dataField_));
  editor->SetAllowExport(allowExport_);
  editor->SetFormatting(formatting_);
  editor->SetDataField(dataField_);
  editor->SetDataSource(source_);
  editor->OnCloseEditor = [this](TQelMemoEditorForm* sender) { EditorClosed(sender); };
  // Without a font name the window keeps its own font. The size is applied only above 0, as QFont
  // accepts no other point size.
  if (!QelMemoFontName.empty()) {
    QFont font(QelAnsiToQString(QelMemoFontName));
    if (QelMemoFontSize > 0) font.setPointSize(QelMemoFontSize);
    editor->Memo()->SetFont(font);
  }
  // The window reopens where EditorClosed last saw it. A left edge of -1 counts as no remembered
  // place, and the window then keeps its default position.
  if (bounds_.left() != -1) editor->setGeometry(bounds_);
  editor_ = editor;
  editor->show();
}

void TQelDBMemoButton::EditorClosed(TQelMemoEditorForm* editor) {
  bounds_ = editor->geometry();
  // Forgetting the window makes the next click build a new one with the button's current field and
  // settings. The geometry is read first, while the window still exists.
  editor_ = nullptr;
}

void QelRegisterMemoButtonClass() {
  QelRegisterControlClass("TQelDBMemoButton", [](const TQelControlRequest& r) { return new TQelDBMemoButton(r); });
}
