// A relation for tests whose records live in memory and whose indexes are
// real index files in a directory of the operating system's file system.
// It supplies what the abstract relation needs to create, build, open and
// drop indexes: index slots, the records, a directory and a capacity.
// System indexes get their key descriptors from systemDescriptors, as the
// engine table takes them from its data file.
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/relations/relation/VlnIndexFile.h"
#include "engine/relations/testsupport/FakeRelation.h"
#include "engine/storage/VlnClientStorage.h"
#include "engine/storage/VlnPageMan.h"
#include "engine/storage/hvOSFileSystem.h"

class MemoryRelation : public FakeRelation {
 public:
  MemoryRelation(TVlnServices* services, TVlnPageManager& pageManager, std::string directory)
      : FakeRelation(services, "Kunden.dat"), pageManager_(pageManager), directory_(std::move(directory)) {}

  std::vector<std::vector<uint8_t>> records;
  std::map<std::string, TVlnKeyDescriptor> systemDescriptors;
  int32_t capacity = 100;

  // Appends a record filled by the caller from a zeroed buffer.
  template <typename F>
  void Add(F fill) {
    std::vector<uint8_t> r(RecordBuffer().size(), 0);
    fill(r.data());
    records.push_back(std::move(r));
  }
  // Puts an index of that name into a slot as the engine table does when it
  // opens its index list.
  int Attach(const std::string& name) { return TVlnRelation::AddIndex(name); }

  TVlnIndexFile* GetIndex(int slot) override {
    return slot >= 0 && slot < 50 ? slots_[static_cast<size_t>(slot)].get() : nullptr;
  }
  int AddIndex(const std::string& name) override { return TVlnRelation::AddIndex(name); }
  int16_t OpenIndex(int slot, const std::string& name) override {
    auto index = std::make_unique<TVlnIndexFile>(std::make_unique<TVlnClientStorage>(pageManager_, 1, &fs_));
    VlnIndexSetLevel(*index, level);
    VlnIndexSetKind(*index, static_cast<uint8_t>(ClassifyFileName(name)));
    index->IndexName = name;
    GetIndexFilePath(name, index->FileName);
    index->Compare = &TVlnRelation::TreeCompare;
    index->Ascending = &TVlnRelation::TreeAscending;
    index->Search = &TVlnRelation::TreeSearch;
    index->CompareData = this;
    auto known = systemDescriptors.find(name);
    if (known != systemDescriptors.end()) VlnIndexSetDescriptor(*index, known->second);
    slots_[static_cast<size_t>(slot)] = std::move(index);
    return 0;
  }
  void CloseIndex(int slot) override {
    if (slot >= 0 && slot < 50) slots_[static_cast<size_t>(slot)].reset();
  }
  void GetIndexFilePath(const std::string& name, std::string& path) override {
    TVlnRelation::GetIndexFilePath(name, path);
  }
  void GetDirectory(int, std::string& directory) override { directory = directory_ + "/"; }
  ThvFileSystem* GetFileSystem(int) override { return &fs_; }
  int32_t GetCapacity() override { return capacity; }
  int32_t GetRecordCount() override { return static_cast<int32_t>(records.size()); }
  int16_t ReadRecord(int32_t n, uint8_t* record) override {
    if (n < 1 || n > static_cast<int32_t>(records.size())) return -19;
    const auto& r = records[static_cast<size_t>(n - 1)];
    std::copy(r.begin(), r.end(), record);
    return 0;
  }
  int16_t IndexFirst(int slot, uint8_t* key) override { return TVlnRelation::IndexFirst(slot, key); }
  int16_t IndexNext(int slot, uint8_t* key) override { return TVlnRelation::IndexNext(slot, key); }
  int16_t IndexLast(int slot, uint8_t* key) override { return TVlnRelation::IndexLast(slot, key); }
  int16_t IndexPrior(int slot, uint8_t* key) override { return TVlnRelation::IndexPrior(slot, key); }
  int16_t ReleaseWriteLock() override { return 0; }
  int16_t InitRecord(uint8_t* record) override {
    std::fill(record, record + RecordBuffer().size(), uint8_t{0});
    return 0;
  }
  // Gives the record the next auto-number (one above the highest) and
  // returns its record number.  The index files are not updated.
  int32_t AppendRecord(uint8_t* record, TVlnBlobDataList*) override {
    int32_t highest = 0;
    for (const auto& r : records) {
      int32_t id = 0;
      GetIdValue(r.data(), id);
      highest = std::max(highest, id);
    }
    PutIdValue(record, highest + 1);
    records.emplace_back(record, record + RecordBuffer().size());
    return static_cast<int32_t>(records.size());
  }
  int16_t GetTextById(int32_t autoNumber, std::u16string& text) override {
    text.clear();
    for (const auto& r : records) {
      int32_t id = 0;
      GetIdValue(r.data(), id);
      if (id == autoNumber) {
        KeyToText(r.data(), IdSlot, text);
        return 0;
      }
    }
    return -19;
  }

 private:
  TVlnPageManager& pageManager_;
  std::string directory_;
  ThvOSFileSystem fs_;
  std::array<std::unique_ptr<TVlnIndexFile>, 50> slots_;
};
