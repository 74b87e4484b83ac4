// The report stream: how a report's pages and objects are stored inside a
// report file (after the file's header, version and, from version 56, its
// sort-order and selection strings).  Little-endian, no padding.
//
//   5 bytes   "VLNRS"
//   u16       stream version (1; a higher version is read by the same rules)
//   chunks    u16 kind, u32 payload length n, n payload bytes
//   the end chunk (kind 0, length 0) closes the stream; bytes after it are
//   kept and written back.
//
// The first chunk is the report's.  A page chunk opens a page: the object
// chunks and unknown chunks up to the next page chunk belong to it, in their
// order.  A payload holds the known fields below; bytes after them are kept
// with the object and written back after its fields.  A chunk of an unknown
// kind is kept whole at its place (before the first page: with the report).
//
//   texts      str = u16 byte count + bytes (Windows-1252), lstr = u32 byte
//              count + bytes, lines = u32 count + count x lstr
//   1 report   u8 DoublePass
//   2 page     i32 PaperSize (paper code), i32 PaperWidth, i32 PaperHeight
//              (0.1 mm), u8 Orientation (0 portrait, 1 landscape), i32
//              MarginLeft, MarginTop, MarginRight, MarginBottom, u8
//              UseMargins, i32 Columns, i32 ColumnGap
//   view       str Name, i32 Left, Top, Width, Height, u32 Flags
//   frame      u8 FrameLines (right 1, bottom 2, left 4, top 8), i32
//              FrameWidth, u16 FrameStyle, u32 FrameColor, u32 FillColor
//              (0x1FFFFFFF none), u8 AlignInBand
//   3 band     view, u8 BandType, lstr Condition, str ChildBand, i32 Columns,
//              i32 ColumnGap, i32 ColumnWidth
//   4 memo     view, frame, lines Memo, u16 Alignment, 50-byte font record,
//              u32 font colour, u8 FormatKind, str FormatText
//   5 rich     view, frame, lines Memo, lstr RichText
//   6 picture  view, frame, lines Memo, u8 BlobType, lstr Picture
//   7 line     view, frame
//   8 subrep.  view, frame, i32 SubPage
//   9 add-in   str class name, then the class's fields: "TQelPictureView"
//              as a picture; an add-in of another class is kept like an
//              unknown chunk
//
// A stream that does not start with "VLNRS" is not ours: it is held as it
// is, the report shows one empty page, and saving writes it back unchanged.
// An empty stream is a report of one empty page.  A stream of ours that is
// damaged (a chunk past the end, fields past their chunk, no report chunk
// first, objects before any page, no end chunk) raises EStreamError.
#pragma once

#include <string>
#include <string_view>

#include "app/reports/model/frReport.h"

constexpr char kReportStreamMagic[] = "VLNRS";
constexpr uint16_t kReportStreamVersion = 1;

enum ReportChunkKind : uint16_t {
  ckEnd = 0,
  ckReport = 1,
  ckPage = 2,
  ckBand = 3,
  ckMemo = 4,
  ckRichText = 5,
  ckPicture = 6,
  ckLine = 7,
  ckSubReport = 8,
  ckAddIn = 9,
};

// Replaces the report's contents.  Raises EStreamError for a damaged
// stream of ours; the report is then empty.
void LoadReportStream(std::string_view bytes, TfrReport& report);
// A foreign report's held bytes unchanged; else the stream above.  Raises
// EStreamError for a text too long for its field.
std::string SaveReportStream(const TfrReport& report);
