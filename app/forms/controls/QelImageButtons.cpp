// The picture buttons; see QelImageButtons.h.
#include "app/forms/controls/QelImageButtons.h"

#include <QAction>

#include <filesystem>

#include "app/forms/controls/QelInputControl.h"
#include "app/forms/model/QelMaskFields.h"
#include "components/dataset/VlnDataSet.h"
#include "components/table/VlnTable.h"

namespace {

// Joins the table name without folder and extension to the field name: table "Bilder" or
// "Bilder.db" with field "Foto" gives "Bilder.Foto". An empty field, a null source or a data set
// of another class gives an empty string.
std::string QualifiedName(TDataSource* source, const std::string& field) {
  if (field.empty() || source == nullptr) return std::string();
  auto* table = dynamic_cast<VlnDataSet::TVlnTable*>(source->DataSet());
  if (table == nullptr) return std::string();
  return std::filesystem::path(table->TableName()).stem().string() + "." + field;
}

// The blob fields of the data set the control's data window or grid holds.
std::vector<std::string> BlobFieldNames(QWidget* control) {
  std::vector<std::string> names;
  TDataSource* source = FindControlDataSource(control);
  // Null for a missing source, a source without a data set and a data set of another class alike;
  // the caller then gets an empty list.
  auto* table = source != nullptr ? dynamic_cast<TVlnDataSet*>(source->DataSet()) : nullptr;
  if (table == nullptr) return names;
  try {
    TVlnFieldDefs& defs = table->FieldDefsVln();
    for (int i = 0; i < defs.Count(); ++i)
      if (defs[i].DataTypeVln() == dtBlob) names.push_back(defs[i].Name());
  } catch (const std::exception&) {
    // Drops the names gathered before the exception, so the inspector gets the whole list or none
    // of it.
    names.clear();
  }
  return names;
}

}  // namespace

// While a window is open the other arguments are not applied: it keeps the field, source and
// export flag it was opened with. New values take effect with the next window made.
TQelImageEditorForm* TQelImageEditorOpener::ShowEditor(QWidget* owner, const std::string& dataField,
                                                       bool allowExport, TDataSource* source) {
  if (window_) {
    window_->show();
    window_->raise();
    return window_;
  }
  auto* window = new TQelImageEditorForm(owner);
  window->setWindowTitle(QelAnsiToQString(dataField));
  window->SetAllowExport(allowExport);
  window->SetDataField(dataField);
  window->SetDataSource(source);
  // The geometry is taken here because the window is freed soon after. Clearing window_ at once,
  // not waiting for the deferred delete, lets the next call open a new window instead of raising
  // the closed one.
  window->OnCloseEditor = [this](TQelImageEditorForm* closed) {
    bounds_ = closed->geometry();
    window_ = nullptr;
  };
  // Set before show(), so the window appears in its old place. With nothing remembered it keeps
  // the size from its constructor.
  if (bounds_.left() != -1) window->setGeometry(bounds_);
  window_ = window;
  window->show();
  return window;
}

// ---- form button

TQelDBImageButton::TQelDBImageButton(const TQelControlRequest& request) : TQelButton(request) {
  source_ = request.Source;
  connect(this, &QPushButton::clicked, this, [this] { ShowEditor(); });
}

QWidget* TQelDBImageButton::Clone(IQelFormHost* owner) { return QelCloneControl(*this, owner, parentWidget()); }

std::unique_ptr<TQelMaskElement> TQelDBImageButton::CreateMaskElement() {
  return std::make_unique<TQelPictureField>();
}

// Caption, field and export flag come only from a picture field; with another element class they
// keep their values, while the common properties, font and colour are still read.
void TQelDBImageButton::ReadProperties(const TQelMaskElement& element) {
  ReadCommonProperties(*this, element);
  SetFontNo(element.FontNo);
  bool parent = false;
  SetColor(ColorFromElement(element.Color, parent));
  if (const auto* field = dynamic_cast<const TQelPictureField*>(&element)) {
    SetDataField(field->DataField);
    SetCaptionText(field->PictureText);
    allowExport_ = field->AllowExport != 0;
  }
}

// Reuses the caller's element if it is a picture field and replaces it otherwise. A null element
// fails the cast too and gets a new one, so the static_cast below holds.
void TQelDBImageButton::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  if (dynamic_cast<TQelPictureField*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& field = static_cast<TQelPictureField&>(*element);
  WriteCommonProperties(field, *this);
  // The element holds 16 bits: the low half is kept and read as signed, so 40000 is stored as
  // -25536.
  field.FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  // Tells the button from the picture control, which stores the same element class with subtype 1.
  field.Subtype = 2;
  field.PictureText = CaptionText();
  field.Color = ColorToElement(StateColor(bsNormal), false);
  field.DataField = dataField_;
  field.AllowExport = allowExport_ ? 1 : 0;
}

