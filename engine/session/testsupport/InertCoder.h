// A coder whose compile operations all do nothing and succeed: it carries
// only the scanner state of the engine's coder view, for tests that need a
// coder object but no compiled code (the scanner's tests, index choice with
// a solver stand-in).  Tests override what they need.
#pragma once

#include "engine/session/VlnCoder.h"

class InertCoder : public TVlnCoder {
 public:
  void SetErrorAt(int, const std::u16string&, int32_t, const std::u16string&) override {}
  int FindExternalFunction(const std::u16string&) override { return -1; }
  int CodeExpression() override { return 0; }
  int CodeSimpleExpression() override { return 0; }
  int CodeVariable() override { return 0; }
  bool IsSameExpression(int, const std::u16string&, const std::u16string&) override { return false; }
  int Code(int, int, int32_t&, const std::u16string&, const TVlnTableSet&, TVlnCode&, TVlnTableSet&) override {
    return 0;
  }
  int DeclareVariable(int, const std::u16string&, TVlnTableSet&, int&) override { return 0; }
  void ParseVariableDefinition(int, const std::u16string&, TSourceVarRec&) override {}
  int CompileText(int, int, const std::u16string&, TVlnCode&, TVlnTableSet&) override { return 0; }
  int CodeIndexDefinition(const std::u16string&, int, const TVlnTableSet&, TVlnKeyDescription&) override { return 0; }
  int IndexKeyDescriptor(const std::u16string&, int, TVlnKeyDescriptor&) override { return 0; }
  int IndexKeyDescriptorChecked(const std::u16string&, int, TVlnKeyDescriptor&) override { return 0; }
  void DecodeToText(int, const TVlnCode&, int32_t, int32_t, std::u16string&, int32_t&) override {}
  void ReportError(int, const std::u16string&, bool, int32_t, int32_t, const TVlnCode&, int) override {}
  int ResultClass() override { return 0; }
};
