// The report model: one report of pages, each page a flat list of objects
// (bands and the views placed on them by position), with exactly the
// properties that the report file stores and the report run reads.  Lengths
// are report units (18 per 5 mm) unless a field says otherwise.
//
// A page also keeps, in place among its objects, the chunks of a report
// stream that this system does not know (RawChunk), and every object keeps
// the bytes that followed its known fields in the stream, so that a report
// written by a newer program survives load, edit and save.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/shell/model/QelStreamHelpers.h"

constexpr uint32_t kfrNoColor = 0x1FFFFFFF;
constexpr uint32_t kfrBlack = 0x000000;
constexpr uint32_t kfrWhite = 0xFFFFFF;

// Report units per 5 mm.
constexpr int kfrUnitsPer5mm = 18;

// The band types live in a namespace of their own: the object inspector's
// row buttons are global enumerators too, and btNone is a name of both.
// Every band type but that one is also declared globally; the last is
// written TfrBandType::btNone.
namespace frBandTypes {
enum TfrBandType : uint8_t {
  btReportTitle = 0,
  btReportSummary = 1,
  btPageHeader = 2,
  btPageFooter = 3,
  btMasterHeader = 4,
  btMasterData = 5,
  btMasterFooter = 6,
  btDetailHeader = 7,
  btDetailData = 8,
  btDetailFooter = 9,
  btSubDetailHeader = 10,
  btSubDetailData = 11,
  btSubDetailFooter = 12,
  btOverlay = 13,
  btColumnHeader = 14,
  btColumnFooter = 15,
  btGroupHeader = 16,
  btGroupFooter = 17,
  btCrossHeader = 18,
  btCrossData = 19,
  btCrossFooter = 20,
  btChild = 21,
  btNone = 22,
};
}  // namespace frBandTypes
using frBandTypes::btChild;
using frBandTypes::btColumnFooter;
using frBandTypes::btColumnHeader;
using frBandTypes::btCrossData;
using frBandTypes::btCrossFooter;
using frBandTypes::btCrossHeader;
using frBandTypes::btDetailData;
using frBandTypes::btDetailFooter;
using frBandTypes::btDetailHeader;
using frBandTypes::btGroupFooter;
using frBandTypes::btGroupHeader;
using frBandTypes::btMasterData;
using frBandTypes::btMasterFooter;
using frBandTypes::btMasterHeader;
using frBandTypes::btOverlay;
using frBandTypes::btPageFooter;
using frBandTypes::btPageHeader;
using frBandTypes::btReportSummary;
using frBandTypes::btReportTitle;
using frBandTypes::btSubDetailData;
using frBandTypes::btSubDetailFooter;
using frBandTypes::btSubDetailHeader;
using frBandTypes::TfrBandType;
constexpr int kfrLastBandType = TfrBandType::btNone;

// View and band flags.
constexpr uint32_t flStretched = 1;       // band: grows to its content; picture: stretched
constexpr uint32_t flBandNewPageAfter = 2;
constexpr uint32_t flPictureRatio = 4;     // picture: keeps its proportions when stretched
constexpr uint32_t flBandBreaked = 8;      // band: may be split at the page end
constexpr uint32_t flBandOnFirstPage = 16;  // page header: printed on page 1 too

// Frame lines.
constexpr uint8_t frbRight = 1, frbBottom = 2, frbLeft = 4, frbTop = 8;
constexpr uint8_t frbAll = frbRight | frbBottom | frbLeft | frbTop;

// Memo alignment bits (none set: left and top).
constexpr uint16_t frtaRight = 1, frtaCenter = 2, frtaMiddle = 8, frtaDown = 16;

// Format numbers of the memo's display format.
enum TfrFormatKind : uint8_t { fmtNone = 0, fmtNumber = 1, fmtDate = 2, fmtTime = 3, fmtBoolean = 4 };
constexpr int kfrLastFormatKind = fmtBoolean;

enum TfrObjectKind : uint8_t {
  okBand,
  okMemo,
  okRichText,
  okPicture,
  okLine,
  okSubReport,
  okQelPicture,  // TQelPictureView: a picture read from a blob column
};

class TfrView {
 public:
  explicit TfrView(TfrObjectKind kind) : Kind(kind) {}
  virtual ~TfrView() = default;
  TfrView(const TfrView&) = default;
  TfrView& operator=(const TfrView&) = delete;
  virtual std::unique_ptr<TfrView> Clone() const = 0;

  bool IsBand() const { return Kind == okBand; }
  bool IsPicture() const { return Kind == okPicture || Kind == okQelPicture; }

  const TfrObjectKind Kind;
  std::string Name;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  uint32_t Flags = 0;
  // The view's text: a memo's lines, a picture's or rich text's data field.
  std::vector<std::string> Memo;
  // Frame (not used by bands).
  uint8_t FrameLines = 0;
  int32_t FrameWidth = 1;
  uint16_t FrameStyle = 0;  // 0 to 5: line, dashes, dots, dash-dot, dash-dot-dot, double
  uint32_t FrameColor = kfrBlack;
  uint32_t FillColor = kfrNoColor;
  uint8_t AlignInBand = 0;  // 0 to 7
  // Bytes that followed the known fields in the stream, written back after them.
  std::string Extra;
};

