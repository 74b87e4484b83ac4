// The store's saved state on the session's stack and its program-file
// sections; see VlnVariables.h.
//
// Saved state: what the store owns (variables, procedures, module records)
// stays in the store's own lists while it is put aside; the session's stack
// receives a token for it and the plain numbers (frame base, ceiling, highest
// slot, scope entries).  A restore whose token is not on top of the stack is
// a precondition failure, never a silent mix of two programs.
//
// Sections (little-endian; a string is an int32 length and its bytes):
//   variables   int16 count, then per slot 1..count: kind int16 (0 an empty
//               slot, which keeps the handles of later slots), flags byte,
//               name, type u16, module byte, [table set 32 bytes for kinds
//               1, 3, 4 | dimension block 52 bytes for kind 2], and for a
//               constant (flag 16) its value: Integer, Real and Time 8 bytes,
//               Date 4, DateTime 4 + 4, String int32 count and UTF-16 units,
//               an expression-defined variable its definition code.
//   procedures  int16 count, per procedure: name, flags int16, module byte,
//               code position int32, parameter count int16, result type
//               int16, declaration list.
//   modules     int16 count, per module: name, file name, kind byte, report
//               block 48, section table 9 x int32, print settings 540,
//               declaration list.
//   declaration list: entries of name, type int16, kind int16, flags byte,
//               table set 32, [dimension block 52 for kind 2]; an empty name
//               ends it.
#include "foundation/VlnStack.h"
#include "foundation/hvStreamStrings.h"
#include "language/store/VlnVariables.h"

