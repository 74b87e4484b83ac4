// Installs the query plan as the row source of the language's record
// sections over several tables.
#pragma once

void VlnInstallSqlSectionRows();
