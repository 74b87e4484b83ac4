// Starting the SQL engine: registers the factories of the SQL calculations
// and conditions (kind 1) with the relation layer and its services for
// cursors (SQL filters, master/detail plans).  An explicit call at
// start-up, after the language is started; VlnEndSql undoes it.
#pragma once

void VlnStartSql();
void VlnEndSql();
