// HTML character entities and HTML-free text, for full-text scanning and
// for the language's conversion of HTML back to plain text: the entity table
// (VlnHtmlEntityChar), the letters the 8-bit scanner counts as word
// characters (VlnIsFtLetter) and the routines that strip tags and decode
// entities.  All characters are Windows-1252; the wide form works on the
// 8-bit form of its text, as the entity table yields 8-bit characters.
#pragma once

#include <string>
#include <string_view>

struct TVlnVariant;

// The character an entity name (without "&" and ";") stands for; "?" for a
// name the table does not know.
unsigned char VlnHtmlEntityChar(std::string_view name);
// A to Z, a to z and the Windows-1252 letters 138, 140, 154, 156, 159, 181,
// 192 to 214, 216 to 246 and 248 to 255.
bool VlnIsFtLetter(char16_t c);
// The text without tags, entities decoded; an entity the table does not know
// stays as written.
std::string VlnStripHtml(std::string_view text);
std::u16string VlnStripHtmlW(std::u16string_view text);
// Replaces the value's text by VlnStripHtml of it.
void VlnVarStripHtml(TVlnVariant& value);
