// The control factory: the class of control a form element becomes, a
// registry of the control classes by name, and making and loading the
// control.  A class that is not registered yet gets a placeholder control
// that keeps its element and writes it back unchanged, so a saved form
// loses nothing.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/forms/controls/QelMaskControl.h"

class QWidget;

extern const char* const kQelElementReadError;  // "Element-Eigenschaften können nicht gelesen werden."

// What a creator is given.  Source is set only where the factory binds the
// control; MultiLine for an edit of an input field with more than one line.
struct TQelControlRequest {
  IQelFormHost* Owner = nullptr;
  QWidget* Parent = nullptr;
  TDataSource* Source = nullptr;
  bool MultiLine = false;
};
using TQelControlCreator = std::function<QWidget*(const TQelControlRequest& request)>;

// Registers (or replaces) the creator of a control class ("TQelDBEdit").
void QelRegisterControlClass(const std::string& className, TQelControlCreator creator);
void QelUnregisterControlClass(const std::string& className);
bool QelControlClassRegistered(const std::string& className);

// The class the factory makes for the element ("" for none): bound classes
// when the element is a data field naming a field or the form is designed.
// Raises "Undefined entry help for mask element <name>" for an input field
// whose entry help kind is not 0 to 4.
std::string QelControlClassForElement(const TQelMaskElement& element, bool designing, bool inDataGrid);
// The language class of a control class ("TQelDBEdit" -> "Edit").
std::string QelScriptClassOfControlClass(const std::string& className);
// Control classes without focus events (timer, line).
bool QelControlClassIsWindowless(const std::string& className);

// Makes the element's control on the parent (designing and source from the
// owner) and lets it read the element; nullptr for an element that has no
// control.  A failed read is shown ("Information") and the control kept.
QWidget* CreateControlForElement(const TQelMaskElement& element, IQelFormHost* owner, QWidget* parent,
                                 TDataSource* source);

// A control of a registered class with its own defaults, not bound and
// not loaded from an element (the element palette's prototypes); nullptr
// for a class that is not registered.
QWidget* QelCreateControlOfClass(const std::string& className, QWidget* parent);

// A new control of the same class, owner and parent, loaded from an element
// the source control wrote (the shared Clone).
QWidget* QelCloneControl(IQelMaskControl& source, IQelFormHost* owner, QWidget* parent);

// Start and end of the controls: the last error text cleared, the scale
// from the screen, the picture formats with the blob provider, the built
// control classes registered; at the end
// the memo editor's font name cleared and the registry emptied.
void QelStartControls();
void QelStopControls();
