// Record sections and the table statements of the interpreter: a section's
// body runs once for every record of its table that satisfies its
// condition; "table", "setaccess", "selection" and "aggregates" change what
// the following sections walk.
//
// Invariants:
// - A section walks its records in the table's current order (the same
//   accessor walk as the record functions) and gives the accessor's state
//   and the relation's read lock back on every path; a section over linked
//   tables gives every accessor of the context its state back.
// - A section walks the tables of its record and those of the relation
//   list (the link model's tables).
// - A section whose tables are all empty does nothing, except a data part:
//   it walks its primary table then.  A table that is not open in the
//   session is error 58.  A section over one table walks its accessor; over more than one it walks the rows of the linked-record
//   walk the SQL layer registers (VlnLinkedRecordWalk.h), in the program's
//   context, and without one it ends with error 82 naming "sub" rather than
//   walking the wrong rows.
// - A sorted section first collects the key of each qualifying row (from
//   the primary table's record) with the record numbers of the accessors
//   the row positions in the session's sorter, then puts the accessors back
//   on each row in key order and runs the body (equal keys in walk order).
// - The condition is checked before the first record is read, so a faulty
//   condition reads no record.
#include <algorithm>
#include <climits>
#include <functional>
#include <memory>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "engine/session/VlnTableSet.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnErrors.h"
#include "foundation/VlnSort.h"
#include "foundation/hvMemory.h"
#include "foundation/hvCodePage.h"
#include "language/code/VlnCodeBytes.h"
#include "language/code/VlnExpressionCode.h"
#include "language/compiler/VlnRelationList.h"
#include "language/print/VlnPrintOut.h"
#include "language/records/VlnLinkedRecordWalk.h"
#include "language/values/VlnValueComparison.h"
#include "language/interpreter/VlnInterpreter.h"
#include "language/statements/VlnStatementCode.h"
#include "language/store/VlnVariables.h"

namespace {

constexpr int kErrorNotOpen = 58;
constexpr int kErrorUnexpected = 82;
constexpr int kErrorTypeMismatch = 44;
constexpr int kErrorNoIndex = 36;
constexpr int kErrorStopped = 9999;
// The first bytes of an assignment list that name its table.
constexpr uint8_t kCodeTableReference = 69;
constexpr uint8_t kCodeField = 185;

// Gives the accessor's pushed state back when the walk ends.
class AccessorState {
 public:
  explicit AccessorState(TVlnAccessor& accessor) : accessor_(accessor) { accessor_.PushState(); }
  ~AccessorState() { accessor_.PopState(); }
  AccessorState(const AccessorState&) = delete;
  AccessorState& operator=(const AccessorState&) = delete;

 private:
  TVlnAccessor& accessor_;
};

std::vector<int> SlotsOf(const TVlnTableSet& set) {
  std::vector<int> slots;
  for (int slot = 1; slot < 256; ++slot) {
    if (VlnSetContains(set, slot)) slots.push_back(slot);
  }
  return slots;
}

// The link tree leaves out a table whose side of a link has no index over
// the link's columns, and the plan would then pair every row of it with
// every row of the others.  For each link between two of the section's
// tables whose far side would hang below the primary table but has no such
// index, a temporary one is made and the tree rebuilt.  0, or error 58 with
// the table's name when the index cannot be made.
int EnsureLinkIndexes(TVlnLocalSession& session, int primary, TVlnTableSet tables, std::u16string& argument) {
  TVlnAdlModel* model = session.LinkModel();
  if (!model || primary <= 0) return 0;
  VlnSetInclude(tables, primary);
  model->SetPrimaryTable(primary);
  // Each round attaches at least one more table or ends.
  for (int round = 0; round < model->GetLinkCount(); ++round) {
    bool made = false;
    for (int n = 1; n <= model->GetLinkCount(); ++n) {
      const TVlnLinkRecord* link = model->Link(n);
      if (!link || !VlnSetContains(tables, link->leftTable) || !VlnSetContains(tables, link->rightTable)) continue;
      const struct {
        int child, parent;
        const TVlnShortKeyDescriptor& fields;
      } sides[] = {{link->leftTable, link->rightTable, link->leftFields},
                   {link->rightTable, link->leftTable, link->rightFields}};
      for (const auto& side : sides) {
        const bool parentInTree = side.parent == primary || model->GetParentTable(side.parent) != 0;
        if (side.child == primary || model->GetParentTable(side.child) != 0 || !parentInTree) continue;
        TVlnRelation* relation = session.GetRelation(side.child);
        if (!relation || relation->FindIndexByDescriptor(side.fields, false, false) >= 0) continue;
        if (relation->FindIndexByDescriptor(side.fields, true, true) < 0) {
          std::string name;
          relation->GetTableName(name);
          argument = hvAnsiToWide(name);
          return kErrorNotOpen;
        }
        made = true;
        break;
      }
    }
    if (!made) break;
    model->SetPrimaryTable(primary);
  }
  return 0;
}

}  // namespace

