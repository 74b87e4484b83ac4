// The template line's language over the solver (see VlnTemplateSolver.h).
#include "language/interpreter/VlnTemplateSolver.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnLinkedFile.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "engine/storage/VlnDataFileFormat.h"
#include "foundation/VlnVariant.h"
#include "foundation/hvCodePage.h"
#include "foundation/hvMemory.h"
#include "language/code/VlnExpressionCode.h"
#include "language/records/VlnLinkedRecordWalk.h"

namespace {

// The solver reads one operand where it is told to and nothing more, and
// gets its flag back however the evaluation ends.
struct SingleOperandScope {
  TVlnSolver& solver;
  uint8_t saved;
  // The old flag is saved before it is set, so nested scopes unwind to whatever the outermost
  // caller had.
  explicit SingleOperandScope(TVlnSolver& s) : solver(s), saved(s.SingleOperand) { solver.SingleOperand = 1; }
  ~SingleOperandScope() { solver.SingleOperand = saved; }
  // A copy's destructor would write the saved flag back while the first scope was still at work.
  SingleOperandScope(const SingleOperandScope&) = delete;
  SingleOperandScope& operator=(const SingleOperandScope&) = delete;
};

// ForEachDetailRecord returns this negated when there is no walk to be had.
constexpr int16_t kNoWalk = 45;
// Evaluate looks for this as the second byte of an operand, after GroupStrings, to set
// PictureFile.
constexpr uint8_t kPictureNameToken = 34;

// The column types that ColumnValue hands on as kInteger, whatever their width.
bool IsIntegerColumn(int type) {
  return type == kTypeSmallInt || type == kTypeByte || type == kTypeRecordId || type == kTypeLink ||
         type == kTypeLongInt || type == kTypeLargeInt;
}

// Solver and accessor failures are negative, a template line's statuses positive: -19 becomes 19,
// and 0 stays 0.
int16_t Positive(int status) { return static_cast<int16_t>(status < 0 ? -status : status); }

}  // namespace

// Runs one operand and sorts its result into integer, float or text. pos counts bytes from 0 and
// the solver's position from 1: with pos 4 the solver starts at 5, and if it stops at 8, three
// bytes were used and pos becomes 7. When the operand is refused with a positive status or as bad
// code, pos and value stay as they were.
int16_t TVlnSolverTemplateLanguage::Evaluate(std::string_view bytes, size_t& pos, bool execute,
                                             TVlnTemplateValue& value) {
  TVlnSolver& solver = *services_.Solver();
  const TVlnCode code(bytes);
  int32_t position = static_cast<int32_t>(pos) + 1;
  TVlnVariant result;
  int status;
  {
    // The block ends right after the evaluation, so the conversion to text further down already
    // runs with the caller's flag.
    SingleOperandScope single(solver);
    int highest = 0;
    status = solver.Evaluate(self_, code, highest, result, execute ? 3 : 1, position);
  }
  // Only a positive status stops here. A negative one goes on, moves pos past the operand and ends
  // as an empty value.
  if (status > 0) return static_cast<int16_t>(status);
  // An operand that used no bytes is reported as bad code, since a caller going on from pos would
  // meet the same byte again.
  if (position <= static_cast<int32_t>(pos) + 1) return kVlnTemplateBadCode;
  value = TVlnTemplateValue{};
  // This looks at the operand's first two bytes, so it must come before pos moves on.
  value.PictureFile = pos + 1 < bytes.size() && static_cast<uint8_t>(bytes[pos]) == CodeByte::GroupStrings &&
                      static_cast<uint8_t>(bytes[pos + 1]) == kPictureNameToken;
  pos = static_cast<size_t>(position - 1);
  if (status < 0 || VlnVarIsNull(result)) return 0;  // no value prints as nothing
  if (result.VType == ValueType::Integer) {
    value.Type = TVlnTemplateValue::kInteger;
    value.Number = VlnVarAsFloat(result);
    return 0;
  }
  if (result.VType == ValueType::Float) {
    value.Type = TVlnTemplateValue::kFloat;
    value.Number = VlnVarAsFloat(result);
    return 0;
  }
  if (result.VType == ValueType::String) {
    value.Text = result.Str;
    return 0;
  }
  // Values of the remaining types are turned into text by the solver. If that fails, pos is
  // already past the operand and value is empty.
  TVlnVariant text;
  if (const int converted = solver.ConvertValue(text, result, ValueType::String, true); converted < 0)
    return Positive(converted);
  if (!VlnVarIsNull(text)) value.Text = text.Str;
  return 0;
}

