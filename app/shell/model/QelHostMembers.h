// The members of the host library ":QelGlobal" as the frame registers them:
// 42 host functions, numbered 1 to 43 (number 31 is not used), before the
// data-window commands.
#pragma once

#include <vector>

#include "app/shell/model/QelMemberRecords.h"

constexpr int16_t kQelLastHostMember = 43;

const std::vector<TQelMemberRow>& QelHostMemberRows();
