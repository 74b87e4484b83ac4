// HTML back to plain text: the engine's entity decoding and the stripping of
// tags that code 31 of the string group (and the value conversion of the
// same name) applies.  The work is done on the 8-bit (Windows-1252) form of
// the text, as the engine's entity table yields 8-bit characters.
#pragma once

#include <string>
#include <string_view>

// The character of an entity name (without "&" and ";"): a numeric
// reference "#n" gives n's low byte; the accented Latin-1 letters by their
// pattern (a letter followed by "uml", "acute", "grave", "circ", "ring",
// "slash", "tilde", two letters followed by "lig"), a letter without a
// variant of that kind standing for itself; copy, amp, quot, lt, gt, reg,
// trade and nbsp (a blank); '?' for any other name.
int VlnHtmlEntityChar(std::string_view name);

// Tags ("<" up to and including ">") removed and entities decoded; an "&"
// at the end or before a blank is an ordinary character, and an entity
// whose name decodes to '?' stays as written.
std::string VlnStripHtml(std::string_view text);
std::u16string VlnStripHtmlW(std::u16string_view text);
