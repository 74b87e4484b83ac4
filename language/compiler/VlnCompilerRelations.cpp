// The relation list of a "relation" line: the tables a program links, the
// virtual relations it names and the link conditions it adds to the
// session's link model.  The compiler applies the list when it meets the
// line, so that the lines after it compile against the virtual relations and
// links; the interpreter applies it again when the program runs.
//
// Invariants:
// - Each list replaces the one before: the virtual relations that only the
//   session and its own context use are closed and the user links cleared
//   first.
// - The compiler and the interpreter apply a list through the same
//   function (VlnRelationList.h).
// - Without a local session (a compile for checking only) the names are
//   still resolved and the items still parsed; there is nothing to link.
#include "engine/relations/access/VlnAccessor.h"
#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnDbContext.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/session/VlnVirtualRelation.h"
#include "engine/session/VlnServices.h"
#include "engine/session/VlnSolver.h"
#include "foundation/hvCodePage.h"
#include "language/compiler/VlnCompiler.h"
#include "language/compiler/VlnCompilerText.h"
#include "language/compiler/VlnRelationList.h"

namespace {

constexpr int kErrorBadItem = 41;
constexpr int kErrorTableNotOpen = 88;
// The session and the session's own context hold a virtual relation that
// nothing else uses.
constexpr int kUnusedVirtualListeners = 2;

// The end of the item starting at `at`: the next "," outside quotes and
// brackets (a link condition may hold both).
size_t ItemEnd(const std::string& text, size_t at) {
  int depth = 0;
  char quote = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '(' || c == '[') {
      ++depth;
    } else if ((c == ')' || c == ']') && depth > 0) {
      --depth;
    } else if (c == ',' && depth == 0) {
      return at;
    }
  }
  return text.size();
}

bool IsName(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text)
    if (!VlnIsWordChar(c)) return false;
  return true;
}

void CloseUnusedVirtualRelations(TVlnLocalSession& session, TVlnDbContext* context) {
  for (int slot = kVlnFirstTableSlot; slot <= kVlnLastTableSlot; ++slot) {
    auto* relation = dynamic_cast<TVlnVirtualRelation*>(session.GetRelation(slot));
    if (!relation || relation->ListenerCount() > kUnusedVirtualListeners) continue;
    if (context && !context->IsSessionOwned() && context->GetAccessor(slot)) context->RemoveTable(slot);
    session.CloseTable(slot, false, true);
  }
}

// A new virtual relation starts on the record its table stands on, so that
// its fields read that record until the program moves it.
void ShowCurrentRecord(TVlnAccessor* relation, const TVlnAccessor* table) {
  if (!relation || !table || relation->CurrentRecord() > 0 || table->CurrentRecord() < 1) return;
  relation->GoToRecord(table->CurrentRecord());
}

}  // namespace

int VlnApplyRelationList(TVlnServices& services, const std::string& text, TVlnRelationListError& error) {
  const auto failAt = [&error](int number, const std::u16string& argument, size_t offset) {
    error = {number, argument, offset};
    return number;
  };
  TVlnSolver* solver = services.Solver();
  TVlnDbContext* context = solver ? solver->GetDbContext() : nullptr;
  TVlnLocalSession* session = context ? context->Session() : nullptr;
  TVlnAdlModel* model = session ? session->LinkModel() : nullptr;
  if (session) CloseUnusedVirtualRelations(*session, context);
  if (model) model->ClearUserLinks();

  TVlnTableSet linked{};
  for (size_t at = 0; at <= text.size();) {
    const size_t end = ItemEnd(text, at);
    const std::string raw = text.substr(at, end - at);
    const std::string item = VlnTrimBlanks(raw);
    const size_t lead = raw.find_first_not_of(" \t");
    const size_t itemOffset = at + (lead == std::string::npos ? 0 : lead);
    if (item.empty()) return failAt(kErrorBadItem, u"", itemOffset);
    if (item[0] == '$') {
      const int16_t status = model ? model->AddUserLink(hvAnsiToWide(item)) : 0;
      if (status < 0) return failAt(-status, services.ErrorArgument(), itemOffset);
    } else if (const size_t equals = VlnFindOutsideQuotes(item, '=', 0); equals != std::string::npos) {
      const std::string name = VlnTrimBlanks(item.substr(0, equals));
      const std::string table = VlnTrimBlanks(item.substr(equals + 1));
      if (!IsName(name) || !IsName(table)) return failAt(kErrorBadItem, hvAnsiToWide(item), itemOffset);
      const int slot = services.FindTable(table);
      if (slot < 1) return failAt(kErrorTableNotOpen, hvAnsiToWide(table), itemOffset);
      if (session) {
        const int16_t opened = session->OpenVirtualRelation(name, session->GetRelation(slot));
        if (opened < 0) return failAt(-opened, hvAnsiToWide(name), itemOffset);
        if (!context->IsSessionOwned() && !context->GetAccessor(opened)) {
          auto* accessor = new TVlnAccessor(services.SessionNumber(), "VirtualRelation", static_cast<uint16_t>(opened));
          context->AddAccessor(accessor);
        }
        ShowCurrentRecord(context->GetAccessor(opened), context->GetAccessor(slot));
      }
    } else if (IsName(item)) {
      const int slot = services.FindTable(item);
      if (slot < 1 || slot > kVlnLastTableSlot) return failAt(kErrorTableNotOpen, hvAnsiToWide(item), itemOffset);
      VlnSetInclude(linked, slot);
    } else {
      return failAt(kErrorBadItem, hvAnsiToWide(item), itemOffset);
    }
    at = end + 1;
  }
  // The model computes its tree whenever its tables change.
  if (model) {
    const int16_t status = model->SetTableSet(linked);
    if (status < 0) return failAt(-status, services.ErrorArgument(), 0);
  }
  return 0;
}

int TVlnCompiler::SetRelations(const std::string& text, int32_t column) {
  TVlnRelationListError error;
  if (VlnApplyRelationList(services_, text, error) == 0) return 0;
  return Fail(error.Number, error.Argument, column + static_cast<int32_t>(error.Offset));
}
