// Keys of an index whose every part is a column's bytes as the record holds
// them (whole numbers, dates, texts without the caret swap at level 4 and
// up): a build makes one key per record, and these need no look-up of the
// column, its type or the services per part.
//
// Invariants:
// - VlnMakeKeyCopyPlan answers true only where every part is such a copy,
//   the same test TVlnRelation::BuildKey makes per part; then
//   VlnCopyKey gives the bytes BuildKey gives.
// - False leaves the plan empty: BuildKey makes the keys.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/session/VlnTableSet.h"

class TVlnRelation;

struct TVlnKeyCopyPart {
  int32_t from = 0;  // offset in the record
  int32_t to = 0;    // offset in the key
  int32_t length = 0;
};

struct TVlnKeyCopyPlan {
  int32_t keyLength = 0;
  std::vector<TVlnKeyCopyPart> parts;
};

bool VlnMakeKeyCopyPlan(TVlnRelation& relation, const TVlnKeyDescriptor& descriptor, TVlnKeyCopyPlan& plan);
void VlnCopyKey(const TVlnKeyCopyPlan& plan, const uint8_t* record, int32_t recordNo, uint8_t* key);
