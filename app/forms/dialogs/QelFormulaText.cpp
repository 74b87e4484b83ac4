/*
 * Holds the button table and the pure text edits behind it: each edit takes a state by const
 * reference and returns a new one, so callers can keep the old state. QelApplyFormulaButton picks
 * wrapping or inserting, wrapping builds its text and hands it to the insertion, and both first
 * force the caret and selection into the text.
 */
#include "app/forms/dialogs/QelFormulaText.h"

#include <algorithm>

const std::vector<TQelFormulaButton>& QelFormulaButtons() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The test pairs its cases with the buttons by index, so the order counts.
  static const std::vector<TQelFormulaButton> buttons = [] {
    std::vector<TQelFormulaButton> list;
    // Pads with a space on each side, so a word operator cannot merge with its neighbours: "und"
    // at "ab|cd" gives "ab und cd".
    auto op = [&](const char* name, const std::u16string& caption) {
      list.push_back({name, caption, u" " + caption + u" ", u"", false, false});
    };
    op("PlusBtn", u"+");
    op("MinusBtn", u"-");
    op("TimesBtn", u"*");
    op("DivideBtn", u"/");
    op("DivBtn", u"div");
    op("ModBtn", u"mod");
    op("AndBtn", u"und");
    op("OrBtn", u"oder");
    op("NotBtn", u"nicht");
    op("HasBtn", u"enthält");
    op("SimilarBtn", u"ähnlich");
    op("EqualBtn", u"=");
    op("LessEqualBtn", u"<=");
    op("GreaterEqualBtn", u">=");
    op("NotEqualBtn", u"<>");
    op("LessBtn", u"<");
    op("GreaterBtn", u">");
    op("InBtn", u"in");
    op("LikeBtn", u"wie");
    op("RangeBtn", u"von bis");
    auto ch = [&](const char* name, const std::u16string& caption, const std::u16string& text) {
      list.push_back({name, caption, text, u"", false, true});
    };
    ch("DotBtn", u".", u".");
    ch("ColonBtn", u":", u":");
    ch("CommaBtn", u",", u",");
    ch("SlashBtn", u"/", u"/");
    ch("BarBtn", u"|", u"|");
    ch("BackslashBtn", u"\\", u"\\");
    list.push_back({"ParenthesesBtn", u"( )", u"(", u")", true, true});
    list.push_back({"BracketsBtn", u"[ ]", u"[", u"]", true, true});
    ch("LessCharBtn", u"<", u"<");
    // The caption shows single quotes; a text in the language is written
    // in double quotes.
    ch("QuotesBtn", u"' '", u"\" \"");
    return list;
  }();
  return buttons;
}

namespace {

// The caret and selection held inside the text.
void Clamp(const std::u16string& text, int& caret, int& length) {
  // The caret goes first because the length's limit depends on it: in "abc", caret 1 with length 9
  // becomes length 2. Negative values become 0.
  const int size = static_cast<int>(text.size());
  caret = std::clamp(caret, 0, size);
  length = std::clamp(length, 0, size - caret);
}

}  // namespace

TQelFormulaState QelInsertAtCaret(const TQelFormulaState& state, const std::u16string& inserted) {
  int p = state.caret, n = state.selectionLength;
  Clamp(state.text, p, n);
  TQelFormulaState result;
  result.text = state.text.substr(0, static_cast<size_t>(p)) + inserted + state.text.substr(static_cast<size_t>(p + n));
  result.caret = p + static_cast<int>(inserted.size());
  return result;
}

TQelFormulaState QelWrapSelection(const TQelFormulaState& state, const std::u16string& prefix,
                                  const std::u16string& suffix) {
  int p = state.caret, n = state.selectionLength;
  Clamp(state.text, p, n);
  // The clamped selection is passed on still selected, so the insertion replaces it by its wrapped
  // copy: "bc" of "abcd" gives "a(bc)d", caret 5.
  return QelInsertAtCaret({state.text, p, n}, prefix + state.text.substr(static_cast<size_t>(p), static_cast<size_t>(n)) + suffix);
}

TQelFormulaState QelApplyFormulaButton(const TQelFormulaState& state, const TQelFormulaButton& button) {
  return button.wraps ? QelWrapSelection(state, button.text, button.suffix) : QelInsertAtCaret(state, button.text);
}

std::u16string QelFieldInsertText(const std::u16string& tableText, const std::u16string& field, bool ownTable) {
  return ownTable ? field : tableText + u"." + field;
}
