// The second companion of every form control: the inspector's answers for
// the properties all controls share (colours, font, frame, hint, name,
// anchors, actions and conditions), the German display names, the value
// lists with "<Neues Makro>" and "<Formel-Assistent>", the checks of a new
// QelName and the change notices to the form designer.  A control class
// answers its own properties first and hands every other name here.
#pragma once

#include <string>
#include <vector>

#include "app/forms/controls/QelMaskControl.h"

class QWidget;

extern const char* const kQelNewMacroEntry;       // "<Neues Makro>"
extern const char* const kQelFormulaAssistEntry;  // "<Formel-Assistent>"

class TQelInspectableImpl {
 public:
  explicit TQelInspectableImpl(QWidget* control) : control_(control) {}
  virtual ~TQelInspectableImpl() = default;
  TQelInspectableImpl(const TQelInspectableImpl&) = delete;
  TQelInspectableImpl& operator=(const TQelInspectableImpl&) = delete;

  bool EditPropertyInDialog(const std::string& name, bool& doDefault);
  bool HasPropertyDialog(const std::string& name, bool& hasDialog);
  void GetPropertyDisplayName(const std::string& name, std::string& displayName);
  uint8_t GetPropertyEditorKind(const std::string& name);
  void GetPropertyValue(const std::string& name, std::string& value);
  std::vector<std::string> GetPropertyValues(const std::string& name);
  bool IsPropertyVisible(const std::string& name) { return IsCommonPropertyVisible(name); }
  bool IsPropertyReadOnly(const std::string& name);
  bool SetPropertyValue(const std::string& name, const std::string& value);
  virtual bool IsCommonPropertyVisible(const std::string& name);

 private:
  IQelMaskControl* Mask() const;
  bool RefuseName(const std::string& value);
  QWidget* control_;
};

// The display name of a property (UTF-8 table, Windows-1252 result); the
// name itself when it is not in the table.
std::string QelPropertyDisplayName(const std::string& name);
// The German frame names in list order ("Keiner" ... "UltraFlach").
const std::vector<std::string>& QelFrameTypeNames();
