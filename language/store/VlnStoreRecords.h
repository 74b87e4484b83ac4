// The records of the store that are not variables: modules (TVlnEasyUnit),
// procedures (TVlnEasyProc) and the declarations a procedure or class module
// re-creates on every call (TVlnLocalVarDef).
//
// The report block, section table and print settings block are kept per
// module exactly as the print output and compiler hand them over; the store
// never reads inside them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/session/VlnTableSet.h"
#include "foundation/hvObject.h"
#include "language/store/VlnVariable.h"

constexpr int kVlnReportBlockSize = 48;
constexpr int kVlnSectionTableEntries = 9;
constexpr int kVlnPrintSettingsSize = 540;

using TVlnReportBlock = std::array<uint8_t, kVlnReportBlockSize>;
using TVlnSectionTable = std::array<int32_t, kVlnSectionTableEntries>;
using TVlnPrintSettingsBlock = std::array<uint8_t, kVlnPrintSettingsSize>;

// Kinds of declarations (and of variables in program files).
constexpr uint16_t kVlnKindSingle = 1;
constexpr uint16_t kVlnKindArray = 2;
constexpr uint16_t kVlnKindStatistic = 3;
constexpr uint16_t kVlnKindDefined = 4;

struct TVlnLocalVarDef {
  std::string name;
  uint16_t type = 0;
  uint16_t kind = kVlnKindSingle;
  uint8_t flags = 0;  // bit 0: by reference
  TVlnTableSet tableSet;
  TVlnDimensionBlock dimensions;  // kind 2 only
  std::vector<int32_t> handles;   // one per active call, newest last
};
using TVlnLocalVarDefs = std::vector<TVlnLocalVarDef>;

// Module kinds and states.
constexpr uint8_t kVlnUnitModule = 0;
constexpr uint8_t kVlnUnitClassModule = 1;
constexpr uint8_t kVlnUnitJob = 2;
constexpr uint8_t kVlnUnitDeclared = 0;
constexpr uint8_t kVlnUnitCompiling = 1;
constexpr uint8_t kVlnUnitCompiled = 2;

struct TVlnEasyUnit {
  std::string name;      // file name without folder, with extension
  std::string fileName;  // full file name of the source
  std::string tableName;
  std::string className;
  uint8_t kind = kVlnUnitModule;
  TVlnReportBlock reportBlock{};
  TVlnSectionTable sectionTable{};
  TVlnPrintSettingsBlock printSettings{};
  TVlnLocalVarDefs declarations;
  uint8_t state = kVlnUnitDeclared;
};

class TVlnEasyProc : public TObject {
 public:
  uint16_t Flags = 0;  // bit 0: the solver option in force at declaration
  std::string Name;
  uint8_t Module = 0;
  int32_t CodePosition = 0;
  uint16_t ParameterCount = 0;
  uint16_t ResultType = 0;
  TVlnLocalVarDefs Locals;  // the parameters first
};
