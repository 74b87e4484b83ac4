// Form elements: the plain objects behind the controls of a data window.
// Each class reads and writes its part of the mask stream after its base
// class's part; the page writes the 16-bit type code before each record.
// Numbers are little-endian; texts are stream texts (QelStreamHelpers.h).
//
// Base record (stream version v): Name, Hint; u16 Anchors (bits 8 and 16
// forced below v45); u16 Subtype; i16 Left, Top, Right, Bottom; i16
// FrameType; u32 Color; u16 FontNo; u8 ElementByte; u8 Visible from v53
// (older: visible unless FrameType is negative).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hvStream.h"

class TQelMask;
class TQelMaskPage;

// Type codes of the element kinds.
enum : int16_t {
  qtInput = 1,
  qtPicture = 2,
  qtYesNo = 3,
  qtSelection = 4,
  qtRadio = 5,
  qtLink = 6,
  qtDateTime = 7,
  qtAutoNo = 8,
  qtMemo = 9,
  qtRelation = 10,
  qtConnection = -1,
  qtFrame = -2,
  qtLabel = -3,
  qtExpression = -4,
  qtLogo = -5,
  qtMacro = -6,
  qtNone = -7,
  qtFormat = -8,
  qtLine = -9,
  qtReference = -10,
  qtFormattedText = -11,
  qtHtmlCommand = -12,
  qtTimer = -13,
  qtCard = -14,
  qtDateTime2 = -15,
  qtPageControl = -16,
};

// Nested containers (page controls, sub-forms) and submenus deeper than
// this are refused: every level is read, written and built recursively.
constexpr int kQelMaxNesting = 32;

struct TQelMaskAction {
  int32_t Kind = 0;  // 0 none, 1 procedure call, 2 URL
  std::string Text;
  void LoadFromStream(ThvStream& s);
  void SaveToStream(ThvStream& s) const;
  bool operator==(const TQelMaskAction&) const = default;
};

// An embedded picture, kept as its file image.
struct TQelPicture {
  std::string Format;  // "bmp", "gif", "jpg", "wmf"
  std::string Image;
  bool operator==(const TQelPicture&) const = default;
};

class TQelMaskElement {
 public:
  explicit TQelMaskElement(int16_t typeCode) : TypeCode(typeCode) {}
  virtual ~TQelMaskElement() = default;
  TQelMaskElement(const TQelMaskElement&) = delete;
  TQelMaskElement& operator=(const TQelMaskElement&) = delete;

  // `depth` is the nesting of the container being read (0 for a page of
  // the outermost form).
  virtual void LoadFromStream(ThvStream& s, int version, int depth);
  virtual void SaveToStream(ThvStream& s) const;
  virtual void MakePathsAbsolute(const std::string& /*folder*/) {}
  virtual void MakePathsRelative(const std::string& /*folder*/) {}
  // A new element of the same class, equal in every stored field.
  std::unique_ptr<TQelMaskElement> Clone() const;

  std::string Name;
  std::string Hint;
  int16_t Left = 0, Top = 0, Right = 300, Bottom = 60;
  int16_t FrameType = 1;
  uint32_t Color = 0xFF000000;
  int16_t FontNo = 0;
  uint16_t Anchors = 24;
  uint8_t ElementByte = 0;
  uint8_t Visible = 1;
  int16_t TypeCode;
  int16_t Subtype = 0;
};

class TQelTextElement : public TQelMaskElement {
 public:
  explicit TQelTextElement(int16_t typeCode = qtFormattedText) : TQelMaskElement(typeCode) {}
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  uint8_t Alignment = 0;
  uint8_t LineCount = 0;
};

class TQelLabelElement : public TQelTextElement {
 public:
  explicit TQelLabelElement(int16_t typeCode = qtLabel) : TQelTextElement(typeCode) {}
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  std::string Caption;
};

class TQelFrameElement : public TQelLabelElement {
 public:
  TQelFrameElement() : TQelLabelElement(qtFrame) {}
};

class TQelExpressionElement : public TQelTextElement {
 public:
  explicit TQelExpressionElement(int16_t typeCode = qtExpression) : TQelTextElement(typeCode) {}
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  int16_t DisplayKind = 1;
  int16_t HasFormula = 0;
  std::string Formula;
};

class TQelReferenceElement : public TQelExpressionElement {
 public:
  TQelReferenceElement() : TQelExpressionElement(qtReference) {}
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  TQelMaskAction Action;
};

