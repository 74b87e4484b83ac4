// Argument counting, argument readers and result setters shared by the
// built-in function routines.  The readers make only the conversions that
// cannot fail; every other one belongs to the solver's value conversion,
// reached through the context.
#include "language/functions/VlnFunctionCall.h"

#include "engine/session/VlnServices.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

void TVlnFunctionContext::SetError(int number, std::u16string text) {
  ErrorNumber = number;
  ErrorText = std::move(text);
}

void TVlnFunctionContext::ClearError() {
  ErrorNumber = 0;
  ErrorText.clear();
}

void VlnUseSessionSettings(TVlnFunctionContext& ctx, const TVlnServices& services) {
  ctx.DecimalSeparator = services.DecimalSeparator();
}

bool VlnCheckArgCount(TVlnFunctionContext& ctx, TVlnFunctionArgs args, size_t required, size_t maximum) {
  if (args.size() < required) {
    ctx.SetError(177);
    return false;
  }
  if (args.size() > maximum) {
    ctx.SetError(56, u")");
    return false;
  }
  return true;
}

bool VlnCheckTextLength(TVlnFunctionContext& ctx, uint64_t length) {
  if (length <= kVlnMaxTextResult) return true;
  ctx.SetError(vleOutOfMemory);
  return false;
}

std::u16string VlnTypeNameW(uint16_t typeCode) { return hvAnsiToWide(VlnTypeName(typeCode)); }

namespace {

// The solver's conversion, or a mismatch.  The destination is a fresh value.
bool ConvertThroughContext(TVlnFunctionContext& ctx, const TVlnVariant& arg, uint16_t target, TVlnVariant& dest) {
  if (ctx.Convert) {
    std::u16string text;
    int status = ctx.Convert(dest, arg, target, text);
    if (status == 0 && dest.VType == target) return true;
    if (status == 0 && dest.VType == ValueType::Null) {
      VlnVarSetDefault(dest, target);
      return true;
    }
    if (status != 0) {
      ctx.SetError(-status, text);
      return false;
    }
  }
  ctx.SetError(vleTypeMismatch, VlnTypeNameW(arg.VType) + u"->" + VlnTypeNameW(target));
  return false;
}

double TimeStampDays(const TVlnVariant& v) { return VlnTimeStampToFloat(TVlnTimeStamp{v.Ref, static_cast<int32_t>(v.Num)}); }

}  // namespace

bool VlnArgInteger(TVlnFunctionContext& ctx, const TVlnVariant& arg, int64_t& value) {
  switch (arg.VType) {
    case ValueType::Integer:
      value = arg.Num;
      return true;
    case ValueType::Null:
      value = 0;
      return true;
    default: {
      TVlnVariant dest;
      if (!ConvertThroughContext(ctx, arg, ValueType::Integer, dest)) return false;
      value = dest.Num;
      return true;
    }
  }
}

bool VlnArgReal(TVlnFunctionContext& ctx, const TVlnVariant& arg, double& value) {
  switch (arg.VType) {
    case ValueType::Float:
      value = VlnVarAsFloat(arg);
      return true;
    case ValueType::Integer:
    case ValueType::Date:
      value = static_cast<double>(arg.Num);
      return true;
    case ValueType::TimeStamp:
      value = TimeStampDays(arg);
      return true;
    case ValueType::Null:
      value = 0;
      return true;
    default: {
      TVlnVariant dest;
      if (!ConvertThroughContext(ctx, arg, ValueType::Float, dest)) return false;
      value = VlnVarAsFloat(dest);
      return true;
    }
  }
}

bool VlnArgString(TVlnFunctionContext& ctx, const TVlnVariant& arg, std::u16string& value) {
  switch (arg.VType) {
    case ValueType::String:
      value = arg.Str;
      return true;
    case ValueType::Null:
      value.clear();
      return true;
    default: {
      TVlnVariant dest;
      if (!ConvertThroughContext(ctx, arg, ValueType::String, dest)) return false;
      value = dest.Str;
      return true;
    }
  }
}

bool VlnArgTimeStamp(TVlnFunctionContext& ctx, const TVlnVariant& arg, TVlnTimeStamp& value) {
  switch (arg.VType) {
    case ValueType::TimeStamp:
      value = TVlnTimeStamp{arg.Ref, static_cast<int32_t>(arg.Num)};
      return true;
    case ValueType::Date:
      value = TVlnTimeStamp{VlnDaysToDate(static_cast<int32_t>(arg.Num)), 0};
      return true;
    case ValueType::Time:
      value = VlnTicksToTimeStamp(arg.Num);
      return true;
    case ValueType::Null:
      value = TVlnTimeStamp{};
      return true;
    default: {
      TVlnVariant dest;
      if (!ConvertThroughContext(ctx, arg, ValueType::TimeStamp, dest)) return false;
      value = TVlnTimeStamp{dest.Ref, static_cast<int32_t>(dest.Num)};
      return true;
    }
  }
}

bool VlnArgTime(TVlnFunctionContext& ctx, const TVlnVariant& arg, int64_t& ticks) {
  switch (arg.VType) {
    case ValueType::Time:
      ticks = arg.Num;
      return true;
    case ValueType::Null:
      ticks = 0;
      return true;
    default: {
      TVlnVariant dest;
      if (!ConvertThroughContext(ctx, arg, ValueType::Time, dest)) return false;
      ticks = dest.Num;
      return true;
    }
  }
}

bool VlnArgDate(TVlnFunctionContext& ctx, const TVlnVariant& arg, int32_t& days, bool checkYearOne) {
  int64_t value = 0;
  switch (arg.VType) {
    case ValueType::Date:
      value = arg.Num;
      break;
    case ValueType::Null:
      value = 0;
      break;
    default: {
      TVlnVariant dest;
      if (!ConvertThroughContext(ctx, arg, ValueType::Date, dest)) return false;
      value = dest.Num;
      break;
    }
  }
  if (checkYearOne && value < 367) {
    ctx.SetError(137, hvAsciiToWide(std::to_string(value)));
    return false;
  }
  days = static_cast<int32_t>(value);
  return true;
}

void VlnSetIntegerResult(TVlnVariant& result, int64_t value) { VlnVarSetInt64(result, false, value); }

void VlnSetRealResult(TVlnVariant& result, double value) {
  VlnVarSetFloat(result, false, ValueType::Float, value);
}

void VlnSetTextResult(TVlnVariant& result, std::u16string text) { VlnVarSetString(result, text, false); }
