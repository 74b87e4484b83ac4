// Calls of members of language objects: property reads, property
// assignments and method calls.  The arguments are evaluated into an
// argument frame (result slot, object handle, then one entry per parameter),
// the object's member runs on it, by-reference arguments are written back
// into their variables and the result slot becomes the value.
//
// Invariants: the frame lives for the call only; a call on a handle that
// addresses no object is error 133 before any argument is evaluated; the
// member runs only while executing (otherwise the value is the zero value of
// the result type); by-reference arguments are written back from the last
// to the first, and only after a call that succeeded.
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/hvCodePage.h"
#include "foundation/VlnDate.h"
#include "foundation/hvMemory.h"
#include "engine/session/VlnServices.h"
#include "language/calls/VlnAutomation.h"
#include "language/code/VlnCodeBytes.h"
#include "language/code/VlnExpressionCode.h"
#include "language/external/VlnExternalCalls.h"
#include "language/objects/VlnEasyClasses.h"
#include "language/objects/VlnEasyObjectTable.h"
#include "language/objects/VlnNativeClasses.h"
#include "language/scanner/UserStackBuilder.h"
#include "language/solver/VlnCoreSolver.h"
#include "language/store/VlnVariables.h"
#include "language/values/VlnValueConversion.h"
#include "language/values/VlnValueHelpers.h"

namespace {

bool IsObject(uint16_t t) { return t == ValueType::Object || t >= ValueType::FirstClassId; }
bool IsRealSlot(uint16_t t) { return t == ValueType::Float || t == ValueType::TimeStamp; }

// The slot a value of the type travels in.
void PushTyped(TUserStackBuilder& frame, uint16_t type, const TVlnVariant& v, uint16_t reference,
               bool result = false) {
  if (type == ValueType::String) {
    const std::u16string text = VlnVarIsNull(v) ? std::u16string() : v.Str;
    // A by-reference text and a result slot get room for the callee's text.
    reference || result ? frame.PushTextRef(reference, text) : frame.PushText(text);
  } else if (IsRealSlot(type)) {
    double d = VlnVarIsNull(v) ? 0.0 : VlnVarAsFloat(v);
    // Only a date or time value has a time stamp; an omitted argument or a
    // result slot (an empty value) stays 0.
    const bool dated = v.VType == ValueType::TimeStamp || v.VType == ValueType::Date || v.VType == ValueType::Time;
    if (type == ValueType::TimeStamp && dated) d = VlnTimeStampToFloat(VlnVarToTimeStamp(v));
    reference ? frame.PushDoubleRef(reference, d) : frame.PushDouble(d);
  } else {
    int64_t n = 0;
    if (!VlnVarIsNull(v)) n = IsObject(v.VType) ? v.Ref : v.Num;
    reference ? frame.PushInt64Ref(reference, n) : frame.PushInt64(n);
  }
}

// The value of a frame entry read as the type.
void ValueOfEntry(const TUserStackEntry& e, uint16_t type, TVlnVariant& v) {
  if (type == ValueType::String) {
    VlnVarSetString(v, e.Type == kUserStackWideText && e.Text ? std::u16string(e.Text) : std::u16string(), false);
  } else if (type == ValueType::Float) {
    VlnVarSetFloat(v, false, ValueType::Float, e.Type == kUserStackFloat ? e.Float : static_cast<double>(e.Integer));
  } else if (type == ValueType::TimeStamp) {
    const double d = e.Type == kUserStackFloat ? e.Float : 0.0;
    const double days = std::floor(d);
    TVlnTimeStamp t{};
    VlnSetTimeStamp(VlnDaysToDate(static_cast<int32_t>(days)), static_cast<int32_t>(std::lround((d - days) * 86400000.0)), t);
    VlnVarSetTimeStamp(v, t);
  } else if (IsObject(type)) {
    VlnVarSetOrdinal(v, type, static_cast<uint32_t>(e.Integer), false);
  } else if (type == ValueType::Date) {
    VlnVarSetDate(v, static_cast<int32_t>(e.Integer));
  } else if (type == ValueType::Time) {
    VlnVarSetTime(v, e.Integer);
  } else {
    VlnVarSetInt64(v, false, e.Type == kUserStackFloat ? static_cast<int64_t>(e.Float) : e.Integer);
  }
}

}  // namespace

