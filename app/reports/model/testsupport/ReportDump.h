// A report's pages and objects as text, one line each, for comparing with
// the goldens that the fixture writer (testdata/make_report_fixtures.py)
// computes on its own.  Texts stay bytes; numbers are decimal.
//
//   page PAPER WxH o=O m=L,T,R,B own=0|1 c=COLUMNS g=GAP [extra=HEX]
//   KIND NAME LEFT,TOP,WIDTH,HEIGHT f=FLAGS then by kind
//     band       type=T cond=TEXT child=NAME c=COLUMNS,GAP,WIDTH
//     others     frame=LINES,WIDTH,STYLE,COLOUR fill=COLOUR aib=A
//     memo       text=LINE|LINE a=ALIGNMENT font=FACE,HEIGHT,WEIGHT,ITALIC,
//                CHARSET,COLOUR fmt=KIND,TEXT
//     rich       text=... rtf=TEXT
//     picture,
//     qelpicture text=... blob=B bytes=N
//     subreport  page=P
//     and " extra=HEX" when bytes followed the known fields
//   chunk KIND HEX   (an unknown chunk at its place)
#pragma once

#include <string>

#include "app/reports/model/frReport.h"

namespace report_dump {

inline std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) out += (i ? "|" : "") + lines[i];
  return out;
}

inline const char* KindName(TfrObjectKind kind) {
  switch (kind) {
    case okBand: return "band";
    case okMemo: return "memo";
    case okRichText: return "rich";
    case okPicture: return "picture";
    case okLine: return "line";
    case okSubReport: return "subreport";
    case okQelPicture: return "qelpicture";
  }
  return "?";
}

inline std::string Object(const TfrView& v) {
  using std::to_string;
  std::string o = std::string(KindName(v.Kind)) + " " + v.Name + " " + to_string(v.Left) + "," + to_string(v.Top) +
                  "," + to_string(v.Width) + "," + to_string(v.Height) + " f=" + to_string(v.Flags);
  if (const auto* b = dynamic_cast<const TfrBandView*>(&v)) {
    o += " type=" + to_string(b->BandType) + " cond=" + b->Condition + " child=" + b->ChildBand +
         " c=" + to_string(b->Columns) + "," + to_string(b->ColumnGap) + "," + to_string(b->ColumnWidth);
  } else {
    o += " frame=" + to_string(v.FrameLines) + "," + to_string(v.FrameWidth) + "," + to_string(v.FrameStyle) + "," +
         to_string(v.FrameColor) + " fill=" + to_string(v.FillColor) + " aib=" + to_string(v.AlignInBand);
  }
  if (const auto* m = dynamic_cast<const TfrMemoView*>(&v)) {
    const TQelFontRecord& f = m->Font.Record;
    o += " text=" + Joined(m->Memo) + " a=" + to_string(m->Alignment) + " font=" + f.FaceName() + "," +
         to_string(f.Height()) + "," + to_string(f.Weight()) + "," + to_string(f.Italic() ? 1 : 0) + "," +
         to_string(f.CharSet()) + "," + to_string(m->Font.Color) + " fmt=" + to_string(m->FormatKind) + "," +
         m->FormatText;
  }
  if (const auto* r = dynamic_cast<const TfrRichView*>(&v)) o += " text=" + Joined(r->Memo) + " rtf=" + r->RichText;
  if (const auto* p = dynamic_cast<const TfrPictureView*>(&v))
    o += " text=" + Joined(p->Memo) + " blob=" + to_string(p->BlobType) + " bytes=" + to_string(p->Picture.size());
  if (const auto* s = dynamic_cast<const TfrSubReportView*>(&v)) o += " page=" + to_string(s->SubPage);
  if (!v.Extra.empty()) o += " extra=" + Hex(v.Extra);
  return o;
}

inline std::string Page(const TfrPage& p) {
  using std::to_string;
  std::string o = "page " + to_string(p.PaperSize) + " " + to_string(p.PaperWidth) + "x" + to_string(p.PaperHeight) +
                  " o=" + to_string(p.Orientation) + " m=" + to_string(p.MarginLeft) + "," + to_string(p.MarginTop) +
                  "," + to_string(p.MarginRight) + "," + to_string(p.MarginBottom) +
                  " own=" + to_string(p.UseMargins ? 1 : 0) + " c=" + to_string(p.Columns) +
                  " g=" + to_string(p.ColumnGap);
  if (!p.Extra.empty()) o += " extra=" + Hex(p.Extra);
  o += "\n";
  for (const PageItem& item : p.Items) {
    if (const auto* view = std::get_if<std::unique_ptr<TfrView>>(&item))
      o += Object(**view) + "\n";
    else
      o += "chunk " + to_string(std::get<RawChunk>(item).Kind) + " " + Hex(std::get<RawChunk>(item).Payload) + "\n";
  }
  return o;
}

inline std::string Report(const TfrReport& r) {
  std::string o;
  for (const auto& page : r.Pages) o += Page(*page);
  return o;
}

}  // namespace report_dump
