// The link between a data set and what shows or follows it: a data source
// is registered with one data set and passes the data set's events to its
// data links; a data link keeps its window of BufferCount records inside
// the data set's ring; a master data link follows the master record of a
// detail data set.
//
// Invariants: a data source is in its data set's list exactly while it
// names that data set; a data link is in its source's list exactly while it
// names that source.  Either side takes itself out when it is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "components/base/Component.h"
#include "components/base/DataSet.h"

class TDataLink;

class TDataSource : public TComponent {
 public:
  explicit TDataSource(TComponent* owner = nullptr);
  ~TDataSource() override;

  TDataSet* DataSet() const { return dataSet_; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return enabled_; }
  void SetEnabled(bool value);
  // The data set's state, inactive while disabled or without a data set.
  TDataSetState State() const { return state_; }

  // Controls may put a browsing data set into editing when the user first
  // changes them.
  bool AutoEdit = true;

  std::function<void(TDataSource&)> OnStateChange;
  std::function<void(TDataSource&, TField*)> OnDataChange;
  std::function<void(TDataSource&)> OnUpdateData;

  // From the data set.
  void DataEvent(TDataEvent event, intptr_t info);
  // The largest BufferCount of the active links.
  int32_t LinkBufferCount() const;

  void AddDataLink(TDataLink* link);
  void RemoveDataLink(TDataLink* link);

 private:
  void NotifyLinks(TDataEvent event, intptr_t info);
  TDataSet* dataSet_ = nullptr;
  bool enabled_ = true;
  TDataSetState state_ = dsInactive;
  std::vector<TDataLink*> links_;
};

class TDataLink : public TObject {
 public:
  TDataLink() = default;
  ~TDataLink() override;
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;

  TDataSource* DataSource() const { return source_; }
  void SetDataSource(TDataSource* source);
  TDataSet* DataSet() const { return source_ != nullptr ? source_->DataSet() : nullptr; }
  bool Active() const { return active_; }
  int32_t BufferCount() const { return bufferCount_; }
  void SetBufferCount(int32_t count);
  // The active record's place in this link's window.
  int32_t ActiveRecord() const;
  // How many records of the window hold records.
  int32_t RecordCount() const;
  bool Editing() const { return editing_; }
  bool Edit();
  void UpdateRecord();

  // From the data source.
  void DataEvent(TDataEvent event, intptr_t info);
  void UpdateState();

 protected:
  virtual void ActiveChanged() {}
  virtual void CheckBrowseMode() {}
  virtual void DataSetChanged() { RecordChanged(nullptr); }
  virtual void DataSetScrolled(int32_t) { DataSetChanged(); }
  virtual void EditingChanged() {}
  virtual void LayoutChanged() { DataSetChanged(); }
  virtual void RecordChanged(TField*) {}
  virtual void UpdateData() {}

 private:
  void SetActive(bool value);
  void SetEditing(bool value);
  void UpdateRange();
  TDataSource* source_ = nullptr;
  int32_t bufferCount_ = 1;
  int32_t firstRecord_ = 0;
  bool active_ = false;
  bool editing_ = false;
  bool updating_ = false;
};

// Follows the master record for a detail data set: OnMasterChange runs when
// the master's record or one of the linked fields changes; OnMasterDisable
// when the master closes.
class TMasterDataLink : public TDataLink {
 public:
  explicit TMasterDataLink(TDataSet* detail) : detail_(detail) {}
  const std::string& FieldNames() const { return fieldNames_; }
  void SetFieldNames(const std::string& names);
  // The master's fields named by FieldNames, resolved while active.
  const std::vector<TField*>& Fields() const { return fields_; }
  TDataSet* Detail() const { return detail_; }
  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

 protected:
  void ActiveChanged() override;
  void CheckBrowseMode() override;
  void LayoutChanged() override;
  void RecordChanged(TField* field) override;

 private:
  void ResolveFields();
  TDataSet* detail_;
  std::string fieldNames_;
  std::vector<TField*> fields_;
};