int TVlnInterpreter::SectionCondition(const TVlnSectionRecord& record, TVlnCode& condition, TVlnTableSet& tables,
                                      std::u16string& argument) {
  TVlnSolver& solver = *services_.Solver();
  if (!record.Dynamic) {
    condition = record.Condition;
    return 0;
  }
  std::u16string text;
  if (record.Selection) {
    text = selection_;
  } else {
    TVlnCode expression;
    TVlnTableSet used{};
    int status = services_.Coder()->CompileText(0, CurrentTableSlot(), hvAnsiToWide(record.Condition), expression, used);
    if (status < 0) return -status;
    TVlnVariant value;
    status = solver.Execute(SelfHandle, expression, value);
    if (status > 0) {
      argument = solver.ErrorText;
      return status;
    }
    if (value.VType != ValueType::String) {
      argument = hvAnsiToWide(VlnTypeName(value.VType) + "->String");
      return kErrorTypeMismatch;
    }
    text = value.Str;
  }
  condition.clear();
  if (text.empty()) return 0;
  TVlnTableSet used{};
  const int status = services_.Coder()->CompileText(0, CurrentTableSlot(), text, condition, used);
  if (status < 0) {
    argument = text;
    return -status;
  }
  VlnSetUnion(tables, used);
  return 0;
}

int TVlnInterpreter::CurrentTableSlot() const {
  TVlnDbContext* context = services_.Solver()->GetDbContext();
  return context ? context->GetCurrentTable() : 0;
}

int TVlnInterpreter::RunSection(const TVlnCode& code, const TVlnStatementInstruction& instruction,
                                std::u16string& argument, bool& exited) {
  const int error = WalkSection(code, instruction, argument, exited);
  // A stop inside the section (a halt, ST, the application's stop) ends
  // its walk; the program stops with it only while its user-break test is
  // on.  With the test switched off (NB 1) it goes on after the section.
  if (services_.AbortFlag() != 0) {
    TVlnLocalSession* session = Session();
    if (session && !session->BreakAllowed.load()) {
      services_.SetAbortFlag(0);
      stopped_ = false;
      if (error == kErrorStopped) {
        argument.clear();
        return 0;
      }
    }
  }
  return error;
}

