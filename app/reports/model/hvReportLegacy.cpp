/*
 * Turns a version-43 report into one page of the current report model, in two steps.
 * ReadLegacyBody takes the header values, variables and form model from the stream; ConvertLegacy
 * then makes a band of each form page that has a height and stacks the bands downwards from the
 * top margin. Elements become views through ConvertElement, which leaves their position to its
 * caller. ConvertLegacy reads the form model that the first step filled, so the order of the two
 * calls matters.
 */
#include "app/reports/model/hvReportLegacy.h"

#include <cmath>

#include "app/forms/model/QelMask.h"
#include "app/forms/model/QelMaskFields.h"
#include "app/forms/model/QelPictureImage.h"
#include "foundation/hvStreamStrings.h"

const char* const kReportBackgroundRefused = "Hintergrundbild für Bericht kann noch nicht erzeugt werden";

namespace {

int16_t ReadI16(ThvStream& s) { return static_cast<int16_t>(hvReadU16(s)); }

}  // namespace

ThvLegacyBody ReadLegacyBody(ThvStream& s, TQelMask& form) {
  ThvLegacyBody body;
  ThvLegacyHeader& h = body.Header;
  // Each read moves the stream on, so the order of these statements is the file layout; swapping
  // two of them shifts or mixes up the values behind them.
  h.Leading = QelReadStreamString(s);
  h.Reserved1 = ReadI16(s);
  h.PageWidth = hvReadI32(s);
  h.PageHeight = hvReadI32(s);
  h.Orientation = ReadI16(s);
  h.MarginLeft = hvReadI32(s);
  h.MarginTop = hvReadI32(s);
  h.MarginRight = hvReadI32(s);
  h.MarginBottom = hvReadI32(s);
  h.Columns = ReadI16(s);
  h.ColumnGap = hvReadI32(s);
  h.Reserved2 = hvReadI32(s);
  h.Reserved3 = ReadI16(s);
  body.SortOrder = QelReadStreamString(s);
  body.Selection = QelReadStreamString(s);
  if (hvReadU8(s) != 0) {
    h.BackgroundKind = hvReadI32(s);
    switch (h.BackgroundKind) {
      case 0: break;
      case 1: h.Background = QelReadPictureImage(s, "bmp"); break;
      case 4: h.Background = QelReadPictureImage(s, "wmf"); break;
      default: throw Exception(std::string(kReportBackgroundRefused));
    }
  } else {
    // The string is read only to move past it, so that the next read meets the background colour.
    QelReadStreamString(s);
  }
  h.BackgroundColor = static_cast<uint32_t>(hvReadI32(s));
  const int16_t n = ReadI16(s);
  // 3 is the smallest size of one entry: a u16 byte count of 0 and the value byte. A negative n is
  // possible because the count is signed; the loop then does not run.
  QelCheckRemaining(s, n, 3);
  for (int i = 0; i < n; ++i) {
    ThvReportVariable v;
    v.Name = QelReadStreamString(s);
    v.Value = hvReadU8(s);
    body.Variables.push_back(std::move(v));
  }
  // The pages go too: the model appends the pages it reads, and pages left
  // from an earlier file would come back as bands of this one.
  form.Clear();
  form.LoadFromStream(s, 43);
  return body;
}

// 56 gives 20.16 and so 20; 240 gives 86.4 and so 86. nearbyint follows the current rounding mode,
// which by default sends halves to the even neighbour.
int32_t LegacyUnitsToReport(double a) { return static_cast<int32_t>(std::nearbyint(a / 10.0 / 5.0 * 18.0)); }

int32_t PaperSizeToDevMode(int32_t width, int32_t height) {
  struct Paper {
    int32_t width, height, code;
  };
  static const Paper kPapers[] = {
      {2970, 4200, 8},  {2100, 2970, 9},  {1480, 2100, 11}, {2500, 3540, 12}, {1820, 2570, 13}, {2150, 2750, 15},
      {1100, 2200, 27}, {1000, 1480, 43}, {1620, 2290, 28}, {3240, 4580, 29}, {2290, 3240, 30}, {1140, 1620, 31},
      {1140, 2290, 32}, {2500, 3530, 33}, {1760, 2500, 34}, {1760, 1250, 35}, {1100, 2300, 36},
  };
  // Sizes have to match exactly: 2500 x 3540 is code 12 and 2500 x 3530 is code 33, so a tolerance
  // of 1 mm would mix them up. The second half of the test accepts the turned sheet, so 3530 x
  // 2500 is 33 too.
  for (const Paper& p : kPapers)
    if ((p.width == width && p.height == height) || (p.width == height && p.height == width)) return p.code;
  return kfrCustomPaper;
}

