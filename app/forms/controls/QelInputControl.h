// The shared part of the data-entry controls (check box, combo box,
// date-time picker): a pair of classes, the unbound one keeping DataField
// as a name only and never writing a record, the bound one writing through
// its field data link; the validation and action texts; reading and
// writing the common part of an input-field element; the shared inspector
// answers and the height rule.  A control class derives from the template
// over its widget and adds what its element and language class add.
#pragma once

#include <QFontMetrics>
#include <QWidget>

#include <array>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/forms/controls/QelColors.h"
#include "app/forms/controls/QelControlBase.h"
#include "app/forms/controls/QelControlFactory.h"
#include "app/forms/controls/QelEditStyle.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/ui/QelMessageBox.h"
#include "components/base/FieldDataLink.h"
#include "components/dataset/VlnDataSet.h"
#include "components/table/VlnTable.h"

// True when the name is one of the names.
bool QelNameIsOneOf(const std::string& name, std::initializer_list<const char*> names);
// Keys that change the text of an editor; Return only a multi-line one.
bool QelKeyChangesText(const class QKeyEvent& key, bool multiLine);

template <class TWidget>
class TQelInputControl : public TQelControlBase<TWidget>, public IQelStyledEdit {
  using Base = TQelControlBase<TWidget>;

 public:
  TQelInputControl(const TQelControlRequest& request, bool bound)
      : Base(request.Owner, request.Parent), bound_(bound) {
    for (TQelEditStyle& style : styles_) {
      style.Font = this->font();
      ApplyFrameTypeToStyle(style, ftStandard);
    }
    styles_[essFocused].Color = kQelNoColor;
  }

  bool Bound() const { return bound_; }
  TFieldDataLink& Link() { return link_; }

  // Puts the record into editing for a key or click of the user.  A record
  // that cannot be edited (another user edits it, its lock is refused) is
  // no fault of the event loop, which an exception would end: the reason is
  // shown and the input dropped.
  bool EditForUser() {
    try {
      return link_.Edit();
    } catch (const EAbort&) {
      // The data set's edit-error handler has told the user already.
      return false;
    } catch (const std::exception& error) {
      QelShowError(this, QString::fromUtf8(error.what()));
      return false;
    }
  }

  // ---- IQelStyledEdit
  TQelEditStyle& EditStyle(TQelStyleState state) override { return styles_[state]; }
  bool EditReadOnly() override { return link_.ReadOnly; }
  void SetEditReadOnly(bool value) override { link_.ReadOnly = value; }

  // ---- IQelMaskControl, the shared part
  TQelFrameType GetFrameType() override { return FrameTypeFromStyle(styles_[essNormal]); }
  void SetFrameType(TQelFrameType value) override {
    ApplyFrameTypeToStyle(styles_[essNormal], value);
    for (TQelStyleState state : {essDisabled, essFocused, essHot}) {
      styles_[state].BorderStyle = styles_[essNormal].BorderStyle;
      styles_[state].Edges = styles_[essNormal].Edges;
    }
    this->update();
  }
  void SetFont(const QFont& font) override {
    this->setFont(font);
    styles_[essNormal].Font = font;
    ApplyHeightRule();
  }
  void GetDataField(std::string& name) override { name = dataField_; }
  virtual void SetDataField(const std::string& name) {
    dataField_ = name;
    if (bound_) link_.SetFieldName(name);
  }
  void SetDataSource(TDataSource* source) override {
    if (bound_) link_.SetDataSource(source);
  }
  void UpdateRecord() override {
    if (bound_) link_.UpdateRecord();
  }
  void GetQualifiedFieldName(std::string& name) override {
    name.clear();
    if (!bound_ || dataField_.empty() || link_.DataSource() == nullptr) return;
    auto* table = dynamic_cast<VlnDataSet::TVlnTable*>(link_.DataSource()->DataSet());
    if (table == nullptr) return;
    name = std::filesystem::path(table->TableName()).stem().string() + "." + dataField_;
  }
  bool GetEnableNewOnly() override { return enableNewOnly_; }
  void SetEnableNewOnly(bool value) override { enableNewOnly_ = value; }
  void GetEnableCondition(std::string& text) override { text = enableCondition_; }
  void SetEnableCondition(const std::string& text) override { enableCondition_ = text; }
  void GetPreset(std::string& text) override { text = preset_; }
  void SetPreset(const std::string& text) override { preset_ = text; }
  void GetAutoEntry(std::string& text) override { text = autoEntry_; }
  void SetAutoEntry(const std::string& text) override { autoEntry_ = text; }
  void GetConstraint(std::string& text) override { text = constraint_; }
  void SetConstraint(const std::string& text) override { constraint_ = text; }
  void GetErrorMessage(std::string& text) override { text = errorMessage_; }
  void SetErrorMessage(const std::string& text) override { errorMessage_ = text; }
  void GetOnChangeAction(std::string& text) override { text = onChange_; }
  void GetOnClickAction(std::string& text) override { text = onClick_; }
  void GetOnDblClickAction(std::string& text) override { text = onDblClick_; }
  void GetOnEnterAction(std::string& text) override { text = onEnter_; }
  void GetOnExitAction(std::string& text) override { text = onExit_; }
  void SetOnChangeAction(const std::string& text) override { onChange_ = text; }
  void SetOnClickAction(const std::string& text) override { onClick_ = text; }
  void SetOnDblClickAction(const std::string& text) override { onDblClick_ = text; }
  void SetOnEnterAction(const std::string& text) override { onEnter_ = text; }
  void SetOnExitAction(const std::string& text) override { onExit_ = text; }

