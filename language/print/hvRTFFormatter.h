// Reads a Rich Text Format text token by token, just far enough to print a
// memo as plain text with bold and italic: groups, the control words "b",
// "b0", "i", "i0" and "par", escaped and hexadecimal characters.  Every other
// control word is recognised and skipped, and an ignorable destination
// ("\*") is passed over with the group it opens.
//
// Invariants:
// - Every call of Next consumes at least one character or reports the end,
//   so a loop of Next calls ends on any input.
// - The text is 8-bit; "\'hh" yields the byte hh as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/hvObject.h"

enum ThvRTFTokenKind : uint8_t {
  rtkEnd = 0,         // the end of the text
  rtkControl = 1,     // a control word outside the keyword table
  rtkGroupStart = 2,  // "{"
  rtkGroupEnd = 3,    // "}"
  rtkPar = 4,
  rtkText = 5,        // a run of text
  rtkItalic = 6,
  rtkItalicOff = 7,
  rtkBold = 8,
  rtkBoldOff = 9,
};

class ThvRTFFormatter : public TObject {
 public:
  // At least five characters beginning with "{\rtf".
  static bool IsRTF(std::string_view text);

  void SetText(std::string text) { text_ = std::move(text); }
  // Behind the opening brace, no token read.
  void Reset();
  // Reads the next token into Kind and Token.
  void Next();

  ThvRTFTokenKind Kind() const { return kind_; }
  const std::string& Token() const { return token_; }
  // 1-based index of the next character.
  size_t Position() const { return pos_ + 1; }

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  // A backslash at the position that starts a control word (not an escape).
  bool AtControlWord() const;
  void ReadControlWord();
  void ReadText();
  void SkipDestination();

  std::string text_;
  size_t pos_ = 1;  // 0-based here
  ThvRTFTokenKind kind_ = rtkControl;
  std::string token_;
};
