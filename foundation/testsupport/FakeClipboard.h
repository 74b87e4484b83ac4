// A clipboard in memory for the RAM text's tests: it takes every text and
// gives back the last one set.
#pragma once

#include <string>

#include "foundation/VlnRamText.h"

class FakeClipboard : public IClipboard {
 public:
  bool HasUnicodeText() override { return has; }
  std::u16string GetUnicodeText() override { return text; }
  bool SetUnicodeText(const std::u16string& t) override {
    text = t;
    has = true;
    return true;
  }
  bool has = false;
  std::u16string text;
};