// pos moves only on success, while number is overwritten even when the read fails.
int16_t TVlnSolverTemplateLanguage::ReadNumber(std::string_view bytes, size_t& pos, int32_t& number) {
  const TVlnCode code(bytes);
  int32_t position = static_cast<int32_t>(pos) + 1;
  int error = 0;
  number = services_.Solver()->ReadIntOperand(code, position, error);
  if (error != 0) return Positive(error);
  pos = static_cast<size_t>(position - 1);
  return 0;
}

// Memos and blobs have reads of their own and are picked out by column type first; the rest arrive
// as a variant. The column counts from 1, and both callers check its range and the relation
// beforehand.
int16_t TVlnSolverTemplateLanguage::ColumnValue(TVlnAccessor& accessor, TVlnRelation& relation, int column,
                                                TVlnTemplateValue& value) {
  value = TVlnTemplateValue{};
  const int type = relation.ColumnType(column);
  if (type == kTypeMemo) {
    std::string text;
    if (const int32_t status = accessor.ReadMemo(column, text, -1); status < 0) return Positive(status);
    value.Type = TVlnTemplateValue::kMemo;
    // Both memo kinds leave here as wide text under the same kMemo type.
    value.Text = hvAnsiToWide(text);
    return 0;
  }
  if (type == kTypeWideMemo) {
    if (const int32_t status = accessor.ReadWideMemo(column, value.Text, -1); status < 0) return Positive(status);
    value.Type = TVlnTemplateValue::kMemo;
    return 0;
  }
  if (type == kTypeBlob) {
    std::vector<uint8_t> bytes;
    if (const int32_t status = accessor.ReadBlob(column, bytes, -1); status < 0) return Positive(status);
    value.Type = TVlnTemplateValue::kBlob;
    value.Bytes.assign(bytes.begin(), bytes.end());
    // An odd picture code: the blob names a file, resolved as every reader
    // of a linked value resolves it (inside the database's folder tree
    // only); a name that is not followed draws nothing.
    if (value.Bytes.size() >= 4 && (static_cast<uint8_t>(value.Bytes[0]) & 1) != 0) {
      // Only a TVlnTable has a storage directory to resolve the name against.
      auto* table = dynamic_cast<TVlnTable*>(&relation);
      // The stored length is capped at the bytes present: a 12-byte blob that claims a name of 20
      // yields 8. The size check above keeps the subtraction from wrapping.
      const size_t length = std::min<size_t>(ThvMemory::ReadWord(bytes.data(), 2), bytes.size() - 4);
      const TVlnLinkedFile linked =
          table ? VlnResolveLinkedFile(table->StorageDirectory(), value.Bytes.substr(4, length)) : TVlnLinkedFile();
      // The four header bytes stay and the resolved path replaces the name; the length word still
      // holds the stored name's length.
      value.Bytes = value.Bytes.substr(0, 4) + (linked.Reason == lfrFollowed ? linked.Path : std::string());
    }
    return 0;
  }
  TVlnVariant field;
  if (const int status = accessor.GetKeyOrFieldValue(relation, 3, column, field); status < 0) return Positive(status);
  if (VlnVarIsNull(field)) return 0;  // an empty text
  if (type == kTypeFloat || IsIntegerColumn(type)) {
    value.Type = type == kTypeFloat ? TVlnTemplateValue::kFloat : TVlnTemplateValue::kInteger;
    value.Number = VlnVarAsFloat(field);
    if (type == kTypeFloat) {
      // Items counts from 0 and columns from 1, so column 3 is Items(2).
      if (const auto* number = dynamic_cast<const TVlnNumberColumnDef*>(relation.GetColumns().Items(column - 1)))
        value.Decimals = number->Decimals;
    }
    return 0;
  }
  if (field.VType == ValueType::String) {
    value.Text = field.Str;
    return 0;
  }
  std::u16string text;
  if (const int16_t status = accessor.GetFieldText(column, text); status < 0) return Positive(status);
  value.Text = text;
  return 0;
}

// Slots 0 and 255 get no accessor, and end as a bad column like a slot without a relation.
int16_t TVlnSolverTemplateLanguage::ReadField(uint8_t slot, uint16_t column, TVlnTemplateValue& value) {
  TVlnAccessor* accessor = slot >= 1 && slot <= 254 ? services_.Solver()->GetAccessor(slot) : nullptr;
  TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
  if (!relation || column < 1 || column > relation->ColumnCount()) return kVlnTemplateBadColumn;
  return ColumnValue(*accessor, *relation, column, value);
}

