// INI files with the rules of the profile functions the design was written
// for, kept in memory and written back as a whole.
//
// - A section starts with a line "[Name]"; a key line is "Key=Value".  Blanks
//   around names and values are ignored; a value enclosed in a pair of equal
//   quotes ("..." or '...') reads without them.  Lines starting with ";" and
//   lines without "=" are no keys (they are kept as they stand).
// - Section and key names are compared without regard to case (ASCII and the
//   Windows-1252 letters); the first matching section, and in it the first
//   matching key, wins.  Key lines before the first section belong to none.
// - A missing file or key reads as the default.  Writes change the first
//   match in place, add a missing key at the end of its section and a
//   missing section at the end of the file; everything else in the file
//   (comments, order, other sections) stays as it was.
// - A line break in a written value would start a new line of the file: it
//   is written as a blank.
//
// Text is 8-bit as stored (the callers' Windows-1252).  UpdateFile replaces
// the file in one step through the save-file helper (creating its folder
// first), so a crash leaves the old file or the new one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class ThvIniFile {
 public:
  // Reads the file now; `fileName` is an engine name.
  explicit ThvIniFile(std::string fileName);

  const std::string& FileName() const { return fileName_; }

  std::string ReadString(const std::string& section, const std::string& key, const std::string& defaultValue) const;
  // A value that is no integer (decimal, or hexadecimal after "$" or "0x",
  // within 32 bits) reads as the default.
  int32_t ReadInteger(const std::string& section, const std::string& key, int32_t defaultValue) const;
  // An integer other than 0 is true; a value that is no integer gives the
  // default.
  bool ReadBool(const std::string& section, const std::string& key, bool defaultValue) const;

  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInteger(const std::string& section, const std::string& key, int32_t value);
  void WriteBool(const std::string& section, const std::string& key, bool value);  // "1" or "0"

  bool SectionExists(const std::string& section) const;
  bool ValueExists(const std::string& section, const std::string& key) const;
  // The keys of the first matching section, in file order.
  std::vector<std::string> ReadSection(const std::string& section) const;
  // The names of all sections, in file order.
  std::vector<std::string> ReadSections() const;

  // Adds an empty section when none of that name exists.
  void AddSection(const std::string& section);
  void DeleteKey(const std::string& section, const std::string& key);
  // Removes every section of that name with its lines.
  void EraseSection(const std::string& section);

  // The file's text as it would be written.
  std::string Text() const;
  // Whether a change waits to be written.
  bool Modified() const { return modified_; }
  // Writes the file when something changed (creating its folder when
  // missing); false with the last error set when it could not.
  bool UpdateFile();

 private:
  struct Line {
    std::string text;     // the line as it stands in the file
    bool isSection = false;
    bool isKey = false;
    std::string name;     // section or key name, trimmed
    std::string value;    // key value, trimmed and unquoted
  };

  static Line Parse(const std::string& text);
  // Index of the first section line of that name, or -1.
  int FindSection(const std::string& section) const;
  // Index one past the section's last line (the next section or the end).
  int SectionEnd(int sectionLine) const;
  int FindKey(const std::string& section, const std::string& key) const;

  std::string fileName_;
  std::vector<Line> lines_;
  bool modified_ = false;
};

// Whether two names are equal without regard to case (ASCII and the
// Windows-1252 letters).
bool hvSameIniName(const std::string& a, const std::string& b);

// The integer a text holds ("-12", "$1F", "0x1f"), as the INI and the
// settings readers take it; false when it holds none.
bool hvTextToInt32(const std::string& text, int32_t& value);
