// Edit masks of forms as the input masks of Qt line edits.
//
// A form's edit mask has up to three fields separated by ";": the mask,
// whether literals are kept in the value (not used by Qt), and the blank
// character ("_" when missing).  Mask symbols: "L" letter, "l" optional
// letter, "A" letter or digit, "a" optional, "C" any character, "c"
// optional, "0" digit, "9" optional digit, "#" optional digit or sign,
// ">" upper case, "<" lower case, "<>" no conversion, ":" and "/" the time
// and date separators, "_" a blank, "!" (dropping leading blanks, which Qt
// lacks) ignored, "\" makes the next character literal; every other
// character is literal.
#pragma once

#include <string>

// The Qt input mask ("mask;blank"), or the empty text for an empty mask.
// Literals that Qt would read as symbols come out escaped.
std::string QelEditMaskToInputMask(const std::string& mask, char dateSeparator, char timeSeparator);
// The same with the separators of the foundation's date and time settings.
std::string QelEditMaskToInputMask(const std::string& mask);
