// The data-bound form elements: each names a field of the window's table
// and carries its editing rules and event procedures.  Records follow the
// base element record (QelMaskElement.h):
//
//   mask field   DataField; u8 ReadOnly; i16 EnableNewOnly; EnableCondition;
//                actions OnDblClick, OnEnter, OnChange, OnExit
//   input field  u32 ColorFocused (from v55); u16 InputWord; u8 Alignment,
//                LineCount; i16 AutoEntryKind (+ text when 1); Preset;
//                i16 ValidationKind (+ its values); i16 EntryHelpKind
//                (+ its texts); u8 Password; from v45 Comment, LookupFilter,
//                LookupIndexName
//   link/relation: input field; LinkFormName; u16 AdlWord
//   selection: input field; i32 count, values.  yes/no: input; Caption
//   date/time: input; u8 ShowClear, ShowNow, TimePortion; f64 Max, Min
//   memo: mask field; MemoText; u8 AllowExport; u8 PlainText (v46);
//         u8 WantReturns, u32 ColorFocused (v55)
//   picture: mask field; PictureText; i16 ShowMode; u8 AllowExport
#pragma once

#include "app/forms/model/QelMaskElement.h"

class TQelMaskField : public TQelMaskElement {
 public:
  explicit TQelMaskField(int16_t typeCode) : TQelMaskElement(typeCode) {}
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  std::string DataField;
  uint8_t ReadOnly = 0;
  int16_t EnableNewOnly = 0;
  std::string EnableCondition;
  TQelMaskAction OnDblClickAction, OnEnterAction, OnChangeAction, OnExitAction;
};

enum : int16_t { vkNone = 0, vkIntRange = 1, vkFloatRange = 2, vkCondition = 3, vkEditMask = 4 };
enum : int16_t { ehNone = 0, ehValueList = 1, ehValueListOnly = 2, ehLookup = 3, ehLookupOnly = 4 };

class TQelInputField : public TQelMaskField {
 public:
  explicit TQelInputField(int16_t typeCode = qtInput) : TQelMaskField(typeCode) { Color = 0xFF000005; }
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;

  void SetAutoEntry(const std::string& text);
  void SetValueList(const std::string& text);
  void SetLookupTable(const std::string& name);

  uint16_t InputWord = 0;
  uint8_t Alignment = 0;
  uint8_t LineCount = 1;
  uint32_t ColorFocused = 0xFF000005;
  int16_t AutoEntryKind = 0;
  std::string AutoEntry;
  std::string Preset;
  int16_t ValidationKind = vkNone;
  int32_t IntMinValue = 0, IntMaxValue = 0;
  double FloatMinValue = 0, FloatMaxValue = 0;
  std::string Constraint, ErrorMessage;
  std::string Pattern, PatternText2;
  int16_t EntryHelpKind = ehNone;
  std::string ValueList;
  std::string LookupTable, LookupFormName, LookupColumns;
  uint8_t Password = 0;
  std::string Comment, LookupFilter, LookupIndexName;
};

class TQelAdlField : public TQelInputField {
 public:
  explicit TQelAdlField(int16_t typeCode) : TQelInputField(typeCode) {}
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  std::string LinkFormName;
  uint16_t AdlWord = 0;
};

class TQelLinkField : public TQelAdlField {
 public:
  TQelLinkField() : TQelAdlField(qtLink) {}
};

class TQelRelationField : public TQelAdlField {
 public:
  TQelRelationField() : TQelAdlField(qtRelation) {}
};

class TQelAutoNoField : public TQelInputField {
 public:
  TQelAutoNoField() : TQelInputField(qtAutoNo) {}
};

class TQelSelectionField : public TQelInputField {
 public:
  explicit TQelSelectionField(int16_t typeCode = qtSelection) : TQelInputField(typeCode) { Subtype = 5; }
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  std::vector<std::string> Values;
};

class TQelYesNoField : public TQelInputField {
 public:
  TQelYesNoField() : TQelInputField(qtYesNo) {
    Subtype = 3;
    Color = 0xFF00000F;
  }
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  std::string Caption;
};

class TQelDateTimePickerField : public TQelInputField {
 public:
  explicit TQelDateTimePickerField(int16_t typeCode = qtDateTime) : TQelInputField(typeCode) {}
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  uint8_t ShowClearButton = 0;
  uint8_t ShowNowButton = 1;
  uint8_t TimePortion = 1;
  double MaxValue = 0;
  double MinValue = 0;
};

class TQelMemoField : public TQelMaskField {
 public:
  TQelMemoField() : TQelMaskField(qtMemo) {
    Subtype = 1;
    Color = 0xFF000005;
  }
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  std::string MemoText;
  uint8_t AllowExport = 1;
  uint8_t PlainText = 1;
  uint32_t ColorFocused = 0xFF000005;
  uint8_t WantReturns = 0;
};

class TQelPictureField : public TQelMaskField {
 public:
  TQelPictureField() : TQelMaskField(qtPicture) { Subtype = 1; }
  void LoadFromStream(ThvStream& s, int version, int depth) override;
  void SaveToStream(ThvStream& s) const override;
  std::string PictureText;
  int16_t ShowMode = 0;
  uint8_t AllowExport = 1;
  TQelMaskAction ClickAction;  // in memory only
};

// An input template of version-43 forms made into an edit mask.
std::string QelConvertInputTemplate(const std::string& pattern);
