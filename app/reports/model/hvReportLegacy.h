// Version-43 report files: a page header and a form model whose pages are
// the report's bands and whose elements are its fields, converted on load
// into one report page.  The body after the file's 8-byte header:
//
//   str Leading; i16 reserved; i32 PageWidth, PageHeight (0.1 mm); i16
//   Orientation (1 portrait, 2 landscape); i32 margin left, top, right,
//   bottom (0.1 mm); i16 Columns; i32 ColumnGap (0.1 mm); i32 reserved; i16
//   reserved; str SortOrder; str Selection; u8 background flag, then when
//   it is not 0 an i32 picture kind (0 none, 1 followed by a BMP file
//   image, 4 by a Windows metafile image; another kind is refused) and when
//   it is 0 one str (ignored); u32 background colour; i16 variable count n
//   (0 or less: none), n x (str name, u8); the form model (QelMask.h) as
//   stream version 43.
//
// str = u16 byte count + bytes (Windows-1252).  Legacy lengths are 0.1 mm;
// report lengths 18 units per 5 mm.
#pragma once

#include <string>
#include <vector>

#include "app/reports/model/frReport.h"
#include "app/reports/model/hvReport.h"

class TQelMask;

extern const char* const kReportBackgroundRefused;

struct ThvLegacyBody {
  ThvLegacyHeader Header;
  std::string SortOrder, Selection;
  std::vector<ThvReportVariable> Variables;
};

// Reads the body from the stream's position into `body` and the form model
// (emptied of its elements first).  Raises EStreamError for a damaged body,
// the form model's messages for its errors, and kReportBackgroundRefused for
// a background picture of another kind.
ThvLegacyBody ReadLegacyBody(ThvStream& s, TQelMask& form);

// Replaces the report's pages by one page converted from the body and the
// form model; field names without "." are put behind the primary table's.
void ConvertLegacy(const ThvLegacyBody& body, const TQelMask& form, const std::string& primaryTableName,
                   TfrReport& report);

// round(a / 10 / 5 x 18), halves to even.
int32_t LegacyUnitsToReport(double a);
// The paper code of a size in 0.1 mm, in either orientation; 256 when the
// size is not in the paper table.
int32_t PaperSizeToDevMode(int32_t width, int32_t height);