  // ---- IQelInspectable, the shared part
  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override {
    if (name != "ErrorMessage") return Base::EditPropertyInDialog(name, doDefault);
    doDefault = false;
    TQelTextEditor editor = this->GetTextEditor();
    if (!editor) return false;
    std::string text = errorMessage_;
    if (!editor(this, text)) return false;
    errorMessage_ = text;
    return true;
  }
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override {
    if (name != "ErrorMessage") return Base::HasPropertyDialog(name, hasDialog);
    hasDialog = true;
    return true;
  }
  uint8_t GetPropertyEditorKind(const std::string& name) override {
    if (name == "DataField") return 1;
    if (name == "ErrorMessage") return 3;
    return Base::GetPropertyEditorKind(name);
  }
  std::vector<std::string> GetPropertyValues(const std::string& name) override {
    if (name != "DataField") return Base::GetPropertyValues(name);
    std::vector<std::string> names;
    TDataSet* dataSet = bound_ && link_.DataSource() != nullptr ? link_.DataSource()->DataSet() : nullptr;
    auto* table = dynamic_cast<TVlnDataSet*>(dataSet);
    if (table == nullptr) return names;
    try {
      TVlnFieldDefs& defs = table->FieldDefsVln();
      for (int i = 0; i < defs.Count(); ++i)
        if (FieldTypeSuits(defs[i].DataTypeVln())) names.push_back(defs[i].Name());
    } catch (const std::exception&) {
      names.clear();
    }
    return names;
  }

  // The height rule: one text line of the control's font and the
  // allowance, except in a data grid or without a parent.
  void ApplyHeightRule() {
    QWidget* parent = this->parentWidget();
    if (parent == nullptr) return;
    if (IQelMaskControl* mask = QelMaskControlOf(parent)) {
      std::string type;
      mask->GetElementType(type);
      if (type == "DataGrid") return;
    }
    const int wanted = 8 + QFontMetrics(styles_[essNormal].Font).height();
    if (wanted != this->height()) this->resize(this->width(), wanted);
  }

 protected:
  // The engine types the DataField list offers.
  virtual bool FieldTypeSuits(TVlnDataType type) = 0;

  void ReadInputProperties(const TQelInputField& input) {
    ReadCommonProperties(*this, input);
    this->SetFontNo(input.FontNo);
    SetDataField(input.DataField);
    this->SetColor(ColorFromElement(input.Color, transparent_));
    this->SetColorFocused(input.ColorFocused);
    enableNewOnly_ = input.EnableNewOnly != 0;
    enableCondition_ = input.EnableCondition;
    constraint_ = input.Constraint;
    errorMessage_ = input.ErrorMessage;
    autoEntry_ = input.AutoEntryKind == 1 ? input.AutoEntry : std::string();
    preset_ = input.Preset;
    onChange_ = input.OnChangeAction.Text;
    onDblClick_ = input.OnDblClickAction.Text;
    onEnter_ = input.OnEnterAction.Text;
    onExit_ = input.OnExitAction.Text;
    ApplyHeightRule();
  }

  void WriteInputProperties(TQelInputField& input, bool storeParentColor) {
    WriteCommonProperties(input, *this);
    input.FontNo = static_cast<int16_t>(this->GetFontNo() & 0xFFFF);
    input.Color = ColorToElement(this->GetColor(), storeParentColor && transparent_);
    input.ColorFocused = this->GetColorFocused();
    input.DataField = dataField_;
    input.EnableNewOnly = enableNewOnly_ ? -1 : 0;
    input.EnableCondition = enableCondition_;
    input.ReadOnly = link_.ReadOnly ? 1 : 0;
    input.SetAutoEntry(autoEntry_);
    if (!constraint_.empty()) {
      input.ValidationKind = vkCondition;
      input.Constraint = constraint_;
      input.ErrorMessage = errorMessage_;
    } else {
      input.ValidationKind = vkNone;
      input.Constraint.clear();
      input.ErrorMessage.clear();
    }
    input.Preset = preset_;
    input.OnChangeAction = {1, onChange_};
    input.OnDblClickAction = {1, onDblClick_};
    input.OnEnterAction = {1, onEnter_};
    input.OnExitAction = {1, onExit_};
  }

  // A member write of the language counts as the user's edit.
  void MarkModifiedByScript() {
    link_.Modified();
    link_.SetValidated(false);
  }

  // Resizes to lineCount lines of the normal font on a form; a data grid
  // sizes the editors of its cells itself.
  void FitLines(int lineCount) {
    QWidget* parent = this->parentWidget();
    if (parent == nullptr) return;
    if (IQelMaskControl* mask = QelMaskControlOf(parent)) {
      std::string type;
      mask->GetElementType(type);
      if (type == "DataGrid") return;
    }
    const int wanted = 8 + lineCount * QFontMetrics(styles_[essNormal].Font).height();
    if (wanted != this->height()) this->resize(this->width(), wanted);
  }
  // The colour of an edit area: the focused one while it has the focus and
  // one is set, else the normal one, else the palette's base.
  QColor EditAreaColor(bool focused) const {
    const TQelStyleState state = focused && styles_[essFocused].Color != kQelNoColor ? essFocused : essNormal;
    QColor color = QelColorToQColor(styles_[state].Color, QPalette());
    return color.isValid() ? color : QPalette().color(QPalette::Base);
  }

  std::array<TQelEditStyle, 4> styles_;
  TFieldDataLink link_;
  bool bound_;
  bool transparent_ = false;
  bool enableNewOnly_ = false;
  std::string dataField_, enableCondition_, preset_, autoEntry_, constraint_, errorMessage_;
  std::string onChange_, onClick_, onDblClick_, onEnter_, onExit_;
};