class TfrBandView : public TfrView {
 public:
  explicit TfrBandView(TfrBandType type = btMasterData) : TfrView(okBand), BandType(type) { Flags = flBandOnFirstPage; }
  std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrBandView>(*this); }
  uint8_t BandType;
  // A data band's data set ("FR_" + table component name) or a group
  // header's condition: one text.
  std::string Condition;
  std::string ChildBand;  // name of the child band printed after this one
  int32_t Columns = 1;
  int32_t ColumnGap = 0;
  int32_t ColumnWidth = 0;
};

// The memo's font: the form files' font record (face, height, weight,
// style, character set) and its colour.
struct ReportFont {
  TQelFontRecord Record;
  uint32_t Color = kfrBlack;
  bool operator==(const ReportFont&) const = default;
};
ReportFont DefaultReportFont();  // Arial 10 pt, black

class TfrMemoView : public TfrView {
 public:
  TfrMemoView() : TfrView(okMemo), Font(DefaultReportFont()) { Flags = flStretched; }
  std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrMemoView>(*this); }
  uint16_t Alignment = 0;  // frtaRight, frtaCenter, frtaMiddle, frtaDown
  ReportFont Font;
  uint8_t FormatKind = fmtNone;
  std::string FormatText;
};

class TfrRichView : public TfrView {
 public:
  TfrRichView() : TfrView(okRichText) { Flags = flStretched; }
  std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrRichView>(*this); }
  std::string RichText;  // RTF
};

class TfrPictureView : public TfrView {
 public:
  TfrPictureView() : TfrView(okPicture) {}
  std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrPictureView>(*this); }
  uint8_t BlobType = 0;  // 0 bitmap, 1 JPEG, 3 metafile
  std::string Picture;   // an embedded picture's file bytes; empty: none

 protected:
  explicit TfrPictureView(TfrObjectKind kind) : TfrView(kind) {}
};

class TQelPictureView : public TfrPictureView {
 public:
  static constexpr const char* kClassName = "TQelPictureView";
  TQelPictureView() : TfrPictureView(okQelPicture) {}
  std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TQelPictureView>(*this); }
};

class TfrLineView : public TfrView {
 public:
  TfrLineView() : TfrView(okLine) {}
  std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrLineView>(*this); }
};

class TfrSubReportView : public TfrView {
 public:
  TfrSubReportView() : TfrView(okSubReport) {}
  std::unique_ptr<TfrView> Clone() const override { return std::make_unique<TfrSubReportView>(*this); }
  int32_t SubPage = 0;  // index of the page whose bands print in its place
};

// A chunk of the report stream that this system does not know: its kind
// and payload, written back unchanged at its place.
struct RawChunk {
  uint16_t Kind = 0;
  std::string Payload;
  bool operator==(const RawChunk&) const = default;
};

using PageItem = std::variant<std::unique_ptr<TfrView>, RawChunk>;

enum TfrOrientation : uint8_t { poPortrait = 0, poLandscape = 1 };
constexpr int kfrCustomPaper = 256;

class TfrPage {
 public:
  TfrPage();
  TfrPage(const TfrPage& other);
  TfrPage& operator=(const TfrPage&) = delete;

  int32_t PaperSize = 9;                     // paper code (9 = A4, 256 = custom)
  int32_t PaperWidth = 2100, PaperHeight = 2970;  // 0.1 mm
  uint8_t Orientation = poPortrait;
  int32_t MarginLeft = 0, MarginTop = 0, MarginRight = 0, MarginBottom = 0;
  bool UseMargins = true;  // the page's own margins (false: the printer's)
  int32_t Columns = 1;
  int32_t ColumnGap = 0;
  std::string Extra;

  // Objects and unknown chunks in stream order.
  std::vector<PageItem> Items;

  TfrView& Add(std::unique_ptr<TfrView> view);
  // The objects only, in order.
  std::vector<TfrView*> Objects() const;
  TfrView* FindObject(const std::string& name) const;
  // Removes the object; unknown chunks stay where they were.
  bool Remove(const TfrView* view);
};

// The report: pages, the double-pass switch, and the bytes held for a
// stream this system cannot read (a foreign report, kept so that saving
// writes it back unchanged; such a report shows one empty page and does
// not run).
class TfrReport {
 public:
  TfrReport() = default;
  TfrReport(const TfrReport& other);
  TfrReport& operator=(const TfrReport&) = delete;

  void Clear();
  TfrPage& AddPage();
  int GetPageCount() const { return static_cast<int>(Pages.size()); }
  TfrPage& GetPage(int index) const;
  bool IsForeign() const { return Foreign; }
  void SetForeign(std::string heldStream);
  const std::string& HeldStream() const { return Held; }

  std::vector<std::unique_ptr<TfrPage>> Pages;
  bool DoublePass = false;
  std::string Extra;
  // Unknown chunks that came before the first page.
  std::vector<RawChunk> Leading;
  // Bytes after the stream's end chunk.
  std::string Trailing;

 private:
  bool Foreign = false;
  std::string Held;
};
