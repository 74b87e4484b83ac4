// The list of everything a program can call, one entry at a time, for the
// application's editors and assistants: the procedures of the loaded
// modules, the built-in words of the vocabulary and the members of the
// function libraries (classes named with a leading ":"), or the members of
// one class.
//
// Invariants: the iterator reads the store and the class registry at each
// step and keeps no pointer into them, so a class removed between steps is
// skipped, never read; once Next has returned false it keeps returning false.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/hvObject.h"

namespace VlnVariables {
class TVlnVariables;
}
struct TMemberAttributes;

// Kinds: everything, or one class by its id, or nothing.
constexpr int kVlnListEverything = 0;
constexpr int kVlnListNothing = 32;

class TVlnMemberIterator : public TObject {
 public:
  // The procedures come from the store of the session (none when nullptr).
  TVlnMemberIterator(VlnVariables::TVlnVariables* store, int kind);
  // The store of the session of that number (none when there is no such
  // local session).
  static TVlnMemberIterator ForSession(int sessionNumber, int kind);

  // Advances to the next entry; false when there is none.
  bool Next();

  const std::string& Name() const { return name_; }
  const std::string& Signature() const { return signature_; }
  const std::string& Description() const { return description_; }

  // The signature of a procedure of the store, and of a class member.
  static std::string ProcedureSignature(VlnVariables::TVlnVariables& store, int number);
  static std::string MemberSignature(const TMemberAttributes& member);

 private:
  // Phases besides a class id.
  static constexpr int kPhaseProcedures = -1;
  static constexpr int kPhaseVocabulary = 0;
  static constexpr int kPhaseFinished = 231;

  // The next library class from the id on; kPhaseFinished at an empty slot
  // or the registry's end.
  static int NextLibraryClass(int from);
  // Member entries of the class; false when the class is done.
  bool NextClassMember();

  VlnVariables::TVlnVariables* store_;
  int kind_;
  int phase_;
  int32_t counter_ = 0;
  std::string name_;
  std::string signature_;
  std::string description_;
};
