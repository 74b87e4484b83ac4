/*
 * Turns the text lines of a prepared report into rows per page, then writes those rows as plain
 * text or as HTML. Both exporters take their rows from PreparedReportRows, so order and spacing
 * are settled once. Code page conversion and escaping come later, on rows already joined.
 */
#include "app/reports/model/frReportExport.h"

#include <algorithm>
#include <map>

#include "foundation/hvCodePage.h"

std::vector<std::vector<std::string>> PreparedReportRows(const PreparedReport& report) {
  std::vector<std::vector<std::string>> pages;
  for (const PreparedPage& page : report.Pages) {
    // top -> (left, order on the page) -> text
    std::map<int32_t, std::map<std::pair<int32_t, size_t>, std::string>> rows;
    size_t order = 0;
    for (const PreparedObject& o : page.Objects) {
      for (size_t k = 0; k < o.Lines.size(); ++k) {
        if (o.Lines[k].empty()) continue;
        const int32_t top = o.Top + (k < o.LineTops.size() ? o.LineTops[k] : static_cast<int32_t>(k) * o.LineHeight);
        // The running order keeps two texts with the same top and left apart; without it the later
        // would replace the earlier.
        rows[top][{o.Left, order++}] = o.Lines[k];
      }
    }
    std::vector<std::string> lines;
    for (const auto& [top, texts] : rows) {
      std::string line;
      for (const auto& [at, text] : texts) line += (line.empty() ? "" : " ") + text;
      if (line.find_first_not_of(' ') != std::string::npos) lines.push_back(line);
    }
    pages.push_back(std::move(lines));
  }
  return pages;
}

std::string ExportReportText(const PreparedReport& report, bool dos) {
  std::string out;
  for (const auto& page : PreparedReportRows(report))
    for (const std::string& row : page) out += row + "\r\n";
  if (dos) VlnAnsiToOemStr(out);
  return out;
}

namespace {

// Going byte by byte suits UTF-8, as the bytes of a multi-byte character are 0x80 or above and
// match no case.
std::string Escaped(const std::string& utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string ExportReportHtml(const PreparedReport& report) {
  std::string out = "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>\n";
  for (const auto& page : PreparedReportRows(report)) {
    out += "<div class=\"page\">\n";
    for (const std::string& row : page) out += "<p>" + Escaped(hvAnsiToUtf8(row)) + "</p>\n";
    out += "</div>\n";
  }
  return out + "</body></html>\n";
}