int TVlnInterpreter::WalkSection(const TVlnCode& code, const TVlnStatementInstruction& instruction,
                                 std::u16string& argument, bool& exited) {
  exited = false;
  const TVlnSectionRecord& record = instruction.Section;
  TVlnSolver& solver = *services_.Solver();
  TVlnTableSet tables = record.Tables;
  VlnSetUnion(tables, record.ConditionTables);
  // The tables the relation list linked belong to every section's rows.
  if (TVlnDbContext* current = solver.GetDbContext(); current && current->Session() && current->Session()->LinkModel())
    VlnSetUnion(tables, current->Session()->LinkModel()->RequestedTables());
  TVlnCode condition;
  if (const int status = SectionCondition(record, condition, tables, argument); status != 0) return status;
  // A data part is the record part of its table: it steps through the
  // records even when none of its lines reads a column, rather than
  // running nothing (and hiding its lines' errors).
  if (record.Main && record.Selection && record.PrimarySlot != 0 && VlnSetIsEmpty(tables))
    VlnSetInclude(tables, record.PrimarySlot);
  const std::vector<int> slots = SlotsOf(tables);
  if (slots.empty()) return 0;
  for (int slot : slots) {
    if (!solver.GetAccessor(slot)) {
      argument = hvAnsiToWide(std::to_string(slot));
      return kErrorNotOpen;
    }
  }
  TVlnDbContext* context = solver.GetDbContext();
  if (!condition.empty()) {
    // A condition that cannot run stops before any record is read.
    const int checked = solver.TestCondition(SelfHandle, condition, 2);
    if (checked < 0) {
      argument = solver.ErrorText;
      return -checked;
    }
  }
  const int previousTable = context ? context->GetCurrentTable() : 0;
  const int primary = record.PrimarySlot != 0 && VlnSetContains(tables, record.PrimarySlot) ? record.PrimarySlot
                      : VlnSetContains(tables, previousTable)                                 ? previousTable
                                                                                              : slots.front();
  solver.ResetStatistics(0, tables, false);
  // One row: the condition, then the body with the primary table current.
  // 0 goes on; anything else ends the walk (error, or exited set).
  // Whether the current row satisfies the condition; error set when the
  // condition fails.
  auto qualifies = [&](int& error) -> bool {
    error = 0;
    if (condition.empty()) return true;
    uint16_t positions = 0;
    const bool holds = solver.EvaluateCondition(SelfHandle, condition, positions, error, 3);
    if (error < 0) error = -error;
    if (error > 0) argument = solver.ErrorText;
    return error == 0 && holds;
  };
  const bool grouped = record.Main && reportCode_ && groupTest_;
  // The body's instructions, and the decoded forms kept beside them, are
  // read at the first record and kept for the others: this run holds the
  // code unchanged until the walk is over.
  bool firstRecord = true;
  auto body = [&]() -> int {
    if (grouped) {
      if (const int error = GroupChange(false, argument); error != 0) return error;
    }
    // A page the row's first line would break happens before the row is
    // counted: the footer shows the rows of its own page, and the new
    // page's statistics start with this row.
    if (const int error = PageBreakIfFull(argument); error != 0) return error;
    if (const int status = solver.UpdateStatistics(tables); status < 0) {
      argument = solver.ErrorText;
      return -status;
    }
    if (context) context->SetCurrentTable(primary);
    const int error = Execute(code, instruction.BodyPosition, TVlnTableSet{}, !firstRecord);
    firstRecord = false;
    if (context) context->SetCurrentTable(previousTable);
    if (error != 0) {
      argument = lastErrorArgument_;
      return error;
    }
    exited = lastEnd_ == TVlnRunEnd::Exit || lastEnd_ == TVlnRunEnd::Return;
    return 0;
  };
  auto row = [&]() -> int {
    int error = 0;
    return qualifies(error) ? body() : error;
  };
  if (slots.size() > 1) {
    if (!context) {
      argument = u"sub";
      return kErrorUnexpected;
    }
    // The walk moves, orders and ranges the context's accessors; each gets
    // its state back when the walk is over (after the walk has ended).
    std::vector<std::unique_ptr<AccessorState>> states;
    for (int i = 0; i < context->Count(); ++i) {
      if (TVlnAccessor* a = context->GetAccessorAt(i)) states.push_back(std::make_unique<AccessorState>(*a));
    }
    std::unique_ptr<TVlnLinkedRecordWalk> rows = VlnNewLinkedRecordWalk();
    if (!rows) {
      argument = u"sub";
      return kErrorUnexpected;
    }
    if (TVlnLocalSession* session = context->Session()) {
      const int current = context->GetCurrentTable() > 0 ? context->GetCurrentTable() : primary;
      if (const int error = EnsureLinkIndexes(*session, current, tables, argument); error != 0) return error;
    }
    if (const int opened = rows->OpenIn(*context, tables); opened != 0) return opened;
    int error = 0;
    if (record.Sorted) {
      // A row is the records of every table of the context at that point of
      // the walk; the key comes from the primary table's record.
      std::vector<TVlnAccessor*> positioned;
      for (int i = 0; i < context->Count(); ++i) {
        if (TVlnAccessor* a = context->GetAccessorAt(i)) positioned.push_back(a);
      }
      TVlnAccessor* primaryAccessor = solver.GetAccessor(primary);
      if (!primaryAccessor) return kErrorNotOpen;
      error = RunSortedSection(record, *primaryAccessor, rows.get(), positioned, qualifies, body, argument, exited);
    } else {
      while (error == 0 && !exited && rows->Next()) error = row();
    }
    return grouped ? EndGroups(error, exited, argument) : error;
  }
  TVlnAccessor& accessor = *solver.GetAccessor(primary);
  TVlnRelation* relation = accessor.GetRelation();
  if (!relation) return kErrorNotOpen;
  int error = 0;
  AccessorState state(accessor);
  RelationLockScope lock(*relation, false);
  if (lock.status() < 0) return -lock.status();
  if (!condition.empty()) accessor.SelectBestIndexForCode(condition);
  if (record.Sorted) {
    error = RunSortedSection(record, accessor, nullptr, {&accessor}, qualifies, body, argument, exited);
  } else {
    int16_t status = accessor.First();
    for (; status == 0 && error == 0 && !exited; status = accessor.Next()) error = row();
    if (error == 0 && !exited && status != 0 && status != -vleRecordNotFound) error = -status;
  }
  return grouped ? EndGroups(error, exited, argument) : error;
}

