// The print output's bookkeeping in the store; see VlnPrintOut.h.
#include "language/print/VlnPrintOut.h"

#include <utility>

#include "foundation/hvMemory.h"
#include "language/store/VlnVariables.h"

// Holds the numbers and flags of a session's print output and converts them to and from the two
// fixed-layout blocks kept with a module. The line and page counters are mirrored into the store
// on each change, so they have to go through their setters, and without a store only the members
// change. Encoding and decoding share one set of offsets, so a field has to be added to both
// directions at the same place. Decoding and the two resets assign members directly and trigger no
// scaling.
void TVlnPrintOut::SetLine(int64_t line) {
  line_ = line;
  if (store_) store_->SetGlobalInteger(kVlnGlobalLine, line);
}

void TVlnPrintOut::SetPage(int64_t page) {
  page_ = page;
  if (store_) store_->SetGlobalInteger(kVlnGlobalPage, page);
}

// The footer reserve and its fixed flag also travel in the settings block, but ResetReportState
// resets them, not this method.
void TVlnPrintOut::ClearSettings() {
  for (int32_t& metric : metrics_) metric = 0;
  measureUnit_ = 0;
  dx_ = 0;
  dy_ = 0;
  FormFeed = false;
  DEOption = true;
  ColumnCount = 0;
}

// ColumnCounter restarts here while ColumnCount, a page setting, is left to ClearSettings.
void TVlnPrintOut::ResetReportState() {
  HE = GP = GC = PS = HF = FL = false;
  LineFeed = true;
  FreshPage = false;
  ColumnCounter = 0;
  ReportMode = 0;
  GroupVariable = 0;
  SelectedFont = -1;
  FooterReserve = 0;
  FooterReserveFixed = false;
}

void TVlnPrintOut::SetPageMetric(TVlnPageMetric metric, int32_t value, bool scale) {
  // Stored before scaling because ScalePage takes no argument and can only find the new value
  // among the metrics.
  metrics_[static_cast<int>(metric)] = value;
  if (scale) ScalePage();
}

namespace {

// Report block: mode, HE, GP, GC, line feed, fresh page, group variable,
// column counter, PS, HF, FL.
enum ReportOffset : size_t {
  // The offsets are packed without alignment: the four-byte group variable fills bytes 6 to 9 and
  // the column counter 10 to 13, so PS follows at 14.
  kMode = 0, kHE = 1, kGP = 2, kGC = 3, kLineFeed = 4, kFreshPage = 5, kGroupVariable = 6, kColumnCounter = 10,
  kPS = 14, kHF = 15, kFL = 16
};
// Settings block: page length and width, the four margins, DY, DX, FF, DE,
// RW, the measure unit and the footer reserve with its fixed flag.
enum SettingsOffset : size_t {
  // Bytes 34 to 293, between DE and RW, belong to no field here. Moving an offset would make
  // blocks that are already encoded decode wrongly.
  kPageLength = 0, kPageWidth = 4, kTopMargin = 8, kLeftMargin = 12, kRightMargin = 16, kBottomMargin = 20,
  kDY = 24, kDX = 28, kFF = 32, kDE = 33, kRW = 294, kMeasureUnit = 298, kFooterReserve = 302,
  kFooterReserveFixed = 306
};

// The order in the block differs from the order of the enum: TopMargin is enum value 0 but sits at
// offset 8. Both directions walk this table, so they cannot disagree.
constexpr std::pair<TVlnPageMetric, size_t> kMetricOffsets[] = {
    {TVlnPageMetric::PageLength, kPageLength},   {TVlnPageMetric::PageWidth, kPageWidth},
    {TVlnPageMetric::TopMargin, kTopMargin},     {TVlnPageMetric::LeftMargin, kLeftMargin},
    {TVlnPageMetric::RightMargin, kRightMargin}, {TVlnPageMetric::BottomMargin, kBottomMargin}};

}  // namespace

