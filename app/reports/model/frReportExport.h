// Text and HTML files of a prepared report.  Both read its memos and rich
// texts line by line: a memo's line k stands at its top plus k line heights,
// a rich text's line where its layout put it, and a rich text gives its
// plain text, never its RTF; lines at the same height of a page form one
// row, their texts joined left to right with one space; rows without text
// are left out.
//
//   text  the rows, each ended by CR LF; Windows-1252 as the report holds
//         its texts, or code page 850 for DOS
//   HTML  UTF-8, one <div class="page"> per page and one <p> per row, the
//         texts escaped (& < > " ')
#pragma once

#include <string>
#include <vector>

#include "app/reports/model/frPreparedReport.h"

// The rows of each page, texts as the report holds them.
std::vector<std::vector<std::string>> PreparedReportRows(const PreparedReport& report);

std::string ExportReportText(const PreparedReport& report, bool dos);
std::string ExportReportHtml(const PreparedReport& report);
