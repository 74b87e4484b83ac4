// The saved configurations of the data and table windows, the entries of
// the window configuration file beyond the base placement record
// (QelFormConfiguration.h).  After the base record:
//
//   data window   grid format list: form name, i32 format count; per
//                 format grid name, i32 column count, per column name,
//                 caption, a third text and i32 width; then sort order and,
//                 only in files of version 19 and above, i32 page index
//   table window  the data window's record, then i16 form version v and
//                 the grid layout as a mask stream of version v (59 written)
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/shell/model/QelFormConfiguration.h"

class TQelMask;

struct TQelGridColumn {
  std::string Name;
  std::string Caption;
  std::string Text3;  // always written empty by the windows, kept as read
  int32_t Width = 0;
  void LoadFromStream(ThvStream& s);
  void SaveToStream(ThvStream& s) const;
};

class TQelGridFormat {
 public:
  void LoadFromStream(ThvStream& s, int version);
  void SaveToStream(ThvStream& s) const;
  void AddColumn(const std::string& name, const std::string& caption, int32_t width, const std::string& text3);
  // 0 outside the list.
  int32_t GetColumnWidth(int index) const;
  // Without regard to case; -1 when absent.
  int IndexOfColumn(const std::string& name) const;

  std::string GridName;
  std::vector<TQelGridColumn> Columns;
};

class TQelGridFormatList {
 public:
  void LoadFromStream(ThvStream& s, int version);
  void SaveToStream(ThvStream& s) const;
  // Without regard to case; none when absent.
  TQelGridFormat* FindFormat(const std::string& gridName);

  std::string FormName;
  std::vector<std::unique_ptr<TQelGridFormat>> Formats;
};

class TQelDataWindowConfiguration : public TQelFormConfiguration {
 public:
  void ReadFromStream(ThvStream& s, int version) override;
  void WriteToStream(ThvStream& s) const override;
  void ClearGridFormats() { GridFormats.Formats.clear(); }

  TQelGridFormatList GridFormats;
  std::string SortOrder;
  int32_t PageIndex = -1;
};

class TQelTableWindowConfiguration : public TQelDataWindowConfiguration {
 public:
  TQelTableWindowConfiguration();
  ~TQelTableWindowConfiguration() override;
  void ReadFromStream(ThvStream& s, int version) override;
  void WriteToStream(ThvStream& s) const override;
  // The mask version and stream that follow the data window's record.
  void ReadGridMask(ThvStream& s);

  std::unique_ptr<TQelMask> GridMask;  // no pages: the standard format
};
