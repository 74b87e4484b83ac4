/*
 * Loads a report from its chunk stream and saves it back, keeping what it does not understand.
 * Loading first tells empty, foreign and own streams apart, then walks the chunks; each known
 * payload is copied into a small stream, the field readers take their fields in order, and the
 * bytes left over go to Extra. Chunks that give no object are stored raw at their place. Saving
 * runs the writers in the same field order, so a change to a reader needs the same change in its
 * writer. A failed load leaves the report cleared.
 */
#include "app/reports/model/frReportStream.h"

#include <cstring>

#include "foundation/hvMemory.h"
#include "foundation/hvMemoryStream.h"
#include "foundation/hvStreamStrings.h"

namespace {

constexpr size_t kMagicSize = 5;
constexpr size_t kChunkHeaderSize = 6;

[[noreturn]] void Damaged() { throw EStreamError(std::string("Stream read error")); }

// ---- payload fields

// A payload as a stream of its own: its readers cannot pass its end.
class Payload {
 public:
  explicit Payload(std::string_view bytes) {
    if (!bytes.empty()) s.WriteBuffer(bytes.data(), static_cast<int32_t>(bytes.size()));
    // Reading has to start at the first byte, not behind the bytes just written.
    s.SetPosition(0);
  }
  ThvMemoryStream s;

