// The language class of the control that the control factory makes for a
// form element, following the factory's choices.  The classes themselves
// are registered by app/shell/model/QelControlScriptClasses.h.
#pragma once

#include <string>

class TQelMaskElement;

void GetScriptClassNameForElement(const TQelMaskElement& element, std::string& name);
std::string QelScriptClassNameForElement(const TQelMaskElement& element);
