// The codes of user aggregates; see VlnUserAggregates.h.
#include "language/objects/VlnUserAggregates.h"

#include "language/code/VlnCodeBytes.h"
#include "language/code/VlnExpressionCode.h"
#include "language/declarations/VlnClassLookup.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnNativeClasses.h"

// Builds the byte codes that let a class with the right members serve as an aggregate: the key of
// its hidden variable, and the calls that reset an instance and feed it a record. The key ends in
// the argument code as it stands, so the same class with the same argument bytes gives the same
// key. VlnUserAggregateCodes finds both members by name and checks them before it emits anything.
TVlnCode VlnUserAggregateKey(uint16_t classId, const TVlnCode& arguments) {
  TVlnCode key;
  VlnEmitTaggedWord(key, CodeByte::UserAggregate, classId);
  key += arguments;
  return key;
}

namespace {

// A call of the member on the object the code runs for.
void EmitMemberCall(TVlnCode& code, int classId, int32_t member) {
  // The cast gives null for any other kind of class; procedure 0 then selects the call by member
  // number.
  const auto* native = dynamic_cast<const TVlnNativeEasyObjectClass*>(VlnEasyClasses().GetClass(classId));
  const int procedure = native ? native->ProcedureOfMember(member) : 0;
  if (procedure > 0)
    VlnEmitTaggedWord(code, CodeByte::Procedure, static_cast<uint16_t>(procedure));
  else
    VlnEmitTaggedWord(code, CodeByte::Method, static_cast<uint16_t>(member));
}

}  // namespace

bool VlnUserAggregateCodes(int classId, const TVlnCode& arguments, TVlnCode& reset, TVlnCode& calculate,
                           uint16_t& resultType) {
  // Cleared before any check, so a false return leaves no codes of an earlier call behind.
  reset.clear();
  calculate.clear();
  resultType = 0;
  const int32_t resetMember = FindMember(classId, "Reset");
  const int32_t calculateMember = FindMember(classId, "Calculate");
  TVlnClassMemberInfo info;
  // The order matters: info is read only after the chain lookup has succeeded.
  if (resetMember <= 0 || calculateMember <= 0 || !VlnMemberOfChain(classId, calculateMember, info) ||
      info.Property || info.ResultType < 1 || info.ResultType > 6)
    return false;
  EmitMemberCall(reset, classId, resetMember);
  EmitMemberCall(calculate, classId, calculateMember);
  calculate += arguments;
  resultType = info.ResultType;
  return true;
}
