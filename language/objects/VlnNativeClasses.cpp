// Native classes of class modules and host classes of the application; see
// VlnNativeClasses.h.
#include "language/objects/VlnNativeClasses.h"

#include <algorithm>

#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnVariant.h"
#include "language/library/VlnLibraryFrame.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/store/VlnVariables.h"

namespace {

// Turns class modules and host callbacks into classes of the language. A native class holds just a
// module number and a reference to the variables store, and works out its members from the store
// when asked: declarations first, then procedures. Its objects own the member variables, and
// Invoke copies values between them and the call frame, whereas host objects forward the call to
// the callback. Registration puts the classes into the shared registry. Native classes must be
// removed before the store drops their modules, because they look the module up again in later
// calls.
constexpr int kLastNativeClassId = 2000;
constexpr int16_t kStatusUnexpected = -82;

// Accepts the contiguous type codes from Integer to TimeStamp, the two object types, and class
// ids, which serve as type codes from kVlnFirstClassSlotId upwards.
bool IsSingleMemberType(uint16_t type) {
  return (type >= ValueType::Integer && type <= ValueType::TimeStamp) || type == ValueType::OleObject ||
         type == ValueType::Object || type >= kVlnFirstClassSlotId;
}

// The entry's value as the member's type.
TVlnVariant EntryValue(const TUserStackEntry& entry, uint16_t type) {
  TVlnVariant value;
  const bool isFloat = entry.Type == kUserStackFloat;
  // An entry that holds no wide text gives an empty string; numbers are not turned into text.
  if (type == ValueType::String) {
    VlnVarSetString(value, entry.Type == kUserStackWideText && entry.Text ? std::u16string(entry.Text) : u"", false);
  } else if (type == ValueType::Float) {
    VlnVarSetFloat(value, false, ValueType::Float, isFloat ? entry.Float : static_cast<double>(entry.Integer));
  } else {
    // A float is cut toward zero: 2.9 becomes 2 and -2.9 becomes -2.
    const int64_t n = isFloat ? static_cast<int64_t>(entry.Float) : entry.Integer;
    VlnVarSetInt64(value, false, n);
    // The integer is relabelled with the member's own type after it is set. Object types also need
    // the handle in Ref, because WriteEntry reads it from there.
    value.VType = type;
    if (type == ValueType::Object || type >= kVlnFirstClassSlotId) value.Ref = n;
  }
  return value;
}

// Text is chosen by the value's type, but float or integer by the slot's type, so the caller
// decides the number format through the slot it pushed. Null becomes empty text or 0.
void WriteEntry(TUserStackEntry& entry, const TVlnVariant& value) {
  if (value.VType == ValueType::String) {
    VlnFrameSetText(&entry, VlnVarIsNull(value) ? u"" : value.Str);
  } else if (entry.Type == kUserStackFloat) {
    entry.Float = VlnVarIsNull(value) ? 0.0 : VlnVarAsFloat(value);
  } else if (value.VType == ValueType::Object || value.VType >= kVlnFirstClassSlotId) {
    entry.Integer = VlnVarIsNull(value) ? 0 : static_cast<int64_t>(value.Ref);
  } else {
    entry.Integer = VlnVarIsNull(value) ? 0 : value.Num;
  }
}

}  // namespace

// --- native classes ------------------------------------------------------------------------

TVlnNativeEasyObjectClass::TVlnNativeEasyObjectClass(const std::string& name, int16_t module,
                                                     VlnVariables::TVlnVariables& store)
    : TEasyObjectClass(name, {}, ""), module_(module), store_(store) {}

// Gives 0 when the store has no record for the module, so the class then shows no data members.
int32_t TVlnNativeEasyObjectClass::DataMemberCount() const {
  const TVlnEasyUnit* unit = store_.UnitRecord(module_);
  return unit ? static_cast<int32_t>(unit->declarations.size()) : 0;
}

// Ascending store numbers fix the order of the methods, and with it their member numbers.
std::vector<int> TVlnNativeEasyObjectClass::Procedures() const {
  std::vector<int> numbers;
  for (int p = 1; p <= store_.ProcedureCount(); ++p) {
    if (store_.Procedure(p)->Module == module_) numbers.push_back(p);
  }
  return numbers;
}

