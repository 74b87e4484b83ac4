#include "app/reports/model/frReportEngine.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/reports/model/hvReport.h"
#include "app/reports/model/hvReportLegacy.h"
#include "foundation/VlnDate.h"
#include "foundation/hvObject.h"

namespace {

bool SameWord(const std::string& a, const char* b) {
  size_t n = std::char_traits<char>::length(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
  return true;
}

std::string Trimmed(const std::string& s) {
  size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return std::string();
  size_t b = s.find_last_not_of(" \t");
  return s.substr(a, b - a + 1);
}

struct PageBands;

struct Band {
  const TfrBandView* view;
  const PageBands* owner;
  std::vector<const TfrView*> objects;  // in page order
};

bool IsCrossBand(int type) { return type == btCrossHeader || type == btCrossData || type == btCrossFooter; }

// The bands of one report page and the objects in them.  Cross bands are
// columns, not rows: they hold no objects of their own, they say which
// objects of the rows repeat across.
struct PageBands {
  const TfrPage* page;
  std::vector<Band> bands;  // by top, then page order
  const TfrBandView* crossData = nullptr;  // the first cross data band

  PageBands(const PageBands&) = delete;
  PageBands& operator=(const PageBands&) = delete;
  explicit PageBands(const TfrPage& p) : page(&p) {
    const std::vector<TfrView*> all = p.Objects();
    for (const TfrView* v : all) {
      if (!v->IsBand()) continue;
      const auto* band = static_cast<const TfrBandView*>(v);
      if (!IsCrossBand(band->BandType)) {
        bands.push_back({band, this, {}});
      } else if (band->BandType == btCrossData && crossData == nullptr) {
        crossData = band;
      }
    }
    std::stable_sort(bands.begin(), bands.end(), [](const Band& a, const Band& b) { return a.view->Top < b.view->Top; });
    for (const TfrView* v : all) {
      if (v->IsBand()) continue;
      for (Band& b : bands)
        if (v->Top >= b.view->Top && v->Top < b.view->Top + b.view->Height) {
          b.objects.push_back(v);
          break;
        }
    }
  }
  std::vector<const Band*> OfType(int type) const {
    std::vector<const Band*> found;
    for (const Band& b : bands)
      if (b.view->BandType == type) found.push_back(&b);
    return found;
  }
  const Band* First(int type) const {
    auto found = OfType(type);
    return found.empty() ? nullptr : found.front();
  }
  // The i-th band of a type, paired with the i-th data band.
  const Band* Nth(int type, size_t i) const {
    auto found = OfType(type);
    return i < found.size() ? found[i] : nullptr;
  }
  const Band* Named(const std::string& name) const {
    for (const Band& b : bands)
      if (b.view->Name == name) return &b;
    return nullptr;
  }
};

bool IsText(const TfrView& v) { return v.Kind == okMemo || v.Kind == okRichText; }

// A memo's or rich text's text as laid out: its lines filled in and wrapped
// to its width.  A memo's lines are all one height; a rich text's lines
// stand where the device laid them out in its document.
struct LaidOut {
  LaidOut(const TfrView* v, int32_t h, int32_t lh, int32_t x) : view(v), height(h), lineHeight(lh), dx(x) {}
  const TfrView* view;
  std::vector<std::string> lines;
  int32_t height;  // grown height
  int32_t lineHeight;
  int32_t dx = 0;  // moved across by the cross data before it
  bool rich = false;
  std::string document;              // rich text: the document shown
  std::vector<double> tops, bottoms;  // rich text: of each line, in the document
  double from = 0;                    // rich text: the document's place at the box's top
  double to = 0;                      // rich text: the end of the part shown

  // How many of the lines fit into `room` units under the box's top.
  size_t Fitting(int32_t room) const {
    if (room <= 0) return 0;
    if (!rich) return static_cast<size_t>(room / lineHeight);
    size_t n = 0;
    while (n < lines.size() && bottoms[n] - from <= room) ++n;
    return n;
  }

  // Lines [first, last) as a box of their own height.
  LaidOut Part(size_t first, size_t last) const {
    LaidOut p = *this;
    const auto a = static_cast<std::ptrdiff_t>(first), b = static_cast<std::ptrdiff_t>(last);
    p.lines.assign(lines.begin() + a, lines.begin() + b);
    if (!rich) {
      p.height = static_cast<int32_t>(p.lines.size()) * lineHeight;
      return p;
    }
    p.tops.assign(tops.begin() + a, tops.begin() + b);
    p.bottoms.assign(bottoms.begin() + a, bottoms.begin() + b);
    p.from = first == 0 ? from : tops[first];
    p.to = p.bottoms.empty() ? p.from : p.bottoms.back();
    p.height = static_cast<int32_t>(std::ceil(p.to - p.from - 1e-9));
    return p;
  }
};

class Run {
 public:
  Run(const TfrReport& report, ReportEngineEvents& events, ReportTextMeasure& measure, int totalPages)
      : report_(report), events_(events), measure_(measure), totalPages_(totalPages) {}

  PreparedReport Execute() {
    std::vector<bool> shownInPlace(report_.Pages.size(), false);
    for (const auto& page : report_.Pages)
      for (const TfrView* v : page->Objects())
        if (v->Kind == okSubReport) {
          const int32_t sub = static_cast<const TfrSubReportView*>(v)->SubPage;
          if (sub >= 0 && static_cast<size_t>(sub) < shownInPlace.size()) shownInPlace[static_cast<size_t>(sub)] = true;
        }
    for (size_t i = 0; i < report_.Pages.size(); ++i) {
      if (shownInPlace[i]) continue;
      RunPage(*report_.Pages[i]);
    }
    return std::move(result_);
  }

 private:
  // ---- pages

  void RunPage(const TfrPage& page) {
    PageBands bands(page);
    current_ = &bands;
    SetGeometry(page);
    NewPage();
    entered_.assign(report_.Pages.size(), false);
    RunBands(bands);
    EndPage();
    current_ = nullptr;
  }

  // Title, data and summary of a page: the printed page's, or a subreport's
  // in its place.
  void RunBands(const PageBands& bands) {
    if (const Band* title = bands.First(btReportTitle)) Show(*title);
    const auto masters = bands.OfType(btMasterData);
    for (size_t i = 0; i < masters.size(); ++i) RunMaster(bands, *masters[i], i);
    if (const Band* summary = bands.First(btReportSummary)) Show(*summary);
  }

  // The bands of a subreport's page from the subreport's top; the flow goes
  // on under the longer of the two.  A page already being shown (a
  // subreport of itself, directly or not) is not entered again.
  void ShowSubReports(const Band& band, int32_t placedTop, int32_t placedBottom) {
    for (const TfrView* v : band.objects) {
      if (v->Kind != okSubReport) continue;
      const int32_t sub = static_cast<const TfrSubReportView*>(v)->SubPage;
      if (sub < 0 || static_cast<size_t>(sub) >= report_.Pages.size() || entered_[static_cast<size_t>(sub)]) continue;
      entered_[static_cast<size_t>(sub)] = true;
      PageBands bands(*report_.Pages[static_cast<size_t>(sub)]);
      const int pageBefore = static_cast<int>(result_.Pages.size());
      y_ = placedTop + v->Top - band.view->Top;
      RunBands(bands);
      if (static_cast<int>(result_.Pages.size()) == pageBefore) y_ = std::max(y_, placedBottom);
      entered_[static_cast<size_t>(sub)] = false;
    }
  }

  void SetGeometry(const TfrPage& page) {
    int32_t w = LegacyUnitsToReport(page.PaperWidth), h = LegacyUnitsToReport(page.PaperHeight);
    if ((page.Orientation == poLandscape) != (w > h)) std::swap(w, h);
    width_ = w;
    height_ = h;
    top_ = page.UseMargins ? page.MarginTop : 0;
    const int32_t marginBottom = page.UseMargins ? page.MarginBottom : 0;
    const PageBands& b = *current_;
    footerTop_ = height_ - marginBottom;
    if (const Band* footer = b.First(btPageFooter)) footerTop_ -= footer->view->Height;
    bottom_ = footerTop_;
    if (const Band* columnFooter = b.First(btColumnFooter)) bottom_ -= columnFooter->view->Height;
  }

  void NewPage() {
    if (onPage_) EndPage();
    result_.Pages.push_back(PreparedPage{width_, height_, {}});
    onPage_ = true;
    newPageWanted_ = false;
    const int index = static_cast<int>(result_.Pages.size()) - 1;
    if (events_.BeginPage) events_.BeginPage(index);
    y_ = top_;
    const PageBands& b = *current_;
    if (const Band* overlay = b.First(btOverlay)) Place(*overlay, overlay->view->Top, Lay(*overlay));
    if (const Band* header = b.First(btPageHeader))
      if (index > 0 || (header->view->Flags & flBandOnFirstPage)) ShowFixed(*header);
    if (const Band* columnHeader = b.First(btColumnHeader)) ShowFixed(*columnHeader);
    flowTop_ = y_;
  }

  void EndPage() {
    if (!onPage_) return;
    onPage_ = false;
    const PageBands& b = *current_;
    if (const Band* columnFooter = b.First(btColumnFooter)) ShowFixed(*columnFooter);
    if (const Band* footer = b.First(btPageFooter)) Place(*footer, footerTop_, Lay(*footer));
  }

  // ---- data

  void RunMaster(const PageBands& b, const Band& data, size_t index) {
    ReportDataSet* ds = DataSetOf(*data.view);
    const Band* header = b.Nth(btMasterHeader, index);
    const Band* footer = b.Nth(btMasterFooter, index);
    const auto groupHeaders = b.OfType(btGroupHeader);
    const auto groupFooters = b.OfType(btGroupFooter);
    const size_t levels = groupHeaders.size();
    auto footerOf = [&](size_t level) -> const Band* {
      const size_t n = groupFooters.size();
      return level < n ? groupFooters[n - 1 - level] : nullptr;
    };
    if (!ds) {
      // A data band without a data set prints once.
      if (header) Show(*header);
      ShowData(b, data);
      if (footer) Show(*footer);
      return;
    }
    ds->First();
    if (ds->Eof()) return;
    if (header) Show(*header);
    auto conditions = [&] {
      std::vector<std::string> values;
      for (const Band* g : groupHeaders) values.push_back(Fill(g->view->Condition, nullptr));
      return values;
    };
    std::vector<std::string> values = conditions();
    for (const Band* g : groupHeaders) Show(*g);
    for (;;) {
      ShowData(b, data);
      ds->Next();
      if (ds->Eof()) break;
      const std::vector<std::string> now = conditions();
      size_t changed = 0;
      while (changed < levels && now[changed] == values[changed]) ++changed;
      if (changed < levels) {
        // The footers of the groups that ended, over their last record.
        ds->Prior();
        for (size_t level = levels; level-- > changed;)
          if (const Band* f = footerOf(level)) Show(*f);
        ds->Next();
        for (size_t level = changed; level < levels; ++level) Show(*groupHeaders[level]);
      }
      values = now;
    }
    if (levels > 0) {
      ds->Prior();
      for (size_t level = levels; level-- > 0;)
        if (const Band* f = footerOf(level)) Show(*f);
      ds->Next();
    }
    if (footer) Show(*footer);
  }

  // A master record: its band, then each detail band over its data set.
  void ShowData(const PageBands& b, const Band& data) {
    Show(data);
    const auto details = b.OfType(btDetailData);
    for (size_t i = 0; i < details.size(); ++i)
      RunDetail(b, *details[i], b.Nth(btDetailHeader, i), b.Nth(btDetailFooter, i), btSubDetailData);
  }

  void RunDetail(const PageBands& b, const Band& data, const Band* header, const Band* footer, int subType) {
    ReportDataSet* ds = DataSetOf(*data.view);
    if (!ds) return;
    ds->First();
    if (ds->Eof()) return;
    if (header) Show(*header);
    while (!ds->Eof()) {
      Show(data);
      if (subType == btSubDetailData) {
        const auto subs = b.OfType(btSubDetailData);
        for (size_t i = 0; i < subs.size(); ++i)
          RunDetail(b, *subs[i], b.Nth(btSubDetailHeader, i), b.Nth(btSubDetailFooter, i), TfrBandType::btNone);
      }
      ds->Next();
    }
    if (footer) Show(*footer);
  }

  ReportDataSet* DataSetOf(const TfrBandView& band) {
    if (band.Condition.empty() || !events_.FindDataSet) return nullptr;
    return events_.FindDataSet(band.Condition);
  }

  // ---- bands

  // A band where the flow stands, moved on or split at the page end.
  void Show(const Band& band) {
    if (newPageWanted_) NewPage();
    std::vector<LaidOut> memos = Lay(band);
    const int32_t height = HeightOf(band, memos);
    if (y_ + height > bottom_ && (band.view->Flags & flBandBreaked) && Splittable(memos)) {
      SplitAcrossPages(band, memos);
    } else {
      // A band taller than the page's whole flow is placed where the flow
      // starts, cut at the page end, rather than moved on for ever.
      if (y_ + height > bottom_ && y_ > flowTop_) NewPage();
      const int32_t top = y_;
      Place(band, top, memos);
      y_ += height;
      ShowSubReports(band, top, y_);
    }
    AfterBand(band);
  }

  // Page header, column header and footer: never moved, never split.
  void ShowFixed(const Band& band) {
    std::vector<LaidOut> memos = Lay(band);
    Place(band, y_, memos);
    y_ += HeightOf(band, memos);
    if (const Band* child = Child(band)) {
      chain_.push_back(child);
      ShowFixed(*child);
      chain_.pop_back();
    }
  }

  void AfterBand(const Band& band) {
    if (const Band* child = Child(band)) {
      chain_.push_back(child);
      Show(*child);
      chain_.pop_back();
    }
    if (band.view->Flags & flBandNewPageAfter) newPageWanted_ = true;
  }

  // The child band named by a band; none when the name leads back into the
  // chain of children being shown (a file may name them in a circle).
  const Band* Child(const Band& band) const {
    if (band.view->ChildBand.empty()) return nullptr;
    const Band* child = band.owner->Named(band.view->ChildBand);
    if (!child || child->view->BandType != btChild || child == &band) return nullptr;
    return std::find(chain_.begin(), chain_.end(), child) == chain_.end() ? child : nullptr;
  }

  // A row's objects inside the cross data column repeat once per record of
  // its data set, each a column width further right; objects right of the
  // column move right by the columns added (left by one column when the
  // data set is empty).
  struct Cross {
    const TfrBandView* column = nullptr;
    ReportDataSet* data = nullptr;
    int32_t records = 0;
    bool Inside(const TfrView& v) const {
      return data && v.Left >= column->Left && v.Left < column->Left + column->Width;
    }
    int32_t Shift(const TfrView& v) const {
      return data && v.Left >= column->Left + column->Width ? (records - 1) * column->Width : 0;
    }
  };

  Cross CrossOf(const Band& band) {
    Cross c;
    c.column = band.owner->crossData;
    if (!c.column || c.column->Width <= 0) return c;
    c.data = DataSetOf(*c.column);
    if (!c.data) return c;
    for (c.data->First(); !c.data->Eof(); c.data->Next()) ++c.records;
    return c;
  }

  LaidOut LayMemo(const Band& band, const TfrView* v, int32_t dx) {
    const auto& memo = static_cast<const TfrMemoView&>(*v);
    LaidOut l(v, v->Height, std::max<int32_t>(1, measure_.LineHeight(memo.Font)), dx);
    for (const std::string& line : memo.Memo) Wrap(memo, Fill(line, &memo), l.lines);
    // A memo grows only inside a band that grows; elsewhere it keeps its
    // height and the page cuts what does not fit.
    if ((memo.Flags & flStretched) && (band.view->Flags & flStretched))
      l.height = std::max<int32_t>(v->Height, static_cast<int32_t>(l.lines.size()) * l.lineHeight);
    return l;
  }

  // The document a rich text shows: its data field's, else its own.
  std::string RichDocument(const TfrRichView& rich) {
    if (rich.Memo.empty()) return rich.RichText;
    std::string field;
    for (size_t i = 0; i < rich.Memo.size(); ++i) field += (i ? "\r\n" : "") + rich.Memo[i];
    return Fill(field, nullptr);
  }

  LaidOut LayRich(const Band& band, const TfrView* v, int32_t dx) {
    LaidOut l(v, v->Height, 1, dx);
    l.rich = true;
    l.document = RichDocument(static_cast<const TfrRichView&>(*v));
    const bool grows = (v->Flags & flStretched) && (band.view->Flags & flStretched);
    for (RichTextLine& line : measure_.RichTextLines(l.document, v->Width)) {
      // A box that keeps its height shows the lines that start inside it.
      if (!grows && line.Top >= v->Height) break;
      l.lines.push_back(std::move(line.Text));
      l.tops.push_back(line.Top);
      l.bottoms.push_back(std::max(line.Top, line.Bottom));
    }
    l.to = l.bottoms.empty() ? 0 : l.bottoms.back();
    if (grows) l.height = std::max<int32_t>(v->Height, static_cast<int32_t>(std::ceil(l.to - 1e-9)));
    return l;
  }

  LaidOut LayText(const Band& band, const TfrView* v, int32_t dx) {
    return v->Kind == okRichText ? LayRich(band, v, dx) : LayMemo(band, v, dx);
  }

  std::vector<LaidOut> Lay(const Band& band) {
    std::vector<LaidOut> memos;
    const Cross cross = CrossOf(band);
    for (const TfrView* v : band.objects) {
      if (!IsText(*v)) continue;
      if (cross.Inside(*v)) {
        int32_t k = 0;
        for (cross.data->First(); !cross.data->Eof(); cross.data->Next(), ++k)
          memos.push_back(LayText(band, v, k * cross.column->Width));
      } else {
        memos.push_back(LayText(band, v, cross.Shift(*v)));
      }
    }
    return memos;
  }

  // An object other than a memo at its place in the row, repeated across
  // when it stands in the cross data column (a picture per record).
  void PlaceOther(const Band& band, const TfrView& v, int32_t top) {
    PreparedPage& page = result_.Pages.back();
    const Cross cross = CrossOf(band);
    if (cross.Inside(v)) {
      int32_t k = 0;
      for (cross.data->First(); !cross.data->Eof(); cross.data->Next(), ++k)
        page.Objects.push_back(Prepared(v, v.Left + k * cross.column->Width, top, v.Height));
    } else {
      page.Objects.push_back(Prepared(v, v.Left + cross.Shift(v), top, v.Height));
    }
  }

  int32_t HeightOf(const Band& band, const std::vector<LaidOut>& memos) const {
    int32_t height = band.view->Height;
    if (band.view->Flags & flStretched)
      for (const LaidOut& l : memos) height = std::max(height, l.view->Top - band.view->Top + l.height);
    return height;
  }

  static bool Splittable(const std::vector<LaidOut>& memos) {
    for (const LaidOut& l : memos)
      if (l.lines.size() > 1) return true;
    return false;
  }

  // Puts as many lines of each memo as fit above the page end, then goes
  // on with the rest at the top of the next page until all is placed.
  void SplitAcrossPages(const Band& band, std::vector<LaidOut> memos) {
    bool firstPart = true;
    for (;;) {
      const int32_t room = bottom_ - y_;
      std::vector<LaidOut> part, rest;
      bool more = false;
      for (LaidOut& l : memos) {
        const int32_t offset = firstPart ? l.view->Top - band.view->Top : 0;
        size_t fit = l.Fitting(room - offset);
        // On a page of its own at least one line goes on, however small
        // the page: the split always ends.
        if (!firstPart && fit == 0) fit = 1;
        const size_t take = std::min(l.lines.size(), fit);
        LaidOut now = l.Part(0, take), later = l.Part(take, l.lines.size());
        if (!later.lines.empty()) more = true;
        part.push_back(std::move(now));
        rest.push_back(std::move(later));
      }
      if (!more) {
        PlaceSplit(band, firstPart, memos);
        return;
      }
      PlaceSplit(band, firstPart, part);
      NewPage();
      memos = std::move(rest);
      firstPart = false;
    }
  }

  void PlaceSplit(const Band& band, bool firstPart, const std::vector<LaidOut>& memos) {
    PreparedPage& page = result_.Pages.back();
    int32_t used = 0;
    if (firstPart) {
      for (const TfrView* v : band.objects)
        if (!IsText(*v)) PlaceOther(band, *v, y_ + v->Top - band.view->Top);
    }
    for (const LaidOut& l : memos) {
      if (l.lines.empty()) continue;
      const int32_t top = y_ + (firstPart ? l.view->Top - band.view->Top : 0);
      page.Objects.push_back(PreparedText(l, top));
      used = std::max(used, top - y_ + l.height);
    }
    y_ += firstPart ? std::max(used, band.view->Height) : used;
  }

  void Place(const Band& band, int32_t top, const std::vector<LaidOut>& memos) {
    PreparedPage& page = result_.Pages.back();
    const int32_t shift = top - band.view->Top;
    for (const TfrView* v : band.objects) {
      if (IsText(*v)) {
        // Once, or once per cross record.
        for (const LaidOut& l : memos)
          if (l.view == v) page.Objects.push_back(PreparedText(l, v->Top + shift));
      } else if (v->Kind == okSubReport) {
        // Shown once the band is placed; see ShowSubReport.
        continue;
      } else {
        PlaceOther(band, *v, v->Top + shift);
      }
    }
  }

  PreparedObject Prepared(const TfrView& v, int32_t left, int32_t top, int32_t height) {
    PreparedObject o;
    o.Source = &v;
    o.Left = left;
    o.Top = top;
    o.Width = v.Width;
    o.Height = height;
    if (v.IsPicture()) {
      const auto& picture = static_cast<const TfrPictureView&>(v);
      if (!picture.Memo.empty() && events_.GetPicture)
        o.Picture = events_.GetPicture(picture, o.Unprintable);
      else
        o.Picture = picture.Picture;
    }
    return o;
  }

  PreparedObject PreparedText(const LaidOut& l, int32_t top) {
    PreparedObject o = Prepared(*l.view, l.view->Left + l.dx, top, l.height);
    o.Lines = l.lines;
    o.LineHeight = l.lineHeight;
    if (l.rich) {
      o.LineHeight = 0;
      o.RichText = l.document;
      o.RichFrom = l.from;
      o.RichTo = l.to;
      for (double t : l.tops) o.LineTops.push_back(static_cast<int32_t>(std::lround(t - l.from)));
    }
    return o;
  }

  // ---- texts

  std::string Fill(const std::string& text, const TfrMemoView* memo) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
      if (text[i] != '[') {
        out += text[i++];
        continue;
      }
      int depth = 0;
      size_t j = i;
      for (; j < text.size(); ++j) {
        if (text[j] == '[') ++depth;
        if (text[j] == ']' && --depth == 0) break;
      }
      if (j >= text.size()) {  // no closing bracket: the rest is text
        out += text.substr(i);
        break;
      }
      const std::string expression = text.substr(i + 1, j - i - 1);
      out += Value(expression, text.substr(i, j - i + 1), memo);
      i = j + 1;
    }
    return out;
  }

