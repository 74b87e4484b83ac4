// The relation edit; see QelRelationEdit.h.
#include "app/forms/controls/QelRelationEdit.h"

#include <QKeyEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextOption>

#include "app/forms/controls/QelColors.h"
#include "app/shell/model/QelHostCalls.h"
#include "foundation/hvCodePage.h"

namespace {

// Shows a slash-separated list from a data field as lines of a text box, one entry to a line, and
// writes the lines back as such a list. The data link drives both ways: a change of data or of its
// active state redisplays the field, and its update request stores the lines. Typing goes through
// UserEdited, which needs the record to be editable, while text set by the code itself is kept out
// of that path by the flag showing_. The remaining methods carry the properties to and from a mask
// element, answer scripts and serve the property inspector.
std::string Replaced(const std::string& text, const std::string& from, const std::string& to) {
  std::string out;
  size_t start = 0;
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out += text.substr(start, at - start) + to;
    start = at + from.size();
  }
  return out + text.substr(start);
}

Qt::Alignment QtAlignment(TAlignment alignment) {
  return alignment == taCenter ? Qt::AlignHCenter : alignment == taRightJustify ? Qt::AlignRight : Qt::AlignLeft;
}

}  // namespace

TQelDBRelationEdit::TQelDBRelationEdit(const TQelControlRequest& request)
    : TQelInputControl<QWidget>(request, true), memo_(new QPlainTextEdit(this)) {
  setFocusProxy(memo_);
  memo_->setFrameShape(QFrame::NoFrame);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->installEventFilter(this);
  // textChanged fires for setPlainText as well as for typing. Without the test of showing_,
  // displaying a record would count as a user's edit and mark the record modified.
  connect(memo_, &QPlainTextEdit::textChanged, this, [this] {
    if (!showing_) UserEdited();
  });
  // The callbacks are set before the data source, so that whatever the link reports while being
  // attached already reaches this control.
  link_.OnDataChange = [this] { ShowField(); };
  link_.OnActiveChange = [this] { ShowField(); };
  link_.OnUpdateData = [this] { StoreIntoField(); };
  if (request.Source != nullptr) SetDataSource(request.Source);
  ApplyLook();
}

// Enter is the data window's (next control), not a line break.
bool TQelDBRelationEdit::eventFilter(QObject* watched, QEvent* event) {
  if (watched == memo_ && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      // Returning true keeps the key from the text box, and ignoring the event lets Qt pass it on
      // to the parent widget. If it stayed accepted, it would end here.
      event->ignore();
      return true;
    }
  }
  return TQelInputControl<QWidget>::eventFilter(watched, event);
}

// The table name comes from the definition of the data field, not from a property of its own.
// Without a field name, a source or a data set of the right type, or when the lookup throws, the
// result is empty.
std::string TQelDBRelationEdit::LookupTable() {
  if (dataField_.empty() || link_.DataSource() == nullptr) return std::string();
  try {
    auto* table = dynamic_cast<TVlnDataSet*>(link_.DataSource()->DataSet());
    return table != nullptr ? hvUtf8ToAnsi(table->FieldDefsVln().GetByName(dataField_).Specification) : std::string();
  } catch (const std::exception&) {
    return std::string();
  }
}

std::unique_ptr<TQelMaskElement> TQelDBRelationEdit::CreateMaskElement() {
  return std::make_unique<TQelRelationField>();
}

QWidget* TQelDBRelationEdit::Clone(IQelFormHost* owner) {
  auto* copy = new TQelDBRelationEdit({owner, parentWidget(), nullptr, false});
  // The copy is made by way of a temporary mask element, so a new property reaches clones only if
  // WriteProperties and ReadProperties both handle it.
  std::unique_ptr<TQelMaskElement> element = CreateMaskElement();
  WriteProperties(element);
  copy->ReadProperties(*element);
  return copy;
}

// ---- shown and stored

std::string TQelDBRelationEdit::EntriesText() const {
  return Replaced(QelQStringToAnsi(memo_->toPlainText()), "\n", "/");
}