  // Takes all bytes from the current position to the end, possibly none, so it has to be called
  // after the known fields are read.
  std::string Rest() {
    const int64_t left = s.GetSize() - s.GetPosition();
    std::string bytes(static_cast<size_t>(left), '\0');
    if (left > 0) s.ReadBuffer(bytes.data(), static_cast<int32_t>(left));
    return bytes;
  }
};

std::string ReadLongText(ThvStream& s) {
  const uint32_t n = static_cast<uint32_t>(hvReadI32(s));
  // The length comes from the file, so it is checked against the bytes left before a string of
  // that size is allocated.
  QelCheckRemaining(s, n, 1);
  std::string text(n, '\0');
  if (n > 0) s.ReadBuffer(text.data(), static_cast<int32_t>(n));
  return text;
}

void WriteLongText(ThvStream& s, const std::string& text) { hvWriteLongStr(s, text); }

std::vector<std::string> ReadLines(ThvStream& s) {
  const uint32_t count = static_cast<uint32_t>(hvReadI32(s));
  // A line takes at least the four bytes of its own length, so a count of 10 needs 40 bytes left.
  // Checking this first keeps a damaged count from reserving a huge vector.
  QelCheckRemaining(s, count, 4);
  std::vector<std::string> lines;
  lines.reserve(count);
  for (uint32_t i = 0; i < count; ++i) lines.push_back(ReadLongText(s));
  return lines;
}

void WriteLines(ThvStream& s, const std::vector<std::string>& lines) {
  hvWriteI32(s, static_cast<int32_t>(lines.size()));
  for (const std::string& line : lines) WriteLongText(s, line);
}

// The cast keeps the bit pattern, so values with the top bit set survive the signed read and
// write.
uint32_t ReadU32(ThvStream& s) { return static_cast<uint32_t>(hvReadI32(s)); }
void WriteU32(ThvStream& s, uint32_t v) { hvWriteI32(s, static_cast<int32_t>(v)); }

void ReadViewFields(ThvStream& s, TfrView& v) {
  v.Name = QelReadStreamString(s);
  v.Left = hvReadI32(s);
  v.Top = hvReadI32(s);
  v.Width = hvReadI32(s);
  v.Height = hvReadI32(s);
  v.Flags = ReadU32(s);
}

void WriteViewFields(ThvStream& s, const TfrView& v) {
  QelWriteStreamString(s, v.Name);
  hvWriteI32(s, v.Left);
  hvWriteI32(s, v.Top);
  hvWriteI32(s, v.Width);
  hvWriteI32(s, v.Height);
  WriteU32(s, v.Flags);
}

void ReadFrame(ThvStream& s, TfrView& v) {
  v.FrameLines = hvReadU8(s);
  v.FrameWidth = hvReadI32(s);
  v.FrameStyle = hvReadU16(s);
  v.FrameColor = ReadU32(s);
  v.FillColor = ReadU32(s);
  v.AlignInBand = hvReadU8(s);
}

void WriteFrame(ThvStream& s, const TfrView& v) {
  hvWriteU8(s, v.FrameLines);
  hvWriteI32(s, v.FrameWidth);
  hvWriteU16(s, v.FrameStyle);
  WriteU32(s, v.FrameColor);
  WriteU32(s, v.FillColor);
  hvWriteU8(s, v.AlignInBand);
}

// Serves plain pictures and the TQelPictureView add-in alike, whose fields differ only by the
// class name in front.
void ReadPictureFields(ThvStream& s, TfrPictureView& v) {
  ReadViewFields(s, v);
  ReadFrame(s, v);
  v.Memo = ReadLines(s);
  v.BlobType = hvReadU8(s);
  v.Picture = ReadLongText(s);
}

void WritePictureFields(ThvStream& s, const TfrPictureView& v) {
  WriteViewFields(s, v);
  WriteFrame(s, v);
  WriteLines(s, v.Memo);
  hvWriteU8(s, v.BlobType);
  WriteLongText(s, v.Picture);
}

// The object of a chunk, or none for an add-in of a class not known here.
std::unique_ptr<TfrView> ReadObject(uint16_t kind, Payload& p) {
  ThvStream& s = p.s;
  std::unique_ptr<TfrView> view;
  switch (kind) {
    case ckBand: {
      auto b = std::make_unique<TfrBandView>();
      ReadViewFields(s, *b);
      b->BandType = hvReadU8(s);
      b->Condition = ReadLongText(s);
      b->ChildBand = QelReadStreamString(s);
      b->Columns = hvReadI32(s);
      b->ColumnGap = hvReadI32(s);
      b->ColumnWidth = hvReadI32(s);
      view = std::move(b);
      break;
    }
    case ckMemo: {
      auto m = std::make_unique<TfrMemoView>();
      ReadViewFields(s, *m);
      ReadFrame(s, *m);
      m->Memo = ReadLines(s);
      m->Alignment = hvReadU16(s);
      QelReadFontRecord(s, m->Font.Record);
      m->Font.Color = ReadU32(s);
      m->FormatKind = hvReadU8(s);
      m->FormatText = QelReadStreamString(s);
      view = std::move(m);
      break;
    }
    case ckRichText: {
      auto r = std::make_unique<TfrRichView>();
      ReadViewFields(s, *r);
      ReadFrame(s, *r);
      r->Memo = ReadLines(s);
      r->RichText = ReadLongText(s);
      view = std::move(r);
      break;
    }
    case ckPicture: {
      auto pv = std::make_unique<TfrPictureView>();
      ReadPictureFields(s, *pv);
      view = std::move(pv);
      break;
    }
    case ckLine: {
      auto l = std::make_unique<TfrLineView>();
      ReadViewFields(s, *l);
      ReadFrame(s, *l);
      view = std::move(l);
      break;
    }
    case ckSubReport: {
      auto r = std::make_unique<TfrSubReportView>();
      ReadViewFields(s, *r);
      ReadFrame(s, *r);
      r->SubPage = hvReadI32(s);
      view = std::move(r);
      break;
    }
    case ckAddIn: {
      // The payload is partly read at this point, which does no harm: the caller builds the raw
      // chunk from the original bytes, class name included.
      if (QelReadStreamString(s) != TQelPictureView::kClassName) return nullptr;
      auto q = std::make_unique<TQelPictureView>();
      ReadPictureFields(s, *q);
      view = std::move(q);
      break;
    }
    default:
      return nullptr;
  }
  // Whatever the fields above did not use is kept. A line named "L1" has 40 known bytes (4 name,
  // 20 numbers, 16 frame), so a payload of 43 leaves three here.
  view->Extra = p.Rest();
  return view;
}

// A new object kind needs its case here, in WriteObjectFields and in ReadObject. The value after
// the switch is the end chunk's kind, which a loader takes as the close of the stream, or refuses
// if it has a payload.
uint16_t ChunkKindOf(const TfrView& view) {
  switch (view.Kind) {
    case okBand: return ckBand;
    case okMemo: return ckMemo;
    case okRichText: return ckRichText;
    case okPicture: return ckPicture;
    case okLine: return ckLine;
    case okSubReport: return ckSubReport;
    case okQelPicture: return ckAddIn;
  }
  return ckEnd;
}

// The casts are unchecked and rely on Kind naming the object's real class.
void WriteObjectFields(ThvStream& s, const TfrView& view) {
  switch (view.Kind) {
    case okBand: {
      const auto& b = static_cast<const TfrBandView&>(view);
      WriteViewFields(s, b);
      hvWriteU8(s, b.BandType);
      WriteLongText(s, b.Condition);
      QelWriteStreamString(s, b.ChildBand);
      hvWriteI32(s, b.Columns);
      hvWriteI32(s, b.ColumnGap);
      hvWriteI32(s, b.ColumnWidth);
      break;
    }
    case okMemo: {
      const auto& m = static_cast<const TfrMemoView&>(view);
      WriteViewFields(s, m);
      WriteFrame(s, m);
      WriteLines(s, m.Memo);
      hvWriteU16(s, m.Alignment);
      QelWriteFontRecord(s, m.Font.Record);
      WriteU32(s, m.Font.Color);
      hvWriteU8(s, m.FormatKind);
      QelWriteStreamString(s, m.FormatText);
      break;
    }
    case okRichText: {
      const auto& r = static_cast<const TfrRichView&>(view);
      WriteViewFields(s, r);
      WriteFrame(s, r);
      WriteLines(s, r.Memo);
      WriteLongText(s, r.RichText);
      break;
    }
    case okPicture:
      WritePictureFields(s, static_cast<const TfrPictureView&>(view));
      break;
    case okLine:
      WriteViewFields(s, view);
      WriteFrame(s, view);
      break;
    case okSubReport:
      WriteViewFields(s, view);
      WriteFrame(s, view);
      hvWriteI32(s, static_cast<const TfrSubReportView&>(view).SubPage);
      break;
    case okQelPicture:
      // The class name goes first because ReadObject decides by it whether the remaining fields
      // can be read at all.
      QelWriteStreamString(s, TQelPictureView::kClassName);
      WritePictureFields(s, static_cast<const TfrPictureView&>(view));
      break;
  }
  // Kept bytes follow the known fields, where Rest will find them again on the next load.
  if (!view.Extra.empty()) s.WriteBuffer(view.Extra.data(), static_cast<int32_t>(view.Extra.size()));
}

// These fields take 38 bytes: nine i32 and two single bytes. A shorter payload fails in the
// readers, a longer one leaves its tail for page.Extra.
void ReadPageFields(ThvStream& s, TfrPage& page) {
  page.PaperSize = hvReadI32(s);
  page.PaperWidth = hvReadI32(s);
  page.PaperHeight = hvReadI32(s);
  page.Orientation = hvReadU8(s);
  page.MarginLeft = hvReadI32(s);
  page.MarginTop = hvReadI32(s);
  page.MarginRight = hvReadI32(s);
  page.MarginBottom = hvReadI32(s);
  // Any nonzero byte counts as true and is saved as 1.
  page.UseMargins = hvReadU8(s) != 0;
  page.Columns = hvReadI32(s);
  page.ColumnGap = hvReadI32(s);
}

void WritePageFields(ThvStream& s, const TfrPage& page) {
  hvWriteI32(s, page.PaperSize);
  hvWriteI32(s, page.PaperWidth);
  hvWriteI32(s, page.PaperHeight);
  hvWriteU8(s, page.Orientation);
  hvWriteI32(s, page.MarginLeft);
  hvWriteI32(s, page.MarginTop);
  hvWriteI32(s, page.MarginRight);
  hvWriteI32(s, page.MarginBottom);
  hvWriteU8(s, page.UseMargins ? 1 : 0);
  hvWriteI32(s, page.Columns);
  hvWriteI32(s, page.ColumnGap);
}

// ---- chunks

void WriteChunk(ThvMemoryStream& out, uint16_t kind, const std::string& payload) {
  if (payload.size() > UINT32_MAX) throw EStreamError(std::string("Stream write error"));
  hvWriteU16(out, kind);
  WriteU32(out, static_cast<uint32_t>(payload.size()));
  if (!payload.empty()) out.WriteBuffer(payload.data(), static_cast<int32_t>(payload.size()));
}

std::string BytesOf(ThvMemoryStream& s) {
  return std::string(reinterpret_cast<const char*>(s.Memory()), static_cast<size_t>(s.GetSize()));
}

// A chunk's length stands before its bytes, so the fields are first written to a stream of their
// own and measured when complete.
template <typename WriteFields>
std::string PayloadOf(WriteFields write) {
  ThvMemoryStream s;
  write(s);
  return BytesOf(s);
}

// Expects the magic to be checked already. The order it enforces is version, report chunk, pages
// with their contents, end chunk; the two flags and the page pointer hold how far it has come.
void ReadOurStream(std::string_view bytes, TfrReport& report) {
  if (bytes.size() < kMagicSize + 2) Damaged();
  const uint16_t version = ThvMemory::ReadWord(reinterpret_cast<const uint8_t*>(bytes.data()), kMagicSize);
  // Only version 0 is refused; higher versions pass, as their additions are kept as extra bytes or
  // raw chunks.
  if (version < 1) Damaged();
  size_t at = kMagicSize + 2;
  bool sawReport = false, sawEnd = false;
  // Points to the page opened last and is null until the first one; this decides where objects and
  // raw chunks go.
  TfrPage* page = nullptr;
  while (at < bytes.size()) {
    if (bytes.size() - at < kChunkHeaderSize) Damaged();
    const auto* header = reinterpret_cast<const uint8_t*>(bytes.data() + at);
    const uint16_t kind = ThvMemory::ReadWord(header, 0);
    const uint32_t length = ThvMemory::ReadCardinal(header, 2);
    at += kChunkHeaderSize;
    // Compares with the bytes left instead of adding length to the position, which could overflow.
    // The position never passes the size, so the subtraction cannot wrap.
    if (length > bytes.size() - at) Damaged();
    const std::string_view payload = bytes.substr(at, length);
    at += length;
    if (kind == ckEnd) {
      // An end chunk right after the version is refused too, since a report chunk must have come
      // first.
      if (length != 0 || !sawReport) Damaged();
      sawEnd = true;
      break;
    }
    if (!sawReport) {
      if (kind != ckReport) Damaged();
      Payload p(payload);
      report.DoublePass = hvReadU8(p.s) != 0;
      report.Extra = p.Rest();
      sawReport = true;
      continue;
    }
    if (kind == ckReport) Damaged();
    if (kind == ckPage) {
      page = &report.AddPage();
      Payload p(payload);
      ReadPageFields(p.s, *page);
      page->Extra = p.Rest();
      continue;
    }
    // Relies on the object kinds being consecutive, 3 to 9. A new kind outside this range would be
    // kept raw and never reach ReadObject.
    const bool object = kind >= ckBand && kind <= ckAddIn;
    std::unique_ptr<TfrView> view;
    if (object) {
      // An object needs a page to belong to, while a chunk of unknown kind at this point is
      // accepted and goes to Leading.
      if (!page) Damaged();
      Payload p(payload);
      view = ReadObject(kind, p);
    }
    // Copied from the full payload, so it is complete even when ReadObject gave up on an add-in
    // after its class name.
    RawChunk raw{kind, std::string(payload)};
    if (view)
      page->Items.emplace_back(std::move(view));
    else if (page)
      page->Items.emplace_back(std::move(raw));
    else
      report.Leading.push_back(std::move(raw));
  }
  // The loop also ends when the bytes run out exactly at a chunk border, which is a cut-off
  // stream.
  if (!sawEnd) Damaged();
  report.Trailing = std::string(bytes.substr(at));
}

}  // namespace

