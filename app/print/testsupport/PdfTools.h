// The PDF readers the print tests check printed output with (poppler's
// pdfinfo, pdftotext and pdftoppm), run as programs.
#pragma once

#include <QImage>

#include <string>
#include <vector>

// Whether the poppler tools are installed (scripts/setup installs them).
bool PdfToolsAvailable();
// stdout of a command given as its words (no shell).
std::string RunTool(const std::vector<std::string>& words);
int PdfPageCount(const std::string& pdf);
// The "Page size:" value of pdfinfo, e.g. "595.276 x 841.89 pts (A4)".
std::string PdfPageSize(const std::string& pdf);
// pdftotext -layout of one page (from 1), with its lines' trailing blanks
// and the form feed removed.
std::string PdfPageText(const std::string& pdf, int page);
// pdftoppm -r dpi of one page.
QImage PdfPageImage(const std::string& pdf, int page, int dpi);
