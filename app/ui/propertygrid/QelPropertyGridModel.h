// The rows of the object inspector, free of Qt: built from the published
// properties of the inspected objects, filtered, named and shown as each
// object's IQelInspectable answers, sorted by their German names; values
// are written back the same way (the object first, else the published
// property from the text, refused when the text is no value of the row's
// type).
//
// Several objects (a multiple selection) show the rows they share: a
// property of the same name and kind that every object lists.  A value
// shows when every object has the same; a value set goes to each object.
// A set property is followed by one check-box row per member; a boolean
// row has a check box of its own.
//
// The grid only refers to the objects; the caller keeps them alive until
// the next SetObjects.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/shell/model/QelPublishedProperties.h"

struct TQelInspectedObject {
  IQelPublishedProperties* Properties = nullptr;
  // Null: the inspector shows the published properties as they are.
  IQelInspectable* Inspectable = nullptr;
};

enum TQelRowButton : uint8_t { btNone, btDropDown, btUpDown, btDialog };

struct TQelPropertyRow {
  // The published property the row edits (for a member row: its set).
  std::string Property;
  // The set member of a member row, else empty.
  std::string Member;
  int MemberIndex = -1;
  std::string DisplayName;
  TQelPropertyKind Kind = TQelPropertyKind::pkString;
  // As shown; empty when the objects' values differ.
  std::string Value;
  bool Mixed = false;
  // Boolean rows and member rows.
  bool Checkable = false;
  bool Checked = false;
  TQelRowButton Button = btNone;
  bool DialogEnabled = false;
  bool ReadOnly = false;
  // The drop-down's texts.
  std::vector<std::string> Values;
};

enum class TQelSetOutcome { Set, Refused, ReadOnly };

class TQelPropertyGridModel {
 public:
  // The host's say, each before the grid's own handling.  OnSetValue: true
  // when the host has dealt with the value itself (the grid then writes
  // nothing).  OnCallEditor: the dialog button of a row whose object left
  // it to the default handling; true when the value changed.
  // OnEnableExternalEditor: whether a dialog button the object does not
  // offer is enabled.  OnValueChanged: after a value was set or edited.
  std::function<bool(const TQelPropertyRow& row, const std::string& text)> OnSetValue;
  std::function<bool(const TQelPropertyRow& row)> OnCallEditor;
  std::function<bool(const TQelPropertyRow& row)> OnEnableExternalEditor;
  std::function<void(const TQelPropertyRow& row)> OnValueChanged;
  // During OnValueChanged: whether the value came from a row's dialog
  // rather than typed or chosen in the row.
  bool ChangedInDialog() const { return changedInDialog_; }

  void SetObjects(std::vector<TQelInspectedObject> objects);
  const std::vector<TQelInspectedObject>& Objects() const { return objects_; }
  // Reads every row anew from the objects.
  void Refresh();
  const std::vector<TQelPropertyRow>& Rows() const { return rows_; }
  // The row of a property (with a member: its member row), -1 when none.
  int FindRow(const std::string& property, const std::string& member = "") const;

  // Writes the text to every object: the object's SetPropertyValue first,
  // else the published property.  Refused (nothing written) when the text
  // is no value of the row's type for some object; then reads the rows
  // again.
  TQelSetOutcome SetValue(int row, const std::string& text);
  // A boolean row's or member row's check box.
  TQelSetOutcome SetChecked(int row, bool checked);
  // The dialog button: the object's EditPropertyInDialog, then, when it
  // leaves the property to the default, the host's editor.  True when the
  // value changed.
  bool CallEditor(int row);
  // A double click on the value, for a row that is not read-only or has a
  // dialog: the dialog, else the next entry of the value list, else the
  // check box switched.  False when nothing was done.
  bool DoubleClick(int row);

  // One line per row: display name, value, then the flags (button,
  // check box, read-only, mixed) and the list; member rows indented.
  std::string Dump() const;

 private:
  std::string ShownText(TQelInspectedObject& object, const TQelPublishedProperty& property);
  TQelSetOutcome Write(const TQelPropertyRow& row, const std::string& text);

  std::vector<TQelInspectedObject> objects_;
  std::vector<TQelPropertyRow> rows_;
  bool changedInDialog_ = false;
};
