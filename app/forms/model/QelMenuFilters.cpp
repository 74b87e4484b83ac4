/*
 * Moves a form's menu, tool bar and shortcut definitions between a stream and lists in memory.
 * Each load clears its list first and sets Absent to false once the count is not -1, so a present
 * list with no entries stays distinct from a missing one. The save methods write the fields in the
 * order the loaders read them, since nothing in the stream marks where a field begins. Menus
 * recurse into their submenus both ways; the two functions at the end translate modifier bits.
 */
#include "app/forms/model/QelMenuFilters.h"

#include "app/forms/model/QelMaskElement.h"
#include "app/forms/model/QelPictureImage.h"
#include "app/shell/model/QelStreamHelpers.h"
#include "foundation/hvStreamStrings.h"

namespace {

int16_t ReadI16(ThvStream& s) { return static_cast<int16_t>(hvReadU16(s)); }
void WriteI16(ThvStream& s, int16_t v) { hvWriteU16(s, static_cast<uint16_t>(v)); }

// The limit keeps the count clear of the marker: 65535 entries cast to i16 would read back as -1,
// an absent list.
void WriteCount(ThvStream& s, bool absent, size_t n) {
  if (absent) {
    WriteI16(s, -1);
    return;
  }
  if (n > 32767) throw EStreamError(std::string("Zu viele Einträge für die Formulardatei."));
  WriteI16(s, static_cast<int16_t>(n));
}

}  // namespace

// A new submenu counts as present, so saving it without items writes 0 and not -1.
TSubFilterItem::TSubFilterItem() : TFilterItem(-1), SubMenu(std::make_unique<TMenuFilter>()) {
  SubMenu->Absent = false;
}
TSubFilterItem::~TSubFilterItem() = default;

void TMenuFilter::Clear() {
  Items.clear();
  Absent = true;
}

void TMenuFilter::LoadFromStream(ThvStream& s, int version, int depth) {
  Clear();
  int16_t n = ReadI16(s);
  if (n == -1) return;
  Absent = false;
  // The smallest item takes 4 bytes: the kind and the shortest name.
  QelCheckRemaining(s, n, 4);
  for (int i = 0; i < n; ++i) {
    int16_t kind = ReadI16(s);
    std::unique_ptr<TFilterItem> item;
    if (kind == -2) {
      auto added = std::make_unique<TAdditionalFilterItem>();
      added->Name = QelReadStreamString(s);
      added->Command = QelReadStreamString(s);
      item = std::move(added);
    } else if (kind == -1) {
      // The check comes before the recursion, so the stream's content cannot drive the call depth
      // past the limit.
      if (depth >= kQelMaxNesting) throw EStreamError(std::string("Menü zu tief verschachtelt."));
      auto sub = std::make_unique<TSubFilterItem>();
      sub->Name = QelReadStreamString(s);
      sub->SubMenu->LoadFromStream(s, version, depth + 1);
      item = std::move(sub);
    } else {
      // Kinds other than -1 and -2 are kept as read, so they are written back unchanged.
      item = std::make_unique<TFilterItem>(kind);
      item->Name = QelReadStreamString(s);
    }
    Items.push_back(std::move(item));
  }
}

void TMenuFilter::SaveToStream(ThvStream& s) const {
  WriteCount(s, Absent, Items.size());
  if (Absent) return;
  for (const auto& item : Items) {
    // The loader chooses the extra fields by Kind, the code below by the item's class. The two
    // must agree, or the fields after this item are read at the wrong place.
    WriteI16(s, item->Kind);
    QelWriteStreamString(s, item->Name);
    if (auto* added = dynamic_cast<const TAdditionalFilterItem*>(item.get())) {
      QelWriteStreamString(s, added->Command);
    } else if (auto* sub = dynamic_cast<const TSubFilterItem*>(item.get())) {
      sub->SubMenu->SaveToStream(s);
    }
  }
}

void TToolbarFilter::Clear() {
  Tools.clear();
  Absent = true;
}

void TToolbarFilter::LoadFromStream(ThvStream& s, int /*version*/) {
  Clear();
  int16_t n = ReadI16(s);
  if (n == -1) return;
  Absent = false;
  QelCheckRemaining(s, n, 6);
  for (int i = 0; i < n; ++i) {
    TToolDef tool;
    tool.Command = ReadI16(s);
    if (ReadI16(s) == 99) tool.Glyph = QelReadPictureImage(s, "bmp");
    tool.Text = QelReadStreamString(s);
    Tools.push_back(std::move(tool));
  }
}

void TToolbarFilter::SaveToStream(ThvStream& s) const {
  WriteCount(s, Absent, Tools.size());
  if (Absent) return;
  for (const TToolDef& tool : Tools) {
    WriteI16(s, tool.Command);
    // No picture length is written. The reader finds Text only if the size in the BMP header
    // equals the size of Glyph.
    WriteI16(s, tool.Glyph.empty() ? 0 : 99);
    if (!tool.Glyph.empty()) s.WriteBuffer(tool.Glyph.data(), static_cast<int32_t>(tool.Glyph.size()));
    QelWriteStreamString(s, tool.Text);
  }
}

void TAccelFilter::Clear() {
  Accels.clear();
  Absent = true;
}

void TAccelFilter::LoadFromStream(ThvStream& s, int /*version*/) {
  Clear();
  int16_t n = ReadI16(s);
  if (n == -1) return;
  Absent = false;
  QelCheckRemaining(s, n, 7);
  for (int i = 0; i < n; ++i) {
    TAccelDef a;
    a.Command = ReadI16(s);
    a.Key = hvReadU16(s);
    a.ShiftFlags = hvReadU8(s);
    a.Text = QelReadStreamString(s);
    Accels.push_back(std::move(a));
  }
}

void TAccelFilter::SaveToStream(ThvStream& s) const {
  WriteCount(s, Absent, Accels.size());
  if (Absent) return;
  for (const TAccelDef& a : Accels) {
    WriteI16(s, a.Command);
    hvWriteU16(s, a.Key);
    hvWriteU8(s, a.ShiftFlags);
    QelWriteStreamString(s, a.Text);
  }
}

// The two sets order their bits differently, so each is mapped by itself: shift and ctrl, 4 + 8 =
// 12, become 1 + 4 = 5. Other bits are dropped.
uint8_t QelAccelFlagsToShiftState(uint8_t flags) {
  uint8_t state = 0;
  if (flags & afShift) state |= ssShift;
  if (flags & afCtrl) state |= ssCtrl;
  if (flags & afAlt) state |= ssAlt;
  return state;
}

uint8_t QelShiftStateToAccelFlags(uint8_t shiftState) {
  uint8_t flags = 0;
  if (shiftState & ssShift) flags |= afShift;
  if (shiftState & ssCtrl) flags |= afCtrl;
  if (shiftState & ssAlt) flags |= afAlt;
  return flags;
}
