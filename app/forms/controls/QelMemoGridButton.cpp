// The memo grid button; see QelMemoGridButton.h.
#include "app/forms/controls/QelMemoGridButton.h"

#include <QPainter>

#include <filesystem>

#include "app/forms/controls/QelMemo.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/ui/QelMemoFont.h"
#include "components/table/VlnTable.h"

// A cell control made of an edit field and a small "..." button that opens the field's memo in a
// window of its own. Its settings come from a memo element and go back into one, and Clone copies
// the button by the same route. The data source is not stored but looked up through the parents
// whenever it is needed. At most one editor is open per button; on closing it reports back, which
// clears the pointer and keeps its place for the next one.
TQelMemoGridButton::TQelMemoGridButton(const TQelControlRequest& request)
    : TQelControlBase<QWidget>(request.Owner, request.Parent) {
  for (TQelEditStyle& style : styles_) {
    style.Font = font();
    ApplyFrameTypeToStyle(style, ftStandard);
  }
  styles_[essFocused].Color = kQelNoColor;
  // The grid's colour shows through.
  styles_[essNormal].Color = kQelNoColor;
  edit_ = new QLineEdit(this);
  edit_->setFrame(false);
  button_ = new QToolButton(this);
  button_->setText(QStringLiteral("..."));
  connect(button_, &QToolButton::clicked, this, [this] { ShowEditor(); });
  setFocusProxy(edit_);
  Place();
}

TQelMemoGridButton::~TQelMemoGridButton() {
  if (editor_) {
    // The handler writes to members of this button, so it is detached before the window goes. Left
    // to Qt, the child window would be destroyed only after those members.
    editor_->OnCloseEditor = nullptr;
    delete editor_.data();
  }
}

void TQelMemoGridButton::RegisterScriptObject(TVlnEasyScripting& scripting) {
  // Its class is not among the controls' language classes: a session that
  // does not know it leaves the button without an object.
  try {
    TQelControlBase<QWidget>::RegisterScriptObject(scripting);
  } catch (const std::exception&) {
    // A failed registration must leave no reference to the session behind.
    scriptObject_ = 0;
    scripting_ = nullptr;
  }
}

QWidget* TQelMemoGridButton::Clone(IQelFormHost* owner) {
  // Its own class: outside a grid the factory would make a memo button.
  auto* copy = new TQelMemoGridButton({owner, parentWidget(), nullptr, false});
  // Only what the element can hold is copied; an open editor and its remembered place stay with
  // the original.
  std::unique_ptr<TQelMaskElement> element = CreateMaskElement();
  WriteProperties(element);
  copy->ReadProperties(*element);
  return copy;
}

std::unique_ptr<TQelMaskElement> TQelMemoGridButton::CreateMaskElement() { return std::make_unique<TQelMemoField>(); }

void TQelMemoGridButton::ReadProperties(const TQelMaskElement& element) {
  const auto* memo = dynamic_cast<const TQelMemoField*>(&element);
  // An element of another kind leaves the button unchanged.
  if (memo == nullptr) return;
  ReadCommonProperties(*this, *memo);
  SetFontNo(memo->FontNo);
  bool parent = false;
  SetColor(ColorFromElement(memo->Color, parent));
  dataField_ = memo->DataField;
  edit_->setText(QelAnsiToQString(memo->MemoText));
  allowExport_ = memo->AllowExport != 0;
  formatting_ = memo->PlainText == 0;
}

void TQelMemoGridButton::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // A missing element or one of another kind is replaced, which makes the static cast below valid.
  if (dynamic_cast<TQelMemoField*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& memo = static_cast<TQelMemoField&>(*element);
  WriteCommonProperties(memo, *this);
  // Only the low 16 bits are kept, so -1 comes through as -1.
  memo.FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  memo.Subtype = 2;
  memo.MemoText = QelQStringToAnsi(edit_->text());
  memo.Color = ColorToElement(GetColor(), false);
  memo.DataField = dataField_;
  memo.AllowExport = allowExport_ ? 1 : 0;
  memo.PlainText = formatting_ ? 0 : 1;
}

void TQelMemoGridButton::GetQualifiedFieldName(std::string& name) {
  name.clear();
  TDataSource* source = FindControlDataSource(this);
  if (dataField_.empty() || source == nullptr) return;
  auto* table = dynamic_cast<VlnDataSet::TVlnTable*>(source->DataSet());
  if (table == nullptr) return;
  // The stem drops directory and extension: "Kunden.dat" and Notiz give "Kunden.Notiz".
  name = std::filesystem::path(table->TableName()).stem().string() + "." + dataField_;
}

void TQelMemoGridButton::SetFrameType(TQelFrameType value) {
  ApplyFrameTypeToStyle(styles_[essNormal], value);
  // Only border and edges are copied, so each state keeps its own colour and font.
  for (TQelStyleState state : {essDisabled, essFocused, essHot}) {
    styles_[state].BorderStyle = styles_[essNormal].BorderStyle;
    styles_[state].Edges = styles_[essNormal].Edges;
  }
  Place();
  update();
}

bool TQelMemoGridButton::IsPropertyVisible(const std::string& name) {
  if (name == "DataField" || name == "Formatting" || name == "AllowExport") return true;
  if (name == "Glyph" || name == "OnClickAction") return false;
  return TQelControlBase<QWidget>::IsPropertyVisible(name);
}

void TQelMemoGridButton::ShowEditor() {
  // An open window is only brought forward; settings changed since are not passed on to it.
  if (editor_) {
    editor_->show();
    editor_->raise();
    return;
  }
  auto* editor = new TQelMemoEditorForm(this);
  // The button remains the owner, but the window flag makes the editor a top-level window.
  editor->setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint);
  editor->setWindowTitle(QelAnsiToQString(dataField_));
  editor->SetAllowExport(allowExport_);
  editor->SetFormatting(formatting_);
  editor->SetDataField(dataField_);
  editor->SetDataSource(FindControlDataSource(this));
  // The geometry has to be taken now, while the window still exists.
  editor->OnCloseEditor = [this](TQelMemoEditorForm* sender) {
    bounds_ = sender->geometry();
    editor_ = nullptr;
  };
  if (!QelMemoFontName.empty()) {
    QFont font(QelAnsiToQString(QelMemoFontName));
    if (QelMemoFontSize > 0) font.setPointSize(QelMemoFontSize);
    editor->Memo()->SetFont(font);
  }
  if (bounds_.left() != -1) editor->setGeometry(bounds_);
  editor_ = editor;
  editor->show();
}

// Keeps a square button at the right edge. At 100 by 20 with a border of 1 the inner area is 98 by
// 18: the button starts at x 81, and the edit field covers x 2 to 80.
void TQelMemoGridButton::Place() {
  const int border = QelStyleBorderWidth(styles_[essNormal]);
  const QRect inner = rect().adjusted(border, border, -border, -border);
  const int side = std::max(0, inner.height());
  // The 1 is added because QRect::right() names the last column inside the rectangle.
  button_->setGeometry(inner.right() - side + 1, inner.top(), side, side);
  edit_->setGeometry(inner.left() + 1, inner.top(), std::max(0, inner.width() - side - 1), inner.height());
}

void TQelMemoGridButton::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Place();
}

void TQelMemoGridButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QelPaintEditStyle(painter, rect(), styles_[essNormal], this);
}

void QelRegisterMemoGridButtonClass() {
  QelRegisterControlClass("TQelMemoGridButton",
                          [](const TQelControlRequest& r) { return new TQelMemoGridButton(r); });
}