namespace {

// Holds references only, so it must not outlive the form and table name it was made from;
// ConvertLegacy keeps it for the length of one call.
struct Placement {
  const TQelMask& form;
  const std::string& primaryTableName;
};

uint16_t AlignmentBits(int legacy) {
  switch (legacy) {
    case 1: return frtaCenter;
    case 2: return frtaRight;
    default: return 0;
  }
}

void ApplyElementFrame(const TQelMaskElement& e, TfrView& v) {
  // These two colour values mean no fill here; any other value is copied unchanged.
  v.FillColor = (e.Color == 0xFF000000 || e.Color == 0xFE000000) ? kfrNoColor : e.Color;
  switch (e.FrameType) {
    case 0:
    case -1:
      v.FrameLines = 0;
      v.FrameWidth = 1;
      v.FrameColor = kfrNoColor;
      break;
    case 6:
      v.FrameLines = frbAll;
      v.FrameWidth = 2;
      v.FrameColor = kfrBlack;
      break;
    case 7:
    case 8:
      v.FrameLines = frbBottom;
      v.FrameWidth = e.FrameType == 7 ? 1 : 2;
      v.FrameColor = kfrBlack;
      break;
    // Every frame type not listed above, known or not, gets a thin black box.
    default:
      v.FrameLines = frbAll;
      v.FrameWidth = 1;
      v.FrameColor = kfrBlack;
      break;
  }
}

std::unique_ptr<TfrMemoView> TextView(const Placement& at, const TQelMaskElement& e) {
  auto m = std::make_unique<TfrMemoView>();
  ApplyElementFrame(e, *m);
  // A font number outside the form's formats, negative ones included, leaves the view with the
  // font it was created with.
  if (e.FontNo >= 0 && e.FontNo < at.form.GetFormatCount()) {
    const TQelFormat& format = at.form.GetFormat(e.FontNo);
    m->Font.Record = format.Font;
    m->Font.Color = format.Color;
  }
  return m;
}

std::string Bracketed(const Placement& at, const std::string& fieldName) {
  // With the primary table KUNDEN, "ORT" becomes "[KUNDEN.ORT]", while "Bestellungen.BETRAG"
  // already names its table and only gets the brackets.
  if (fieldName.find('.') != std::string::npos) return "[" + fieldName + "]";
  return "[" + at.primaryTableName + "." + fieldName + "]";
}

void ApplyPictureMode(int mode, TfrView& v) {
  // Mode 0 leaves the ratio flag as it is, since only stretching is switched off; an unlisted mode
  // changes neither flag.
  switch (mode) {
    case 0: v.Flags &= ~flStretched; break;
    case 1: v.Flags |= flStretched | flPictureRatio; break;
    case 2: v.Flags = (v.Flags | flStretched) & ~flPictureRatio; break;
    default: break;
  }
}

void ApplyLineRules(const TQelLineElement& e, TfrView& v) {
  v.FrameColor = e.Color;
  v.FillColor = kfrNoColor;
  v.Flags &= ~flStretched;
  if (e.Style == 0 || e.Style == 1) v.FrameWidth = 1;
  if (e.Style == 2) v.FrameWidth = 2;
  // The view's rectangle must already be set, because the line is drawn as one edge of it.
  // Orientation moves that edge to the middle (1) or the far side (2): Top 100 with Height 20 and
  // Orientation 2 gives Top 120. The move uses the full height, so it has to come before the
  // height is cut; with Width 10 that cut makes the Height 9, keeping a horizontal line wider than
  // it is high.
  if (e.Direction == 0) {
    v.FrameLines = frbTop;
    if (e.Orientation == 1) v.Top += v.Height / 2;
    if (e.Orientation == 2) v.Top += v.Height;
    if (v.Height > v.Width) v.Height = v.Width - 1;
  } else if (e.Direction == 1) {
    v.FrameLines = frbLeft;
    if (e.Orientation == 1) v.Left += v.Width / 2;
    if (e.Orientation == 2) v.Left += v.Width;
    if (v.Width > v.Height) v.Width = v.Height - 1;
  }
}

// The form model keeps formatted text in stored pieces; its lines are
// what carriage returns and line feeds (alone or as a pair) separate.
std::vector<std::string> TextLines(const std::vector<std::string>& pieces) {
  // The pieces are joined without a separator, so a line, or even a \r\n pair, may run across two
  // of them. "a\r\n\rb" gives "a", an empty line and "b"; a break at the very end adds no empty
  // line.
  std::string text;
  for (const std::string& piece : pieces) text += piece;
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    lines.push_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// The view of an element; none for kinds that make none.  Positions are
// set by the caller before the line rules, which move the view.
std::unique_ptr<TfrView> ConvertElement(const Placement& at, const TQelMaskElement& e, TfrBandView& band) {
  // TypeCode picks the case and the cast then confirms the class. When the two disagree the result
  // is null, and the caller skips the element.
  switch (e.TypeCode) {
    case qtInput:
    case qtYesNo:
    case qtSelection:
    case qtLink:
    case qtAutoNo:
    case qtRelation: {
      const auto* field = dynamic_cast<const TQelInputField*>(&e);
      if (!field) return nullptr;
      auto m = TextView(at, e);
      m->Flags &= ~flStretched;
      m->Memo = {Bracketed(at, field->DataField)};
      m->Alignment = AlignmentBits(field->Alignment);
      return m;
    }
    case qtMemo: {
      const auto* field = dynamic_cast<const TQelMaskField*>(&e);
      if (!field) return nullptr;
      auto m = TextView(at, e);
      // Unlike the input fields above, a memo keeps the stretch flag and alignment its view was
      // created with.
      m->Memo = {Bracketed(at, field->DataField)};
      return m;
    }
    case qtPicture: {
      const auto* field = dynamic_cast<const TQelPictureField*>(&e);
      if (!field) return nullptr;
      auto p = std::make_unique<TQelPictureView>();
      ApplyElementFrame(e, *p);
      p->Memo = {Bracketed(at, field->DataField)};
      ApplyPictureMode(field->ShowMode, *p);
      return p;
    }
    case qtFormattedText: {
      const auto* text = dynamic_cast<const TQelFormattedTextElement*>(&e);
      if (!text) return nullptr;
      auto m = TextView(at, e);
      m->Memo = TextLines(text->Lines);
      return m;
    }
    case qtReference: {
      const auto* ref = dynamic_cast<const TQelReferenceElement*>(&e);
      if (!ref) return nullptr;
      auto m = TextView(at, e);
      // Kinds 0 and 2 print the formula as plain text, while kind 1 puts it in brackets, the form
      // that field references and expressions take here. Any other kind leaves the memo unset.
      if (ref->DisplayKind == 0 || ref->DisplayKind == 2) m->Memo = {ref->Formula};
      if (ref->DisplayKind == 1) m->Memo = {"[" + ref->Formula + "]"};
      m->Alignment = AlignmentBits(ref->Alignment);
      return m;
    }
    case qtLine:
      if (!dynamic_cast<const TQelLineElement*>(&e)) return nullptr;
      return std::make_unique<TfrLineView>();
    case qtFormat:
      // This element draws nothing: it changes the band it stands on, which is why the band is
      // passed in as modifiable.
      band.Flags |= flBandNewPageAfter;
      return nullptr;
    case qtLogo: {
      const auto* logo = dynamic_cast<const TQelLogoField*>(&e);
      if (!logo) return nullptr;
      auto p = std::make_unique<TQelPictureView>();
      ApplyElementFrame(e, *p);
      ApplyPictureMode(logo->ShowMode, *p);
      // A logo that is not embedded still gives a view with its frame and mode, but without
      // picture data. Formats other than jpg and wmf keep the view's initial BlobType.
      if (logo->Embedded && logo->Picture) {
        p->Picture = logo->Picture->Image;
        if (logo->Picture->Format == "jpg") p->BlobType = 1;
        if (logo->Picture->Format == "wmf") p->BlobType = 3;
      }
      return p;
    }
    case qtExpression: {
      const auto* expr = dynamic_cast<const TQelExpressionElement*>(&e);
      if (!expr) return nullptr;
      auto m = TextView(at, e);
      m->Memo = {"[" + expr->Formula + "]"};
      m->Alignment = AlignmentBits(expr->Alignment);
      return m;
    }
    case qtLabel: {
      const auto* label = dynamic_cast<const TQelLabelElement*>(&e);
      if (!label) return nullptr;
      auto m = TextView(at, e);
      m->Flags &= ~flStretched;
      m->Memo = {label->Caption};
      m->Alignment = AlignmentBits(label->Alignment);
      return m;
    }
    case qtFrame:
      return TextView(at, e);
    default:
      return nullptr;
  }
}

TfrBandType BandTypeOfPage(int16_t kind) {
  switch (kind) {
    case 0: return btMasterData;
    case 1: return btGroupHeader;
    case 2: return btReportSummary;
    case 4: return btPageHeader;
    case 5: return btPageFooter;
    // Kind 3 and all unlisted kinds end up as the report title.
    default: return btReportTitle;
  }
}

}  // namespace

void ConvertLegacy(const ThvLegacyBody& body, const TQelMask& form, const std::string& primaryTableName,
                   TfrReport& report) {
  const ThvLegacyHeader& h = body.Header;
  report.Clear();
  TfrPage& page = report.AddPage();
  page.Columns = h.Columns;
  page.ColumnGap = LegacyUnitsToReport(h.ColumnGap);
  page.MarginLeft = LegacyUnitsToReport(h.MarginLeft);
  page.MarginTop = LegacyUnitsToReport(h.MarginTop);
  page.MarginRight = LegacyUnitsToReport(h.MarginRight);
  page.MarginBottom = LegacyUnitsToReport(h.MarginBottom);
  page.PaperSize = PaperSizeToDevMode(h.PageWidth, h.PageHeight);
  page.PaperWidth = h.PageWidth;
  page.PaperHeight = h.PageHeight;
  page.Orientation = h.Orientation == 2 ? poLandscape : poPortrait;

  const Placement at{form, primaryTableName};
  const int32_t x = page.MarginLeft;
  int32_t y = page.MarginTop;
  for (int n = 1; n <= form.GetPageCount(); ++n) {
    const TQelMaskPage& formPage = form.GetPage(n - 1);
    // Skipped pages still count in n, so band names can have gaps: with page 2 empty, the bands
    // are Band1 and Band3.
    if (formPage.Height <= 0) continue;
    auto band = std::make_unique<TfrBandView>(BandTypeOfPage(formPage.Kind));
    band->Name = "Band" + std::to_string(n);
    band->Left = x;
    band->Top = y;
    band->Width = LegacyUnitsToReport(formPage.Width);
    band->Height = LegacyUnitsToReport(formPage.Height);
    if (band->BandType == btPageHeader) band->Flags &= ~flBandOnFirstPage;
    if (const auto* group = dynamic_cast<const TQelGroupPage*>(&formPage); group && band->BandType == btGroupHeader)
      band->Condition = "[" + group->GroupExpression + "]";
    // The page owns the band from here on and the local pointer is empty, so the code below goes
    // through this reference.
    TfrBandView& placed = static_cast<TfrBandView&>(page.Add(std::move(band)));
    for (const auto& element : formPage.Elements) {
      std::unique_ptr<TfrView> view = ConvertElement(at, *element, placed);
      if (!view) continue;
      view->Name = element->Name;
      const int32_t left = LegacyUnitsToReport(element->Left), top = LegacyUnitsToReport(element->Top);
      view->Left = x + left;
      view->Top = y + top;
      // Both edges are rounded and then subtracted, so elements that share an edge in the form
      // still meet. Left 4 and Right 8 become 1 and 3, a width of 2, where converting the
      // difference of 4 would give 1.
      view->Width = LegacyUnitsToReport(element->Right) - left;
      view->Height = LegacyUnitsToReport(element->Bottom) - top;
      // The cast holds because ConvertElement returns a view for qtLine only after checking the
      // class.
      if (element->TypeCode == qtLine) ApplyLineRules(static_cast<const TQelLineElement&>(*element), *view);
      page.Add(std::move(view));
    }
    // One unit stays free between bands: a band at 36 with height 36 puts the next one at 73.
    y += placed.Height + 1;
  }
}
