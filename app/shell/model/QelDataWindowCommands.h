// The command descriptions of the data window (1001 to 1038) and of the
// data controller (1201 to 1221), as the class "DataWnd", the library
// ":QelGlobal" and the control class "DataGrid" register them.  They live
// here, free of the windows, so that the object model can be registered
// without a window.
#pragma once

#include <vector>

#include "app/shell/model/QelMemberRecords.h"

constexpr int16_t kQelFirstWindowCommand = 1001;
constexpr int16_t kQelFirstControllerCommand = 1201;

// The data controller: 21 commands; n from 1.  Raises EListError outside.
int QelControllerCommandCount();
const TQelMemberRow& QelControllerCommandInfo(int n);

// The data window: its 38 commands, then the controller's (59 in all); n
// from 1.  Raises EListError outside.
int QelDataWindowCommandCount();
const TQelMemberRow& QelDataWindowCommandInfo(int n);

// The records of "DataWnd": every command under its own number.
TQelMemberTable QelDataWindowClassMembers();
// The controller's records under their own numbers (the class "DataGrid").
TQelMemberTable QelControllerMembers();
