// The project's items in the object inspector: the project, its database
// record, a table (family) and the elements, each seen through one
// inspector item that publishes the item's properties and answers
// IQelInspectable for it.  An inspector item refers to its project item
// and lives no longer than it.
//
// What needs the user goes through the services: the text-input dialog
// "Texteingabe" for the project's long texts and the messenger for the
// icon message.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/model/QelPublishedProperties.h"
#include "app/shell/model/QelProject.h"

class TQelMessenger;

struct TQelInspectorServices {
  // Shows the text in the text-input dialog; true with the edited text
  // after OK.  Not installed: nothing is edited.
  std::function<bool(std::string& text)> EditText;
  // Not installed: no message is shown.
  TQelMessenger* Messenger = nullptr;
};

class TQelInspectorItem : public IQelInspectable, public IQelPublishedProperties {
 public:
  // The project item shown (the project, its database record, a family or
  // an element).
  virtual const void* Item() const = 0;

  // Answers for items without a say of their own.
  bool EditPropertyInDialog(const std::string& name, bool& doDefault) override;
  bool HasPropertyDialog(const std::string& name, bool& hasDialog) override;
  void GetPropertyDisplayName(const std::string& name, std::string& displayName) override;
  uint8_t GetPropertyEditorKind(const std::string& name) override;
  void GetPropertyValue(const std::string& name, std::string& value) override;
  std::vector<std::string> GetPropertyValues(const std::string& name) override;
  bool IsPropertyVisible(const std::string& name) override;
  bool IsPropertyReadOnly(const std::string& name) override;
  bool SetPropertyValue(const std::string& name, const std::string& value) override;

  // Reads and writes the properties GetPublishedProperties lists through
  // ReadText and WriteText, checking the text against the kind.
  std::string GetPublishedText(const std::string& name) override;
  bool SetPublishedText(const std::string& name, const std::string& text) override;

  // The component's Tag, which the inspector never lists; kept here.
  int32_t Tag = 0;

 protected:
  // A known property's value as the inspector's own text.
  virtual std::string ReadText(const std::string& name) = 0;
  // Writes a text that fits the property's kind; false: unknown name.
  virtual bool WriteText(const std::string& name, const std::string& text) = 0;
};

std::unique_ptr<TQelInspectorItem> QelInspectProject(TQelProject& project, const TQelInspectorServices& services);
std::unique_ptr<TQelInspectorItem> QelInspectDatabase(TQelProjectDatabase& database);
std::unique_ptr<TQelInspectorItem> QelInspectFamily(TQelProjectFamily& family);
// A form, report, job or module (form-bound modules too).
std::unique_ptr<TQelInspectorItem> QelInspectElement(TQelProjectElement& element);

// Appends the element's property hints ("Class.Property=hint", German
// texts in Windows-1252).
void QelAddPropertyHints(const TQelProjectElement& element, std::vector<std::string>& lines);
