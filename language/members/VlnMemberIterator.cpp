// The member listing; see VlnMemberIterator.h.
#include "language/members/VlnMemberIterator.h"

#include "engine/relations/session/VlnLocalSession.h"
#include "engine/session/VlnSession.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/hvCodePage.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/store/VlnVariables.h"
#include "language/vocabulary/VlnResWords.h"

namespace {

// Walks the callable names as a small state machine, one entry per call of Next. phase_ says which
// source is being read and counter_ the position in it, counted from 1. In the full listing a
// source that runs out sets the next phase, puts counter_ back to 0 and lets the loop try again,
// so empty sources are passed over within one call. The order is procedures, vocabulary, then the
// library classes by rising id. Name, signature and description of an entry stay in the object
// until the next one overwrites them.
std::string TypeNameOf(int type) { return VlnTypeName(type); }

}  // namespace

// A class id serves directly as the phase. kVlnListEverything has to be translated, because its
// value 0 is also the phase of the vocabulary, and the procedures would be skipped.
TVlnMemberIterator::TVlnMemberIterator(VlnVariables::TVlnVariables* store, int kind)
    : store_(store), kind_(kind), phase_(kind == kVlnListEverything ? kPhaseProcedures : kind) {}

// The list is locked only while the session is looked up. Later steps use the store pointer
// without that lock, so the session must outlive the iterator.
TVlnMemberIterator TVlnMemberIterator::ForSession(int sessionNumber, int kind) {
  VlnVariables::TVlnVariables* store = nullptr;
  if (TSessionList* list = VlnSessionList()) {
    list->Lock();
    auto* session = dynamic_cast<TVlnLocalSession*>(list->GetSession(sessionNumber));
    if (session && session->Services()) store = &VlnVariablesOf(*session->Services());
    list->Unlock();
  }
  return TVlnMemberIterator(store, kind);
}

std::string TVlnMemberIterator::ProcedureSignature(VlnVariables::TVlnVariables& store, int number) {
  const TVlnEasyProc* p = store.Procedure(number);
  if (!p) return std::string();
  std::string signature;
  if (p->ParameterCount > 0) {
    signature += "(";
    // The parameters are the first ParameterCount locals; the second bound stops the loop if fewer
    // locals are present than the count says.
    for (size_t i = 0; i < p->ParameterCount && i < p->Locals.size(); ++i) {
      const TVlnLocalVarDef& d = p->Locals[i];
      if (i > 0) signature += "; ";
      if (d.flags & kVlnVarReference) signature += "var ";
      signature += d.name + ": " + TypeNameOf(d.type);
    }
    signature += ")";
  }
  if (p->ResultType != 0) signature += ": " + TypeNameOf(p->ResultType);
  if (signature.empty()) signature = hvUtf8ToAnsi("*Weder Parameter noch Rückgabewert*");
  return signature;
}

// Entry 0 of the signature describes the result, with type 0 for none, and the parameters start at
// 1. The parentheses appear even without parameters, as in "Count(): Integer".
std::string TVlnMemberIterator::MemberSignature(const TMemberAttributes& member) {
  std::string signature = member.Name + "(";
  for (size_t i = 1; i < member.Signature.size(); ++i) {
    const TEasyMemberSignature& p = member.Signature[i];
    if (i > 1) signature += "; ";
    if (p.ReferenceKind == 2) signature += "var ";
    if (p.ReferenceKind == 1) signature += "out ";
    signature += p.Name + ": " + TypeNameOf(p.TypeCode);
  }
  signature += ")";
  if (!member.Signature.empty() && member.Signature[0].TypeCode != 0) {
    signature += ": " + TypeNameOf(member.Signature[0].TypeCode);
  }
  return signature;
}

int TVlnMemberIterator::NextLibraryClass(int from) {
  const TEasyObjectClasses& classes = VlnEasyClasses();
  const int end = kVlnFirstClassSlotId + classes.Count();
  for (int id = std::max(from, kVlnFirstClassSlotId); id < end; ++id) {
    const TEasyObjectClass* cls = classes.GetClass(id);
    if (!cls) return kPhaseFinished;
    if (cls->IsLibrary()) return id;
  }
  return kPhaseFinished;
}

bool TVlnMemberIterator::NextClassMember() {
  const TEasyObjectClass* cls = VlnEasyClasses().GetClass(phase_);
  if (!cls) return false;
  ++counter_;
  // Each member takes two steps: counters 1 and 2 both give member 1, 3 and 4 give member 2.
  if (counter_ > 2 * cls->MemberCount()) return false;
  TMemberAttributes member;
  if (!cls->GetMember((counter_ + 1) / 2, member)) return false;
  // Every member twice: its German name first, then its English one.
  if (counter_ % 2 == 1 && !member.SecondName.empty()) member.Name = member.SecondName;
  name_ = member.Name;
  signature_ = MemberSignature(member);
  description_ = member.Description.empty() ? "No description available" : member.Description;
  return true;
}

bool TVlnMemberIterator::Next() {
  if (kind_ == kVlnListNothing) return false;
  if (kind_ != kVlnListEverything) {
    // One class: its members, then the end.
    if (phase_ == kPhaseFinished) return false;
    if (NextClassMember()) return true;
    // Recorded so that later calls answer false at once without asking the class again.
    phase_ = kPhaseFinished;
    return false;
  }
  for (;;) {
    if (phase_ == kPhaseProcedures) {
      ++counter_;
      // Without a store the procedures count as none and the listing goes straight on to the
      // vocabulary.
      if (!store_ || counter_ > store_->ProcedureCount()) {
        phase_ = kPhaseVocabulary;
        counter_ = 0;
        continue;
      }
      name_ = store_->ProcedureName(counter_);
      signature_ = ProcedureSignature(*store_, counter_);
      description_ = "Benutzerdefinierte Funktion";
      return true;
    }
    if (phase_ == kPhaseVocabulary) {
      ++counter_;
      if (counter_ > kVlnResWordCount) {
        phase_ = NextLibraryClass(kVlnFirstClassSlotId);
        counter_ = 0;
        continue;
      }
      name_ = VlnResWordNameAt(counter_);
      signature_ = VlnResWordSignature(counter_);
      description_ = VlnResWordHelp(counter_);
      return true;
    }
    if (phase_ == kPhaseFinished) return false;
    if (NextClassMember()) return true;
    // Searching from one past the finished class keeps it from being listed again.
    phase_ = NextLibraryClass(phase_ + 1);
    counter_ = 0;
  }
}