int TVlnInterpreter::EndGroups(int error, bool exited, std::u16string& argument) {
  // After the last record the last group is closed: its footer, then the
  // group section once more unless it heads its group (GP).
  if (error != 0 || exited || groupFirst_) return error;
  if ((error = RunReportSection(6, argument)) != 0) return error;
  if (!printOut_->GP) error = GroupChange(true, argument);
  return error;
}

int TVlnInterpreter::PageBreakIfFull(std::u16string& argument) {
  if (!printOut_ || !reportCode_ || printOut_->LinesLeft() >= 1) return 0;
  return PageBreak(argument);
}

int TVlnInterpreter::PageBreak(std::u16string& argument) {
  if (!printOut_) return 0;
  if (inPageBreak_) {
    printOut_->SetLine(1);
    return 0;
  }
  struct Guard {
    bool& flag;
    ~Guard() { flag = false; }
  } guard{inPageBreak_};
  inPageBreak_ = true;
  // The line being printed goes on after the break: the footer and header
  // use the text register and the line of their own.
  const TVlnCode code = pendingCode_;
  const bool isCode = pendingIsCode_;
  const TVlnVariant text = pendingText_;
  const std::u16string line = std::move(lineText_);
  lineText_.clear();
  struct Register {
    TVlnInterpreter& self;
    const TVlnCode& code;
    bool isCode;
    const TVlnVariant& text;
    const std::u16string& line;
    ~Register() {
      self.pendingCode_ = code;
      self.pendingIsCode_ = isCode;
      self.pendingText_ = text;
      self.lineText_ = line;
    }
  } restore{*this, code, isCode, text, line};
  if (const int error = RunPageFooter(argument); error != 0) return error;
  // While columns remain the page goes on in the next one; its footer and
  // header run all the same, and the column counts as a page.
  const int32_t columns = printOut_->ColumnCount;
  if (columns <= 1 || printOut_->ColumnCounter >= columns) printOut_->NewPage();
  if (printOut_->ColumnCounter >= columns) printOut_->ColumnCounter = 0;
  printOut_->SetPage(printOut_->Page() + 1);
  printOut_->SetLine(1);
  StartColumn();
  if (const int error = RunReportSection(3, argument); error != 0) return error;
  if (printOut_->GroupVariable == 0 || printOut_->PS) services_.Solver()->ResetStatistics(1, TVlnTableSet{}, false);
  return 0;
}

