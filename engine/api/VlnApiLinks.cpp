// The session's link model and the language's built-in functions through
// the flat engine interface (see VlnEngineApi.h).
#include <algorithm>
#include <string>
#include <vector>

#include "engine/api/VlnApiDispatch.h"
#include "engine/api/VlnApiTexts.h"
#include "engine/api/VlnEngineApi.h"
#include "engine/relations/link/VlnAdlModel.h"
#include "engine/relations/relation/VlnColumns.h"
#include "engine/relations/relation/VlnRelation.h"
#include "engine/relations/session/VlnLocalSession.h"
#include "foundation/hvCodePage.h"
#include "language/vocabulary/VlnResWords.h"

using namespace VlnApi;

namespace {

constexpr int32_t kMaxLinkText = 255;

// The lines of a link text: split at carriage returns outside brackets and
// quotes, blanks and line feeds around them dropped, empty lines skipped.
std::vector<std::u16string> LinkLines(const std::u16string& text) {
  // The scan keeps two states, the open quote and the bracket depth. A carriage return ends a line
  // only while both are clear, so "a\r\n[b\rc]" gives "a" and "[b\rc]". A quote or bracket left
  // open keeps the rest of the text on one line.
  std::vector<std::u16string> lines;
  std::u16string line;
  int brackets = 0;
  char16_t quote = 0;
  auto flush = [&] {
    const size_t first = line.find_first_not_of(u" \n\t");
    const size_t last = line.find_last_not_of(u" \n\t");
    // A line of blanks alone finds no first character and is dropped; for "  ab " first is 2 and
    // last is 3, so two characters are taken from position 2.
    if (first != std::u16string::npos) lines.push_back(line.substr(first, last - first + 1));
    line.clear();
  };
  for (char16_t ch : text) {
    // Inside a quote only the same quote character ends it; brackets, the other quote and carriage
    // returns are plain text there.
    if (quote != 0) {
      if (ch == quote) quote = 0;
    } else if (ch == u'"' || ch == u'\'') {
      quote = ch;
    } else if (ch == u'[') {
      ++brackets;
    } else if (ch == u']') {
      // A stray closing bracket must not push the depth below zero, or the test for zero would
      // fail at later carriage returns and the lines would run together.
      brackets = std::max(brackets - 1, 0);
    } else if (ch == u'\r' && brackets == 0) {
      flush();
      // The separator itself is not kept, while one inside brackets or quotes falls through and
      // stays in the line.
      continue;
    }
    line.push_back(ch);
  }
  // The last line has no carriage return behind it, so it is stored here.
  flush();
  return lines;
}

// The relation column of the owner whose n:m relation table sits in the
// slot; empty when the owner has none.
std::string RelationColumnOver(TVlnLocalSession& local, TVlnRelation* owner, int relationTableSlot) {
  if (owner == nullptr) return std::string();
  // Columns count from 1, and the first relation column whose side file is open in that slot wins.
  for (int c = 1; c <= owner->ColumnCount(); ++c) {
    auto* def = dynamic_cast<TVlnAdlColumnDef*>(owner->ColumnDef(c));
    if (def == nullptr || def->ColumnType != kTypeRelation) continue;
    if (local.FindTable(owner->SideFileName(owner->ColumnName(c))) == relationTableSlot) return owner->ColumnName(c);
  }
  return std::string();
}

// The parent of the slot in the session's link tree with the field lists
// of the link: the parent's and the slot's own.  A link that runs across an
// n:m relation table (one that is not the tree's root) is reported between
// the two tables beside it, named by the relation column alone.  0 without
// a parent, else the parent's slot; a negative engine error when the
// model's join index cannot be opened.
int LinkFieldsOf(TVlnLocalSession& local, TVlnAdlModel& model, int slot, std::u16string& parentFields,
                 std::u16string& ownFields) {
  parentFields.clear();
  ownFields.clear();
  int parent = model.GetParentTable(slot);
  if (parent == 0) return 0;
  TVlnRelation* between = local.GetRelation(parent);
  // When the relation table is itself the primary table there is nothing beyond it to report, so
  // it is treated as an ordinary parent below.
  if (between != nullptr && between->RelationTableMark != 0 && parent != model.GetPrimaryTable()) {
    const int beyond = model.GetParentTable(parent);
    // The relation column can belong to either side. The slot's own table is searched first, and
    // only if it has none the table beyond, so at most one of the two lists is filled.
    std::string column = RelationColumnOver(local, local.GetRelation(slot), parent);
    if (!column.empty()) {
      ownFields = hvAnsiToWide(column);
    } else {
      parentFields = hvAnsiToWide(RelationColumnOver(local, local.GetRelation(beyond), parent));
    }
    // 0 would read as "no parent", so the relation table stands in when nothing lies beyond it.
    return beyond != 0 ? beyond : parent;
  }
  int status = model.LinkFieldNamesIn(slot, parent, parentFields);
  // The second lookup runs only if the first succeeded, so a negative status from either one
  // reaches the caller unchanged.
  if (status >= 0) status = model.LinkFieldNamesOut(slot, parent, ownFields);
  return status < 0 ? status : parent;
}

// Puts the field lists into their buffers when both fit; the parent's
// relation handle, 0 without a parent, or a status.
int32_t PutLinkFields(TVlnLocalSession& local, TVlnAdlModel& model, int slot, char* parentBuffer, char* ownBuffer,
                      int32_t parentN, int32_t ownN) {
  std::u16string parentFields, ownFields;
  const int parent = LinkFieldsOf(local, model, slot, parentFields, ownFields);
  if (parent < 0) {
    std::string name;
    if (TVlnRelation* relation = local.GetRelation(slot)) relation->GetTableName(name);
    // LinkFieldsOf returns engine errors negated; the session gets the positive number, with the
    // table name, or an empty name if the slot has no relation.
    local.Services()->SetError(-parent, name);
    return kVlnStatusEngineFailure;
  }
  // Without a parent the buffers are left as they were.
  if (parent == 0) return kVlnStatusOk;
  const std::string parentText = hvWideToAnsi(parentFields), ownText = hvWideToAnsi(ownFields);
  // Both texts are measured before either is copied, so the caller never gets one list without the
  // other. A negative length counts as 0; cast directly to size_t it would become huge and let any
  // text pass.
  if (parentText.size() > static_cast<size_t>(std::max(parentN, 0)) ||
      ownText.size() > static_cast<size_t>(std::max(ownN, 0)))
    return kVlnStatusBufferTooSmall;
  CopyText(parentText, parentBuffer, parentN);
  CopyText(ownText, ownBuffer, ownN);
  return local.GetRelationHandle(parent);
}

// The model's primary table set back however the call ends.
class PrimaryTableKept {
 public:
  explicit PrimaryTableKept(TVlnAdlModel& model) : model_(model), primary_(model.GetPrimaryTable()) {}
  ~PrimaryTableKept() {
    // An exception leaving a destructor ends the program, so a failed restore is swallowed.
    try {
      if (model_.GetPrimaryTable() != primary_) model_.SetPrimaryTable(primary_);
    } catch (...) {
    }
  }
  // A copy would set the primary table back a second time, at its own end of life.
  PrimaryTableKept(const PrimaryTableKept&) = delete;
  PrimaryTableKept& operator=(const PrimaryTableKept&) = delete;

