// The shared part of the data-entry controls; see QelInputControl.h.
#include "app/forms/controls/QelInputControl.h"

bool QelNameIsOneOf(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (name == n) return true;
  return false;
}