void TVlnInterpreter::StartColumn() {
  if (printOut_->ColumnCount > 1) {
    printOut_->NextColumn();
    ++printOut_->ColumnCounter;
  } else {
    printOut_->ResetColumnOffset();
  }
}

int TVlnInterpreter::RunPageFooter(std::u16string& argument) {
  if (!printOut_) return RunReportSection(4, argument);
  printOut_->GotoFooter();
  const int error = RunReportSection(4, argument);
  printOut_->EndFooter();
  return error;
}

int TVlnInterpreter::RunReportSection(int section, std::u16string& argument) {
  const int32_t start = reportSections_[static_cast<size_t>(section)];
  if (!reportCode_ || start == 0) return 0;
  const int status = -Run(*reportCode_, start);
  if (status != 0) argument = lastErrorArgument_;
  return status;
}

int TVlnInterpreter::GroupChange(bool forced, std::u16string& argument) {
  if (!groupTest_) return 0;
  TVlnSolver& solver = *services_.Solver();
  VlnVariables::TVlnVariables& store = VlnVariablesOf(services_);
  TVlnCode read;
  VlnEmitTaggedWord(read, CodeByte::Variable, static_cast<uint16_t>(printOut_->GroupVariable));
  TVlnVariant value;
  if (solver.Execute(SelfHandle, read, value) > 0) {
    // A group value that cannot be read turns the test off.
    groupTest_ = false;
    return 0;
  }
  const bool first = groupFirst_;
  const bool changed = first ? printOut_->GP : solver.CompareVariants(value, groupPrevious_, 0) != kVlnCompareEqual;
  if (const int previous = store.FindVariable("G_alt"); previous > 0 && !first)
    store.AssignVariable(previous, groupPrevious_);
  groupPrevious_ = value;
  groupFirst_ = false;
  if (!changed && !forced) return 0;
  if (!first && !forced) {
    if (const int error = RunReportSection(6, argument); error != 0) return error;
  }
  if (const int error = RunReportSection(5, argument); error != 0) return error;
  solver.ResetStatistics(1, TVlnTableSet{}, printOut_->PS);
  return 0;
}

namespace {

// A sorted row: the key the compiler laid out (the primary record number
// leading), then the row's number in walk order, then the record number of
// each positioned accessor.
struct SortContext {
  TVlnRelation* relation;
  const TVlnKeyDescriptor* descriptor;
  int32_t keyLength;
};

bool SortKeyBefore(void* context, const uint8_t* first, const uint8_t* second, void*, uint8_t*) {
  const auto* sort = static_cast<const SortContext*>(context);
  bool equal = false;
  const bool before = sort->relation->CompareKeys(first, second, *sort->descriptor, equal);
  // Rows of equal keys keep the order in which the walk met them.
  if (equal)
    return ThvMemory::ReadInteger(first, sort->keyLength) < ThvMemory::ReadInteger(second, sort->keyLength);
  return before;
}

// Saves the sorter's state for one sorted walk and gives it back on every
// path, so that sorted sections nest.
class SorterRun {
 public:
  explicit SorterRun(TVlnSorter& sorter) : sorter_(sorter) { sorter_.SaveState(); }
  ~SorterRun() { sorter_.RestoreState(); }
  SorterRun(const SorterRun&) = delete;
  SorterRun& operator=(const SorterRun&) = delete;

 private:
  TVlnSorter& sorter_;
};

}  // namespace