void TVlnCoreSolver::MemberCall(uint8_t opcode, TVlnVariant& value) {
  uint16_t member = 0;
  if (!ReadWord(member)) return;
  int32_t handle = 0;
  int classId = 0;
  if (!Executing() && value.VType >= kVlnFirstClassSlotId) {
    // Checking: a variable of a class holds no object yet; its members are
    // checked against the class it is declared with.
    classId = value.VType;
  } else {
    if (VlnVarIsNull(value) || !IsObject(value.VType)) return Fail(126);
    handle = value.Ref;
    if (handle <= 0 || !objects_->IsObject(handle)) return Fail(133);
    classId = objects_->ClassOfObject(handle);
  }
  TMemberAttributes attributes;
  if (!VlnEasyClasses().GetMemberOfChain(classId, member, attributes))
    return Fail(136, hvAnsiToWide(std::to_string(member)));
  // A method of a class module is one of the module's procedures, run for
  // the object: its arguments bind like any procedure call's, and its body
  // reads the object's members.
  if (const auto* native = dynamic_cast<const TVlnNativeEasyObjectClass*>(VlnEasyClasses().GetClass(classId))) {
    if (const int procedure = native->ProcedureOfMember(member); procedure > 0) {
      if (!ProcedureHook && Executing()) return Fail(45, std::u16string(1, static_cast<char16_t>(opcode)));
      return ProcedureCall(static_cast<uint16_t>(procedure), value);
    }
  }
  FrameCall(opcode, attributes, handle, member, value);
}

void TVlnCoreSolver::FunctionOfLibraryCall(uint8_t opcode, TVlnVariant& value) {
  uint16_t number = 0;
  if (!ReadWord(number)) return;
  TMemberAttributes attributes;
  if (opcode == CodeByte::LibraryFunction) {
    if (!objects_->LibraryFunctionAttributes(number, attributes)) return Fail(136, hvAnsiToWide(std::to_string(number)));
  } else {
    // The code may come from a table file: a number that no declaration of
    // this session gave, or no table of declarations at all, is an error of
    // the code.
    const auto* calls = VlnFindExternalCalls(services_);
    const TExternalDeclaration* declaration = calls ? calls->FunctionAttributes(number) : nullptr;
    if (!declaration) return Fail(136, hvAnsiToWide(std::to_string(number)));
    attributes.Name = declaration->Name;
    attributes.RequiredCount = declaration->RequiredCount;
    for (const TExternalSignatureEntry& e : declaration->Signature)
      attributes.Signature.push_back({e.Name, e.TypeCode, e.ReferenceKind, e.DimensionCount});
  }
  FrameCall(opcode, attributes, 0, number, value);
}

