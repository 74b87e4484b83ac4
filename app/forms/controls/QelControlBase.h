// The defaults of both contracts over a Qt widget class, for the control
// classes to derive from: every operation forwards to the two companions
// or does what a control that does not answer it does (empty getters,
// ignored setters).  A control class overrides the operations it answers
// itself and keeps its own Q_OBJECT and published properties; instances of
// this template over different widgets share no base class, so hosts still
// reach controls only through the contracts.
#pragma once

#include <QFont>
#include <QWidget>

#include <memory>
#include <string>

#include "app/forms/controls/QelControlRoutines.h"
#include "app/forms/controls/QelPropertyProtocol.h"
#include "app/forms/controls/QelMaskControl.h"
#include "app/forms/controls/QelMaskControlImpl.h"
#include "language/scripting/VlnEasyScripting.h"

// Puts a Qt widget behind the mask control and inspectable contracts by handing most calls to two
// member companions, mask_ for the control's settings and inspector_ for its properties. Both are
// built with a pointer to the control itself. For scripts, the control registers an object under
// the name its virtual GetElementType gives, and calls from the session come back through a stored
// callback into ScriptDispatch. That callback holds a bare this, so the registration must end
// before the control does; the destructor sees to it through DropScriptObject.
template <class TWidget>
class TQelControlBase : public TWidget, public IQelMaskControl, public IQelInspectable {
 public:
  // A windowless control (timer, line) has no enter and exit.
  TQelControlBase(IQelFormHost* owner, QWidget* parent, bool windowed = true)
      : TWidget(parent), mask_(this, owner, windowed), inspector_(this) {}
  // Runs while mask_ and inspector_ still exist, since members are destroyed only after this body,
  // so the script object is gone before the parts that answer it.
  ~TQelControlBase() override { DropScriptObject(); }

  // Gives code that holds the concrete control the companion itself, for settings the contract
  // does not carry.
  TQelMaskControlImpl& MaskImpl() { return mask_; }
  TQelInspectableImpl& InspectorImpl() { return inspector_; }

  // ---- published accessors the control classes' Q_PROPERTYs use
  std::string QelNameText() { return mask_.QelName(); }
  // Anchors are kept in mask_; the setter here moves nothing on the widget by itself.
  TAnchors Anchors() const { return mask_.GetAnchors(); }
  void SetAnchors(TAnchors anchors) { mask_.SetAnchors(anchors); }
  // GetElementType is virtual and fills a reference, so this returns the derived class's name, or
  // "Control" when nothing overrides it.
  std::string ElementTypeText() {
    std::string type;
    GetElementType(type);
    return type;
  }

  // Qt-typed accessors for the published properties.
  QString QelNameQ() { return QelAnsiToQString(mask_.QelName()); }
  // Goes through the virtual SetQelName so an override also sees names set through the property.
  // The getter above reads mask_ directly, so such an override still has to pass the name on to
  // mask_.
  void SetQelNameQ(const QString& name) { SetQelName(QelQStringToAnsi(name)); }
  QString ElementTypeQ() { return QString::fromStdString(ElementTypeText()); }
  uint ColorValue() { return GetColor(); }
  void SetColorValue(uint value) { SetColor(value); }
  // isHidden looks at the widget's own state, so a control that was not hidden itself counts as
  // shown while its form is still hidden; isVisible would answer false there.
  bool IsShown() const { return !this->isHidden(); }
  // Each of these four setters changes one value and passes the current other one along:
  // SetLeft(10) on a control at 3, 7 moves it to 10, 7.
  void SetLeft(int value) { this->move(value, this->y()); }
  void SetTop(int value) { this->move(this->x(), value); }
  void SetWidth(int value) { this->resize(value, this->height()); }
  void SetHeight(int value) { this->resize(this->width(), value); }
  // The inspector's own text of the control's font (a FontNo among the
  // form's formats shows that format's name instead); the font itself is
  // chosen from the formats in the designer's dialog.
  QString FontTextQ() {
    const QFont font = GetFont();
    // QFont reports a point size of -1 when its size was set in pixels, so the sign picks the
    // unit: a 9 point font reads "Sans, 9 pt", one set to 12 pixels "Sans, 12 px".
    return font.pointSize() > 0 ? QStringLiteral("%1, %2 pt").arg(font.family()).arg(font.pointSize())
                                : QStringLiteral("%1, %2 px").arg(font.family()).arg(font.pixelSize());
  }