 private:
  // Held by reference, so the model must outlive this object.
  TVlnAdlModel& model_;
  int primary_;
};

}  // namespace

int32_t VlnGetLinkFields(int32_t relation, char* parentFields, char* ownFields, int16_t parentN, int32_t ownN) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation, [&](TVlnRemoteSession& remote) {
      return remote.GetLinkFields(relation, parentFields, ownFields, parentN, ownN);
    });
  return WithRelation(relation, kVlnStatusInvalidRelation, [&](TVlnLocalSession& local, int slot, TVlnRelation&) -> int32_t {
    TVlnAdlModel* model = local.LinkModel();
    // A session without a link model answers like a table without a parent: status OK, buffers
    // untouched.
    if (model == nullptr) return kVlnStatusOk;
    return PutLinkFields(local, *model, slot, parentFields, ownFields, parentN, ownN);
  });
}

int32_t VlnGetRelationLink(int32_t relation, int32_t other, char* parentFields, char* ownFields, int16_t parentN,
                           int32_t ownN) {
  if (RelationKind(relation) == kRemote)
    return RemoteRelationCall(relation, [&](TVlnRemoteSession& remote) {
      return remote.GetRelationLink(relation, other, parentFields, ownFields, parentN, ownN);
    });
  return WithRelation(relation, kVlnStatusInvalidSession, [&](TVlnLocalSession& local, int slot, TVlnRelation&) -> int32_t {
    // Both handles must be local and share the session part, the handle divided by 256: 515 and
    // 520 both give 2, while 780 gives 3 and is refused.
    if (RelationKind(other) != kLocal || other / 256 != relation / 256) return kVlnStatusInvalidSession;
    TVlnAdlModel* model = local.LinkModel();
    if (model == nullptr) return kVlnStatusOk;
    const int otherSlot = TVlnLocalSession::SlotOfHandle(other);
    // Must be constructed before the primary table changes, since it remembers the one set at that
    // moment.
    PrimaryTableKept kept(*model);
    // With the other table as root, the parent found for the slot is its next table on the way to
    // the other one.
    model->SetPrimaryTable(otherSlot);
    const int32_t parent = PutLinkFields(local, *model, slot, parentFields, ownFields, parentN, ownN);
    if (parent <= 0) return parent;
    // 2 means the two tables are linked directly or across an n:m relation table alone; 1 means
    // the reported parent is another table on the way.
    return parent == local.GetRelationHandle(otherSlot) ? 2 : 1;
  });
}

