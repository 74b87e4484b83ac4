// Template lines of a database job: a compiled byte string of value items
// (expressions, table fields, fields over links, pictures, memos, detail
// loops) with their width, alignment and number-format suffixes, and codes
// for line breaks, rules and grid steps.  TVlnTemplateLine interprets one
// such byte string against the current records and prints it through the
// page layout and text output.
//
// What belongs to the language (expressions, number operands, fields, link
// paths, detail records, the page-break callback) comes through
// TVlnTemplateLanguage, so the interpretation itself is Qt-free and
// engine-free.
//
// Invariants:
// - Interpretation always moves forward through the bytes and stops at
//   their end or at the first status.
// - An overflow slot keeps the whole rest of a value, however long; the
//   slots past the 20th do not exist, so such a value prints on across the
//   pages instead of being cut.
// - The caller's pending text and left margin are the same after a call.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "language/print/VlnPrintText.h"

// Statuses of template lines.
constexpr int16_t kVlnTemplateBadCode = 9;
constexpr int16_t kVlnTemplateNoRecord = 41;
constexpr int16_t kVlnTemplateBadColumn = 58;

constexpr int kVlnOverflowSlots = 20;

// The byte starts an expression item of a template line (the language's
// expression code, read as one operand).
bool VlnIsTemplateExpression(uint8_t code);

// A value of an item.
struct TVlnTemplateValue {
  enum : uint8_t { kFloat = 3, kMemo = 7, kBlob = 11, kText = 18, kInteger = 20 };
  uint8_t Type = kText;
  std::u16string Text;
  double Number = 0;
  // Decimals of the column the number came from, -1 without.
  int Decimals = -1;
  // A picture blob: its bytes with the picture code in the first word.
  std::string Bytes;
  // The text names a picture file.
  bool PictureFile = false;
};

// What a template line needs of the language.
class TVlnTemplateLanguage {
 public:
  virtual ~TVlnTemplateLanguage() = default;
  // The expression whose code starts at pos; pos moves behind it.  Without
  // execute it is only walked (no side effects; the value is not used).
  virtual int16_t Evaluate(std::string_view bytes, size_t& pos, bool execute, TVlnTemplateValue& value) = 0;
  // A number operand at pos (a constant or a variable of the language).
  virtual int16_t ReadNumber(std::string_view bytes, size_t& pos, int32_t& number) = 0;
  // A table field: kind byte, table slot and column word.  58 when invalid.
  virtual int16_t ReadField(uint8_t kind, uint16_t reference, TVlnTemplateValue& value) = 0;
  // A link path starting at pos; pos moves behind it.  41 without record,
  // 58 for an invalid path.
  virtual int16_t ReadLinkField(std::string_view bytes, size_t& pos, TVlnTemplateValue& value) = 0;
  // The bytes of a picture file; false when it cannot be read.
  virtual bool ReadPictureFile(const std::u16string& name, std::string& bytes) = 0;
  // Footer, new page, header.
  virtual void PageBreak() = 0;
  // The records of a detail loop over a table set, with an optional
  // selection: row is called with each record current and a record's status
  // is the caller's to discard.  A negative result stops the loop before
  // the first record (the tables could not be locked).
  virtual int16_t ForEachDetailRecord(const std::array<uint8_t, 32>& tables, std::u16string_view selection,
                                      const std::function<void()>& row) = 0;
};

class TVlnTemplateLine {
 public:
  TVlnTemplateLine(TVlnPrintText& out, TVlnTemplateLanguage& language) : out_(out), language_(&language) {}

  // The language of the calls to come (a print output keeps one template
  // line across the runs of its programs); the previous one.
  TVlnTemplateLanguage& SetLanguage(TVlnTemplateLanguage& language) {
    TVlnTemplateLanguage& previous = *language_;
    language_ = &language;
    return previous;
  }

  // Prints (or, with collect, returns in Collected()) one template line.
  // 0, or the status that stopped it; StatusPosition() gives the 1-based
  // byte it stopped at (0 without a status).  Before the page is set up it
  // does nothing and returns 0.
  int16_t PrintTemplateLine(std::string_view bytes, bool collect = false);
  size_t StatusPosition() const { return reportedPosition_; }
  const std::vector<std::u16string>& Collected() const { return collected_; }

  bool HasOverflowText() const;
  void ClearOverflowSlots();
  void PushOverflowSlots();
  void PopOverflowSlots();

  // A job run starts: no last line, the first line breaks nothing (128).
  void StartRun();

 private:
  struct TSlot {
    bool Used = false;
    TVlnPrintStyles Styles;
    std::u16string Font;
    std::u16string Rest;
  };
  struct TSuffix {
    char16_t Format = 0;
    int32_t M = -1, N = -1, O = -1, P = -1;
    char16_t Fill = u' ';
    bool Thousands = false;
    bool Suppress = false;
  };

  void Interpret(std::string_view bytes);
  void Item(std::string_view bytes, size_t& pos);
  void ValueItem(std::string_view bytes, size_t& pos, TVlnTemplateValue& value, bool isField);
  TSuffix ReadSuffix(std::string_view bytes, size_t& pos);
  void ApplyValue(std::string_view bytes, size_t pos, TVlnTemplateValue& value, const TSuffix& suffix);
  void DetailLoop(std::string_view bytes, size_t& pos);

  void Flush();
  // Cuts text at width: first part, rest (empty when it fits).
  void Wrap(std::u16string_view text, int32_t width, bool moveWord, std::u16string& first,
            std::u16string& rest) const;
  void LineBreak(bool midLine);
  void Aligned(int32_t width, char16_t fill, int alignment, bool suppressed);
  void MultiLine(std::string_view bytes, size_t pos, const TSuffix& suffix, int slot);
  void MemoBox(const std::u16string& text, int32_t width, int32_t lines, int32_t indent);
  void Picture(const TVlnTemplateValue& value, const TSuffix& suffix);
  int32_t WidthToMargin() const;
  int32_t Measure(std::u16string_view text) const;
  bool PendingBlank() const;

  TVlnPrintText& out_;
  TVlnTemplateLanguage* language_;  // not owned

  // State of the call in progress.
  int16_t status_ = 0;
  size_t statusPosition_ = 0;
  size_t reportedPosition_ = 0;
  std::u16string pending_;
  bool lineBlank_ = true;
  bool continuation_ = false;
  bool collect_ = false;
  int deferred_ = 0;
  int32_t lowestY_ = 0;
  int items_ = 0;
  int32_t lineLeftMargin_ = 0;
  std::vector<std::u16string> collected_;

  // State across calls.
  bool firstLine_ = true;
  bool lastLineEmptyBang_ = false;
  std::u16string lastLine_;
  std::u16string detailHeader_;
  int32_t detailIndent_ = 0;
  bool inDetail_ = false;
  bool detailPrinted_ = false;
  std::array<TSlot, kVlnOverflowSlots> slots_{};
  std::vector<std::array<TSlot, kVlnOverflowSlots>> pushedSlots_;
};