void TVlnCoreSolver::FrameCall(uint8_t opcode, const TMemberAttributes& attributes, int32_t handle, uint16_t member,
                               TVlnVariant& value) {
  const bool assignment = opcode == CodeByte::Property && Peek(CodeByte::Assign);
  std::vector<TEasyMemberSignature> signature = attributes.Signature;
  if (signature.empty()) signature.emplace_back();  // no result, no parameters
  size_t required = static_cast<size_t>(std::max(attributes.RequiredCount, 0));
  if (assignment) {
    // A property assignment: no result, one argument of the property's type.
    TEasyMemberSignature parameter = signature[0];
    parameter.ReferenceKind = 0;
    signature = {TEasyMemberSignature{}, parameter};
    required = 1;
  }
  const uint16_t resultType = signature[0].TypeCode;
  TUserStackBuilder frame;
  frame.NewFrame();
  if (resultType == 0)
    frame.PushEmpty();
  else
    PushTyped(frame, resultType, TVlnVariant{}, 0, true);
  frame.PushInt64(handle);
  bool any = false;
  for (size_t i = 1; i < signature.size() && !Failed(); ++i) {
    const TEasyMemberSignature& p = signature[i];
    bool given = false;
    if (assignment)
      given = Expect(CodeByte::Assign);
    else
      given = Accept(i == 1 ? CodeByte::OpenParen : CodeByte::Comma);
    if (Failed()) break;
    if (given && i == 1 && !assignment && Peek(CodeByte::CloseParen)) {
      given = false;  // "()": no argument at all; the ")" is read after the parameters
      any = true;
    }
    if (!given) {
      if (i <= required) {
        Fail(177);
        break;
      }
      PushTyped(frame, p.TypeCode, TVlnVariant{}, 0);
      continue;
    }
    any = !assignment;
    if (p.DimensionCount > 0) {
      if (!PushArrayArgument(frame, p)) break;
      continue;
    }
    if (p.ReferenceKind) {
      uint16_t variable = 0;
      if (!Accept(CodeByte::Variable) || !ReadWord(variable)) {
        Fail(89);
        break;
      }
      TVlnVariant current;
      VlnVariables::TVlnVariables* store = Store();
      int readError = 0;
      if (!store || !store->IsValidHandle(variable) || store->ReadVariable(variable, 3, readError, current) != 0 ||
          readError > 0) {
        Fail(readError > 0 ? readError : 89);
        break;
      }
      PushTyped(frame, p.TypeCode, current, variable);
      continue;
    }
    TVlnVariant argument;
    SimpleExpression(argument);
    if (Failed()) break;
    TVlnVariant converted;
    if (IsObject(p.TypeCode)) {
      if (!VlnVarIsNull(argument) && !IsObject(argument.VType)) {
        Fail(44, vln_values::TypeNameW(argument.VType) + u"->Object");
        break;
      }
      converted = argument;
    } else {
      TVlnValueScope scope = Scope();
      const int status = VlnConvertValue(scope, converted, argument, Strict() != 0, p.TypeCode);
      if (status < 0) {
        FailStatus(status);
        break;
      }
      if (Executing() && !VlnVarIsNull(converted) &&
          ((p.TypeCode == ValueType::Date && converted.Num < 367) ||
           (p.TypeCode == ValueType::TimeStamp && VlnVarToTimeStamp(converted).Date < 545))) {
        Fail(49, hvAnsiToWide(p.Name));
        break;
      }
    }
    PushTyped(frame, p.TypeCode, converted, 0);
  }
  if (Failed()) return;
  if (any) {
    if (!Expect(CodeByte::CloseParen)) return;
  } else if (!assignment && Accept(CodeByte::OpenParen)) {
    if (!Expect(CodeByte::CloseParen)) return;
  }
  if (Executing()) {
    int status = 0;
    std::u16string text;
    if (opcode == CodeByte::LibraryFunction) {
      status = objects_->CallLibraryFunction(member, frame, true);
      if (status < 0) text = objects_->ObjectText(objects_->LibraryObjectHandle(member));
    } else if (opcode == CodeByte::External) {
      auto* calls = VlnFindExternalCalls(services_);
      status = calls ? calls->CallFunction(member, frame.Entry(0), frame.Count()) : -2;
      if (status == -2) status = -119;
      if (status == -1) status = -118;
      text = hvAnsiToWide(attributes.Name);
    } else {
      status = opcode == CodeByte::Property && !assignment ? objects_->ReadMember(handle, member, true, frame)
                                                            : objects_->InvokeMember(handle, member, true, frame);
      if (status < 0) text = objects_->ObjectText(handle);
    }
    if (status < 0) return Fail(-status, text);
  }
  // By-reference arguments go back into their variables, the last first.
  for (size_t i = signature.size() - 1; i >= 1 && !Failed(); --i) {
    const TUserStackEntry* top = frame.Top();
    if (top && (top->Flags & kUserStackByReference) && top->Number != 0 && Executing() &&
        signature[i].DimensionCount > 0) {
      WriteBackArray(*top, signature[i].TypeCode);
    } else if (top && (top->Flags & kUserStackByReference) && top->Number != 0 && Executing()) {
      TVlnVariant back;
      ValueOfEntry(*top, signature[i].TypeCode, back);
      int error = 0;
      AssignValue(top->Number, back, error);
      if (error > 0) Fail(error, ErrorText);
    }
    frame.Pop();
  }
  frame.Pop();  // the object slot
  const TUserStackEntry* result = frame.Entry(0);
  if (resultType == 0 || !result) {
    VlnVarSetNull(value);
  } else {
    ValueOfEntry(*result, resultType, value);
  }
  if (!Executing()) MarkDependsOnData();
}

bool TVlnCoreSolver::PushArrayArgument(TUserStackBuilder& frame, const TEasyMemberSignature& parameter) {
  VlnVariables::TVlnVariables* store = Store();
  uint16_t variable = 0;
  uint8_t dimensions = 0;
  if (!store || !Accept(CodeByte::ArrayElement) || !ReadWord(variable) || !ReadByte(dimensions) ||
      Peek(CodeByte::OpenBracket) || !store->IsArray(variable) || store->ArrayDimensions(variable) != dimensions ||
      dimensions != parameter.DimensionCount || store->Variable(variable)->Type() != parameter.TypeCode) {
    Fail(51);
    return false;
  }
  // A frame carries arrays of 8-byte numbers only.
  if (parameter.TypeCode != ValueType::Integer && parameter.TypeCode != ValueType::Float) {
    Fail(44, vln_values::TypeNameW(parameter.TypeCode) + u"[]");
    return false;
  }
  const int64_t count = std::min<int64_t>(store->ArrayElementCount(variable), store->ArrayByteSize(variable) / 8);
  const uint8_t* data = store->ArrayData(variable);
  const uint16_t reference = parameter.ReferenceKind ? variable : 0;
  int status = 0;
  if (parameter.TypeCode == ValueType::Integer) {
    std::vector<int64_t> elements(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) elements[static_cast<size_t>(i)] = ThvMemory::ReadInt64(data, static_cast<size_t>(i) * 8);
    status = reference ? frame.PushInt64ArrayRef(reference, elements.data(), static_cast<int32_t>(count))
                       : frame.PushInt64Array(elements.data(), static_cast<int32_t>(count));
  } else {
    std::vector<double> elements(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) elements[static_cast<size_t>(i)] = ThvMemory::ReadDouble(data, static_cast<size_t>(i) * 8);
    status = reference ? frame.PushDoubleArrayRef(reference, elements.data(), static_cast<int32_t>(count))
                       : frame.PushDoubleArray(elements.data(), static_cast<int32_t>(count));
  }
  if (status < 0) {
    FailStatus(status);
    return false;
  }
  return true;
}