namespace VlnVariables {

namespace {

constexpr int32_t kMaxArrayBytes = 16777216;

void WriteTableSet(ThvStream& stream, const TVlnTableSet& set) {
  stream.WriteBuffer(set.bits.data(), static_cast<int32_t>(set.bits.size()));
}

TVlnTableSet ReadTableSet(ThvStream& stream) {
  TVlnTableSet set;
  stream.ReadBuffer(set.bits.data(), static_cast<int32_t>(set.bits.size()));
  return set;
}

void WriteBlock(ThvStream& stream, const TVlnDimensionBlock& block) {
  const auto bytes = block.ToBytes();
  stream.WriteBuffer(bytes.data(), kVlnDimensionBlockSize);
}

// A block that describes a buffer the store can hold: 1..10 dimensions,
// bounds not negative, sizes that agree with the type and at most 16 MB.
TVlnDimensionBlock ReadBlock(ThvStream& stream, uint16_t type) {
  std::array<uint8_t, kVlnDimensionBlockSize> bytes{};
  stream.ReadBuffer(bytes.data(), kVlnDimensionBlockSize);
  const TVlnDimensionBlock block = TVlnDimensionBlock::FromBytes(bytes.data());
  bool valid = block.dimensions >= 1 && block.dimensions <= kVlnMaxDimensions;
  int64_t count = 1;
  for (int d = 0; valid && d < block.dimensions; ++d) {
    valid = block.bounds[static_cast<size_t>(d)] >= 0;
    count *= static_cast<int64_t>(block.bounds[static_cast<size_t>(d)]) + 1;
    valid = valid && count <= kMaxArrayBytes * 8LL;
  }
  valid = valid && block.elementSize == VlnArrayElementSize(type) &&
          block.bufferSize == VlnArrayBufferSize(type, count) && block.bufferSize <= kMaxArrayBytes;
  if (!valid) throw EStreamError("Bad dimension block");
  return block;
}

}  // namespace

void TVlnVariables::PushWord(uint32_t value) { Stack()->Push(&value, sizeof value); }

uint32_t TVlnVariables::PopWord() {
  uint32_t value = 0;
  Stack()->Pop(&value, sizeof value);
  return value;
}

// --- saved state -------------------------------------------------------------------------

void TVlnVariables::SaveProcsAndUnits() {
  auto saved = std::make_unique<SavedProgram>();
  saved->token = nextToken_++;
  saved->procedures = std::move(procedures_);
  saved->units = std::move(units_);
  procedures_.clear();
  units_.clear();
  units_.reserve(kVlnMaxUnits);
  PushWord(saved->token);
  savedPrograms_.push_back(std::move(saved));
}

void TVlnVariables::RestoreProcsAndUnits() {
  hvCheckPrecondition(!savedPrograms_.empty() && Stack()->TopSize() == sizeof(uint32_t),
                      "No saved procedures and modules on the stack");
  uint32_t token = 0;
  Stack()->Pop(&token, sizeof token);
  if (token != savedPrograms_.back()->token) {
    Stack()->Push(&token, sizeof token);
    hvCheckPrecondition(false, "The stack's top is not the store's saved program");
  }
  ClearUnits();
  ClearProcedures();
  std::unique_ptr<SavedProgram> saved = std::move(savedPrograms_.back());
  savedPrograms_.pop_back();
  procedures_ = std::move(saved->procedures);
  units_ = std::move(saved->units);
}

void TVlnVariables::SaveLocals() {
  auto saved = std::make_unique<SavedLocals>();
  saved->token = nextToken_++;
  saved->slots.assign(slots_.begin() + 1, slots_.begin() + 1 + highest_);
  std::fill(slots_.begin() + 1, slots_.begin() + 1 + highest_, nullptr);
  Changed();
  PushWord(saved->token);
  PushWord(highest_);
  PushWord(frameBase_);
  PushWord(ceiling_);
  savedLocals_.push_back(std::move(saved));
  highest_ = 0;
  frameBase_ = kVlnNoFrame;
  ceiling_ = kVlnNoFrame;
}

void TVlnVariables::RestoreLocals() {
  hvCheckPrecondition(!savedLocals_.empty(), "No saved variables on the stack");
  ReleaseAbove();
  const auto ceiling = static_cast<uint16_t>(PopWord());
  const auto frameBase = static_cast<uint16_t>(PopWord());
  const auto highest = static_cast<uint16_t>(PopWord());
  const uint32_t token = PopWord();
  hvCheckPrecondition(token == savedLocals_.back()->token, "The stack's top is not the store's saved variables");
  FreeVariables();
  std::unique_ptr<SavedLocals> saved = std::move(savedLocals_.back());
  savedLocals_.pop_back();
  std::copy(saved->slots.begin(), saved->slots.end(), slots_.begin() + 1);
  Changed();
  highest_ = highest;
  frameBase_ = frameBase;
  ceiling_ = ceiling;
}

void TVlnVariables::PushScope() {
  const auto count = static_cast<uint16_t>(scope_.size());
  const auto module = static_cast<uint16_t>(currentUnit_);
  Stack()->Push(&module, sizeof module);
  if (count > 0) {
    std::vector<int16_t> reversed(scope_.rbegin(), scope_.rend());
    Stack()->Push(reversed.data(), static_cast<uint32_t>(count * sizeof(int16_t)));
  }
  Stack()->Push(&count, sizeof count);
}

void TVlnVariables::PopScope() {
  uint16_t count = 0;
  Stack()->Pop(&count, sizeof count);
  std::vector<int16_t> reversed(count);
  if (count > 0) Stack()->Pop(reversed.data(), static_cast<uint32_t>(count * sizeof(int16_t)));
  uint16_t module = 0;
  Stack()->Pop(&module, sizeof module);
  scope_.assign(reversed.rbegin(), reversed.rend());
  currentUnit_ = static_cast<int16_t>(module);
}

void TVlnVariables::SaveProgramState() {
  SaveProcsAndUnits();
  PushWord(frameBase_);
  PushWord(ceiling_);
  PushWord(highest_);
  Changed();
  frameBase_ = kVlnNoFrame;
  ceiling_ = kVlnNoFrame;
}

void TVlnVariables::RestoreProgramState() {
  frameBase_ = static_cast<uint16_t>(PopWord());
  ReleaseAbove();
  Changed();
  ceiling_ = static_cast<uint16_t>(PopWord());
  frameBase_ = static_cast<uint16_t>(PopWord());
  RestoreProcsAndUnits();
}

// --- program sections --------------------------------------------------------------------

void TVlnVariables::SaveLocalDefs(ThvStream& stream, const TVlnLocalVarDefs& definitions) {
  for (const TVlnLocalVarDef& d : definitions) {
    VlnWriteProgramString(stream, d.name);
    hvWriteU16(stream, d.type);
    hvWriteU16(stream, d.kind);
    hvWriteU8(stream, d.flags);
    WriteTableSet(stream, d.tableSet);
    if (d.kind == kVlnKindArray) WriteBlock(stream, d.dimensions);
  }
  VlnWriteProgramString(stream, std::string());
}

void TVlnVariables::LoadLocalDefs(ThvStream& stream, TVlnLocalVarDefs& definitions) {
  definitions.clear();
  for (;;) {
    TVlnLocalVarDef d;
    d.name = VlnReadProgramString(stream);
    if (d.name.empty()) return;
    d.type = hvReadU16(stream);
    d.kind = hvReadU16(stream);
    if (d.kind < kVlnKindSingle || d.kind > kVlnKindDefined) throw EStreamError("Bad declaration kind");
    d.flags = hvReadU8(stream);
    d.tableSet = ReadTableSet(stream);
    if (d.kind == kVlnKindArray) d.dimensions = ReadBlock(stream, d.type);
    definitions.push_back(std::move(d));
  }
}

int TVlnVariables::SaveVariables(ThvStream& stream) const {
  try {
    hvWriteU16(stream, highest_);
    for (int slot = 1; slot <= highest_; ++slot) {
      const TVlnVariable* v = slots_[static_cast<size_t>(slot)];
      if (!v) {
        hvWriteU16(stream, 0);
        hvWriteU8(stream, 0);
        continue;
      }
      hvWriteU16(stream, static_cast<uint16_t>(VariableKind(v)));
      hvWriteU8(stream, v->Flags());
      v->SaveDefinition(stream);
      if (v->Flags() & kVlnVarConstant) v->SaveValue(stream);
    }
  } catch (const std::exception&) {
    return vleWriteError;
  }
  return 0;
}

int TVlnVariables::LoadVariables(ThvStream& stream) {
  FreeVariables();
  try {
    const auto count = static_cast<int16_t>(hvReadU16(stream));
    if (count < 0 || count > kVlnMaxVariables) return vleReadError;
    for (int slot = 1; slot <= count; ++slot) {
      const uint16_t kind = hvReadU16(stream);
      const uint8_t flags = hvReadU8(stream);
      if (kind == 0) continue;
      if (kind > kVlnKindDefined) return vleReadError;
      std::string name = VlnReadProgramString(stream);
      const uint16_t type = hvReadU16(stream);
      const uint8_t module = hvReadU8(stream);
      std::unique_ptr<TVlnVariable> v;
      if (kind == kVlnKindArray) {
        if (type == ValueType::None || type == ValueType::OleObject || type == ValueType::IntList ||
            type == kVlnTypeAny || type == ValueType::Null) {
          return vleReadError;
        }
        const TVlnDimensionBlock block = ReadBlock(stream, type);
        v = std::make_unique<TVlnArrayVariable>(std::move(name), type, block, false);
      } else {
        std::unique_ptr<TVlnSingleVariable> single;
        if (kind == kVlnKindSingle && TVlnUserAggregate::IsKey(name)) {
          single = std::make_unique<TVlnUserAggregate>(std::move(name), type);
        } else if (kind == kVlnKindSingle) {
          single = std::make_unique<TVlnSingleVariable>(std::move(name), type, flags);
        } else if (kind == kVlnKindStatistic) {
          single = std::make_unique<TVlnStatisticFunction>(std::move(name), type);
        } else {
          auto defined = std::make_unique<TVlnDefVariable>(std::move(name));
          defined->SetResultType(type);
          single = std::move(defined);
        }
        single->SetTableSet(ReadTableSet(stream));
        v = std::move(single);
      }
      v->SetFlags(flags);
      v->SetModule(module);
      if (flags & kVlnVarConstant) v->LoadValue(stream);
      Changed();
      slots_[static_cast<size_t>(slot)] = v.release();
      highest_ = static_cast<uint16_t>(slot);
    }
    Changed();
    highest_ = static_cast<uint16_t>(count);
  } catch (const std::exception&) {
    return vleReadError;
  }
  return 0;
}

int TVlnVariables::SaveProcedures(ThvStream& stream) const {
  try {
    hvWriteU16(stream, static_cast<uint16_t>(procedures_.size()));
    for (const auto& p : procedures_) {
      VlnWriteProgramString(stream, p->Name);
      hvWriteU16(stream, p->Flags);
      hvWriteU8(stream, p->Module);
      hvWriteI32(stream, p->CodePosition);
      hvWriteU16(stream, p->ParameterCount);
      hvWriteU16(stream, p->ResultType);
      SaveLocalDefs(stream, p->Locals);
    }
  } catch (const std::exception&) {
    return vleWriteError;
  }
  return 0;
}

int TVlnVariables::LoadProcedures(ThvStream& stream) {
  ClearProcedures();
  try {
    const auto count = static_cast<int16_t>(hvReadU16(stream));
    if (count < 0 || count > kVlnMaxProcedures) return vleReadError;
    for (int i = 0; i < count; ++i) {
      auto p = std::make_unique<TVlnEasyProc>();
      p->Name = VlnReadProgramString(stream);
      p->Flags = hvReadU16(stream);
      p->Module = hvReadU8(stream);
      p->CodePosition = hvReadI32(stream);
      p->ParameterCount = hvReadU16(stream);
      p->ResultType = hvReadU16(stream);
      LoadLocalDefs(stream, p->Locals);
      if (p->ParameterCount > p->Locals.size()) return vleReadError;
      procedures_.push_back(std::move(p));
    }
  } catch (const std::exception&) {
    return vleReadError;
  }
  return 0;
}

int TVlnVariables::SaveUnits(ThvStream& stream) const {
  try {
    hvWriteU16(stream, static_cast<uint16_t>(units_.size()));
    for (const TVlnEasyUnit& u : units_) {
      VlnWriteProgramString(stream, u.name);
      VlnWriteProgramString(stream, u.fileName);
      hvWriteU8(stream, u.kind);
      stream.WriteBuffer(u.reportBlock.data(), kVlnReportBlockSize);
      for (int32_t position : u.sectionTable) hvWriteI32(stream, position);
      stream.WriteBuffer(u.printSettings.data(), kVlnPrintSettingsSize);
      SaveLocalDefs(stream, u.declarations);
    }
  } catch (const std::exception&) {
    return vleWriteError;
  }
  return 0;
}

int TVlnVariables::LoadUnits(ThvStream& stream) {
  ClearUnits();
  try {
    const auto count = static_cast<int16_t>(hvReadU16(stream));
    if (count < 0 || count > kVlnMaxUnits) return vleReadError;
    for (int i = 0; i < count; ++i) {
      TVlnEasyUnit u;
      u.name = VlnReadProgramString(stream);
      u.fileName = VlnReadProgramString(stream);
      u.kind = hvReadU8(stream);
      stream.ReadBuffer(u.reportBlock.data(), kVlnReportBlockSize);
      for (int32_t& position : u.sectionTable) position = hvReadI32(stream);
      stream.ReadBuffer(u.printSettings.data(), kVlnPrintSettingsSize);
      LoadLocalDefs(stream, u.declarations);
      u.state = kVlnUnitCompiled;
      units_.push_back(std::move(u));
    }
  } catch (const std::exception&) {
    return vleReadError;
  }
  return 0;
}

}  // namespace VlnVariables
