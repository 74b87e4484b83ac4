// The two contracts through which hosts (data window, table window, form
// designer, element palette, frame, object inspector) reach a form control.
// The controls are Qt widgets with no common base class of ours: a host asks
// a widget for a contract with dynamic_cast and never owns one through it;
// a control lives as long as its Qt parent keeps it.
//
// Texts are the form model's 8-bit Windows-1252 bytes; wide texts UTF-16.
// Colours are the stored 32-bit values ($00BBGGRR; $FF0000xx a system
// colour; kQelNoColor: none of its own), mapped to Qt in QelColors.h.
#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/model/QelMaskElement.h"
#include "app/shell/model/QelPublishedProperties.h"

class QFont;
class QWidget;
class TDataSource;
class TQelMask;
class TUserStackBuilder;
class TVlnEasyModule;
class TVlnEasyScripting;

using TColor = uint32_t;
// The platform's empty colour: what a control without a focused colour
// answers, and the colour of a control that shows its parent's.
constexpr TColor kQelNoColor = 0x1FFFFFFF;
// In stored elements: the parent's colour.
constexpr TColor kQelParentColor = 0xFF000000;

// The published enumerations, by name for the inspector's text (Q_ENUM_NS).
namespace QelControls {
Q_NAMESPACE
enum TQelFrameType : uint8_t { ftNone, ftStandard, ftThin, ftThick, ftUnderline, ftFlat, ftUltraFlat };
Q_ENUM_NS(TQelFrameType)
enum TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
Q_ENUM_NS(TAlignment)
enum TAnchorKind : uint8_t { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
Q_DECLARE_FLAGS(TAnchors, TAnchorKind)
Q_FLAG_NS(TAnchors)
}  // namespace QelControls
Q_DECLARE_OPERATORS_FOR_FLAGS(QelControls::TAnchors)
using QelControls::TAlignment;
using QelControls::TAnchorKind;
using QelControls::TAnchors;
using QelControls::TQelFrameType;
using enum QelControls::TQelFrameType;
using enum QelControls::TAlignment;
using enum QelControls::TAnchorKind;

// Handlers and host callbacks; an empty function is "not installed".  The
// sender is the control that calls.
using TQelNotifyEvent = std::function<void(QObject* sender)>;
// Supplies the value list of an action or condition property.
using TQelValueListProvider = std::function<void(QObject* sender, std::vector<std::string>& list)>;
// Creates the procedure just named after "<Neues Makro>".
using TQelNewMacroCreator = std::function<void(QObject* sender, std::string& name)>;
// The formula assistant; true: take the text over.
using TQelFormulaAssistant = std::function<bool(QObject* sender, bool isCondition, std::u16string& text)>;
// Edits a long text in a dialog; true: take the text over.
using TQelTextEditor = std::function<bool(QObject* sender, std::string& text)>;
// An action, condition or formula property was set through the inspector.
using TQelPropertyNotify = std::function<void(QObject* sender, const std::u16string& controlName,
                                              const std::u16string& propertyDisplayName,
                                              const std::u16string& newValue)>;

// A widget that binds its controls to a data source: the data window and
// the data grid.  FindControlDataSource stops at the first one up the
// parent chain.
class IQelDataSourceHolder {
 public:
  virtual ~IQelDataSourceHolder() = default;
  // The data source the holder's controls are bound to; nullptr when none.
  virtual TDataSource* ControlDataSource() = 0;
};

// The owner of a form's controls: the data window (and the test host that
// plays it).  Controls and the inspector ask it; it never owns a control
// through this interface (the controls are its Qt children).
class IQelFormHost : public IQelDataSourceHolder {
 public:
  // The form whose formats the controls' FontNo index; nullptr when none.
  virtual const TQelMask* FormMask() = 0;
  // The owner's controls in creation order (the component list).
  virtual std::vector<QWidget*> OwnedControls() = 0;
  // The form is being designed (factory: bound classes, macros as buttons).
  virtual bool Designing() = 0;
  // The scripting session and the form's module; nullptr when none.
  virtual TVlnEasyScripting* Scripting() = 0;
  virtual TVlnEasyModule* Module() = 0;
};

class IQelMaskControl {
 public:
  virtual ~IQelMaskControl() = default;

