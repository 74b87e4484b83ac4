/*
 * Keeps an INI file in memory as a list of parsed lines, each holding its original text beside the
 * name and value found in it. A lookup finds the section line first, then a key among the lines up
 * to the next section, and gives an index into the list or -1. Edits replace, insert or erase
 * whole lines and set modified_, and UpdateFile writes the joined text back only when that flag is
 * set. Inserting or erasing shifts the indexes behind it, so they are looked up again after such a
 * change.
 */
#include "platform/hvIniFile.h"

#include <fstream>
#include <iterator>

#include "platform/hvErrorCodes.h"
#include "platform/hvOSPath.h"
#include "platform/hvSaveFile.h"

namespace {

// Works on byte values, so the result does not depend on the locale: ä (0xE4) becomes Ä (0xC4). ÷
// (0xF7) is left out because 32 less is ×, which is no capital of it.
unsigned char Fold(unsigned char c) {
  if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
  // Windows-1252: à..þ fold onto À..Þ except ÷; š, œ, ž and ÿ onto Š, Œ, Ž, Ÿ.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
  if (c == 0x9A || c == 0x9C || c == 0x9E) return static_cast<unsigned char>(c - 16);
  // ÿ fits neither offset: its capital lies at 0x9F.
  if (c == 0xFF) return 0x9F;
  return c;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string Unquote(const std::string& v) {
  // The size check keeps a lone quote, which is both first and last character, from being taken as
  // a pair. One pair is removed at most.
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

std::string OneLine(const std::string& v) {
  std::string out = v;
  for (char& c : out)
    if (c == '\r' || c == '\n') c = ' ';
  return out;
}

}  // namespace

bool hvSameIniName(const std::string& a, const std::string& b) {
  // Folding maps one byte to one byte, so names of different length cannot match.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// The value is assigned only on success; after false the caller's variable is unchanged.
bool hvTextToInt32(const std::string& text, int32_t& value) {
  const std::string t = Trim(text);
  size_t i = 0;
  bool negative = false;
  // The sign comes before the prefix: "-$10" gives -16, while "$-10" fails at the minus.
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int base = 10;
  if (i < t.size() && t[i] == '$') {
    base = 16;
    ++i;
  } else if (i + 1 < t.size() && t[i] == '0' && (t[i + 1] == 'x' || t[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  // A sign or prefix without digits, such as "-" or "0x", is no number.
  if (i >= t.size()) return false;
  int64_t v = 0;
  for (; i < t.size(); ++i) {
    const char c = t[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    // Checking the limit after each digit keeps v far from overflowing 64 bits. The decimal limit
    // is one above INT32_MAX so that "-2147483648" gets through; the range check after the loop
    // then refuses the same digits without the minus.
    v = v * base + d;
    // Hexadecimal may spell the bit pattern of a negative number ($FFFFFFFF).
    if (v > (base == 16 ? INT64_C(0xFFFFFFFF) : INT64_C(0x80000000))) return false;
  }
  // Without a minus, hexadecimal digits are taken as the 32 bits themselves, so $FFFFFFFF gives
  // -1. With one, the range check applies and -$FFFFFFFF is refused.
  if (base == 16 && !negative) {
    value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
  }
  if (negative) v = -v;
  if (v < INT32_MIN || v > INT32_MAX) return false;
  value = static_cast<int32_t>(v);
  return true;
}

// Used for lines read from the file and for lines built by the writers, so both are classified by
// the same rules. The order of the tests matters: ";Commented=1" and "[a=b]" hold a "=" but must
// not become keys.
ThvIniFile::Line ThvIniFile::Parse(const std::string& text) {
  Line line;
  line.text = text;
  const std::string t = Trim(text);
  if (t.empty() || t[0] == ';') return line;
  if (t[0] == '[') {
    // The first "]" ends the name and anything after it is ignored. A line that starts with "["
    // but has no "]" is neither section nor key.
    const size_t close = t.find(']');
    if (close != std::string::npos) {
      line.isSection = true;
      line.name = Trim(t.substr(1, close - 1));
    }
    return line;
  }
  // Split at the first "=", so a value may hold more of them: "a=b=c" is key "a" with value "b=c".
  const size_t eq = t.find('=');
  if (eq == std::string::npos) return line;
  line.isKey = true;
  line.name = Trim(t.substr(0, eq));
  line.value = Unquote(Trim(t.substr(eq + 1)));
  return line;
}

ThvIniFile::ThvIniFile(std::string fileName) : fileName_(std::move(fileName)) {
  std::ifstream in(hvResolveNativePath(fileName_), std::ios::binary);
  // A missing file leaves the list empty and modified_ false, so nothing is created until
  // something is changed.
  if (!in) return;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  // A last line without a line feed is still taken, and a final line feed adds no empty line:
  // "a\nb" and "a\nb\n" both give two lines.
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string text = bytes.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    lines_.push_back(Parse(text));
    start = end + 1;
  }
}

int ThvIniFile::FindSection(const std::string& section) const {
  for (size_t i = 0; i < lines_.size(); ++i)
    if (lines_[i].isSection && hvSameIniName(lines_[i].name, section)) return static_cast<int>(i);
  return -1;
}

int ThvIniFile::SectionEnd(int sectionLine) const {
  size_t i = static_cast<size_t>(sectionLine) + 1;
  while (i < lines_.size() && !lines_[i].isSection) ++i;
  return static_cast<int>(i);
}

int ThvIniFile::FindKey(const std::string& section, const std::string& key) const {
  const int s = FindSection(section);
  if (s < 0) return -1;
  const int end = SectionEnd(s);
  for (int i = s + 1; i < end; ++i)
    if (lines_[i].isKey && hvSameIniName(lines_[i].name, key)) return i;
  return -1;
}

std::string ThvIniFile::ReadString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue) const {
  const int i = FindKey(section, key);
  // A key that is present with an empty value gives the empty string, not the default.
  return i < 0 ? defaultValue : lines_[i].value;
}

int32_t ThvIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const {
  const int i = FindKey(section, key);
  int32_t v;
  // v has no value until the conversion succeeds; the order of the && keeps it from being read
  // before that.
  return i >= 0 && hvTextToInt32(lines_[i].value, v) ? v : defaultValue;
}

bool ThvIniFile::ReadBool(const std::string& section, const std::string& key, bool defaultValue) const {
  return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void ThvIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  // The new line replaces the old one whole, so the key takes the caller's spelling and blanks
  // around "=" or quotes around the value go.
  Line line = Parse(key + "=" + OneLine(value));
  const int k = FindKey(section, key);
  if (k >= 0) {
    // An equal line does not count as a change, so writing the same setting again causes no file
    // write.
    if (lines_[k].text != line.text) {
      lines_[k] = line;
      modified_ = true;
    }
    return;
  }
  int s = FindSection(section);
  if (s < 0) {
    AddSection(section);
    // Searched again because AddSection may have put a blank line before the new header.
    s = FindSection(section);
  }
  // After the section's last key, so that blank lines and comments that
  // separate it from the next section stay between them.
  int at = s + 1;
  // In a section without keys, at stays directly below the header.
  for (int i = s + 1; i < SectionEnd(s); ++i)
    if (lines_[i].isKey) at = i + 1;
  lines_.insert(lines_.begin() + at, line);
  modified_ = true;
}

void ThvIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
  WriteString(section, key, std::to_string(value));
}

void ThvIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
  WriteString(section, key, value ? "1" : "0");
}

bool ThvIniFile::SectionExists(const std::string& section) const { return FindSection(section) >= 0; }

bool ThvIniFile::ValueExists(const std::string& section, const std::string& key) const {
  return FindKey(section, key) >= 0;
}

std::vector<std::string> ThvIniFile::ReadSection(const std::string& section) const {
  std::vector<std::string> keys;
  const int s = FindSection(section);
  if (s < 0) return keys;
  for (int i = s + 1; i < SectionEnd(s); ++i)
    if (lines_[i].isKey) keys.push_back(lines_[i].name);
  return keys;
}

std::vector<std::string> ThvIniFile::ReadSections() const {
  std::vector<std::string> names;
  for (const Line& l : lines_)
    if (l.isSection) names.push_back(l.name);
  return names;
}

void ThvIniFile::AddSection(const std::string& section) {
  if (FindSection(section) >= 0) return;
  // Separates the new section from the text above with one blank line, unless the file is empty or
  // already ends in one.
  if (!lines_.empty() && !Trim(lines_.back().text).empty()) lines_.push_back(Parse(""));
  lines_.push_back(Parse("[" + OneLine(section) + "]"));
  modified_ = true;
}

// Removes the first match only; a later key of the same name in that section is then the one that
// is read.
void ThvIniFile::DeleteKey(const std::string& section, const std::string& key) {
  const int k = FindKey(section, key);
  if (k < 0) return;
  lines_.erase(lines_.begin() + k);
  modified_ = true;
}

void ThvIniFile::EraseSection(const std::string& section) {
  // Each round erases at least the header line, so the loop ends. The search starts afresh because
  // the erase moved the later lines.
  for (int s = FindSection(section); s >= 0; s = FindSection(section)) {
    lines_.erase(lines_.begin() + s, lines_.begin() + SectionEnd(s));
    modified_ = true;
  }
}

std::string ThvIniFile::Text() const {
  std::string out;
  for (const Line& l : lines_) {
    out += l.text;
    out += '\n';
  }
  return out;
}

bool ThvIniFile::UpdateFile() {
  if (!modified_) return true;
  // The folder (and its parents) when missing.
  const size_t slash = fileName_.find_last_of("/\\");
  // A slash at position 0 means the file lies in the root, which needs no creating.
  if (slash != std::string::npos && slash > 0) {
    const std::string folder = fileName_.substr(0, slash);
    // Creates the folders from the outside in: for "/a/b/x.ini" first "/a", then "/a/b". Starting
    // at 1 skips the leading slash, and a folder that already exists is no failure.
    for (size_t p = 1; p <= folder.size(); ++p) {
      if (p == folder.size() || folder[p] == '/' || folder[p] == '\\') {
        const std::string part = folder.substr(0, p);
        if (!hvCreateDir(part) && hvGetLastError() != ERROR_ALREADY_EXISTS) return false;
      }
    }
  }
  if (!hvSaveFileReplacing(fileName_, Text())) return false;
  // Cleared only after a successful save, so after a failure the changes stay pending and a later
  // call tries again.
  modified_ = false;
  return true;
}
