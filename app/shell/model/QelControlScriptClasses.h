// The language classes of the form controls: "Control" with the seven
// members every control has, and one class per kind of control with those
// seven copied in front of its own (no class derives from another).
// Registered when a project opens, unregistered when it closes.
#pragma once

#include <string>
#include <vector>

#include "app/shell/model/QelMemberRecords.h"

class TVlnEasyScripting;

// The class names in the order of registration, "Control" first.
const std::vector<std::string>& QelControlScriptClassNames();
// The members of the class (the common seven first); an unknown name has
// none beyond those.
TQelMemberTable QelControlScriptClassMembers(const std::string& className);

// Registers every class in order; a failed registration raises the
// scripting session's error "Registering easy class <name>".
void RegisterControlScriptClasses(TVlnEasyScripting& scripting);
// Unregisters "Control" and then every class in the same order.
void UnregisterControlScriptClasses(TVlnEasyScripting& scripting);