  // A new control of the same class, owner and parent, equal through its element.
  virtual QWidget* Clone(IQelFormHost* owner) = 0;
  // An empty element of the class that stores this control.
  virtual std::unique_ptr<TQelMaskElement> CreateMaskElement() = 0;
  // Loads the control from its element.
  virtual void ReadProperties(const TQelMaskElement& element) = 0;
  // Stores the control into its element, which it may replace by one of the class that stores it.
  virtual void WriteProperties(std::unique_ptr<TQelMaskElement>& element) = 0;
  // The handle of the control's language object, 0 when none.
  virtual int32_t GetScriptObject() = 0;
  // Creates the language object of class ElementType; its members come back to ScriptDispatch.
  virtual void RegisterScriptObject(TVlnEasyScripting& scripting) = 0;
  // Frees the language object and clears the handle.
  virtual void UnregisterScriptObject(TVlnEasyScripting& scripting) = 0;
  // The language class name ("Edit", "Label", ...).
  virtual void GetElementType(std::string& name) = 0;
  // The index into the form's formats; negative: the control keeps its font.
  virtual int32_t GetFontNo() = 0;
  // Sets FontNo.
  virtual void SetFontNo(int32_t value) = 0;
  // The frame, read back from the control's style.
  virtual TQelFrameType GetFrameType() = 0;
  // Applies the frame to the control's style.
  virtual void SetFrameType(TQelFrameType value) = 0;
  // The language name.
  virtual void GetQelName(std::string& name) = 0;
  // Stores the language name and derives the unique objectName from it.
  virtual void SetQelName(const std::string& name) = 0;
  // The bound field's name; empty for unbound classes.
  virtual void GetDataField(std::string& name) = 0;
  // Binds a data-bound class to the source; others ignore it.
  virtual void SetDataSource(TDataSource* source) = 0;
  // "table.field" of a bound class; empty otherwise.
  virtual void GetQualifiedFieldName(std::string& name) = 0;
  // Moves a pending edit into the record; nothing for classes that do not edit.
  virtual void UpdateRecord() = 0;
  // The style font of a styled edit, else the widget's font.
  virtual QFont GetFont() = 0;
  // Sets the font where GetFont reads it.
  virtual void SetFont(const QFont& font) = 0;
  // Sets the style colour of a styled edit, else the widget's own colour.
  virtual void SetColor(TColor value) = 0;
  // The colour where SetColor puts it.
  virtual TColor GetColor() = 0;
  // Sets the focused style's colour of a styled edit; nothing for others.
  virtual void SetColorFocused(TColor value) = 0;
  // The focused style's colour; kQelNoColor for controls without one.
  virtual TColor GetColorFocused() = 0;
  // True unless the class answers itself.
  virtual bool GetQelEnabled() = 0;
  // A styled edit becomes read-only for false; ignored by others.
  virtual void SetQelEnabled(bool value) = 0;
  // Installs the click handler.
  virtual void SetOnClick(TQelNotifyEvent handler) = 0;
  // Installs the double-click handler.
  virtual void SetOnDblClick(TQelNotifyEvent handler) = 0;
  // The double-click handler.
  virtual TQelNotifyEvent GetOnDblClick() = 0;
  // Installs the handler of a value the user changed (controls without a
  // value ignore it).
  virtual void SetOnChange(TQelNotifyEvent handler) = 0;
  // Installs the focus-enter handler (windowless controls ignore it).
  virtual void SetOnEnter(TQelNotifyEvent handler) = 0;
  // The focus-enter handler; empty for windowless controls.
  virtual TQelNotifyEvent GetOnEnter() = 0;
  // Installs the focus-exit handler (windowless controls ignore it).
  virtual void SetOnExit(TQelNotifyEvent handler) = 0;
  // The focus-exit handler; empty for windowless controls.
  virtual TQelNotifyEvent GetOnExit() = 0;
  // Enabled only while a new record is entered; false by default.
  virtual bool GetEnableNewOnly() = 0;
  // Sets EnableNewOnly; ignored by default.
  virtual void SetEnableNewOnly(bool value) = 0;
  // The condition that enables the control; empty by default.
  virtual void GetEnableCondition(std::string& text) = 0;
  // Sets EnableCondition; ignored by default.
  virtual void SetEnableCondition(const std::string& text) = 0;
  // The expression a new record's field receives; empty by default.
  virtual void GetPreset(std::string& text) = 0;
  // Sets Preset; ignored by default.
  virtual void SetPreset(const std::string& text) = 0;
  // A text whose presence makes the control read-only; empty by default.
  virtual void GetAutoEntry(std::string& text) = 0;
  // Sets AutoEntry; ignored by default.
  virtual void SetAutoEntry(const std::string& text) = 0;
  // The lower bound of the range check; empty by default.
  virtual void GetMinValue(std::string& text) = 0;
  // Sets MinValue; ignored by default.
  virtual void SetMinValue(const std::string& text) = 0;
  // The upper bound of the range check; empty by default.
  virtual void GetMaxValue(std::string& text) = 0;
  // Sets MaxValue; ignored by default.
  virtual void SetMaxValue(const std::string& text) = 0;
  // The edit mask; empty by default.
  virtual void GetPattern(std::string& text) = 0;
  // Sets Pattern; ignored by default.
  virtual void SetPattern(const std::string& text) = 0;
  // The validity condition; empty by default.
  virtual void GetConstraint(std::string& text) = 0;
  // Sets Constraint; ignored by default.
  virtual void SetConstraint(const std::string& text) = 0;
  // The text shown when Constraint fails; empty by default.
  virtual void GetErrorMessage(std::string& text) = 0;
  // Sets ErrorMessage; ignored by default.
  virtual void SetErrorMessage(const std::string& text) = 0;
  // The procedure run on change; empty by default.
  virtual void GetOnChangeAction(std::string& text) = 0;
  // The procedure run on click; empty by default.
  virtual void GetOnClickAction(std::string& text) = 0;
  // The procedure run on double click; empty by default.
  virtual void GetOnDblClickAction(std::string& text) = 0;
  // The procedure run on entering; empty by default.
  virtual void GetOnEnterAction(std::string& text) = 0;
  // The procedure run on leaving; empty by default.
  virtual void GetOnExitAction(std::string& text) = 0;
  // Sets OnChangeAction; ignored by default.
  virtual void SetOnChangeAction(const std::string& text) = 0;
  // Sets OnClickAction; ignored by default.
  virtual void SetOnClickAction(const std::string& text) = 0;
  // Sets OnDblClickAction; ignored by default.
  virtual void SetOnDblClickAction(const std::string& text) = 0;
  // Sets OnEnterAction; ignored by default.
  virtual void SetOnEnterAction(const std::string& text) = 0;
  // Sets OnExitAction; ignored by default.
  virtual void SetOnExitAction(const std::string& text) = 0;
  // The inspector's value-list callback.
  virtual TQelValueListProvider GetValueListProvider() = 0;
  // Installs the value-list callback.
  virtual void SetValueListProvider(TQelValueListProvider callback) = 0;
  // The "<Neues Makro>" callback.
  virtual TQelNewMacroCreator GetNewMacroCreator() = 0;
  // Installs the "<Neues Makro>" callback.
  virtual void SetNewMacroCreator(TQelNewMacroCreator callback) = 0;
  // The "<Formel-Assistent>" callback.
  virtual TQelFormulaAssistant GetFormulaAssistant() = 0;
  // Installs the "<Formel-Assistent>" callback.
  virtual void SetFormulaAssistant(TQelFormulaAssistant callback) = 0;
  // The long-text editor callback.
  virtual TQelTextEditor GetTextEditor() = 0;
  // Installs the long-text editor callback.
  virtual void SetTextEditor(TQelTextEditor callback) = 0;
  // The callback told of a changed action or formula.
  virtual TQelPropertyNotify GetActionChanged() = 0;
  // Installs the action-changed callback.
  virtual void SetActionChanged(TQelPropertyNotify callback) = 0;
  // The callback told of a changed condition.
  virtual TQelPropertyNotify GetPropertyChanged() = 0;
  // Installs the condition-changed callback.
  virtual void SetPropertyChanged(TQelPropertyNotify callback) = 0;
  // A member access of the language: op 233 reads, others write; status 0 when served.
  virtual void ScriptDispatch(int16_t op, int16_t member, int16_t& status, TUserStackBuilder* call,
                              uint8_t flag) = 0;
  // The owner (the component owner of the design): the host the control was made for.
  virtual IQelFormHost* GetOwner() = 0;
};

// The contracts of a widget, nullptr when it has none.
inline IQelMaskControl* QelMaskControlOf(QObject* object) { return dynamic_cast<IQelMaskControl*>(object); }
inline IQelInspectable* QelInspectableOf(QObject* object) { return dynamic_cast<IQelInspectable*>(object); }