  std::string Value(const std::string& expression, const std::string& asWritten, const TfrMemoView* memo) {
    if (SameWord(Trimmed(expression), "TOTALPAGES")) return std::to_string(totalPages_);
    std::string value;
    if (!events_.GetValue || !events_.GetValue(expression, value)) return asWritten;
    return memo ? FormatReportValue(value, memo->FormatKind, memo->FormatText) : value;
  }

  void Wrap(const TfrMemoView& memo, const std::string& line, std::vector<std::string>& out) {
    const int32_t width = memo.Width;
    if (line.empty() || width <= 0 || measure_.TextWidth(memo.Font, line) <= width) {
      out.push_back(line);
      return;
    }
    std::string current;
    size_t i = 0;
    while (i < line.size()) {
      size_t end = line.find(' ', i);
      if (end == std::string::npos) end = line.size();
      const std::string word = line.substr(i, end - i);
      const std::string tried = current.empty() ? word : current + " " + word;
      if (measure_.TextWidth(memo.Font, tried) <= width) {
        current = tried;
      } else if (!current.empty() && measure_.TextWidth(memo.Font, word) <= width) {
        out.push_back(current);
        current = word;
      } else {
        // A word wider than the memo is cut where it reaches the edge.
        if (!current.empty()) out.push_back(current);
        current.clear();
        for (char c : word) {
          if (!current.empty() && measure_.TextWidth(memo.Font, current + c) > width) {
            out.push_back(current);
            current.clear();
          }
          current += c;
        }
      }
      i = end + 1;
    }
    if (!current.empty()) out.push_back(current);
  }