void TQelDBImageButton::GetQualifiedFieldName(std::string& name) { name = QualifiedName(source_, dataField_); }

std::vector<std::string> TQelDBImageButton::GetPropertyValues(const std::string& name) {
  if (name == "DataField") return BlobFieldNames(this);
  return TQelButton::GetPropertyValues(name);
}

// OnClickAction is hidden because the click is taken by the editor window.
bool TQelDBImageButton::IsPropertyVisible(const std::string& name) {
  if (name == "DataField" || name == "AllowExport") return true;
  if (name == "Glyph" || name == "OnClickAction") return false;
  return TQelButton::IsPropertyVisible(name);
}

bool TQelDBImageButton::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name != "DataField") return TQelButton::SetPropertyValue(name, value);
  SetDataField(value);
  return true;
}

void TQelDBImageButton::ShowEditor() { opener_.ShowEditor(this, dataField_, allowExport_, source_); }

// ---- grid button

TQelImageGridButton::TQelImageGridButton(const TQelControlRequest& request)
    : TQelControlBase<QLineEdit>(request.Owner, request.Parent) {
  // The text is the stored caption, not a value of the record, so the user must not type over it.
  setReadOnly(true);
  button_ = addAction(QIcon(), QLineEdit::TrailingPosition);
  button_->setObjectName(QStringLiteral("EditorButton"));
  button_->setText(QStringLiteral("..."));
  connect(button_, &QAction::triggered, this, [this] { ShowEditor(); });
  SetColor(kQelNoColor);
}

// Copies by way of a mask element, so the copy gets what WriteProperties stores. The opener is not
// part of that: the copy starts without a window or remembered bounds.
QWidget* TQelImageGridButton::Clone(IQelFormHost* owner) {
  std::unique_ptr<TQelMaskElement> element;
  WriteProperties(element);
  auto* copy = new TQelImageGridButton({owner, parentWidget(), nullptr, false});
  copy->ReadProperties(*element);
  return copy;
}

std::unique_ptr<TQelMaskElement> TQelImageGridButton::CreateMaskElement() {
  return std::make_unique<TQelPictureField>();
}

// The line edit can only switch its frame on or off, so each type but ftNone looks the same; the
// exact value is kept for GetFrameType.
void TQelImageGridButton::SetFrameType(TQelFrameType value) {
  frameType_ = value;
  setFrame(value != ftNone);
}

void TQelImageGridButton::ReadProperties(const TQelMaskElement& element) {
  ReadCommonProperties(*this, element);
  SetFontNo(element.FontNo);
  bool parent = false;
  SetColor(ColorFromElement(element.Color, parent));
  if (const auto* field = dynamic_cast<const TQelPictureField*>(&element)) {
    dataField_ = field->DataField;
    setText(QelAnsiToQString(field->PictureText));
    allowExport_ = field->AllowExport != 0;
  }
}

void TQelImageGridButton::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  if (dynamic_cast<TQelPictureField*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& field = static_cast<TQelPictureField&>(*element);
  WriteCommonProperties(field, *this);
  field.FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  field.Subtype = 2;
  field.PictureText = QelQStringToAnsi(text());
  field.Color = ColorToElement(GetColor(), false);
  field.DataField = dataField_;
  field.AllowExport = allowExport_ ? 1 : 0;
}

// The source is looked up through the holder on each call and not stored, so the request needs
// none.
void TQelImageGridButton::GetQualifiedFieldName(std::string& name) {
  name = QualifiedName(FindControlDataSource(this), dataField_);
}

std::vector<std::string> TQelImageGridButton::GetPropertyValues(const std::string& name) {
  if (name == "DataField") return BlobFieldNames(this);
  return TQelControlBase<QLineEdit>::GetPropertyValues(name);
}

bool TQelImageGridButton::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name != "DataField") return TQelControlBase<QLineEdit>::SetPropertyValue(name, value);
  dataField_ = value;
  return true;
}

void TQelImageGridButton::ShowEditor() {
  opener_.ShowEditor(this, dataField_, allowExport_, FindControlDataSource(this));
}

// Must run before the factory is asked for these names; until then it has no constructor for them
// from here.
void QelRegisterImageButtonClasses() {
  QelRegisterControlClass("TQelDBImageButton", [](const TQelControlRequest& r) { return new TQelDBImageButton(r); });
  QelRegisterControlClass("TQelImageGridButton",
                          [](const TQelControlRequest& r) { return new TQelImageGridButton(r); });
}