int32_t VlnAddTableLink(int32_t session, const char* condition) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) { return remote.AddTableLink(condition); });
  return WithSession(session, Need::Active, [&](TVlnLocalSession& local) -> int32_t {
    TVlnAdlModel* model = local.LinkModel();
    if (model == nullptr) return kVlnStatusInvalidSession;
    return model->AddLink(hvAnsiToWide(Text(condition)), true);
  });
}

int32_t VlnSetTableLinks(int32_t session, const uint16_t* conditions) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) { return remote.SetTableLinks(conditions); });
  return WithSession(session, Need::Active, [&](TVlnLocalSession& local) -> int32_t {
    TVlnAdlModel* model = local.LinkModel();
    if (model == nullptr) return kVlnStatusInvalidSession;
    // The new text replaces the whole set, so an empty text leaves no links. Lines are added in
    // order and the first one refused ends the call, with those before it already in the model.
    model->ClearLinks();
    for (const std::u16string& line : LinkLines(WideText(conditions)))
      if (model->AddLink(line, false) < 0) return kVlnStatusLinkFailed;
    return kVlnStatusOk;
  });
}

int32_t VlnGetTableLinks(int32_t session, uint16_t* buffer, int32_t n) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) { return remote.GetTableLinks(buffer, n); });
  return WithSession(session, Need::Active, [&](TVlnLocalSession& local) -> int32_t {
    TVlnAdlModel* model = local.LinkModel();
    if (model == nullptr) return kVlnStatusInvalidSession;
    std::u16string text;
    for (int i = 1; i <= model->GetLinkCount(); ++i) {
      // Links are joined by the carriage return at which LinkLines splits them again.
      if (i > 1) text += u'\r';
      // Each link contributes at most 4 * 255 + 6 = 1026 characters.
      text += model->LinkText(i).substr(0, 4 * kMaxLinkText + 6);
    }
    CopyWide(text, buffer, n);
    // The length of the whole joined text, whatever n is, so the caller can compare it with the
    // buffer size.
    return static_cast<int32_t>(text.size());
  });
}

int32_t VlnSetPrimaryTable(int32_t session, int32_t relation) {
  if (SessionKind(session) == kRemote)
    return RemoteSessionCall(session, [&](TVlnRemoteSession& remote) { return remote.SetPrimaryTable(relation); });
  return WithSession(session, Need::Started, [&](TVlnLocalSession& local) -> int32_t {
    TVlnAdlModel* model = local.LinkModel();
    // The relation must belong to this very session: handle 515 gives 515 / 256 + 1 = 3, and local
    // session 3 has to be the one the call runs in.
    if (model == nullptr || RelationKind(relation) != kLocal || LocalSession(relation / 256 + 1) != &local)
      return kVlnStatusCannotOpenTable;
    model->SetPrimaryTable(TVlnLocalSession::SlotOfHandle(relation));
    return kVlnStatusOk;
  });
}

int32_t VlnGetFunctionCount(uint8_t group) {
  try {
    return VlnResWordCountInGroup(group);
  } catch (...) {
    return kVlnStatusException;
  }
}

int32_t VlnGetFunctionName(uint8_t group, int32_t number, char* buffer, int32_t n, int32_t* parameterCount) {
  try {
    // Filled by the lookup because its signature asks for it; the result is not used.
    uint8_t language = 0;
    const TVlnResWord& word = VlnResWordInGroup(group, number, language);
    CopyText(word.name, buffer, n);
    if (parameterCount != nullptr) {
      int32_t count = word.minArgCount;
      // A word with a minimum count of 0 but a parameter text is counted by its separators:
      // "a,b;c" has two, so 3 is reported. Without a parameter text the count stays 0.
      if (count == 0 && !word.paramText.empty())
        count = 1 + static_cast<int32_t>(std::count_if(word.paramText.begin(), word.paramText.end(),
                                                       [](char ch) { return ch == ',' || ch == ';'; }));
      *parameterCount = count;
    }
    return kVlnStatusOk;
  } catch (...) {
    return kVlnStatusException;
  }
}
