/*
 * Turns the inspected objects into a flat, sorted list of display rows and carries edits back to
 * those objects. A rebuild asks the objects for their published properties, keeps the shared ones,
 * and lets an object's own answers override names, texts and buttons. An edit goes from a row
 * index through the host's hook, then the object, then the published property; afterwards the rows
 * are rebuilt and the host is told. Row indexes and references hold until the next rebuild, so the
 * editing methods copy their row first.
 */
#include "app/ui/propertygrid/QelPropertyGridModel.h"

#include <algorithm>
#include <sstream>

#include "foundation/hvCodePage.h"

namespace {

// Names take part so that a member index means the same bit in both objects' sets. Minimum and
// maximum do not: integers with different ranges share a row, and the text is judged per object on
// writing.
bool SameType(const TQelPublishedProperty& a, const TQelPublishedProperty& b) {
  return a.Kind == b.Kind && a.Names == b.Names;
}

// The object's property of that name and type, null when it has none.
const TQelPublishedProperty* Find(const std::vector<TQelPublishedProperty>& properties,
                                  const TQelPublishedProperty& like) {
  // The first property of that name decides: with another kind or other names the answer is null,
  // and the search does not go on.
  for (const TQelPublishedProperty& property : properties)
    if (property.Name == like.Name) return SameType(property, like) ? &property : nullptr;
  return nullptr;
}

// The object's own set text with one member switched.
std::string SwitchMember(const std::string& setText, const std::vector<std::string>& members, int member, bool on) {
  // With members fA, fB, fC, the text "[fA]" gives bits 001; switching member 2 on gives 101,
  // hence "[fA,fC]". The other bits come from this object's own text, so they survive.
  uint32_t bits = 0;
  QelParseSetText(setText, members, bits);
  if (on) bits |= 1u << member;
  else bits &= ~(1u << member);
  return QelSetText(members, bits);
}

}  // namespace

void TQelPropertyGridModel::SetObjects(std::vector<TQelInspectedObject> objects) {
  objects_.clear();
  // Entries without published properties are dropped here, which lets the other methods use
  // Properties unchecked.
  for (const TQelInspectedObject& object : objects)
    if (object.Properties != nullptr) objects_.push_back(object);
  Refresh();
}

// The published text is handed in as the preset; an object that leaves the reference alone shows
// it unchanged.
std::string TQelPropertyGridModel::ShownText(TQelInspectedObject& object, const TQelPublishedProperty& property) {
  std::string text = object.Properties->GetPublishedText(property.Name);
  if (object.Inspectable != nullptr) object.Inspectable->GetPropertyValue(property.Name, text);
  return text;
}

