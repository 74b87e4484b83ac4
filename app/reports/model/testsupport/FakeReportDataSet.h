// An in-memory data set for report runs: rows of named values; a detail
// set shows the rows whose link field equals its master's current value of
// the master field.  Header-only so that the Qt report tests share it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "app/reports/model/frReportEngine.h"

class FakeReportDataSet : public ReportDataSet {
 public:
  using Row = std::map<std::string, std::string>;
  FakeReportDataSet(std::string table, std::vector<Row> rows) : table_(std::move(table)), rows_(std::move(rows)) {}
  void FollowMaster(FakeReportDataSet* master, std::string masterField, std::string field) {
    master_ = master;
    masterField_ = std::move(masterField);
    field_ = std::move(field);
  }
  void First() override {
    pos_ = 0;
    Skip();
  }
  void Next() override {
    ++pos_;
    Skip();
  }
  void Prior() override {
    while (pos_ > 0) {
      --pos_;
      if (Matches()) return;
    }
  }
  bool Eof() override { return pos_ >= rows_.size(); }
  bool Value(const std::string& name, std::string& value) const {
    if (pos_ >= rows_.size() || name.rfind(table_ + ".", 0) != 0) return false;
    auto it = rows_[pos_].find(name.substr(table_.size() + 1));
    if (it == rows_[pos_].end()) return false;
    value = it->second;
    return true;
  }

 private:
  bool Matches() const {
    if (!master_) return true;
    std::string key;
    master_->Value(master_->table_ + "." + masterField_, key);
    return rows_[pos_].at(field_) == key;
  }
  void Skip() {
    while (pos_ < rows_.size() && !Matches()) ++pos_;
  }
  std::string table_;
  std::vector<Row> rows_;
  size_t pos_ = 0;
  FakeReportDataSet* master_ = nullptr;
  std::string masterField_, field_;
};