// Every display of a list goes through here. UserEdited is held off by showing_, so the scroll bar
// has to be updated explicitly.
void TQelDBRelationEdit::ShowEntries(const std::string& entries) {
  showing_ = true;
  memo_->setPlainText(QelAnsiToQString(Replaced(entries, "/", "\n")));
  showing_ = false;
  UpdateScrollBar();
}

// One blank line between entries is dropped on storing: the lines A, blank, B give "A//B" and are
// stored as "A/B".
std::string TQelDBRelationEdit::StoredText() const { return Replaced(EntriesText(), "//", "/"); }

void TQelDBRelationEdit::UpdateScrollBar() {
  // An empty document still has one block, so it is counted as 0 lines. With lineCount_ at 3, a
  // fourth line turns the bar on.
  const int lines = memo_->toPlainText().isEmpty() ? 0 : memo_->document()->blockCount();
  memo_->setVerticalScrollBarPolicy(lines > lineCount_ ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

void TQelDBRelationEdit::ShowField() {
  TField* field = link_.Field();
  ShowEntries(field == nullptr || field->IsNull() ? std::string() : hvUtf8ToAnsi(field->AsString()));
}

void TQelDBRelationEdit::StoreIntoField() {
  TField* field = link_.Field();
  if (field == nullptr) return;
  const std::string stored = StoredText();
  // An empty list is stored as null, not as an empty string; ShowField shows null as no lines.
  if (stored.empty()) field->Clear();
  else field->SetAsString(hvAnsiToUtf8(stored));
}

void TQelDBRelationEdit::UserEdited() {
  UpdateScrollBar();
  // Text and cursor are taken before EditForUser, since that call can redisplay the record and
  // lose both.
  const QString wanted = memo_->toPlainText();
  const int cursor = memo_->textCursor().position();
  // Without a field the lines are only shown.
  if (link_.Field() == nullptr) return;
  if (EditReadOnly() || !EditForUser()) {
    // Editing was refused, so the typed text is replaced by what the field holds.
    ShowField();
    return;
  }
  // Going into editing shows the record again: the typed lines are kept.
  if (memo_->toPlainText() != wanted) {
    showing_ = true;
    memo_->setPlainText(wanted);
    QTextCursor at = memo_->textCursor();
    // setPlainText puts the cursor at the start; it goes back to where the user was typing, held
    // within the text.
    at.setPosition(std::min(cursor, static_cast<int>(wanted.size())));
    memo_->setTextCursor(at);
    showing_ = false;
  }
  // Only the change is reported here. The field gets its value in StoreIntoField, when the link
  // asks for it through OnUpdateData.
  link_.Modified();
  MaskImpl().NotifyChange();
}

void TQelDBRelationEdit::DoLookup() {
  if (!LookupCallback) return;
  LookupCallback(this);
  // A choice happens only while the record is edited; a lookup that found
  // the record browsing leaves it so.
  TDataSet* data = link_.DataSource() != nullptr ? link_.DataSource()->DataSet() : nullptr;
  if (link_.Field() == nullptr || data == nullptr || (data->State() != dsEdit && data->State() != dsInsert)) return;
  try {
    StoreIntoField();
  } catch (const std::exception& error) {
    // If the field refuses the chosen entries, the user sees the message and the lines return to
    // the field's value.
    QelShowError(this, QString::fromUtf8(error.what()));
    ShowField();
  }
}

// ---- look and height

void TQelDBRelationEdit::resizeEvent(QResizeEvent* event) {
  // ApplyLook passes null to have only the inner geometry redone; the base class must not get
  // that.
  if (event != nullptr) QWidget::resizeEvent(event);
  const int border = QelStyleBorderWidth(styles_[essNormal]);
  // The text box leaves the border free on each side: a width of 100 with a border of 2 gives 96.
  // The lower limit of 0 covers a control narrower than its borders.
  memo_->setGeometry(border, border, std::max(0, width() - 2 * border), std::max(0, height() - 2 * border));
}

void TQelDBRelationEdit::AdjustHeight() { FitLines(lineCount_); }

void TQelDBRelationEdit::SetLineCount(int value) {
  // The element keeps the count in one byte, so 300 is held at 255 here; the cast in
  // WriteProperties would otherwise turn it into 44.
  lineCount_ = std::clamp(value, 0, 255);
  AdjustHeight();
  UpdateScrollBar();
}

void TQelDBRelationEdit::SetFont(const QFont& font) {
  setFont(font);
  styles_[essNormal].Font = font;
  AdjustHeight();
}

void TQelDBRelationEdit::ApplyLook() {
  QPalette palette = memo_->palette();
  // The same colour goes to the text box and to this widget's own background, so the strip around
  // the box matches it.
  const QColor color = EditAreaColor(memo_->hasFocus());
  palette.setColor(QPalette::Base, color);
  memo_->setPalette(palette);
  QTextOption option = memo_->document()->defaultTextOption();
  option.setAlignment(QtAlignment(alignment_));
  memo_->document()->setDefaultTextOption(option);
  QPalette own = this->palette();
  own.setColor(QPalette::Window, color);
  setPalette(own);
  setAutoFillBackground(true);
  // The border width depends on the style, so the text box is placed anew whenever the look
  // changes.
  resizeEvent(nullptr);
  update();
}

void TQelDBRelationEdit::SetColor(TColor value) {
  TQelInputControl<QWidget>::SetColor(value);
  ApplyLook();
}

void TQelDBRelationEdit::SetColorFocused(TColor value) {
  styles_[essFocused].Color = value;
  ApplyLook();
}

void TQelDBRelationEdit::SetFrameType(TQelFrameType value) {
  TQelInputControl<QWidget>::SetFrameType(value);
  ApplyLook();
}

void TQelDBRelationEdit::SetEditReadOnly(bool value) {
  TQelInputControl<QWidget>::SetEditReadOnly(value);
  memo_->setReadOnly(value);
}

void TQelDBRelationEdit::SetQelName(const std::string& name) {
  TQelInputControl<QWidget>::SetQelName(name);
  if (dataField_.empty() && parentWidget() != nullptr) ShowEntries(std::string());
}

// ---- element

void TQelDBRelationEdit::ReadProperties(const TQelMaskElement& element) {
  // An element that is no input field is ignored, and the control keeps its properties.
  const auto* input = dynamic_cast<const TQelInputField*>(&element);
  if (input == nullptr) return;
  SetDataField(input->DataField);
  ReadCommonProperties(*this, *input);
  SetFontNo(input->FontNo);
  SetColor(ColorFromElement(input->Color, transparent_));
  styles_[essFocused].Color = input->ColorFocused;
  SetEditReadOnly(input->ReadOnly != 0);
  alignment_ = AlignmentFromElement(input->Alignment);
  lineCount_ = input->LineCount;
  // The text counts only with kind 1; for other kinds the control holds no automatic entry.
  autoEntry_ = input->AutoEntryKind == 1 ? input->AutoEntry : std::string();
  if (const auto* relation = dynamic_cast<const TQelAdlField*>(input)) LookupFormName = relation->LinkFormName;
  Comment = input->Comment;
  LookupFilter = input->LookupFilter;
  LookupIndexName = input->LookupIndexName;
  enableNewOnly_ = input->EnableNewOnly != 0;
  enableCondition_ = input->EnableCondition;
  onChange_ = input->OnChangeAction.Text;
  onDblClick_ = input->OnDblClickAction.Text;
  onEnter_ = input->OnEnterAction.Text;
  onExit_ = input->OnExitAction.Text;
  // Alignment, focus colour and line count were assigned directly, without their setters, so look,
  // height and scroll bar are brought up to date together at the end.
  ApplyLook();
  AdjustHeight();
  UpdateScrollBar();
}

void TQelDBRelationEdit::WriteProperties(std::unique_ptr<TQelMaskElement>& element) {
  // A null element, or one that is no input field, is replaced by a new relation field. The
  // caller's pointer may therefore own a different object afterwards, and the cast below relies on
  // this step.
  if (dynamic_cast<TQelInputField*>(element.get()) == nullptr) element = CreateMaskElement();
  auto& input = static_cast<TQelInputField&>(*element);
  WriteCommonProperties(input, *this);
  input.DataField = dataField_;
  input.Color = ColorToElement(GetColor(), false);
  // Only the low 16 bits are kept, as a signed value: 65535 is written as -1.
  input.FontNo = static_cast<int16_t>(GetFontNo() & 0xFFFF);
  input.ColorFocused = styles_[essFocused].Color;
  input.ReadOnly = EditReadOnly() ? 1 : 0;
  input.Alignment = AlignmentToElement(alignment_);
  input.LineCount = static_cast<uint8_t>(lineCount_);
  input.SetAutoEntry(autoEntry_);
  if (autoEntry_.empty()) input.AutoEntry.clear();
  if (auto* relation = dynamic_cast<TQelAdlField*>(&input)) relation->LinkFormName = LookupFormName;
  input.Comment = Comment;
  input.LookupFilter = LookupFilter;
  input.LookupIndexName = LookupIndexName;
  // True is written as -1, while ReadProperties takes any value but 0 as true.
  input.EnableNewOnly = enableNewOnly_ ? -1 : 0;
  input.EnableCondition = enableCondition_;
  input.OnChangeAction = {1, onChange_};
  input.OnDblClickAction = {1, onDblClick_};
  input.OnEnterAction = {1, onEnter_};
  input.OnExitAction = {1, onExit_};
}

// ---- language

void TQelDBRelationEdit::ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call,
                                        uint8_t flag) {
  // Member 8 is the list of entries; the base class handles the others.
  if (member != 8) return TQelInputControl<QWidget>::ScriptDispatch(op, member, status, call, flag);
  if (op == kQelPropertyRead) {
    // A script reads the lines as shown, so a blank line still appears as "//", unlike in the
    // stored text.
    QelSetResultText(call, QelAnsiToQString(EntriesText()).toStdU16String());
    status = 0;
    return;
  }
  const std::string entries = QelQStringToAnsi(QString::fromStdU16String(QelArgText(call, 1)));
  try {
    if (link_.Field() != nullptr) {
      // Edit comes first because going into editing can redisplay the record, which would
      // overwrite entries shown before it. StoreIntoField then takes its text from the control, so
      // ShowEntries has to precede it.
      link_.Edit();
      ShowEntries(entries);
      StoreIntoField();
    }
  } catch (const std::exception& error) {
    // The field refused the list: control and field stay as they were, the
    // message waits for member 0.
    QelSetControlsLastError(QString::fromUtf8(error.what()).toStdU16String());
    ShowField();
    status = QelFailedWriteStatus(error);
    return;
  }
  // Without a field this is the only step that shows the entries. With one, it shows the list as
  // the script gave it, even where storing dropped a blank line.
  ShowEntries(entries);
  MarkModifiedByScript();
  status = 0;
}

// ---- inspector

std::vector<std::string> TQelDBRelationEdit::FormLines() {
  std::vector<std::string> lines;
  // Without the callback the list stays empty, and the inspector methods below leave
  // LookupFormName to the base class.
  if (FormNamesCallback) FormNamesCallback(this, LookupTable(), lines);
  return lines;
}

bool TQelDBRelationEdit::EditPropertyInDialog(const std::string& name, bool& doDefault) {
  std::string* text = name == "Comment"        ? &Comment
                      : name == "LookupFilter" ? &LookupFilter
                      : name == "ErrorMessage" ? &errorMessage_
                                               : nullptr;
  if (text == nullptr) return TQelInputControl<QWidget>::EditPropertyInDialog(name, doDefault);
  doDefault = false;
  TQelTextEditor editor = GetTextEditor();
  if (!editor) return false;
  // The editor works on a copy, so a cancelled dialog leaves the property as it was. The result is
  // true only when the user accepted the text.
  std::string edited = *text;
  if (!editor(this, edited)) return false;
  *text = edited;
  return true;
}

bool TQelDBRelationEdit::HasPropertyDialog(const std::string& name, bool& hasDialog) {
  if (!QelNameIsOneOf(name, {"Comment", "LookupFilter", "ErrorMessage"}))
    return TQelInputControl<QWidget>::HasPropertyDialog(name, hasDialog);
  hasDialog = true;
  return true;
}

uint8_t TQelDBRelationEdit::GetPropertyEditorKind(const std::string& name) {
  // These are the names GetPropertyValues builds lists for; the names in the next test are those
  // EditPropertyInDialog opens a text editor for.
  if (QelNameIsOneOf(name, {"DataField", "LookupIndexName", "LookupFormName"})) return 1;
  if (QelNameIsOneOf(name, {"Comment", "ErrorMessage", "LookupFilter"})) return 3;
  return TQelInputControl<QWidget>::GetPropertyEditorKind(name);
}

void TQelDBRelationEdit::GetPropertyValue(const std::string& name, std::string& value) {
  if (name == "LookupFormName" && FormNamesCallback) {
    for (const std::string& line : FormLines())
      if (QelFormLineName(line) == LookupFormName) {
        value = QelFormLineDisplay(line);
        return;
      }
    return;
  }
  TQelInputControl<QWidget>::GetPropertyValue(name, value);
}

std::vector<std::string> TQelDBRelationEdit::GetPropertyValues(const std::string& name) {
  TDataSet* dataSet = link_.DataSource() != nullptr ? link_.DataSource()->DataSet() : nullptr;
  std::vector<std::string> values;
  if (name == "DataField") return TQelInputControl<QWidget>::GetPropertyValues(name);
  if (name == "LookupIndexName") {
    for (TDataSet* table : QelDataSetsOfTable(dataSet, LookupTable())) {
      try {
        // The definitions are refreshed before they are read. The cast is unchecked and relies on
        // QelDataSetsOfTable yielding only TVlnTable objects. A table that throws is passed over,
        // and the names gathered so far remain.
        static_cast<VlnDataSet::TVlnTable*>(table)->UpdateIndexDefs();
        TIndexDefs& defs = table->IndexDefs();
        for (int i = 0; i < defs.Count(); ++i) values.push_back(defs[i].Name);
      } catch (const std::exception&) {
      }
    }
    return values;
  }
  if (name == "LookupFormName" && FormNamesCallback) {
    for (const std::string& line : FormLines()) values.push_back(QelFormLineDisplay(line));
    return values;
  }
  return TQelInputControl<QWidget>::GetPropertyValues(name);
}

bool TQelDBRelationEdit::IsPropertyVisible(const std::string& name) {
  // The height follows from LineCount through AdjustHeight, so it is not offered as a property.
  if (name == "Height") return false;
  return QelNameIsOneOf(name, {"Comment", "DataField", "EnableCondition", "EnableNewOnly", "ErrorMessage",
                               "OnChangeAction", "OnDblClickAction", "OnEnterAction", "OnExitAction", "LineCount",
                               "LookupTable", "LookupFormName", "LookupIndexName", "LookupFilter"}) ||
         TQelInputControl<QWidget>::IsPropertyVisible(name);
}

bool TQelDBRelationEdit::IsPropertyReadOnly(const std::string& name) {
  // LookupTable is derived from the field definition, so there is nothing to set.
  return name == "LookupTable" || TQelInputControl<QWidget>::IsPropertyReadOnly(name);
}

bool TQelDBRelationEdit::SetPropertyValue(const std::string& name, const std::string& value) {
  if (name == "LookupFormName" && FormNamesCallback) {
    bool found = false;
    for (const std::string& line : FormLines())
      if (QelFormLineDisplay(line) == value) {
        LookupFormName = QelFormLineName(line);
        found = true;
      }
    return found;
  }
  return TQelInputControl<QWidget>::SetPropertyValue(name, value);
}

void QelRegisterRelationEditClass() {
  QelRegisterControlClass("TQelDBRelationEdit", [](const TQelControlRequest& r) { return new TQelDBRelationEdit(r); });
}
