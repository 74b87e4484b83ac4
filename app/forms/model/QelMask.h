// The form model: the content of one form file (.frm), also the grid layout
// of table windows.  Read from a mask stream of versions 43 to 59, always
// written as version 59:
//
//   i16 format count, per format: u16 Number, fixed field 40 Name, 50-byte
//     font record, u32 Color
//   16 x u32 colour table
//   i16 GridWord1, GridStep, GridWord2, GridWord3, ShowGrid, SnapToGrid
//   i16 page count, per page: i16 kind, the page record (below); before
//     v48 the page's element count and entries follow the record
//   u8 ShowSortOrderList (from v57; older: 1, but 0 for v43)
//   i16 ShowTabs, i32 TabFormat, i16 TablePage
//   ValidityCondition, ValidityErrorMessage, ONOPEN, ONCLOSE, ONENTER,
//     ONLEAVE, ONAFTERLEAVE procedure names
//   menu, tool-bar and shortcut definitions (QelMenuFilters.h), as v59
//
//   page record: Caption; i16 Width, Height; u32 Color; u16 PageWord1,
//     PageWord2; EnableCondition; u8 PageByte; from v48 i16 element count
//     and entries (i16 type code and record, QelMaskElement.h).  A group
//     page (kind 1) adds GroupExpression after them (before v48: before
//     the entries that follow the page).
//
// A damaged stream raises EStreamError (counts and lengths are checked
// against the bytes left); the form file reader turns it into its message.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/forms/model/QelMaskElement.h"
#include "app/forms/model/QelMenuFilters.h"
#include "app/shell/model/QelStreamHelpers.h"

constexpr int kQelMaskVersion = 59;
constexpr int kQelOldestMaskVersion = 43;

class TQelMaskPage {
 public:
  explicit TQelMaskPage(int16_t kind = 0) : Kind(kind) {}
  virtual ~TQelMaskPage() = default;
  TQelMaskPage(const TQelMaskPage&) = delete;
  TQelMaskPage& operator=(const TQelMaskPage&) = delete;

  // The page record; `depth` is the nesting of the container it is in.
  virtual void LoadFromStream(ThvStream& s, int version, int depth);
  virtual void SaveToStream(ThvStream& s) const;
  void ReadElements(ThvStream& s, int version, int depth);
  void MakePathsAbsolute(const std::string& folder);
  void MakePathsRelative(const std::string& folder);

  void AddElement(std::unique_ptr<TQelMaskElement> element) { Elements.push_back(std::move(element)); }
  void Clear() { Elements.clear(); }
  TQelMaskElement& GetElement(int index) const;
  int GetElementCount() const { return static_cast<int>(Elements.size()); }
  TQelMaskElement* FindElement(const std::string& name) const;

  std::vector<std::unique_ptr<TQelMaskElement>> Elements;
  int16_t Kind;
  std::string Caption;
  int16_t Width = 0;
  int16_t Height = 0;
  uint32_t Color = 0xFF00000F;
  uint16_t PageWord1 = 0;
  uint16_t PageWord2 = 0;
  std::string EnableCondition;
  uint8_t PageByte = 0;
};

class TQelGroupPage : public TQelMaskPage {
 public:
  TQelGroupPage() : TQelMaskPage(1) {}
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  std::string GroupExpression;
  std::string RunTimeText;  // emptied on load, never stored
};

// A page of the kind; raises "Unbekannter Typ für Masken-Seite." outside
// 0 to 7.
std::unique_ptr<TQelMaskPage> QelCreateMaskPage(int16_t kind);

class TQelFormat {
 public:
  TQelFormat();
  int GetPointSize() const;
  void SetPointSize(int points);
  // "Name (Face 10 pt, fett, ..., clBlack)".
  std::string GetDescription() const;

  uint16_t Number = 0;
  std::string Name = "Standard";
  TQelFontRecord Font;
  uint32_t Color = 0;
};

std::string QelStandardFormatName(int n);

class TQelMask {
 public:
  TQelMask() = default;
  ~TQelMask();
  TQelMask(const TQelMask&) = delete;
  TQelMask& operator=(const TQelMask&) = delete;

  // Empties the formats, then reads; pages are appended.  `depth` is the
  // nesting of the sub-form this model belongs to (0 for a form).
  void LoadFromStream(ThvStream& s, int version, int depth = 0);
  void SaveToStream(ThvStream& s) const;
  void MakePathsAbsolute(const std::string& folder);
  void MakePathsRelative(const std::string& folder);
  // Raises EConvertError for a text that is no integer where one is needed.
  void SetProperty(const std::string& keyword, const std::string& text);

  void AddPage(std::unique_ptr<TQelMaskPage> page) { Pages.push_back(std::move(page)); }
  void DeletePage(int index);
  TQelMaskPage& GetPage(int index) const;
  int GetPageCount() const { return static_cast<int>(Pages.size()); }
  TQelFormat& GetFormat(int index) const;
  int GetFormatCount() const { return static_cast<int>(Formats.size()); }
  uint32_t GetColor(int index) const;
  void SetColor(int index, uint32_t color);
  int GetColorCount() const { return 16; }

  TQelMaskElement* FindElement(const std::string& name) const;
  std::string MakeUniqueElementName(const TQelMaskElement& element) const;
  void Clear();
  void ClearElements();
  void Assign(const TQelMask& source);
  void CreateStandardFormats();

  std::vector<std::unique_ptr<TQelMaskPage>> Pages;
  std::vector<std::unique_ptr<TQelFormat>> Formats;
  std::array<uint32_t, 16> Colors{};
  uint8_t ShowSortOrderList = 1;
  int16_t GridWord1 = 1, GridWord2 = 1, GridStep = 8, GridWord3 = 8, ShowGrid = 0, SnapToGrid = -1;
  int16_t ShowTabs = 0;
  int32_t TabFormat = 0;
  int16_t TablePage = 0;
  std::string ValidityCondition, ValidityErrorMessage;
  std::string OnOpen, OnClose, OnEnter, OnLeave, OnAfterLeave;
  TMenuFilter MenuFilter;
  TToolbarFilter ToolbarFilter;
  TAccelFilter AccelFilter;

 private:
  void RepairElementNames();
  void RepairNamesIn(TQelMaskPage& page, TQelMask& outer);
};

// The form file: "WVLNMS", u16 version, the mask stream.  Loading refuses
// other magic with "Wrong form file type.", versions outside 43 to 59 with
// their messages, and a damaged body with "Wrong form file type.".  Linked
// picture paths are relative to the form file's folder in the file.
extern const char* const kQelWrongFormFile;
struct TQelFormFile {
  static int Load(const std::string& fileName, TQelMask& mask);  // the version read
  static void Save(const std::string& fileName, TQelMask& mask);
  // Without paths: the bytes of a model as the file holds them.
  static std::string ToBytes(const TQelMask& mask);
  static int FromBytes(const std::string& bytes, const std::string& fileName, TQelMask& mask);
};