int TVlnInterpreter::RunSortedSection(const TVlnSectionRecord& record, TVlnAccessor& accessor,
                                      TVlnLinkedRecordWalk* rows,
                                      const std::vector<TVlnAccessor*>& positioned,
                                      const std::function<bool(int&)>& qualifies, const std::function<int()>& body,
                                      std::u16string& argument, bool& exited) {
  constexpr int kErrorSorterFull = 99;
  TVlnSorter* sorter = services_.Sorter();
  TVlnRelation* relation = accessor.GetRelation();
  if (!sorter || !relation) {
    argument = u"sortby";
    return kErrorUnexpected;
  }
  TVlnShortKeyDescriptor shortKey;
  std::copy(record.SortKeyDescriptor.begin(), record.SortKeyDescriptor.end(), shortKey.bytes.begin());
  TVlnKeyDescriptor descriptor;
  VlnCopyShortKeyDescriptor(descriptor, shortKey);
  // The record number leads the key; the compiler counted it in the length.
  const int32_t keyLength = std::max<int32_t>(record.SortKeyLength, 4);
  const int32_t entryLength = keyLength + 4 + 4 * static_cast<int32_t>(positioned.size());
  if (entryLength > INT16_MAX) {
    argument = u"sortby";
    return kErrorSorterFull;
  }
  std::vector<uint8_t> entry(static_cast<size_t>(entryLength));
  SorterRun run(*sorter);
  // First pass: the key and the positions of every qualifying row.
  int32_t sequence = 0;
  auto add = [&]() -> int {
    std::fill(entry.begin(), entry.end(), 0);
    const int16_t built = accessor.BuildKey(descriptor, entry.data());
    if (built < 0) return -built;
    ThvMemory::WriteInteger(entry.data(), keyLength, sequence++);
    for (size_t i = 0; i < positioned.size(); ++i)
      ThvMemory::WriteInteger(entry.data(), keyLength + 4 + 4 * static_cast<int32_t>(i), positioned[i]->CurrentRecord());
    try {
      sorter->AddRecord(entry.data(), static_cast<int16_t>(entryLength));
    } catch (const std::exception&) {
      argument = u"sortby";
      return kErrorSorterFull;
    }
    return 0;
  };
  int error = 0;
  if (rows) {
    while (rows->Next()) {
      if (!qualifies(error)) {
        if (error != 0) return error;
        continue;
      }
      if ((error = add()) != 0) return error;
    }
  } else {
    int16_t status = accessor.First();
    for (; status == 0; status = accessor.Next()) {
      if (!qualifies(error)) {
        if (error != 0) return error;
        continue;
      }
      if ((error = add()) != 0) return error;
    }
    if (status != 0 && status != -vleRecordNotFound) return -status;
  }
  SortContext context{relation, &descriptor, keyLength};
  sorter->Sort(SortKeyBefore, &context);
  // Second pass: the body for each row in key order, every accessor back on
  // the record it had in that row.
  sorter->First();
  while (error == 0 && !exited && !sorter->Eof()) {
    sorter->ReadNext(entry.data());
    for (size_t i = 0; i < positioned.size(); ++i) {
      const int32_t recordNo = ThvMemory::ReadInteger(entry.data(), keyLength + 4 + 4 * static_cast<int32_t>(i));
      if (recordNo <= 0) continue;
      if (const int16_t moved = positioned[i]->GoToRecord(recordNo); moved < 0) return -moved;
    }
    error = body();
  }
  return error;
}

int TVlnInterpreter::SetAccess(const std::u16string& text, std::u16string& argument) {
  TVlnSolver& solver = *services_.Solver();
  const int slot = CurrentTableSlot();
  TVlnAccessor* accessor = slot > 0 ? solver.GetAccessor(slot) : nullptr;
  if (!accessor || !accessor->GetRelation()) {
    argument = text;
    return kErrorNotOpen;
  }
  if (text == u"Markierung") {
    accessor->SetOrder(kOrderBookmarks, 0);
  } else if (text == u"Nummer") {
    accessor->SetOrder(kOrderRecord, 0);
  } else {
    const int index = accessor->GetRelation()->FindIndexByName(hvWideToAnsi(text));
    if (index < 0) {
      argument = text;
      return kErrorNoIndex;
    }
    accessor->SetOrder(kOrderIndex, index);
  }
  return 0;
}

