// Link-table full-text indexing through a relation column: the column's
// definition names the relation and word tables, the session's coder turns
// the field expression into the scanner's field list.
#include <algorithm>

#include "engine/relations/fulltext/VlnLinkFulltext.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "engine/relations/table/VlnTable.h"
#include "engine/session/VlnCoder.h"
#include "engine/session/VlnTableSet.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

namespace {

int32_t Refuse(TVlnRelation& text, int number, const std::u16string& argument) {
  text.ReportError(number, hvWideToAnsi(argument));
  return -number;
}

}  // namespace

int32_t VlnFullTextIndexLinkColumn(TVlnLocalSession& session, int textSlot, const std::string& linkColumn,
                                   int32_t& textCount, int32_t& wordCount, int32_t& relationCount,
                                   const TLinkFtOptions& options, const std::u16string& fieldExpression) {
  textCount = wordCount = relationCount = 0;
  auto* text = dynamic_cast<TVlnTable*>(session.GetRelation(textSlot));
  if (!text) return -88;
  const bool numbered = !linkColumn.empty() && std::all_of(linkColumn.begin(), linkColumn.end(),
                                                           [](char c) { return c >= '0' && c <= '9'; });
  const int column = numbered ? (linkColumn.size() > 5 ? 0 : std::stoi(linkColumn)) : text->FindColumnByName(linkColumn);
  auto* def = column >= 1 && column <= text->ColumnCount() ? dynamic_cast<TVlnAdlColumnDef*>(text->ColumnDef(column))
                                                           : nullptr;
  if (!def || def->ColumnType != kTypeRelation) return -162;
  auto* relation = dynamic_cast<TVlnTable*>(session.GetRelation(def->LinkSlot));
  auto* words = dynamic_cast<TVlnTable*>(session.GetRelation(def->TargetSlot));
  if (!relation || !words || def->LinkSlot == 0 || def->TargetSlot <= 0) return -88;
  // A field expression that does not compile indexes nothing, and says why:
  // answered as success, the caller would take the old links for the new
  // ones.  Without the language there is no coder to compile it.
  TVlnCoder* coder = session.GetCoder();
  if (!coder) return Refuse(*text, vleNotSupported, fieldExpression);
  TVlnCode code;
  TVlnTableSet used{};
  if (const int compiled = coder->CompileText(0, textSlot, fieldExpression, code, used); compiled < 0) return compiled;
  if (code.empty()) return Refuse(*text, vleSyntaxError, fieldExpression);
  // The field list counts its bytes in one.
  if (code.size() > 255) return Refuse(*text, vleExpressionTooLong, fieldExpression);
  const std::string fieldList = static_cast<char>(code.size()) + code;
  const int32_t result = VlnFullTextIndexTable({text, textSlot, words, relation}, fieldList, options);
  textCount = text->GetRecordCount();
  wordCount = words->GetRecordCount();
  relationCount = relation->GetRecordCount();
  return result;
}
