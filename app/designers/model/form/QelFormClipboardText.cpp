/*
 * Turns form controls into clipboard text and back, and gives pasted controls free names. Encoding
 * takes an element's stored bytes through base64 into indented lines between a header and "end";
 * decoding undoes and checks these steps one object at a time. A decoded element carries the name
 * from its header, so fitting it to the names on a form is a separate, later step with
 * QelNamePastedElement. No state is kept between calls.
 */
#include "app/designers/model/form/QelFormClipboardText.h"

#include <exception>
#include <set>

#include "app/designers/model/form/QelFormDesignRules.h"
#include "app/forms/model/QelMask.h"
#include "foundation/hvMemoryStream.h"

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kLineLength = 64;

int AlphabetIndex(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// The parameter is unsigned so that umlauts, from 0x80 up, pass the test against the blank; as
// signed values they would be negative and refused.
bool IsNameChar(unsigned char c) { return c > ' ' && c != ':' && c != 0x7F; }

bool IsClassChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The text's lines without their line ends.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // A line feed at the very end adds no empty line: "a\n" gives one line. At most one carriage
  // return is dropped per line.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

std::string Trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
  return s.substr(a, b - a);
}

// "object <name>: <class>" into its two parts; false when the line is not
// one.
bool ParseHeader(const std::string& line, std::string& name, std::string& className) {
  const std::string head = Trim(line);
  static const std::string kObject = "object ";
  if (head.compare(0, kObject.size(), kObject) != 0) return false;
  // In "object Titel: TQelLabel" the colon is at 12, so the name is the 5 characters from 7 and
  // the class starts at 14.
  const size_t colon = head.find(": ", kObject.size());
  if (colon == std::string::npos) return false;
  name = head.substr(kObject.size(), colon - kObject.size());
  className = Trim(head.substr(colon + 2));
  if (name.empty() || className.empty()) return false;
  for (char c : name)
    if (!IsNameChar(static_cast<unsigned char>(c))) return false;
  for (char c : className)
    if (!IsClassChar(c)) return false;
  return true;
}

}  // namespace

std::string QelBase64Encode(const std::string& bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Going through uint8_t keeps bytes from 0x80 up from being sign-extended over their
    // neighbours. "foo" gives 0x666F6F, whose 6-bit parts 25, 38, 61 and 47 are the digits Zm9v.
    const uint32_t v = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 | uint8_t(bytes[i + 2]);
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += kAlphabet[v >> 6 & 63];
    out += kAlphabet[v & 63];
  }
  const size_t rest = bytes.size() - i;
  // One byte left over gives two digits and "==", two bytes give three digits and "=": "f" is Zg==
  // and "fo" is Zm8=.
  if (rest > 0) {
    uint32_t v = uint32_t(uint8_t(bytes[i])) << 16;
    if (rest == 2) v |= uint32_t(uint8_t(bytes[i + 1])) << 8;
    out += kAlphabet[v >> 18 & 63];
    out += kAlphabet[v >> 12 & 63];
    out += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
    out += '=';
  }
  return out;
}

bool QelBase64Decode(const std::string& text, std::string& bytes) {
  std::string digits;
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') digits += c;
  if (digits.size() % 4 != 0) return false;
  // A wrong length returns before this line and leaves the caller's string as it was; a bad digit
  // found later leaves the groups decoded so far. Text without digits succeeds with no bytes.
  bytes.clear();
  for (size_t i = 0; i < digits.size(); i += 4) {
    const bool last = i + 4 == digits.size();
    int v[4];
    int pad = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = digits[i + k];
      if (c == '=') {
        // Padding only at the end of the last group, never in its first two.
        if (!last || k < 2) return false;
        v[k] = 0;
        ++pad;
        continue;
      }
      if (pad > 0) return false;
      v[k] = AlphabetIndex(c);
      if (v[k] < 0) return false;
    }
    const uint32_t word = uint32_t(v[0]) << 18 | uint32_t(v[1]) << 12 | uint32_t(v[2]) << 6 | uint32_t(v[3]);
    bytes += static_cast<char>(word >> 16 & 0xFF);
    // Each pad drops one of the three bytes: Zg== has two pads and keeps just the first byte.
    if (pad < 2) bytes += static_cast<char>(word >> 8 & 0xFF);
    if (pad < 1) bytes += static_cast<char>(word & 0xFF);
  }
  return true;
}

