// A relation listener for tests, standing in for an accessor: it writes
// every notification it hears into a shared log under its name, can run
// code while notified (to leave the list, say), may refuse an index drop,
// and holds the record lock of the record it edits.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/relations/relation/VlnRelation.h"

class RecordingListener : public IRelationListener {
 public:
  RecordingListener(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(log) {}

  std::function<void()> onNotify;
  // The record being edited, 0 when none.
  int32_t editing = 0;
  bool vetoIndexDrop = false;
  int lockQuestions = 0;

  std::string GetName() override { return name_; }
  void RecordRenumbered(int32_t a, int32_t b) override {
    Hear("renumbered " + std::to_string(a) + "<-" + std::to_string(b));
  }
  void RecordModified(int32_t n) override { Hear("modified " + std::to_string(n)); }
  void RecordsChanged() override { Hear("changed"); }
  void AllRecordsDeleted() override { Hear("all deleted"); }
  void AllowIndexDrop(int slot, bool& allow) override {
    Hear("index drop " + std::to_string(slot) + (allow ? " allowed" : " refused"));
    if (vetoIndexDrop) allow = false;
  }
  void IndexChanged(int slot) override { Hear("index changed " + std::to_string(slot)); }
  bool HoldsRecordLock(int32_t n) override {
    ++lockQuestions;
    return editing != 0 && n == editing;
  }

 private:
  void Hear(const std::string& what) {
    log_.push_back(name_ + ": " + what);
    if (onNotify) onNotify();
  }
  std::string name_;
  std::vector<std::string>& log_;
};
