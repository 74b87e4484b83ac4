// A form's own menu, tool bar and shortcuts, replacing the data window's
// standard ones when present.  Each definition starts with an i16 count;
// -1 means absent and nothing follows.
//
//   menu      per item: i16 kind, name; kind -2 adds a command text, kind
//             -1 a nested menu definition (at most kQelMaxNesting deep)
//   tool bar  per tool: i16 command, i16 marker (99: a BMP image follows),
//             text
//   shortcuts per key: i16 command, u16 key, u8 shift flags, text
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/hvStream.h"

class TMenuFilter;

class TFilterItem {
 public:
  explicit TFilterItem(int16_t kind = 0) : Kind(kind) {}
  virtual ~TFilterItem() = default;
  std::string Name;
  int16_t Kind;  // >0 command, 0 separator, -1 submenu, -2 added by the form
};

class TAdditionalFilterItem : public TFilterItem {
 public:
  TAdditionalFilterItem() : TFilterItem(-2) {}
  std::string Command;
};

class TSubFilterItem : public TFilterItem {
 public:
  TSubFilterItem();
  ~TSubFilterItem() override;
  std::unique_ptr<TMenuFilter> SubMenu;  // present when created
};

class TMenuFilter {
 public:
  void Clear();
  // `depth`: 0 for a form's menu, one more per submenu.
  void LoadFromStream(ThvStream& s, int version, int depth = 0);
  void SaveToStream(ThvStream& s) const;
  std::vector<std::unique_ptr<TFilterItem>> Items;
  bool Absent = true;
};

struct TToolDef {
  int16_t Command = 0;  // >0 command, 0 separator, -2 procedure in Text
  std::string Glyph;    // a BMP file image, empty when none
  std::string Text;
};

class TToolbarFilter {
 public:
  void Clear();
  void LoadFromStream(ThvStream& s, int version);
  void SaveToStream(ThvStream& s) const;
  std::vector<TToolDef> Tools;
  bool Absent = true;
};

enum : uint8_t { afShift = 4, afCtrl = 8, afAlt = 16 };

struct TAccelDef {
  int16_t Command = 0;
  uint16_t Key = 0;
  uint8_t ShiftFlags = 0;
  std::string Text;
};

class TAccelFilter {
 public:
  void Clear();
  void LoadFromStream(ThvStream& s, int version);
  void SaveToStream(ThvStream& s) const;
  std::vector<TAccelDef> Accels;
  bool Absent = true;
};

// The shift state as a set of these bits.
enum TQelShiftState : uint8_t { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
uint8_t QelAccelFlagsToShiftState(uint8_t flags);
uint8_t QelShiftStateToAccelFlags(uint8_t shiftState);
