// The field data link of bound controls; see FieldDataLink.h.
#include "components/base/FieldDataLink.h"

void TFieldDataLink::SetFieldName(const std::string& name) {
  if (name == fieldName_) return;
  fieldName_ = name;
  UpdateField();
  // An inactive link only keeps the name; ActiveChanged binds it later.
  if (Active()) RecordChanged(nullptr);
}

void TFieldDataLink::UpdateField() {
  field_ = nullptr;
  if (Active() && !fieldName_.empty() && DataSet() != nullptr) field_ = DataSet()->FindField(fieldName_);
}

bool TFieldDataLink::CanModify() const {
  return !ReadOnly && field_ != nullptr && !field_->ReadOnly && !field_->Calculated() && DataSet()->CanModify();
}

bool TFieldDataLink::Edit() {
  if (CanModify()) TDataLink::Edit();
  // Reports the state, not the success of this call: a link already editing gives true even if
  // CanModify is false.
  return Editing();
}

void TFieldDataLink::Modified() {
  modified_ = true;
  validated_ = false;
}

void TFieldDataLink::Reset() { RecordChanged(nullptr); }

void TFieldDataLink::UpdateRecord() {
  if (!Active()) return;
  // Raises outside editing even with nothing pending; the data set's own deUpdateRecord calls the
  // base method and skips this check.
  DataSet()->CheckEditing();
  TDataLink::UpdateRecord();
}

void TFieldDataLink::ActiveChanged() {
  // Comes first because both handlers may read Field().
  UpdateField();
  modified_ = false;
  validated_ = false;
  if (OnActiveChange) OnActiveChange();
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::EditingChanged() {
  if (OnEditingChange) OnEditingChange();
}

void TFieldDataLink::LayoutChanged() {
  // Field objects may have been made anew.
  UpdateField();
  TDataLink::LayoutChanged();
}

void TFieldDataLink::RecordChanged(TField* field) {
  if (field != nullptr && field != field_) return;
  modified_ = false;
  validated_ = false;
  if (OnDataChange) OnDataChange();
}

void TFieldDataLink::UpdateData() {
  if (!modified_) return;
  // If the handler throws, modified_ stays set and the value remains pending. Without a field the
  // pending mark is dropped unwritten.
  if (field_ != nullptr && OnUpdateData) OnUpdateData();
  modified_ = false;
}