  const TfrReport& report_;
  ReportEngineEvents& events_;
  ReportTextMeasure& measure_;
  int totalPages_;
  PreparedReport result_;
  const PageBands* current_ = nullptr;
  int32_t width_ = 0, height_ = 0, top_ = 0, bottom_ = 0, footerTop_ = 0, y_ = 0, flowTop_ = 0;
  std::vector<bool> entered_;
  std::vector<const Band*> chain_;
  bool onPage_ = false;
  bool newPageWanted_ = false;
};

}  // namespace

void PrepareReportForRun(TfrReport& report) {
  for (const auto& page : report.Pages)
    for (TfrView* v : page->Objects()) {
      if (v->IsBand()) {
        const int type = static_cast<TfrBandView*>(v)->BandType;
        if (type != btPageFooter && type != btOverlay && type != btColumnHeader && type != btColumnFooter &&
            type != btCrossData && type != btCrossFooter)
          v->Flags |= flStretched | flBandBreaked;
      } else if (v->Kind == okMemo) {
        for (const std::string& line : v->Memo) {
          std::string upper = line;
          for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
          if (upper.find("TOTALPAGES") != std::string::npos) report.DoublePass = true;
        }
      }
    }
}

PreparedReport PrepareReportPages(const TfrReport& report, ReportEngineEvents& events, ReportTextMeasure& measure) {
  if (report.IsForeign()) throw Exception(std::string(kReportForeign));
  auto pass = [&](int totalPages) {
    if (events.BeginDoc) events.BeginDoc();
    PreparedReport prepared;
    try {
      prepared = Run(report, events, measure, totalPages).Execute();
    } catch (...) {
      if (events.EndDoc) events.EndDoc();
      throw;
    }
    if (events.EndDoc) events.EndDoc();
    return prepared;
  };
  if (!report.DoublePass) return pass(0);
  const int counted = static_cast<int>(pass(0).Pages.size());
  return pass(counted);
}

