// Argument counting, argument readers and result setters shared by the
// built-in function routines.  The readers make only the conversions that
// cannot fail; every other one belongs to the solver's value conversion,
// reached through the context.
#include "language/functions/VlnFunctionCall.h"

#include "engine/session/VlnServices.h"
#include "engine/session/VlnValueTypes.h"
#include "foundation/VlnErrors.h"
#include "foundation/hvCodePage.h"

// The latest error replaces an earlier one, and leaving out the text also empties the old text.
void TVlnFunctionContext::SetError(int number, std::u16string text) {
  ErrorNumber = number;
  ErrorText = std::move(text);
}

void TVlnFunctionContext::ClearError() {
  ErrorNumber = 0;
  ErrorText.clear();
}

void TVlnFunctionContext::ResetForCall() {
  ClearError();
  NotConstant = false;
}

// The separator is copied, so a context does not follow a later change of the session's setting
// until this is called again.
void VlnUseSessionSettings(TVlnFunctionContext& ctx, const TVlnServices& services) {
  ctx.DecimalSeparator = services.DecimalSeparator();
}

// Both bounds are inclusive. A routine has to return on false, since indexing args after that
// could run past the span.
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

// Takes a length, not a text, so a caller can test a computed size before allocating. Exactly
// kVlnMaxTextResult, 134217728 units, still passes.
bool VlnCheckTextLength(TVlnFunctionContext& ctx, uint64_t length) {
  if (length <= kVlnMaxTextResult) return true;
  ctx.SetError(vleOutOfMemory);
  return false;
}

std::u16string VlnTypeNameW(uint16_t typeCode) { return hvAnsiToWide(VlnTypeName(typeCode)); }

namespace {

// The value to read as `target`: the argument itself when it has that type,
// the zero value for null, else the solver's conversion into `scratch`;
// nullptr after an error.
const TVlnVariant* Prepared(TVlnFunctionContext& ctx, const TVlnVariant& arg, uint16_t target, TVlnVariant& scratch) {
  if (arg.VType == target) return &arg;
  if (arg.VType == ValueType::Null) {
    VlnVarSetDefault(scratch, target);
    return &scratch;
  }
  if (ctx.Convert) {
    std::u16string text;
    int status = ctx.Convert(scratch, arg, target, text);
    // A conversion that succeeds with null is treated like a null argument and gives the zero
    // value.
    if (status == 0 && scratch.VType == ValueType::Null) VlnVarSetDefault(scratch, target);
    if (status == 0 && scratch.VType == target) return &scratch;
    if (status != 0) {
      // The callback returns negated error numbers: a status of -137 is recorded as error 137.
      ctx.SetError(-status, text);
      return nullptr;
    }
  }
  // Reached without a callback, and also when one reports success but delivers another type.
  ctx.SetError(vleTypeMismatch, VlnTypeNameW(arg.VType) + u"->" + VlnTypeNameW(target));
  return nullptr;
}

TVlnTimeStamp StampOf(const TVlnVariant& v) { return TVlnTimeStamp{v.Ref, static_cast<int32_t>(v.Num)}; }

}  // namespace

bool VlnArgInteger(TVlnFunctionContext& ctx, const TVlnVariant& arg, int64_t& value) {
  // Prepared would accept an integer too; answering here avoids building a scratch value for the
  // commonest case.
  if (arg.VType == ValueType::Integer) {
    value = arg.Num;
    return true;
  }
  TVlnVariant scratch;
  const TVlnVariant* v = Prepared(ctx, arg, ValueType::Integer, scratch);
  if (v) value = v->Num;
  return v != nullptr;
}

bool VlnArgReal(TVlnFunctionContext& ctx, const TVlnVariant& arg, double& value) {
  // A date's Num is its day number, so it converts like an integer, without the callback.
  if (arg.VType == ValueType::Integer || arg.VType == ValueType::Date) {
    value = static_cast<double>(arg.Num);
    return true;
  }
  if (arg.VType == ValueType::TimeStamp) {
    value = VlnTimeStampToFloat(StampOf(arg));
    return true;
  }
  TVlnVariant scratch;
  const TVlnVariant* v = Prepared(ctx, arg, ValueType::Float, scratch);
  if (v) value = VlnVarAsFloat(*v);
  return v != nullptr;
}

bool VlnArgText(TVlnFunctionContext& ctx, const TVlnVariant& arg, TVlnVariant& scratch, std::u16string_view& value) {
  const TVlnVariant* v = Prepared(ctx, arg, ValueType::String, scratch);
  if (v) value = v->Str;
  return v != nullptr;
}

bool VlnArgString(TVlnFunctionContext& ctx, const TVlnVariant& arg, std::u16string& value) {
  TVlnVariant scratch;
  std::u16string_view text;
  if (!VlnArgText(ctx, arg, scratch, text)) return false;
  // The view may point into the local scratch value, so the text is copied before that goes away.
  value.assign(text);
  return true;
}

bool VlnArgTimeStamp(TVlnFunctionContext& ctx, const TVlnVariant& arg, TVlnTimeStamp& value) {
  // Dates and times are handled before Prepared, which would pass them to the callback or report a
  // type mismatch.
  if (arg.VType == ValueType::Date) {
    value = TVlnTimeStamp{VlnDaysToDate(static_cast<int32_t>(arg.Num)), 0};
    return true;
  }
  if (arg.VType == ValueType::Time) {
    value = VlnTicksToTimeStamp(arg.Num);
    return true;
  }
  TVlnVariant scratch;
  const TVlnVariant* v = Prepared(ctx, arg, ValueType::TimeStamp, scratch);
  if (v) value = StampOf(*v);
  return v != nullptr;
}

// There is no shortcut here: anything but a time or null depends on the callback, even a
// timestamp.
bool VlnArgTime(TVlnFunctionContext& ctx, const TVlnVariant& arg, int64_t& ticks) {
  TVlnVariant scratch;
  const TVlnVariant* v = Prepared(ctx, arg, ValueType::Time, scratch);
  if (v) ticks = v->Num;
  return v != nullptr;
}

bool VlnArgDate(TVlnFunctionContext& ctx, const TVlnVariant& arg, int32_t& days, bool checkYearOne) {
  TVlnVariant scratch;
  const TVlnVariant* v = Prepared(ctx, arg, ValueType::Date, scratch);
  if (!v) return false;
  // Tested on the 64-bit value, before narrowing. Null has become day 0 by now, so with
  // checkYearOne it fails as well.
  if (checkYearOne && v->Num < 367) {
    ctx.SetError(137, hvAsciiToWide(std::to_string(v->Num)));
    return false;
  }
  days = static_cast<int32_t>(v->Num);
  return true;
}

void VlnSetIntegerResult(TVlnVariant& result, int64_t value) { VlnVarSetInt64(result, false, value); }

void VlnSetRealResult(TVlnVariant& result, double value) {
  VlnVarSetFloat(result, false, ValueType::Float, value);
}

void VlnSetTextResult(TVlnVariant& result, std::u16string_view text) {
  // Into the buffer the result already has; a text inside that buffer is
  // copied out first, as clearing the result would overwrite it.
  const char16_t* buffer = result.Str.data();
  // The range reaches to the capacity, so it covers the whole buffer. The copy lies outside it, so
  // the nested call does not come back here.
  if (!text.empty() && text.data() >= buffer && text.data() < buffer + result.Str.capacity()) {
    const std::u16string copy(text);
    return VlnSetTextResult(result, copy);
  }
  VlnVarClear(result);
  result.VType = ValueType::String;
  result.Str.assign(text);
}