// Methods are numbered after the data. With 2 declarations and 3 procedures, member 3 is the first
// procedure, member 5 the last, and member 6 gives 0.
int TVlnNativeEasyObjectClass::ProcedureOfMember(int32_t member) const {
  const int32_t data = DataMemberCount();
  const std::vector<int> procedures = Procedures();
  if (member <= data || member > data + static_cast<int32_t>(procedures.size())) return 0;
  return procedures[static_cast<size_t>(member - data - 1)];
}

int32_t TVlnNativeEasyObjectClass::MemberCount() const {
  return DataMemberCount() + static_cast<int32_t>(Procedures().size());
}

bool TVlnNativeEasyObjectClass::GetMember(int32_t n, TMemberAttributes& attributes) const {
  // Cleared first, so a refused number leaves nothing but Number filled in from this call.
  attributes = TMemberAttributes();
  attributes.Number = n;
  const int32_t data = DataMemberCount();
  if (n >= 1 && n <= data) {
    const TVlnLocalVarDef& d = store_.UnitRecord(module_)->declarations[static_cast<size_t>(n - 1)];
    attributes.Name = attributes.SecondName = d.name;
    attributes.PropertyFlag = 1;
    // A property has a single signature entry, its own type with reference kind 0.
    attributes.Signature = {TEasyMemberSignature{d.name, d.type, 0, 0}};
    return true;
  }
  const std::vector<int> procedures = Procedures();
  // The first test also refuses 0 and negative numbers, which would otherwise give an index below
  // zero.
  if (n <= data || n > data + static_cast<int32_t>(procedures.size())) return false;
  const TVlnEasyProc& p = *store_.Procedure(procedures[static_cast<size_t>(n - data - 1)]);
  attributes.Name = attributes.SecondName = p.Name;
  attributes.PropertyFlag = 0;
  // Entry 0 describes the result and has reference kind 1; the parameters follow, with kind 2 for
  // those passed by reference and 0 for the others.
  attributes.Signature.push_back(TEasyMemberSignature{"", p.ResultType, 1, 0});
  // The parameters are the first of the procedure's locals. The second bound guards against a
  // parameter count larger than that list.
  for (size_t i = 0; i < p.ParameterCount && i < p.Locals.size(); ++i) {
    const TVlnLocalVarDef& d = p.Locals[i];
    const uint8_t reference = (d.flags & kVlnVarReference) ? 2 : 0;
    const uint8_t dimensions = d.kind == kVlnKindArray ? d.dimensions.dimensions : 0;
    attributes.Signature.push_back(TEasyMemberSignature{d.name, d.type, reference, dimensions});
  }
  // All parameters count as required.
  attributes.RequiredCount = p.ParameterCount;
  return true;
}

TEasyObject* TVlnNativeEasyObjectClass::CreateObject(uint16_t sessionNumber, uint16_t classId) {
  // Holds one element per declaration, null where no variable is possible, so that member n stays
  // at index n - 1.
  std::vector<std::unique_ptr<TVlnSingleVariable>> members;
  if (const TVlnEasyUnit* unit = store_.UnitRecord(module_)) {
    for (const TVlnLocalVarDef& d : unit->declarations) {
      // Array members and types a single variable cannot hold have no
      // variable; reading them is refused.
      if (d.kind == kVlnKindSingle && IsSingleMemberType(d.type)) {
        members.push_back(std::make_unique<TVlnSingleVariable>(d.name, d.type, 0));
      } else {
        members.push_back(nullptr);
      }
    }
  }
  return new TVlnNativeEasyObject(sessionNumber, classId, std::move(members));
}

TVlnNativeEasyObject::TVlnNativeEasyObject(uint16_t sessionNumber, uint16_t classId,
                                           std::vector<std::unique_ptr<TVlnSingleVariable>> members)
    : TEasyObject(sessionNumber, classId), members_(std::move(members)) {}

TVlnNativeEasyObject::~TVlnNativeEasyObject() = default;

// The execute flag is ignored. The vector covers data members only, so a method's number lies past
// its end and returns -82, as does a null element. Member 0 succeeds without touching the result
// slot.
int16_t TVlnNativeEasyObject::Invoke(int32_t member, TUserStackBuilder& frame, bool, uint8_t read) {
  if (member == 0) return 0;  // the object's text: none
  if (member < 1 || member > static_cast<int32_t>(members_.size()) || !members_[static_cast<size_t>(member - 1)]) {
    return kStatusUnexpected;
  }
  TVlnSingleVariable& variable = *members_[static_cast<size_t>(member - 1)];
  if (read) {
    TUserStackEntry* result = frame.Entry(0);
    if (!result) return kStatusUnexpected;
    TVlnVariant value;
    variable.GetValue(value);
    WriteEntry(*result, value);
    return 0;
  }
  // Entry 0 is the result and entry 1 the object, so the value to write is entry 2. Without it the
  // member keeps its old value.
  const TUserStackEntry* argument = frame.Entry(2);
  if (!argument) return kStatusUnexpected;
  variable.SetValue(EntryValue(*argument, variable.Type()));
  return 0;
}