void LoadReportStream(std::string_view bytes, TfrReport& report) {
  report.Clear();
  if (bytes.empty()) {
    report.AddPage();
    return;
  }
  // A stream shorter than the magic counts as foreign, not damaged, even if it is a prefix of it
  // such as "VLN".
  if (bytes.size() < kMagicSize || std::memcmp(bytes.data(), kReportStreamMagic, kMagicSize) != 0) {
    report.SetForeign(std::string(bytes));
    return;
  }
  try {
    ReadOurStream(bytes, report);
  } catch (...) {
    // Pages read before the fault are dropped, so the caller does not get half a report; the
    // exception itself is passed on unchanged.
    report.Clear();
    throw;
  }
}

std::string SaveReportStream(const TfrReport& report) {
  // The held bytes win over the pages, so objects added to a foreign report are not saved.
  if (report.IsForeign()) return report.HeldStream();
  ThvMemoryStream out;
  out.WriteBuffer(kReportStreamMagic, static_cast<int32_t>(kMagicSize));
  // Our own version is written even if a higher one was loaded.
  hvWriteU16(out, kReportStreamVersion);
  WriteChunk(out, ckReport, PayloadOf([&](ThvStream& s) {
               hvWriteU8(s, report.DoublePass ? 1 : 0);
               if (!report.Extra.empty()) s.WriteBuffer(report.Extra.data(), static_cast<int32_t>(report.Extra.size()));
             }));
  // These have to stand between the report chunk and the first page: the loader assigns raw chunks
  // by position, and after a page chunk they would become items of that page.
  for (const RawChunk& raw : report.Leading) WriteChunk(out, raw.Kind, raw.Payload);
  for (const auto& page : report.Pages) {
    WriteChunk(out, ckPage, PayloadOf([&](ThvStream& s) {
                 WritePageFields(s, *page);
                 if (!page->Extra.empty()) s.WriteBuffer(page->Extra.data(), static_cast<int32_t>(page->Extra.size()));
               }));
    // Objects and raw chunks share one list, so unknown chunks keep their place among the objects.
    for (const PageItem& item : page->Items) {
      if (const auto* view = std::get_if<std::unique_ptr<TfrView>>(&item)) {
        WriteChunk(out, ChunkKindOf(**view), PayloadOf([&](ThvStream& s) { WriteObjectFields(s, **view); }));
      } else {
        const RawChunk& raw = std::get<RawChunk>(item);
        WriteChunk(out, raw.Kind, raw.Payload);
      }
    }
  }
  WriteChunk(out, ckEnd, std::string());
  // Written without a chunk header, as the loader takes everything after the end chunk as it is.
  if (!report.Trailing.empty()) out.WriteBuffer(report.Trailing.data(), static_cast<int32_t>(report.Trailing.size()));
  return BytesOf(out);
}
