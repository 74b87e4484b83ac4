// The editing the formula assistant does on its formula: the operator and
// special-character buttons, inserting at the caret and wrapping the
// selection, and the text a field is inserted as.  Free of Qt; positions
// count UTF-16 characters, as the formula edit counts them.
#pragma once

#include <string>
#include <vector>

struct TQelFormulaButton {
  const char* objectName;
  std::u16string caption;
  // Inserted at the caret; for a wrapping button the text before and after
  // the selection.
  std::u16string text;
  std::u16string suffix;
  bool wraps = false;
  bool special = false;  // group "Sonderzeichen", else "Operatoren"
};

// The twenty operator buttons, then the ten special-character buttons.
const std::vector<TQelFormulaButton>& QelFormulaButtons();

// The formula with its caret (the selection's start) and selection length.
struct TQelFormulaState {
  std::u16string text;
  int caret = 0;
  int selectionLength = 0;
};

// The selection replaced by the text; the caret right behind it.
TQelFormulaState QelInsertAtCaret(const TQelFormulaState& state, const std::u16string& inserted);
// The selection put between prefix and suffix; the caret behind the suffix.
TQelFormulaState QelWrapSelection(const TQelFormulaState& state, const std::u16string& prefix,
                                  const std::u16string& suffix);
// What a button does to the formula.
TQelFormulaState QelApplyFormulaButton(const TQelFormulaState& state, const TQelFormulaButton& button);

// A field of the formula's own table goes in by its name, a field of
// another table after that table's name and ".".
std::u16string QelFieldInsertText(const std::u16string& tableText, const std::u16string& field, bool ownTable);