class TQelFormattedTextElement : public TQelTextElement {
 public:
  TQelFormattedTextElement() : TQelTextElement(qtFormattedText) {}
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  std::vector<std::string> Lines;
};

class TQelLineElement : public TQelMaskElement {
 public:
  TQelLineElement() : TQelMaskElement(qtLine) { Color = 0; }
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  int16_t Orientation = 1;
  int16_t Style = 0;
  int16_t Direction = 0;
};

enum TQelImageShowMode : int16_t { ismNormal = 0, ismProportional = 1, ismStretch = 2 };

class TQelLogoField : public TQelMaskElement {
 public:
  TQelLogoField() : TQelMaskElement(qtLogo) {}
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  void MakePathsAbsolute(const std::string& folder) override;
  void MakePathsRelative(const std::string& folder) override;
  int16_t ShowMode = ismNormal;
  std::unique_ptr<TQelPicture> Picture;  // none when empty
  bool Embedded = false;
  std::string FileName;
  TQelMaskAction Action;
};

class TQelMacroField : public TQelMaskElement {
 public:
  TQelMacroField() : TQelMaskElement(qtMacro) {}
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  int16_t ActionKind = 0;
  std::string Caption;
  std::string Glyph;  // a BMP file image, empty when none
  TQelMaskAction Action;  // kind = ActionKind
  std::string ButtonText3;
};

class TQelTimerElement : public TQelMaskElement {
 public:
  TQelTimerElement() : TQelMaskElement(qtTimer) {}
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  uint8_t Enabled = 0;
  int32_t Interval = 100;
  TQelMaskAction Action;
};

class TQelCardElement : public TQelMaskElement {
 public:
  TQelCardElement() : TQelMaskElement(qtCard) {}
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  std::string CardTitle;
  std::string CardText;
  struct Entry {
    std::string Text;
    TQelMaskAction Action;
  };
  std::vector<Entry> Entries;
  TQelMaskAction Action;  // in memory only
};

class TQelHTMLCommand : public TQelMaskElement {
 public:
  TQelHTMLCommand() : TQelMaskElement(qtHtmlCommand) {}
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  std::string Command;
};

class TQelFormatElement : public TQelMaskElement {
 public:
  TQelFormatElement() : TQelMaskElement(qtFormat) {}
};

class TQelPageControlElement : public TQelMaskElement {
 public:
  TQelPageControlElement();
  ~TQelPageControlElement() override;
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  void MakePathsAbsolute(const std::string& folder) override;
  void MakePathsRelative(const std::string& folder) override;
  void AddPage(std::unique_ptr<TQelMaskPage> page);
  TQelMaskPage& GetPage(int index) const;
  int GetPageCount() const { return static_cast<int>(Pages.size()); }

  std::vector<std::unique_ptr<TQelMaskPage>> Pages;
  int16_t ShowTabs = -1;
  int32_t PageFontNo = 0;
  uint8_t AlignClient = 0;
};

// GridOptions bits.
enum : uint16_t {
  goShowHeader = 1,
  goAllowScrolling = 2,
  goShowIndicator = 4,
  goAllowFormat = 8,
  goAllowAppend = 16,
  goAllowEdit = 32,
  goAllowDelete = 64,
};

class TQelConnectionField : public TQelMaskElement {
 public:
  TQelConnectionField();
  ~TQelConnectionField() override;
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;

  std::string TableName = "#";
  uint16_t GridOptions = 255;
  std::unique_ptr<TQelMask> Mask;
  std::string Sorting;
  uint32_t GridColor = 0xFF00000F;
  std::string MasterName = "Form";
  TQelMaskAction Action;
};

// A new element of the class for the code, with its defaults; none for -7.
// Raises "Unbekannter Typ für Maskenelement %d." for an unknown code.
std::unique_ptr<TQelMaskElement> QelCreateMaskElement(int16_t typeCode);
// The base of generated element names ("Beschriftung" for -3).
std::string QelElementTypeName(int16_t typeCode);
// The element type for a table field of that data type (low seven bits).
int16_t QelElementTypeForField(uint8_t dataType);

// Reads one element entry (type code and record); none for code -7.
std::unique_ptr<TQelMaskElement> QelReadMaskElement(ThvStream& s, int version, int depth);
void QelWriteMaskElement(ThvStream& s, const TQelMaskElement& element);
// The bytes QelWriteMaskElement writes (a copy on the clipboard, compares).
std::string QelMaskElementBytes(const TQelMaskElement& element);