void TQelPropertyGridModel::Refresh() {
  rows_.clear();
  // Must come before the front() calls below, which need at least one object.
  if (objects_.empty()) return;
  std::vector<std::vector<TQelPublishedProperty>> published;
  // published[i] belongs to objects_[i]; the two are indexed together from here on.
  for (TQelInspectedObject& object : objects_) published.push_back(object.Properties->GetPublishedProperties());
  TQelInspectedObject& first = objects_.front();
  // A property row followed by its member rows.
  std::vector<std::vector<TQelPropertyRow>> groups;
  for (const TQelPublishedProperty& property : published.front()) {
    bool shared = true;
    // Starts at 0 although the property comes from the first object: its own visibility answer
    // counts too.
    for (size_t i = 0; i < objects_.size() && shared; ++i) {
      shared = Find(published[i], property) != nullptr;
      if (shared && objects_[i].Inspectable != nullptr) shared = objects_[i].Inspectable->IsPropertyVisible(property.Name);
    }
    if (!shared) continue;
    TQelPropertyRow row;
    row.Property = property.Name;
    row.Kind = property.Kind;
    row.DisplayName = property.Name;
    if (first.Inspectable != nullptr) first.Inspectable->GetPropertyDisplayName(property.Name, row.DisplayName);
    row.ReadOnly = property.ReadOnly;
    // The raw published texts, kept apart from the shown ones: an object may translate its
    // display, but check boxes are worked out from the raw text.
    std::vector<std::string> ownTexts;
    for (size_t i = 0; i < objects_.size(); ++i) {
      const std::string shown = ShownText(objects_[i], property);
      if (i == 0) row.Value = shown;
      else if (shown != row.Value) row.Mixed = true;
      ownTexts.push_back(objects_[i].Properties->GetPublishedText(property.Name));
      // Not null here, since the sharing test above found the property in each object. One
      // read-only object locks the row for the whole selection.
      const TQelPublishedProperty* own = Find(published[i], property);
      if (own->ReadOnly || (objects_[i].Inspectable != nullptr && objects_[i].Inspectable->IsPropertyReadOnly(property.Name)))
        row.ReadOnly = true;
    }
    if (row.Mixed) row.Value.clear();
    uint8_t kind = 0;
    // An object with an Inspectable decides the button itself, even when its answer is 0; the
    // default list for enumerations and booleans applies without one.
    if (first.Inspectable != nullptr) kind = first.Inspectable->GetPropertyEditorKind(property.Name);
    else if (property.Kind == TQelPropertyKind::pkEnumeration || property.Kind == TQelPropertyKind::pkBoolean) kind = 1;
    row.Button = kind == 1 ? btDropDown : kind == 2 ? btUpDown : kind == 3 ? btDialog : btNone;
    if (row.Button == btDialog) {
      // The dialog edits one object: with several the button is off.
      bool hasDialog = false;
      if (first.Inspectable != nullptr) first.Inspectable->HasPropertyDialog(property.Name, hasDialog);
      // The host is asked when the object offers no dialog. The row it gets has no drop-down texts
      // or check state yet.
      if (!hasDialog && OnEnableExternalEditor) hasDialog = OnEnableExternalEditor(row);
      row.DialogEnabled = hasDialog && objects_.size() == 1;
    }
    if (row.Button == btDropDown) {
      // The object's own list wins; the type's names or False/True fill in when it is empty.
      if (first.Inspectable != nullptr) row.Values = first.Inspectable->GetPropertyValues(property.Name);
      if (row.Values.empty() && property.Kind == TQelPropertyKind::pkEnumeration) row.Values = property.Names;
      if (row.Values.empty() && property.Kind == TQelPropertyKind::pkBoolean) row.Values = {"False", "True"};
    }
    if (property.Kind == TQelPropertyKind::pkBoolean) {
      row.Checkable = true;
      // Checked needs "on" from each object: "True" with "False" gives unchecked, and so does a
      // text that does not parse.
      row.Checked = std::all_of(ownTexts.begin(), ownTexts.end(), [](const std::string& t) {
        bool on = false;
        return QelParseBooleanText(t, on) && on;
      });
    }
    groups.push_back({row});
    if (property.Kind != TQelPropertyKind::pkSet) continue;
    // The set is held in 32 bits; a shift by 32 or more would be undefined.
    for (size_t m = 0; m < property.Names.size() && m < 32; ++m) {
      TQelPropertyRow member;
      member.Property = property.Name;
      member.Member = property.Names[m];
      member.MemberIndex = static_cast<int>(m);
      member.DisplayName = property.Names[m];
      // Asked with the member's name, not the property's, so objects name members through the same
      // call.
      if (first.Inspectable != nullptr) first.Inspectable->GetPropertyDisplayName(member.Member, member.DisplayName);
      member.Kind = TQelPropertyKind::pkBoolean;
      member.ReadOnly = row.ReadOnly;
      member.Checkable = true;
      int on = 0;
      // For "[fA]" and "[fA,fB]", fA counts 2 of 2 and is checked, fB 1 of 2 and is mixed, fC 0
      // and is unchecked.
      for (const std::string& text : ownTexts) {
        uint32_t bits = 0;
        QelParseSetText(text, property.Names, bits);
        if ((bits & (1u << m)) != 0) ++on;
      }
      member.Checked = on == static_cast<int>(ownTexts.size());
      member.Mixed = on != 0 && !member.Checked;
      member.Value = member.Mixed ? "" : member.Checked ? "True" : "False";
      groups.back().push_back(member);
    }
  }
  // Whole groups are sorted by their first row, so members stay behind their set in declared
  // order. Equal display names keep the published order.
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.front().DisplayName < b.front().DisplayName; });
  for (auto& group : groups)
    for (TQelPropertyRow& row : group) rows_.push_back(std::move(row));
}

// The default empty member finds the property's own row, as its Member is empty.
int TQelPropertyGridModel::FindRow(const std::string& property, const std::string& member) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].Property == property && rows_[i].Member == member) return static_cast<int>(i);
  return -1;
}

