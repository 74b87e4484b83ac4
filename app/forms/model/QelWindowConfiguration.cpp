/*
 * Reads and writes the nested records of a window configuration entry. Each level handles its own
 * fields and passes the stream on, from window to format list to format to column, and a derived
 * window lets its base class go first. Fields are found by position alone, so a load must take
 * them in the order and width in which the matching save puts them.
 */
#include "app/forms/model/QelWindowConfiguration.h"

#include "app/forms/model/QelMask.h"
#include "app/shell/model/QelStreamHelpers.h"
#include "app/shell/model/QelTextFolding.h"
#include "foundation/hvStreamStrings.h"

namespace {

// The smallest records, for refusing counts the bytes left cannot hold.
constexpr int64_t kMinFormat = 2 + 4;
// Three strings at no less than 2 bytes each and the 4-byte width make 10, so a count of 100 needs
// 1000 bytes left. Too large a value here would refuse good files.
constexpr int64_t kMinColumn = 2 + 2 + 2 + 4;

}  // namespace

void TQelGridColumn::LoadFromStream(ThvStream& s) {
  Name = QelReadStreamString(s);
  Caption = QelReadStreamString(s);
  Text3 = QelReadStreamString(s);
  Width = hvReadI32(s);
}

void TQelGridColumn::SaveToStream(ThvStream& s) const {
  QelWriteStreamString(s, Name);
  QelWriteStreamString(s, Caption);
  QelWriteStreamString(s, Text3);
  hvWriteI32(s, Width);
}

void TQelGridFormat::LoadFromStream(ThvStream& s, int /*version*/) {
  Columns.clear();
  GridName = QelReadStreamString(s);
  int32_t n = hvReadI32(s);
  QelCheckRemaining(s, n, kMinColumn);
  for (int32_t i = 0; i < n; ++i) {
    TQelGridColumn c;
    c.LoadFromStream(s);
    Columns.push_back(std::move(c));
  }
}

void TQelGridFormat::SaveToStream(ThvStream& s) const {
  QelWriteStreamString(s, GridName);
  hvWriteI32(s, static_cast<int32_t>(Columns.size()));
  for (const TQelGridColumn& c : Columns) c.SaveToStream(s);
}

void TQelGridFormat::AddColumn(const std::string& name, const std::string& caption, int32_t width,
                               const std::string& text3) {
  Columns.push_back(TQelGridColumn{name, caption, text3, width});
}

int32_t TQelGridFormat::GetColumnWidth(int index) const {
  if (index < 0 || index >= static_cast<int>(Columns.size())) return 0;
  return Columns[static_cast<size_t>(index)].Width;
}

int TQelGridFormat::IndexOfColumn(const std::string& name) const {
  for (size_t i = 0; i < Columns.size(); ++i)
    if (QelSameText(Columns[i].Name, name)) return static_cast<int>(i);
  return -1;
}

void TQelGridFormatList::LoadFromStream(ThvStream& s, int version) {
  Formats.clear();
  FormName = QelReadStreamString(s);
  int32_t n = hvReadI32(s);
  QelCheckRemaining(s, n, kMinFormat);
  for (int32_t i = 0; i < n; ++i) {
    auto f = std::make_unique<TQelGridFormat>();
    f->LoadFromStream(s, version);
    Formats.push_back(std::move(f));
  }
}

void TQelGridFormatList::SaveToStream(ThvStream& s) const {
  QelWriteStreamString(s, FormName);
  hvWriteI32(s, static_cast<int32_t>(Formats.size()));
  for (const auto& f : Formats) f->SaveToStream(s);
}

// The list keeps ownership. The pointer survives further additions, since the formats are held by
// pointer, but not a reload or ClearGridFormats. Of two formats with the same name the first is
// found.
TQelGridFormat* TQelGridFormatList::FindFormat(const std::string& gridName) {
  for (auto& f : Formats)
    if (QelSameText(f->GridName, gridName)) return f.get();
  return nullptr;
}

void TQelDataWindowConfiguration::ReadFromStream(ThvStream& s, int version) {
  TQelFormConfiguration::ReadFromStream(s, version);
  GridFormats.LoadFromStream(s, version);
  SortOrder = QelReadStreamString(s);
  // A version 18 record ends before this field, so reading it there would eat the bytes that
  // follow. Such a record gives 0, not the -1 of a fresh object.
  PageIndex = version > 18 ? hvReadI32(s) : 0;
}

void TQelDataWindowConfiguration::WriteToStream(ThvStream& s) const {
  TQelFormConfiguration::WriteToStream(s);
  GridFormats.SaveToStream(s);
  QelWriteStreamString(s, SortOrder);
  // Written unconditionally, so the record is readable only under a version above 18.
  hvWriteI32(s, PageIndex);
}

// The mask exists from the start because WriteToStream uses it without a null check.
TQelTableWindowConfiguration::TQelTableWindowConfiguration() : GridMask(std::make_unique<TQelMask>()) {}
TQelTableWindowConfiguration::~TQelTableWindowConfiguration() = default;

void TQelTableWindowConfiguration::ReadFromStream(ThvStream& s, int version) {
  TQelDataWindowConfiguration::ReadFromStream(s, version);
  ReadGridMask(s);
}

void TQelTableWindowConfiguration::ReadGridMask(ThvStream& s) {
  const int maskVersion = static_cast<int16_t>(hvReadU16(s));
  // A fresh mask, so that nothing of an earlier load remains.
  GridMask = std::make_unique<TQelMask>();
  GridMask->LoadFromStream(s, maskVersion);
}

void TQelTableWindowConfiguration::WriteToStream(ThvStream& s) const {
  TQelDataWindowConfiguration::WriteToStream(s);
  hvWriteU16(s, kQelMaskVersion);
  GridMask->SaveToStream(s);
}
