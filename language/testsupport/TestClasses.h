// Test classes of the language layer: a class whose objects count their
// destruction and remember their last call, members made from names, and a
// fixture that gives each test a fresh class registry holding "Fahrzeug"
// (id 1000) and "Auto" (id 1001, derived from "Fahrzeug").
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/session/VlnValueTypes.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnEasyObject.h"
#include "language/scanner/UserStackBuilder.h"

namespace vln_test {

// Objects report into an ObjectLog that the test owns, so a test can still read what happened to
// an object after it is gone. A TTestClass passes its log pointer to each object it creates;
// Invoke overwrites the last call's data there and the destructor adds to the count. The log must
// therefore outlive the objects, and a null log turns recording off.
struct ObjectLog {
  int destroyed = 0;
  int32_t lastMember = -1;
  uint8_t lastRead = 255;
  bool lastExecute = false;
  // Stays -1 until a call is recorded, and is also -1 when the frame has no entry 1.
  int64_t lastFrameHandle = -1;
  // Set by the test, not by the object: it makes member 0 append 400 dots to its text.
  bool longText = false;
};

class TTestObject : public TEasyObject {
 public:
  TTestObject(uint16_t session, uint16_t classId, ObjectLog* log) : TEasyObject(session, classId), log_(log) {}
  ~TTestObject() override {
    if (log_) ++log_->destroyed;
  }
  // Records the call; member 0 writes "<class id>#<handle in the frame>"
  // into the result slot.
  int16_t Invoke(int32_t member, TUserStackBuilder& frame, bool execute, uint8_t read) override {
    if (log_) {
      log_->lastMember = member;
      log_->lastRead = read;
      log_->lastExecute = execute;
      const TUserStackEntry* self = frame.Entry(1);
      log_->lastFrameHandle = self ? self->Integer : -1;
    }
    TUserStackEntry* result = frame.Entry(0);
    if (member == 0 && result && result->Type == kUserStackWideText) {
      std::string text = std::to_string(ClassId()) + "#" + std::to_string(frame.Entry(1)->Integer);
      if (log_ && log_->longText) text.append(400, '.');
      std::u16string wide(text.begin(), text.end());
      // One place is kept for the terminating zero. With longText, "1001#5" grows to 406
      // characters; a TextRoom of 256 takes 255 of them.
      size_t n = std::min(wide.size(), result->TextRoom - 1);
      std::copy(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(n), result->Text);
      result->Text[n] = 0;
    }
    // The member number comes back as the status, so member 3 returns 3.
    return static_cast<int16_t>(member);
  }

 private:
  ObjectLog* log_;
};

inline TMemberAttributesList MemberList(const std::vector<std::string>& names) {
  TMemberAttributesList list;
  // Numbering starts at 1, so no listed name gets member 0, which Invoke treats specially.
  int32_t number = 1;
  for (const std::string& name : names) {
    TMemberAttributes m;
    m.Number = number++;
    m.Name = name;
    list.push_back(m);
  }
  return list;
}

class TTestClass : public TEasyObjectClass {
 public:
  TTestClass(const std::string& name, const std::vector<std::string>& members, const std::string& ancestor = "",
             ObjectLog* log = nullptr, bool makesObjects = true)
      : TEasyObjectClass(name, MemberList(members), ancestor), log_(log), makesObjects_(makesObjects) {}
  TEasyObject* CreateObject(uint16_t session, uint16_t classId) override {
    return makesObjects_ ? new TTestObject(session, classId, log_) : nullptr;
  }

 private:
  ObjectLog* log_;
  bool makesObjects_;
};

constexpr uint16_t kFahrzeug = 1000;
constexpr uint16_t kAuto = 1001;

class LanguageClassesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VlnEndLanguageObjects();
    VlnStartLanguageObjects();
    // Registered first because the ids follow the order of registration; without a log, its
    // objects record nothing.
    ASSERT_EQ(VlnRegisterEasyClass(std::make_unique<TTestClass>("Fahrzeug", std::vector<std::string>{"Raeder"})),
              kFahrzeug);
    ASSERT_EQ(VlnRegisterEasyClass(
                  std::make_unique<TTestClass>("Auto", std::vector<std::string>{"Marke"}, "Fahrzeug", &log)),
              kAuto);
  }
  void TearDown() override { VlnEndLanguageObjects(); }

  ObjectLog log;
};

}  // namespace vln_test