TQelSetOutcome TQelPropertyGridModel::Write(const TQelPropertyRow& row, const std::string& text) {
  if (row.ReadOnly) return TQelSetOutcome::ReadOnly;
  // A host that takes the value ends the write as Set, so SetValue still reports the change.
  if (OnSetValue && OnSetValue(row, text)) return TQelSetOutcome::Set;
  for (TQelInspectedObject& object : objects_) {
    std::string own = text;
    // A member row's text is "True" or something else; it becomes a full set text computed per
    // object, never one text for the whole selection.
    if (row.MemberIndex >= 0) {
      std::vector<std::string> members;
      for (const TQelPublishedProperty& property : object.Properties->GetPublishedProperties())
        if (property.Name == row.Property) members = property.Names;
      own = SwitchMember(object.Properties->GetPublishedText(row.Property), members, row.MemberIndex, text == "True");
    }
    if (object.Inspectable != nullptr && object.Inspectable->SetPropertyValue(row.Property, own)) continue;
    if (!object.Properties->SetPublishedText(row.Property, own)) return TQelSetOutcome::Refused;
  }
  return TQelSetOutcome::Set;
}

TQelSetOutcome TQelPropertyGridModel::SetValue(int index, const std::string& text) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return TQelSetOutcome::Refused;
  // A copy, because Refresh clears rows_. OnValueChanged therefore gets the row as it was before
  // the write, with the old Value.
  const TQelPropertyRow row = rows_[index];
  const TQelSetOutcome outcome = Write(row, text);
  Refresh();
  if (outcome == TQelSetOutcome::Set && OnValueChanged) OnValueChanged(row);
  return outcome;
}

TQelSetOutcome TQelPropertyGridModel::SetChecked(int index, bool checked) {
  if (index < 0 || index >= static_cast<int>(rows_.size()) || !rows_[index].Checkable) return TQelSetOutcome::Refused;
  return SetValue(index, checked ? "True" : "False");
}

bool TQelPropertyGridModel::CallEditor(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return false;
  const TQelPropertyRow row = rows_[index];
  if (row.Button != btDialog || !row.DialogEnabled || objects_.size() != 1) return false;
  // Preset to true, so an object without an Inspectable goes straight to the host's editor. When
  // the default runs, the host's answer replaces the object's.
  bool doDefault = true;
  bool changed = false;
  if (IQelInspectable* inspectable = objects_.front().Inspectable) changed = inspectable->EditPropertyInDialog(row.Property, doDefault);
  if (doDefault) changed = OnCallEditor ? OnCallEditor(row) : false;
  Refresh();
  if (changed && OnValueChanged) {
    // Raised around the callback alone, so a listener can tell a dialog's change from a typed one
    // while it runs.
    changedInDialog_ = true;
    OnValueChanged(row);
    changedInDialog_ = false;
  }
  return changed;
}

bool TQelPropertyGridModel::DoubleClick(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return false;
  const TQelPropertyRow row = rows_[index];
  // Tested before ReadOnly, so a read-only row can still open its dialog.
  if (row.Button == btDialog && row.DialogEnabled) return CallEditor(index);
  if (row.ReadOnly) return false;
  if (!row.Values.empty()) {
    // With {Eins;Zwei}, Eins at 0 leads to 1, and Zwei to 2 % 2 = 0. A value not in the list
    // starts at entry 0.
    const auto at = std::find(row.Values.begin(), row.Values.end(), row.Value);
    const size_t next = at == row.Values.end() ? 0 : (at - row.Values.begin() + 1) % row.Values.size();
    return SetValue(index, row.Values[next]) == TQelSetOutcome::Set;
  }
  // A mixed member counts as unchecked here, so the double click switches it on in each object.
  if (row.Checkable) return SetChecked(index, !row.Checked) == TQelSetOutcome::Set;
  return false;
}

std::string TQelPropertyGridModel::Dump() const {
  // Indexed by TQelRowButton; the texts must stay in the enumerators' order.
  static const char* const kButtons[] = {"", " list", " updown", " dialog"};
  std::ostringstream out;
  for (const TQelPropertyRow& row : rows_) {
    out << (row.MemberIndex >= 0 ? "  " : "") << hvAnsiToUtf8(row.DisplayName) << " = ";
    // Mixed is tested first, since a mixed member row also has Checked false.
    if (row.Checkable) out << (row.Mixed ? "[?]" : row.Checked ? "[x]" : "[ ]");
    else out << hvAnsiToUtf8(row.Value);
    out << " |" << kButtons[row.Button];
    if (row.Button == btDialog && !row.DialogEnabled) out << "(off)";
    if (row.ReadOnly) out << " readonly";
    if (row.Mixed) out << " mixed";
    if (!row.Values.empty()) {
      out << " {";
      for (size_t i = 0; i < row.Values.size(); ++i) out << (i > 0 ? ";" : "") << hvAnsiToUtf8(row.Values[i]);
      out << "}";
    }
    out << "\n";
  }
  return out.str();
}