// --- host classes --------------------------------------------------------------------------

TExternalEasyObjectClass::TExternalEasyObjectClass(const std::string& name, TVlnHostCallback callback,
                                                   const TMemberAttributesList& members,
                                                   const std::string& ancestorName)
    : TEasyObjectClass(name, members, ancestorName), callback_(callback) {}

TEasyObject* TExternalEasyObjectClass::CreateObject(uint16_t sessionNumber, uint16_t classId) {
  return new TExternalEasyObject(sessionNumber, classId, callback_);
}

int16_t TExternalEasyObject::Invoke(int32_t member, TUserStackBuilder& frame, bool execute, uint8_t read) {
  if (!callback_) return kStatusUnexpected;
  // The language counts members by their place in the class chain; the
  // host is told the number that its member record carries, which may
  // leave gaps or start anywhere.
  int32_t number = member;
  TMemberAttributes attributes;
  // If the first member's record carries number 10, member 1 reaches the host as 10. Member 0, or
  // one the lookup does not find, is passed on unchanged.
  if (member > 0 && VlnEasyClasses().GetMemberOfChain(ClassId(), member, attributes)) number = attributes.Number;
  const int32_t result = callback_(Handle(), read ? kVlnHostPropertyRead : kVlnHostCall, number, execute ? 1 : 0, &frame);
  // Clamped, because a plain cast would turn 40000 into -25536 and make a success look like a
  // failure.
  return static_cast<int16_t>(result < -32768 ? -32768 : result > 32767 ? 32767 : result);
}

// --- registration --------------------------------------------------------------------------

std::string VlnModuleClassName(const std::string& fileName) {
  // Either kind of slash ends the folder part. It is removed before the search for the dot, so a
  // dot in a folder name does no harm: "/v1.2/Kreis" gives "Kreis".
  const size_t slash = fileName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  // Cuts at the last dot, so "a.b.mod" gives "a.b".
  if (const size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
  return name;
}

// The module number is narrowed to 16 bits to match the type the class stores.
int VlnRegisterNativeClass(const std::string& name, int module, VlnVariables::TVlnVariables& store) {
  return VlnEasyClasses().AddUnique(
      std::make_unique<TVlnNativeEasyObjectClass>(name, static_cast<int16_t>(module), store));
}

// A module whose class name is taken is passed over, since the returned 0 is not checked. An
// exception stops the loop with 2, and the classes registered before it stay.
int VlnRegisterModuleClasses(VlnVariables::TVlnVariables& store) {
  for (int u = 1; u <= store.UnitCount(); ++u) {
    const TVlnEasyUnit* unit = store.UnitRecord(u);
    if (unit->kind != kVlnUnitClassModule) continue;
    try {
      VlnRegisterNativeClass(VlnModuleClassName(unit->name), u, store);
    } catch (const std::exception&) {
      return 2;  // a name that is no identifier
    }
  }
  return 0;
}

void VlnUnregisterModuleClasses(const VlnVariables::TVlnVariables* store) {
  TEasyObjectClasses& classes = VlnEasyClasses();
  // The highest id in use, at most 2000: three classes give 1002. It is fixed before the loop, so
  // removals do not shorten the walk.
  const int last = std::min(kLastNativeClassId, kVlnFirstClassSlotId + classes.Count() - 1);
  for (int id = kVlnFirstClassSlotId; id <= last; ++id) {
    // The cast gives null for an empty id as well as for other kinds of class, so both are
    // skipped.
    const auto* native = dynamic_cast<const TVlnNativeEasyObjectClass*>(classes.GetClass(id));
    if (native && (!store || native->Store() == store)) classes.Remove(id);
  }
}

int VlnRegisterHostClass(const std::string& name, TVlnHostCallback callback, const TMemberAttributesList& members,
                         const std::string& ancestorName) {
  return VlnEasyClasses().AddUnique(std::make_unique<TExternalEasyObjectClass>(name, callback, members, ancestorName));
}
