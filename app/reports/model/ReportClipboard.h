// Report objects on the clipboard: a report stream (frReportStream.h) of
// one page holding copies of the objects, in the order given.  Reading
// takes the objects of every page of a stream of ours and refuses anything
// else (a damaged stream, a foreign one, one without objects), so pasting
// bytes from another program changes nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/reports/model/frReport.h"

std::string ReportObjectsToClipboard(const std::vector<const TfrView*>& objects);
// False, `objects` empty, when the bytes hold no objects of ours.
bool ReportObjectsFromClipboard(std::string_view bytes, std::vector<std::unique_ptr<TfrView>>& objects);
