// A prepared report on a printer: the pages a page text names, as many
// copies as asked, collated or not, each page on paper of its own size.
//
// Page text: numbers and ranges separated by commas ("1,3-5"; "4-" to the
// end); blanks are ignored; numbers outside the report and parts that are no
// number or range are left out; an empty text prints every page.  Copies are
// laid out here rather than left to the printer, so that every printer (and
// the PDF file) gets the same sheets: collated 1 2 3 1 2 3, else 1 1 2 2 3 3.
#pragma once

#include <string>
#include <vector>

#include "app/reports/model/frPreparedReport.h"

class QPrinter;

// The page numbers (from 1) the text names, in its order.
std::vector<int> ReportPageList(const std::string& pageNumbers, int pageCount);

// The sheets to print, as page numbers from 1.
std::vector<int> ReportPrintSequence(const std::vector<int>& pages, int copies, bool collate);

// Prints on the printer, titled; raises "Der Drucker kann den Druckauftrag
// nicht beginnen." when the printer cannot start a document.  Nothing is
// printed when the page text names no page.  The printer's page layout,
// full-page mode and copy count are as before afterwards.
void PrintPreparedReport(const PreparedReport& report, QPrinter& printer, const std::string& pageNumbers,
                         int copies, bool collate, const std::string& title);
