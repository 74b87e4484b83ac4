// The project's script objects; see QelProjectScriptObjects.h.
#include "app/shell/model/QelProjectScriptObjects.h"

#include "app/shell/model/QelHostCalls.h"
#include "app/shell/model/QelHostLibrary.h"
#include "app/shell/model/QelProject.h"
#include "foundation/hvCodePage.h"

namespace {
// First member number that means an index: member 50 is index 0, member 53 index 3.
constexpr int32_t kFirstIndexMember = 50;
}

// Returns true when the call is already answered, and the caller must then return. Callers that
// clear the host error do so only afterwards, since clearing first would lose the text asked for.
bool TQelProjectScriptObjects::AnswerError(int32_t member, int16_t& status, TUserStackBuilder* frame) {
  if (member != 0) return false;
  QelSetResultText(frame, host_.HostErrorText());
  status = 0;
  return true;
}

void TQelProjectScriptObjects::CallProjectElementClass(int32_t object, int32_t member, int16_t& status,
                                                       TUserStackBuilder* frame) {
  // The object is looked up before anything else, so an unknown one gives status -1 even for
  // member 0.
  const TQelProjectElement* element = project_.FindElementByScriptObject(object);
  if (element == nullptr) {
    status = -1;
    return;
  }
  if (AnswerError(member, status, frame)) return;
  status = 0;
  if (member == 1) QelSetResultText(frame, hvAnsiToWide(element->FileName));
  if (member == 2) QelSetResultText(frame, hvAnsiToWide(element->GetCompleteName()));
}

void TQelProjectScriptObjects::CallFamilyClass(int32_t object, int32_t member, int16_t& status,
                                               TUserStackBuilder* frame) {
  if (AnswerError(member, status, frame)) return;
  host_.ClearHostError();
  status = 0;
  // Stays 0 for an unknown table or a member out of range. With three elements, member 3 gives the
  // object of element 2 and member 4 gives 0; a negative member fails the lower bound.
  int32_t handle = 0;
  if (const TQelProjectFamily* family = project_.FindFamilyByScriptObject(object)) {
    if (member < kFirstIndexMember) {
      if (member >= 1 && member <= family->GetElementCount()) handle = family->GetElement(member - 1).ScriptObject;
    } else if (member - kFirstIndexMember < family->GetIndexObjectCount()) {
      handle = family->GetIndexObject(member - kFirstIndexMember);
    }
  }
  QelSetResultInteger(frame, handle);
}

void TQelProjectScriptObjects::CallProjectFunction(int32_t member, int16_t& status, TUserStackBuilder* frame) {
  if (AnswerError(member, status, frame)) return;
  host_.ClearHostError();
  status = 0;
  // Both bounds are checked before the shift to the zero-based entry, so member 0 or one past the
  // end never indexes the vector.
  const bool known = member >= 1 && member <= static_cast<int32_t>(ProjectMembers.size());
  QelSetResultInteger(frame, known ? ProjectMembers[static_cast<size_t>(member - 1)]->ScriptObject : 0);
}
