/*
 * Splits texts into tokens and joins lists back into texts. One template, NextToken, scans both
 * 8-bit and wide text; the caller's position carries the state between calls, starting at 1 and
 * moving past the separator after each token. hvSplitToList repeats this until it gets false and
 * appends to the list it is given. The comma text pair follows its own rules: quotes are doubled
 * on writing and undoubled on reading, so a list comes back unchanged.
 */
#include "foundation/hvTokens.h"

#include "foundation/hvCodePage.h"

namespace {

template <typename S>
bool IsTokenBlank(typename S::value_type c) {
  return c == 9 || c == 10 || c == 13 || c == 32;
}

// There are two ways to get false: a position past the end clears token, while a rest of nothing
// but blanks leaves token and position as they were.
template <typename S>
bool NextToken(const S& text, typename S::value_type separator, typename S::value_type bracket, int& position,
               S& token) {
  using C = typename S::value_type;
  const int len = static_cast<int>(text.size());
  auto at = [&](int p) { return text[static_cast<size_t>(p - 1)]; };
  if (position > len) {
    token.clear();
    return false;
  }
  int p = position;
  while (p <= len && IsTokenBlank<S>(at(p))) ++p;
  C closing = 0;
  bool inside = false;
  if (p <= len && bracket != 0 && at(p) == bracket) {
    closing = bracket == C('(') ? C(')') : bracket == C('[') ? C(']') : bracket == C('{') ? C('}') : bracket;
    ++p;
    inside = true;
  }
  const int start = p;
  while (p <= len) {
    C c = at(p);
    // Every closing character toggles inside, so the doubled quote in 'it''s,x' leaves and
    // re-enters at once and the comma stays protected. After a single closing character the next
    // separator ends the token.
    if (closing != 0 && c == closing) {
      inside = !inside;
    } else if (!inside && c == separator) {
      break;
    }
    ++p;
  }
  int end = p - 1;
  while (end >= start && IsTokenBlank<S>(at(end))) --end;
  // Trailing blanks must go first, or the closing character in "(b,c) " would not be the last one
  // and would stay in the token.
  if (closing != 0 && end >= start && at(end) == closing) --end;
  if (start > len) return false;
  token = text.substr(static_cast<size_t>(start - 1), static_cast<size_t>(end >= start ? end - start + 1 : 0));
  // p stands on the separator or at len + 1. For "a," position becomes 3, past the end, so a final
  // separator adds no empty token; in "a,,b" the second call starts on a separator and gives one.
  position = p + 1;
  return true;
}

}  // namespace

bool hvNextTokenW(const std::u16string& text, char16_t separator, char16_t bracket, int& position,
                  std::u16string& token) {
  return NextToken(text, separator, bracket, position, token);
}

bool hvNextToken(const std::string& text, char separator, char bracket, int& position, std::string& token) {
  return NextToken(text, separator, bracket, position, token);
}

bool hvNextTokenShort(const std::string& text, char separator, char bracket, int& position, std::string& token,
                      int maxLength) {
  // position counts characters of the converted text, and cutting the token does not change it:
  // "abcdef,g" with maxLength 3 gives "abc", then "g".
  std::u16string wide;
  bool ok = hvNextTokenW(hvAnsiToWide(text), hvAnsiCharToWide(static_cast<unsigned char>(separator)),
                         bracket ? hvAnsiCharToWide(static_cast<unsigned char>(bracket)) : u'\0', position, wide);
  if (ok) token = hvWideToAnsi(wide.substr(0, static_cast<size_t>(maxLength)));
  return ok;
}

void hvSplitToList(const std::u16string& text, char16_t separator, char16_t bracket,
                   std::vector<std::u16string>& list) {
  int pos = 1;
  std::u16string token;
  while (hvNextTokenW(text, separator, bracket, pos, token)) list.push_back(token);
}

void hvSplitToList(const std::string& text, char separator, char bracket, std::vector<std::string>& list) {
  int pos = 1;
  std::string token;
  while (hvNextToken(text, separator, bracket, pos, token)) list.push_back(token);
}

// Items are copied as they are; a quote or separator inside one is not escaped.
std::u16string hvJoinList(const std::vector<std::u16string>& list, char16_t separator, char16_t quote) {
  std::u16string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0 && separator != 0) out += separator;
    if (quote != 0) out += quote;
    out += list[i];
    if (quote != 0) out += quote;
  }
  return out;
}

std::string hvGetCommaText(const std::vector<std::string>& list) {
  std::string out;
  for (size_t i = 0; i < list.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& item = list[i];
    bool quote = item.empty();  // so that an empty item survives the round trip
    // Read as unsigned, so that bytes above 127 do not compare below the blank and force quotes.
    for (unsigned char c : item)
      if (c <= ' ' || c == ',' || c == '"') quote = true;
    if (!quote) {
      out += item;
      continue;
    }
    out += '"';
    for (char c : item) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  return out;
}

std::vector<std::string> hvSetCommaText(const std::string& text) {
  std::vector<std::string> list;
  size_t i = 0;
  const size_t n = text.size();
  auto skipBlanks = [&] {
    while (i < n && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string item;
    if (text[i] == '"') {
      ++i;
      while (i < n) {
        if (text[i] == '"') {
          // Two quotes stand for one and a single quote ends the item; without a closing quote the
          // item runs to the end of the text.
          if (i + 1 < n && text[i + 1] == '"') {
            item += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        item += text[i++];
      }
    } else {
      while (i < n && static_cast<unsigned char>(text[i]) > ' ' && text[i] != ',') item += text[i++];
    }
    list.push_back(item);
    skipBlanks();
    // The comma is optional here: in "a b,c" the blank alone has already separated "a" from "b".
    if (i < n && text[i] == ',') {
      ++i;
      skipBlanks();
      if (i >= n) list.push_back(std::string());  // a trailing comma ends with an empty item
    }
  }
  return list;
}