int TVlnInterpreter::SetFilter(const std::u16string& text, std::u16string& argument) {
  const int slot = CurrentTableSlot();
  TVlnAccessor* accessor = slot > 0 ? services_.Solver()->GetAccessor(slot) : nullptr;
  if (!accessor || !accessor->GetRelation()) {
    argument = text;
    return kErrorNotOpen;
  }
  const size_t slash = text.find(u'/');
  const std::u16string from = text.substr(0, slash);
  const std::u16string to = slash == std::u16string::npos ? std::u16string() : text.substr(slash + 1);
  const int parts = 1 + static_cast<int>(std::count(from.begin(), from.end(), u','));
  const int16_t status = accessor->SetRangeText(accessor->IndexNo(), from, parts, to);
  if (status < 0) {
    argument = text;
    return -status;
  }
  return 0;
}

int TVlnInterpreter::SortBy(const std::u16string& text, std::u16string& argument) {
  const int slot = CurrentTableSlot();
  TVlnAccessor* accessor = slot > 0 ? services_.Solver()->GetAccessor(slot) : nullptr;
  argument = text;
  if (!accessor || !accessor->GetRelation()) return kErrorStopped;
  // An order by the marked records stays.
  if (accessor->OrderKind() == kOrderBookmarks) return 0;
  TVlnKeyDescriptor descriptor{};
  if (services_.Coder()->IndexKeyDescriptorChecked(text, slot, descriptor) != 0) return kErrorStopped;
  const int index = accessor->GetRelation()->FindOrCreateIndex(descriptor, true, false);
  if (index < 0) return kErrorStopped;
  accessor->SetOrder(kOrderIndex, index);
  return 0;
}

int TVlnInterpreter::ChangeRecord(uint8_t opcode, std::u16string& argument) {
  TVlnSolver& solver = *services_.Solver();
  const TVlnCode& code = pendingCode_;
  // The table the assignment list names, as the solver reads it.
  int slot = CurrentTableSlot();
  if (code.size() >= 2 && (static_cast<uint8_t>(code[0]) == kCodeTableReference ||
                           static_cast<uint8_t>(code[0]) == kCodeField)) {
    slot = static_cast<uint8_t>(code[1]);
  }
  TVlnAccessor* accessor = slot > 0 ? solver.GetAccessor(slot) : nullptr;
  if (!accessor || !accessor->GetRelation()) return kErrorNotOpen;
  int16_t status = opcode == sopAppend ? accessor->Append() : accessor->Edit();
  if (status < 0) return -status;
  int error = 0;
  solver.ExecuteAssignmentList(code, opcode == sopAppend, error, false);
  if (error < 0) error = -error;
  if (error > 0) {
    argument = solver.ErrorText;
    accessor->Cancel();
    return error;
  }
  status = accessor->Post();
  if (status < 0) {
    accessor->Cancel();
    return -status;
  }
  return 0;
}

int TVlnInterpreter::SetRelations(const std::u16string& text, std::u16string& argument) {
  TVlnRelationListError error;
  if (VlnApplyRelationList(services_, hvWideToAnsi(text), error) == 0) return 0;
  argument = error.Argument;
  return error.Number;
}

int TVlnInterpreter::SetAggregates(const TVlnStatementInstruction& instruction) {
  VlnVariables::TVlnVariables& store = VlnVariablesOf(services_);
  for (int slot = 1; slot <= store.HighestSlot(); ++slot) {
    if (auto* statistic = VlnAsStatistic(store.VariableAt(slot))) statistic->Active = 0;
  }
  for (uint16_t handle : instruction.AggregateVariables) {
    auto* statistic = VlnAsStatistic(store.Variable(handle));
    if (!statistic) return kErrorUnexpected;
    statistic->Active = 1;
  }
  return 0;
}