void TVlnCoreSolver::WriteBackArray(const TUserStackEntry& entry, uint16_t type) {
  VlnVariables::TVlnVariables* store = Store();
  if (!store || !entry.Array) return;
  // A member may hand back another number of elements (GetStars gives one
  // per marked record): a one-dimensional array takes that many.  Other
  // arrays keep their shape and get back only what fits.
  const int64_t given = entry.ArrayCount();
  if (given > 0 && given != store->ArrayElementCount(entry.Number) && store->ArrayDimensions(entry.Number) == 1) {
    std::array<int32_t, kVlnMaxDimensions> bounds{};
    bounds[0] = static_cast<int32_t>(given - 1);
    if (const int status = store->ArrayReDim(entry.Number, bounds); status < 0) return FailStatus(status);
  }
  uint8_t* data = store->ArrayData(entry.Number);
  if (!data) return;
  const int64_t count = std::min<int64_t>({entry.ArrayCount(), store->ArrayElementCount(entry.Number),
                                           store->ArrayByteSize(entry.Number) / 8});
  // The frame holds native numbers, the store its own byte layout.
  for (int64_t i = 0; i < count; ++i) {
    const size_t at = static_cast<size_t>(i) * 8;
    if (type == ValueType::Integer) {
      int64_t n = 0;
      std::memcpy(&n, entry.Array + at, 8);
      ThvMemory::WriteInt64(data, at, n);
    } else {
      double d = 0;
      std::memcpy(&d, entry.Array + at, 8);
      ThvMemory::WriteDouble(data, at, d);
    }
  }
}

// Members of automation objects, by name: arguments in parentheses, and a
// property assignment after ":=".  Outside execution nothing is called and
// the value is an empty automation object.
void TVlnCoreSolver::AutomationCall(TVlnVariant& value) {
  std::u16string name;
  if (VlnReadCodeWideString(*code_, position_, name) != 0) return Fail(41);
  const TVlnVariant object = value;
  std::vector<TVlnVariant> arguments;
  bool parenthesised = false;
  if (Accept(CodeByte::OpenParen)) {
    parenthesised = true;
    if (!Accept(CodeByte::CloseParen)) {
      do {
        arguments.emplace_back();
        SimpleExpression(arguments.back());
      } while (!Failed() && Accept(CodeByte::Comma));
      if (Failed() || !Expect(CodeByte::CloseParen)) return;
    }
  }
  const bool put = Accept(CodeByte::Assign);
  if (put) {
    arguments.emplace_back();
    SimpleExpression(arguments.back());
    if (Failed()) return;
  }
  if (!Executing()) {
    VlnVarSetOleObject(value, nullptr, false);
    return;
  }
  auto target = VlnVarIsNull(object) || object.VType != ValueType::OleObject
                    ? nullptr
                    : std::dynamic_pointer_cast<IVlnAutomationObject>(object.Intf);
  if (!target) return Fail(133);
  int32_t id = 0;
  if (!target->GetDispatchId(name, id)) return Fail(136, name);
  std::vector<TVlnAutomationValue> passed;
  for (auto it = arguments.rbegin(); it != arguments.rend(); ++it) passed.push_back(VlnToAutomation(*it));
  const TVlnAutomationCall kind = put            ? TVlnAutomationCall::PropertyPut
                                  : parenthesised ? TVlnAutomationCall::Method
                                                  : TVlnAutomationCall::PropertyGet;
  TVlnAutomationValue result;
  std::u16string message;
  if (target->Invoke(id, kind, passed, result, message) != 0) return Fail(165, message);
  std::u16string text;
  const int error = VlnFromAutomation(result, value, text);
  if (error > 0) Fail(error, text);
}