// Decodes the path, lets the solver walk it, then reads the last column where it ended. pos is
// past the path once it is decoded, even if no record is found.
int16_t TVlnSolverTemplateLanguage::ReadLinkField(std::string_view bytes, size_t& pos, TVlnTemplateValue& value) {
  const TVlnCode code(bytes);
  int32_t position = static_cast<int32_t>(pos) + 1;
  TVlnFieldPath path;
  if (VlnReadCodeFieldPath(code, position, path) != 0) return kVlnTemplateBadColumn;
  pos = static_cast<size_t>(position - 1);
  // A path has one more element than hops: Ort.Name is one hop and two entries, the link column
  // and the column read beyond it.
  TVlnLinkPathEntry entries[kVlnMaxPathHops + 1];
  for (int i = 0; i <= path.Hops; ++i) {
    entries[i].slot = path.Elements[static_cast<size_t>(i)].Slot;
    entries[i].column = static_cast<int16_t>(path.Elements[static_cast<size_t>(i)].Column);
  }
  TVlnSolver& solver = *services_.Solver();
  std::string buffer;
  // A slot still 0 after the call means no accessor was reached, so there is none to read or put
  // back.
  int slot = 0, column = 0;
  const int status = solver.ResolveLinkPath(entries, path.Hops, buffer, slot, column);
  TVlnAccessor* accessor = slot ? solver.GetAccessor(slot) : nullptr;
  TVlnRelation* relation = accessor ? accessor->GetRelation() : nullptr;
  int16_t result;
  // A link that leads to no record is told apart from a path that cannot be resolved.
  if (status == -19) {
    result = kVlnTemplateNoRecord;
  } else if (status < 0 || !relation || column < 1 || column > relation->ColumnCount()) {
    result = kVlnTemplateBadColumn;
  } else {
    // The value must be read before PopState, while the accessor still stands on the linked
    // record.
    result = ColumnValue(*accessor, *relation, column, value);
  }
  // The path moved the reached table's accessor; it goes back.
  if (accessor) accessor->PopState();
  return result;
}

// A file that cannot be opened gives false and leaves bytes alone; an empty one gives true and no
// bytes.
bool TVlnSolverTemplateLanguage::ReadPictureFile(const std::u16string& name, std::string& bytes) {
  std::ifstream in(std::filesystem::path(hvWideToUtf8(name)), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Walks the records linked to the current table's record and calls row for each one the selection
// accepts. Failures come back negative here, unlike in the other methods.
int16_t TVlnSolverTemplateLanguage::ForEachDetailRecord(const std::array<uint8_t, 32>& tableBits,
                                                        std::u16string_view selection,
                                                        const std::function<void()>& row) {
  TVlnSolver& solver = *services_.Solver();
  TVlnDbContext* context = solver.GetDbContext();
  TVlnLocalSession* session = VlnGetLocalSession(services_.SessionNumber());
  // Without a context the current table is 0, which leaves no accessor and ends in the error
  // below.
  const int current = context ? context->GetCurrentTable() : 0;
  TVlnAccessor* accessor = current > 0 ? solver.GetAccessor(current) : nullptr;
  if (!session || !accessor) return -kVlnTemplateBadColumn;
  std::unique_ptr<TVlnLinkedRecordWalk> walk = VlnNewLinkedRecordWalk();
  if (!walk) return -kNoWalk;
  TVlnTableSet tables;
  tables.bits = tableBits;
  TVlnCode condition;
  // An empty selection leaves the condition empty, and the loop then takes every record. Compiling
  // comes before the statistics are reset, so a faulty selection leaves them untouched.
  if (!selection.empty()) {
    TVlnTableSet used;
    const int status = services_.Coder()->CompileText(0, current, std::u16string(selection), condition, used);
    if (status != 0) return static_cast<int16_t>(-Positive(status));
  }
  solver.ResetStatistics(0, tables, false);
  if (const int opened = walk->Open(*session, tables, current, accessor->CurrentRecord()); opened < 0)
    return static_cast<int16_t>(opened);
  // This context comes from the walk, so walk has to outlive the loop.
  TVlnDbContext* rows = walk->Context();
  while (walk->Next()) {
    if (!condition.empty()) {
      uint16_t positions = 0;
      int error = 0;
      // A selection that cannot be tested selects nothing.
      if (!solver.EvaluateConditionIn(self_, condition, positions, error, rows, 3) || error > 0) continue;
    }
    // The condition was given the walk's context as an argument; row has no such argument, so the
    // solver itself is switched for its duration.
    TVlnDbContext* previous = solver.SwapDbContext(rows);
    struct Back {
      TVlnSolver& solver;
      TVlnDbContext* previous;
      // Runs at the end of each pass, also when row throws, so the next condition and the
      // statistics update find the caller's context in place.
      ~Back() { solver.SwapDbContext(previous); }
    } back{solver, previous};
    row();
  }
  solver.UpdateStatistics(tables);
  return 0;
}
