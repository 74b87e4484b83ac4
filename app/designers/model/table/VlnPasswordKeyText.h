// The key text the table password prompt hands to the engine: the
// password alone, or the password, ";" and whatever the key edit holds.
// The engine takes at most 80 characters; a longer text is refused, never
// cut, since a cut key would open nothing or, worse, the wrong table.
#pragma once

#include <string>

constexpr size_t kVlnPasswordKeyTextLimit = 80;

// False (and the text untouched) when the result would be longer than
// the limit.
bool VlnPasswordKeyText(const std::u16string& password, const std::u16string& key, std::u16string& text);
// The message shown for a refused text.
std::u16string VlnPasswordTooLongMessage();
