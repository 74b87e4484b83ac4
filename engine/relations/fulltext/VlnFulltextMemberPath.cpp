// Member paths of a field list (see the header).
#include "engine/relations/fulltext/VlnFulltextMemberPath.h"

#include <string>
#include <vector>

#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/relation/VlnRelationList.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "foundation/VlnErrors.h"

namespace {

// The solver's answer for a path whose link is empty or names no record.
constexpr int32_t kNoLinkedRecord = -19;

TVlnSolver* SolverOf(TVlnRelation& text) { return text.Services() ? text.Services()->Solver() : nullptr; }

// The session's table in a slot, open, else nullptr.
TVlnRelation* TableInSlot(TVlnRelation& text, int slot) {
  TRelationList* list = VlnRelationList();
  TVlnRelation* relation = list && text.Services() ? list->Find(text.Services()->SessionNumber(), slot) : nullptr;
  return relation && relation->IsOpen() ? relation : nullptr;
}

int32_t Refuse(TVlnRelation& text, int number, const std::string& argument) {
  text.ReportError(number, argument);
  return -number;
}

// Lends the text record to the accessor of the text table for a scope and
// puts its own record back.
class TextRecordStandIn {
 public:
  TextRecordStandIn(TVlnAccessor* accessor, TVlnRelation& text, const uint8_t* record) {
    if (!accessor || accessor->GetRelation() != &text || !record) return;
    accessor_ = accessor;
    saved_.resize(static_cast<size_t>(text.GetRecordSize()));
    accessor_->CopyRecordTo(saved_.data());
    accessor_->CopyRecordFrom(record);
  }
  ~TextRecordStandIn() {
    if (accessor_) accessor_->CopyRecordFrom(saved_.data());
  }
  TextRecordStandIn(const TextRecordStandIn&) = delete;
  TextRecordStandIn& operator=(const TextRecordStandIn&) = delete;

 private:
  TVlnAccessor* accessor_ = nullptr;
  std::vector<uint8_t> saved_;
};

}  // namespace

bool VlnFtCanFollowPaths(TVlnRelation& text) { return SolverOf(text) != nullptr; }

int32_t VlnFtCheckMemberPath(TVlnRelation& text, const TFieldListEntry& entry) {
  if (!SolverOf(text)) return Refuse(text, vleNotSupported, "");
  for (int i = 0; i <= entry.hops; ++i) {
    const TVlnLinkPathEntry& element = entry.path[static_cast<size_t>(i)];
    TVlnRelation* table = TableInSlot(text, element.slot);
    const int column = static_cast<uint16_t>(element.column);
    if (!table || column < 1 || column > table->ColumnCount())
      return Refuse(text, vleNotAField, std::to_string(column));
  }
  return 0;
}

int32_t VlnFtScanMemberPath(TVlnRelation& text, int textSlot, const TFieldListEntry& entry, const uint8_t* textRecord,
                            const TScanColumnAt& scan) {
  TVlnSolver* solver = SolverOf(text);
  if (!solver) return Refuse(text, vleNotSupported, "");
  const TextRecordStandIn standIn(entry.path[0].slot == textSlot ? solver->GetAccessor(textSlot) : nullptr, text,
                                  textRecord);
  std::string recordId;
  int slot = 0;
  int column = 0;
  int32_t status = solver->ResolveLinkPath(entry.path.data(), entry.hops, recordId, slot, column);
  // The solver leaves the reached table's accessor pushed and positioned
  // whenever it names the table.
  TVlnAccessor* reached = slot != 0 ? solver->GetAccessor(slot) : nullptr;
  TVlnRelation* relation = reached ? reached->GetRelation() : nullptr;
  if (status == 0 && relation) {
    const RelationLockScope lock(*relation, false);
    status = lock.status() < 0 ? lock.status() : scan(*relation, reached->GetRecordBuffer(), column);
  } else if (status == kNoLinkedRecord) {
    status = 0;
  } else if (status == 0) {
    status = -vleTableNotFound;
  }
  if (reached) reached->PopState();
  return status;
}
