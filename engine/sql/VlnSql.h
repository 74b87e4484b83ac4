// Starting the SQL engine: registers the factories of the SQL calculations
// and conditions (kind 1) with the relation layer, its services for
// cursors (SQL filters, master/detail plans), the statement runner of the
// language's ":System" SQL members and the plan walks of the
// language's record sections and linked record loops.  An explicit call at
// start-up, after the language is started; VlnEndSql undoes it.
#pragma once

void VlnStartSql();
void VlnEndSql();
// The language's record loops over linked tables walk query plans
// (VlnStartSql registers it; VlnEndSql removes it).
void VlnRegisterPlanRecordWalk();