TVlnReportBlock TVlnPrintOut::EncodeReportBlock() const {
  // The empty braces zero the array, so a byte that no write below reaches has a defined value.
  TVlnReportBlock block{};
  uint8_t* b = block.data();
  ThvMemory::WriteByte(b, kMode, ReportMode);
  ThvMemory::WriteByte(b, kHE, HE);
  ThvMemory::WriteByte(b, kGP, GP);
  ThvMemory::WriteByte(b, kGC, GC);
  ThvMemory::WriteByte(b, kLineFeed, LineFeed);
  ThvMemory::WriteByte(b, kFreshPage, FreshPage);
  ThvMemory::WriteInteger(b, kGroupVariable, GroupVariable);
  ThvMemory::WriteInteger(b, kColumnCounter, ColumnCounter);
  ThvMemory::WriteByte(b, kPS, PS);
  ThvMemory::WriteByte(b, kHF, HF);
  ThvMemory::WriteByte(b, kFL, FL);
  return block;
}

// A nonzero flag byte counts as true, while ReportMode is taken over unchanged. SelectedFont is in
// neither block and keeps its value.
void TVlnPrintOut::DecodeReportBlock(const TVlnReportBlock& block) {
  const uint8_t* b = block.data();
  ReportMode = ThvMemory::ReadByte(b, kMode);
  HE = ThvMemory::ReadByte(b, kHE) != 0;
  GP = ThvMemory::ReadByte(b, kGP) != 0;
  GC = ThvMemory::ReadByte(b, kGC) != 0;
  LineFeed = ThvMemory::ReadByte(b, kLineFeed) != 0;
  FreshPage = ThvMemory::ReadByte(b, kFreshPage) != 0;
  GroupVariable = ThvMemory::ReadInteger(b, kGroupVariable);
  ColumnCounter = ThvMemory::ReadInteger(b, kColumnCounter);
  PS = ThvMemory::ReadByte(b, kPS) != 0;
  HF = ThvMemory::ReadByte(b, kHF) != 0;
  FL = ThvMemory::ReadByte(b, kFL) != 0;
}

TVlnPrintSettingsBlock TVlnPrintOut::EncodeSettingsBlock() const {
  // Zeroed first for the sake of the wide gap before RW, which none of the writes below touches.
  TVlnPrintSettingsBlock block{};
  uint8_t* b = block.data();
  for (const auto& [metric, offset] : kMetricOffsets) ThvMemory::WriteInteger(b, offset, PageMetric(metric));
  ThvMemory::WriteInteger(b, kDY, dy_);
  ThvMemory::WriteInteger(b, kDX, dx_);
  ThvMemory::WriteByte(b, kFF, FormFeed);
  ThvMemory::WriteByte(b, kDE, DEOption);
  ThvMemory::WriteInteger(b, kRW, ColumnCount);
  ThvMemory::WriteInteger(b, kMeasureUnit, measureUnit_);
  ThvMemory::WriteInteger(b, kFooterReserve, FooterReserve);
  ThvMemory::WriteByte(b, kFooterReserveFixed, FooterReserveFixed);
  return block;
}

void TVlnPrintOut::DecodeSettingsBlock(const TVlnPrintSettingsBlock& block) {
  const uint8_t* b = block.data();
  // Assigns the metrics directly instead of through SetPageMetric, so ScalePage does not run once
  // per metric on a half-restored page.
  for (const auto& [metric, offset] : kMetricOffsets) metrics_[static_cast<int>(metric)] = ThvMemory::ReadInteger(b, offset);
  dy_ = ThvMemory::ReadInteger(b, kDY);
  dx_ = ThvMemory::ReadInteger(b, kDX);
  FormFeed = ThvMemory::ReadByte(b, kFF) != 0;
  DEOption = ThvMemory::ReadByte(b, kDE) != 0;
  ColumnCount = ThvMemory::ReadInteger(b, kRW);
  measureUnit_ = ThvMemory::ReadInteger(b, kMeasureUnit);
  FooterReserve = ThvMemory::ReadInteger(b, kFooterReserve);
  FooterReserveFixed = ThvMemory::ReadByte(b, kFooterReserveFixed) != 0;
}