  // ---- IQelMaskControl defaults
  void GetElementType(std::string& name) override { name = "Control"; }
  // 0 means that no script object is registered.
  int32_t GetScriptObject() override { return scriptObject_; }
  // Registering again first drops the earlier object, so a control holds one script object at
  // most, even when it moves to another session.
  void RegisterScriptObject(TVlnEasyScripting& scripting) override {
    DropScriptObject();
    std::string type;
    GetElementType(type);
    // The type name is taken once, at this moment. The callback narrows kind and member to 16 bits
    // and passes status by reference, so what ScriptDispatch writes there reaches the session.
    scriptObject_ = scripting.RegisterObject(
        type, [this](int32_t kind, int32_t member, int16_t& status, TUserStackBuilder* frame, bool execute) {
          ScriptDispatch(static_cast<int16_t>(kind), static_cast<int16_t>(member), status, frame, execute ? 1 : 0);
        });
    // Set only after RegisterObject has returned; if that throws, the id and the session both stay
    // cleared from the drop above.
    scripting_ = &scripting;
  }
  // Expects the session that made the registration, because the id is looked up in the one passed
  // in, not in scripting_. A second call does nothing, as the id is 0 by then. Unlike
  // DropScriptObject it lets an exception through, and the fields then keep their values.
  void UnregisterScriptObject(TVlnEasyScripting& scripting) override {
    if (scriptObject_ > 0) scripting.UnregisterObject(scriptObject_);
    scriptObject_ = 0;
    scripting_ = nullptr;
  }
  int32_t GetFontNo() override { return mask_.GetFontNo(); }
  void SetFontNo(int32_t value) override { mask_.SetFontNo(value); }
  void GetQelName(std::string& name) override { mask_.GetQelName(name); }
  void SetQelName(const std::string& name) override { mask_.SetQelName(name); }
  // An empty name marks the control as not bound; QelCloneControl relies on this to decide whether
  // the copy gets a data source. A bound control class overrides this together with SetDataSource.
  void GetDataField(std::string& name) override { name.clear(); }
  void SetDataSource(TDataSource*) override {}
  void GetQualifiedFieldName(std::string& name) override { name.clear(); }
  void UpdateRecord() override {}
  QFont GetFont() override { return mask_.GetFont(); }
  void SetFont(const QFont& font) override { mask_.SetFont(font); }
  void SetColor(TColor value) override { mask_.SetColor(value); }
  TColor GetColor() override { return mask_.GetColor(); }
  void SetColorFocused(TColor value) override { mask_.SetColorFocused(value); }
  TColor GetColorFocused() override { return mask_.GetColorFocused(); }
  bool GetQelEnabled() override { return mask_.GetQelEnabled(); }
  void SetQelEnabled(bool value) override { mask_.SetQelEnabled(value); }
  void SetOnClick(TQelNotifyEvent handler) override { mask_.SetOnClick(std::move(handler)); }
  void SetOnDblClick(TQelNotifyEvent handler) override { mask_.SetOnDblClick(std::move(handler)); }
  TQelNotifyEvent GetOnDblClick() override { return mask_.GetOnDblClick(); }
  void SetOnChange(TQelNotifyEvent handler) override { mask_.SetOnChange(std::move(handler)); }
  void SetOnEnter(TQelNotifyEvent handler) override { mask_.SetOnEnter(std::move(handler)); }
  TQelNotifyEvent GetOnEnter() override { return mask_.GetOnEnter(); }
  void SetOnExit(TQelNotifyEvent handler) override { mask_.SetOnExit(std::move(handler)); }
  TQelNotifyEvent GetOnExit() override { return mask_.GetOnExit(); }
  bool GetEnableNewOnly() override { return false; }
  void SetEnableNewOnly(bool) override {}
  // The text getters clear the caller's string instead of leaving it alone, so a string reused
  // over several controls does not carry the previous control's text.
  void GetEnableCondition(std::string& text) override { text.clear(); }
  void SetEnableCondition(const std::string&) override {}
  void GetPreset(std::string& text) override { text.clear(); }
  void SetPreset(const std::string&) override {}
  void GetAutoEntry(std::string& text) override { text.clear(); }
  void SetAutoEntry(const std::string&) override {}
  void GetMinValue(std::string& text) override { text.clear(); }
  void SetMinValue(const std::string&) override {}
  void GetMaxValue(std::string& text) override { text.clear(); }
  void SetMaxValue(const std::string&) override {}
  void GetPattern(std::string& text) override { text.clear(); }
  void SetPattern(const std::string&) override {}
  void GetConstraint(std::string& text) override { text.clear(); }
  void SetConstraint(const std::string&) override {}
  void GetErrorMessage(std::string& text) override { text.clear(); }
  void SetErrorMessage(const std::string&) override {}
  void GetOnChangeAction(std::string& text) override { text.clear(); }
  void GetOnClickAction(std::string& text) override { text.clear(); }
  void GetOnDblClickAction(std::string& text) override { text.clear(); }
  void GetOnEnterAction(std::string& text) override { text.clear(); }
  void GetOnExitAction(std::string& text) override { text.clear(); }
  void SetOnChangeAction(const std::string&) override {}
  void SetOnClickAction(const std::string&) override {}
  void SetOnDblClickAction(const std::string&) override {}
  void SetOnEnterAction(const std::string&) override {}
  void SetOnExitAction(const std::string&) override {}
  // The callbacks from here to PropertyChanged are plain members of mask_, read and assigned
  // without a setter in between, so a change takes effect the next time the member is used.
  TQelValueListProvider GetValueListProvider() override { return mask_.ValueListProvider; }
  void SetValueListProvider(TQelValueListProvider callback) override { mask_.ValueListProvider = std::move(callback); }
  TQelNewMacroCreator GetNewMacroCreator() override { return mask_.NewMacroCreator; }
  void SetNewMacroCreator(TQelNewMacroCreator callback) override { mask_.NewMacroCreator = std::move(callback); }
  TQelFormulaAssistant GetFormulaAssistant() override { return mask_.FormulaAssistant; }
  void SetFormulaAssistant(TQelFormulaAssistant callback) override { mask_.FormulaAssistant = std::move(callback); }
  TQelTextEditor GetTextEditor() override { return mask_.TextEditor; }
  void SetTextEditor(TQelTextEditor callback) override { mask_.TextEditor = std::move(callback); }
  TQelPropertyNotify GetActionChanged() override { return mask_.ActionChanged; }
  void SetActionChanged(TQelPropertyNotify callback) override { mask_.ActionChanged = std::move(callback); }
  TQelPropertyNotify GetPropertyChanged() override { return mask_.PropertyChanged; }
  void SetPropertyChanged(TQelPropertyNotify callback) override { mask_.PropertyChanged = std::move(callback); }
  // The last argument, the execute flag from the callback, is not used for the common members. An
  // override replaces this call entirely, so it has to pass on the members it does not answer
  // itself.
  void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call, uint8_t) override {
    AccessCommonScriptMember(*this, op, member, status, call);
  }
  IQelFormHost* GetOwner() override { return mask_.Owner(); }

  // ---- IQelInspectable defaults
  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override {
    return inspector_.EditPropertyInDialog(name, doDefault);
  }
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override {
    return inspector_.HasPropertyDialog(name, hasDialog);
  }
  void GetPropertyDisplayName(const std::string& name, std::string& displayName) override {
    inspector_.GetPropertyDisplayName(name, displayName);
  }
  uint8_t GetPropertyEditorKind(const std::string& name) override { return inspector_.GetPropertyEditorKind(name); }
  void GetPropertyValue(const std::string& name, std::string& value) override {
    inspector_.GetPropertyValue(name, value);
  }
  std::vector<std::string> GetPropertyValues(const std::string& name) override {
    return inspector_.GetPropertyValues(name);
  }
  bool IsPropertyVisible(const std::string& name) override { return inspector_.IsPropertyVisible(name); }
  bool IsPropertyReadOnly(const std::string& name) override { return inspector_.IsPropertyReadOnly(name); }
  bool SetPropertyValue(const std::string& name, const std::string& value) override {
    return inspector_.SetPropertyValue(name, value);
  }

 protected:
  // A control freed with its object still registered takes the object
  // along, so the session never calls into a freed control.
  void DropScriptObject() {
    // Both tests are needed: the id says there is something to drop, the pointer says where.
    if (scriptObject_ > 0 && scripting_ != nullptr) {
      try {
        // This also runs from the destructor, where an exception that got out would end the
        // program.
        scripting_->UnregisterObject(scriptObject_);
      } catch (...) {
        // A closed session has dropped its objects already.
      }
    }
    // Cleared even after a failed unregistration, so a repeated call does nothing.
    scriptObject_ = 0;
    scripting_ = nullptr;
  }

  // Declared before inspector_ and therefore built first, after the widget base, and destroyed
  // after it.
  TQelMaskControlImpl mask_;
  TQelInspectableImpl inspector_;
  // Id from RegisterObject; values of 0 or below are never unregistered.
  int32_t scriptObject_ = 0;
  // The session that holds the registration, not owned. The destructor calls through this pointer,
  // so a session must not be destroyed while it is still set.
  TVlnEasyScripting* scripting_ = nullptr;
};