namespace {

// The number of a value's text ("1234.5", "1234,5", " -3 "), when it is one.
bool NumberOf(const std::string& value, double& number) {
  std::string text = Trimmed(value);
  if (text.empty()) return false;
  if (text.find('.') == std::string::npos) std::replace(text.begin(), text.end(), ',', '.');
  char* end = nullptr;
  number = std::strtod(text.c_str(), &end);
  return end && *end == '\0' && std::isfinite(number);
}

// "#,##0.00": as many decimals as digits after the point, thousands grouped
// with "." when the pattern has a ",", the decimal comma.
std::string FormatNumber(double number, const std::string& pattern) {
  const size_t point = pattern.find('.');
  int decimals = 0;
  if (point != std::string::npos)
    for (size_t i = point + 1; i < pattern.size() && (pattern[i] == '0' || pattern[i] == '#'); ++i) ++decimals;
  const bool grouped = pattern.find(',') != std::string::npos && pattern.find(',') < std::min(point, pattern.size());
  char buffer[400];
  std::snprintf(buffer, sizeof buffer, "%.*f", decimals, std::fabs(number));
  std::string digits = buffer;
  std::string fraction;
  if (const size_t dot = digits.find('.'); dot != std::string::npos) {
    fraction = "," + digits.substr(dot + 1);
    digits.resize(dot);
  }
  if (grouped)
    for (size_t i = digits.size(); i > 3; i -= 3) digits.insert(i - 3, ".");
  const bool negative = number < 0 && (digits.find_first_not_of("0.") != std::string::npos ||
                                       fraction.find_first_not_of(",0") != std::string::npos);
  return (negative ? "-" : "") + digits + fraction;
}

// dd, mm, yyyy, yy, hh, nn, ss of a date-time value; other characters stand.
std::string FormatDateTime(double days, const std::string& pattern) {
  const TVlnTimeStamp stamp = VlnDateTimeToTimeStamp(days);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, ms = 0;
  VlnUnpackDate(stamp.Date, year, month, day);
  VlnDecodeTime(stamp.Time, hour, minute, second, ms);
  std::string out;
  char b[16];
  for (size_t i = 0; i < pattern.size();) {
    auto at = [&](const char* token) { return pattern.compare(i, std::strlen(token), token) == 0; };
    if (at("yyyy")) {
      std::snprintf(b, sizeof b, "%04d", year);
      out += b;
      i += 4;
    } else if (at("yy")) {
      std::snprintf(b, sizeof b, "%02d", year % 100);
      out += b;
      i += 2;
    } else if (at("dd") || at("mm") || at("hh") || at("nn") || at("ss")) {
      const int v = at("dd") ? day : at("mm") ? month : at("hh") ? hour : at("nn") ? minute : second;
      std::snprintf(b, sizeof b, "%02d", v);
      out += b;
      i += 2;
    } else {
      out += pattern[i++];
    }
  }
  return out;
}

}  // namespace

std::string FormatReportValue(const std::string& value, int formatKind, const std::string& formatText) {
  double number = 0;
  switch (formatKind) {
    case fmtNumber:
      return NumberOf(value, number) ? FormatNumber(number, formatText) : value;
    case fmtDate:
    case fmtTime: {
      const std::string pattern = !formatText.empty() ? formatText : formatKind == fmtDate ? "dd.mm.yyyy" : "hh:nn:ss";
      return NumberOf(value, number) && std::fabs(number) < 3e6 ? FormatDateTime(number, pattern) : value;
    }
    case fmtBoolean: {
      // "Ja;Nein": the first text for true, the second for false.
      const size_t semicolon = formatText.find(';');
      if (semicolon == std::string::npos) return value;
      const std::string t = Trimmed(value);
      const bool isFalse = t.empty() || t == "0" || SameWord(t, "FALSE") || SameWord(t, "FALSCH") ||
                           SameWord(t, "NEIN") || SameWord(t, "N");
      return isFalse ? formatText.substr(semicolon + 1) : formatText.substr(0, semicolon);
    }
    default:
      return value;
  }
}