std::string QelEncodeClipboardObject(const std::string& name, const std::string& className,
                                     const TQelMaskElement& element) {
  const std::string digits = QelBase64Encode(QelMaskElementBytes(element));
  std::string text = "object " + name + ": " + className + "\n";
  for (size_t i = 0; i < digits.size(); i += kLineLength) text += "  " + digits.substr(i, kLineLength) + "\n";
  text += "end\n";
  return text;
}

TQelClipboardRead QelDecodeClipboardText(const std::string& text) {
  TQelClipboardRead result;
  const std::vector<std::string> lines = SplitLines(text);
  size_t at = 0;
  // Takes the 0-based index and prints it 1-based. Callers pass the header's line even when the
  // data below it is at fault.
  auto fail = [&result](size_t line, const std::string& what) {
    result.Error = "Zeile " + std::to_string(line + 1) + ": " + what;
  };
  while (at < lines.size()) {
    if (Trim(lines[at]).empty()) {
      ++at;
      continue;
    }
    TQelClipboardObject object;
    const size_t headerLine = at;
    if (!ParseHeader(lines[at], object.Name, object.ClassName)) {
      fail(headerLine, "keine Objektbeschreibung");
      return result;
    }
    ++at;
    // An encoded digit line cannot be mistaken for "end": digits come in groups of four and are
    // cut at 64, so the length of each line is a multiple of 4. The blanks added between lines are
    // skipped by the decoder.
    std::string digits;
    while (at < lines.size() && Trim(lines[at]) != "end") digits += Trim(lines[at++]) + " ";
    if (at == lines.size()) {
      fail(headerLine, "\"end\" fehlt");
      return result;
    }
    ++at;
    std::string bytes;
    if (!QelBase64Decode(digits, bytes) || bytes.empty()) {
      fail(headerLine, "ungültige Elementdaten");
      return result;
    }
    // Damaged records can make the reader throw; catching it here turns that into an error text,
    // and the objects already read still reach the caller.
    try {
      ThvMemoryStream stream;
      stream.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
      stream.SetPosition(0);
      object.Element = QelReadMaskElement(stream, kQelMaskVersion, 0);
      if (!object.Element) {
        fail(headerLine, "kein Formularelement");
        return result;
      }
      // The element must use up its bytes exactly; a single extra one is an error.
      if (stream.GetPosition() != stream.GetSize()) {
        fail(headerLine, "Elementdaten zu lang");
        return result;
      }
    } catch (const std::exception& e) {
      fail(headerLine, e.what());
      return result;
    }
    // The description's name is the control's: the element follows it.
    object.Element->Name = object.Name;
    result.Objects.push_back(std::move(object));
  }
  return result;
}

void QelNamePastedElement(TQelMaskElement& element, const std::function<bool(const std::string&)>& isUsed) {
  // Names handed out during this call. The check needs them beside isUsed so that two pasted
  // elements cannot get the same name: with "A" on the form, two pasted "A" become A1 and A2.
  std::set<std::string> given;
  auto taken = [&](const std::string& name) { return given.count(name) != 0 || isUsed(name); };
  // A stack in place of recursion; a page control is taken off and named before the elements on
  // its pages.
  std::vector<TQelMaskElement*> open{&element};
  while (!open.empty()) {
    TQelMaskElement* next = open.back();
    open.pop_back();
    if (!next->Name.empty()) {
      next->Name = QelMakeUniqueName(next->Name, taken);
      given.insert(next->Name);
    }
    auto* pages = dynamic_cast<TQelPageControlElement*>(next);
    if (pages == nullptr) continue;
    // Backwards onto the stack: the elements are named in their order.
    for (int p = pages->GetPageCount() - 1; p >= 0; --p) {
      TQelMaskPage& page = pages->GetPage(p);
      for (auto it = page.Elements.rbegin(); it != page.Elements.rend(); ++it) open.push_back(it->get());
    }
  }
}
