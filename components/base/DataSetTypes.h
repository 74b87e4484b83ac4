// The words shared by the data-set base, its fields and its data links:
// states, fetch modes and results, bookmark flags, data events, field types
// and kinds, and EAbort, the silent exception that ends an operation
// without an error message.
#pragma once

#include <cstdint>
#include <vector>

#include "language/scripting/VlnScriptingErrors.h"

// A record buffer is an opaque block that the descendant allocates and
// reads; the base only moves the pointers around its ring.
using TRecordBuffer = uint8_t*;
// A bookmark: BookmarkSize bytes the descendant gives out and takes back.
using TBookmark = std::vector<uint8_t>;

enum TDataSetState : uint8_t {
  dsInactive,
  dsBrowse,
  dsEdit,
  dsInsert,
  dsSetKey,
  dsCalcFields,
  dsFilter,
  dsNewValue,
  dsOldValue,
  dsCurValue,
  dsBlockRead,
  dsInternalCalc,
  dsOpening
};

enum TGetMode : uint8_t { gmCurrent, gmNext, gmPrior };
enum TGetResult : uint8_t { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TResyncModeFlag : uint8_t { rmExact = 1, rmCenter = 2 };
enum TDataAction : uint8_t { daFail, daAbort, daRetry };

enum TDataEvent : uint8_t {
  deFieldChange,
  deRecordChange,
  deDataSetChange,
  deDataSetScroll,
  deLayoutChange,
  deUpdateRecord,
  deUpdateState,
  deCheckBrowseMode,
  dePropertyChange,
  deFieldListChange,
  deFocusControl
};

enum TFieldType : uint8_t {
  ftUnknown,
  ftString,
  ftSmallint,
  ftInteger,
  ftWord,
  ftBoolean,
  ftFloat,
  ftCurrency,
  ftDate,
  ftTime,
  ftDateTime,
  ftAutoInc,
  ftBlob,
  ftMemo,
  ftGraphic,
  ftWideString,
  ftLargeint,
  ftGuid,
  ftWideMemo
};

enum TFieldKind : uint8_t { fkData, fkCalculated, fkLookup, fkInternalCalc };

enum TLocateOption : uint8_t { loCaseInsensitive = 1, loPartialKey = 2 };
using TLocateOptions = uint8_t;
enum TFilterOption : uint8_t { foCaseInsensitive = 1, foNoPartialCompare = 2 };
using TFilterOptions = uint8_t;

// Ends the current operation silently: handlers and loops let it pass and
// no message is shown.
class EAbort : public Exception {
 public:
  EAbort() : Exception(std::string("Operation aborted")) {}
};
[[noreturn]] void Abort();
