// The data link of a control bound to one field: it follows the record of
// its data source, puts the data set into editing when the control is first
// changed, and lets the control move its pending value into the record.
//
// Invariants:
// - Field() is the data set's field named FieldName while the link is
//   active and the field exists; nullptr otherwise.
// - IsModified() is true from Modified() until the value has been moved
//   into the record or the record (or the field) changed under the
//   control; a change of record also clears IsValidated().
#pragma once

#include <functional>
#include <string>

#include "components/base/DataSource.h"

class TFieldDataLink : public TDataLink {
 public:
  const std::string& FieldName() const { return fieldName_; }
  void SetFieldName(const std::string& name);
  TField* Field() const { return field_; }
  // The control's own read-only flag.
  bool ReadOnly = false;
  // Active, bound to an existing field, neither the link, the field nor
  // the data set read-only.
  bool CanModify() const;
  // The first change of the control: a browsing data set goes into
  // editing when the field can be modified.  True when the link edits.
  bool Edit();
  // The control holds a value that is not yet in the record.
  void Modified();
  bool IsModified() const { return modified_; }
  // The control's pending value passed its checks (set by the control).
  void SetValidated(bool value) { validated_ = value; }
  bool IsValidated() const { return validated_; }
  // Shows the field's value again and forgets a pending change.
  void Reset();
  // Moves a pending value into the record (OnUpdateData); outside editing
  // and insertion the data set's "nicht im Bearbeitungs- oder
  // Einfügemodus" error.
  void UpdateRecord();

  std::function<void()> OnActiveChange;
  // The record or the bound field changed: the control shows Field().
  std::function<void()> OnDataChange;
  std::function<void()> OnEditingChange;
  // The control writes its pending value into Field().
  std::function<void()> OnUpdateData;

 protected:
  void ActiveChanged() override;
  void EditingChanged() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;
  void UpdateData() override;

 private:
  void UpdateField();
  std::string fieldName_;
  TField* field_ = nullptr;
  bool modified_ = false;
  bool validated_ = false;
};
