/*
 * Builds log lines in memory and writes them to the current numbered file at an offset it counts
 * itself. Write drops a message above the log's level, formats the rest, and turns to StartNewFile
 * when no file is open or the count has reached the limit. StartNewFile reads the state of the
 * rotation from the directory each time, so the numbering carries on from files an earlier log
 * object left. A handle of -1 means that no file is open and makes the next Write start one.
 */
#include "platform/hvLog.h"

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <utility>
#include <vector>

#include "foundation/hvCodePage.h"
#include "platform/hvOSFile.h"
#include "platform/hvOSPath.h"

namespace {

constexpr int kMaxNumber = 9999;

// Runs vsnprintf twice, first to measure and then to fill. The first pass uses up the list it is
// given, hence the copy. An empty text or a formatting error gives an empty string.
std::string Format(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  // One byte more than the text, for the terminating zero vsnprintf writes; the resize below takes
  // it off again.
  std::string out(static_cast<size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string Timestamp(uint8_t lineFormat) {
  auto now = std::chrono::system_clock::now();
  std::time_t t = std::chrono::system_clock::to_time_t(now);
  int ms = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  struct tm lt {};
  ::localtime_r(&t, &lt);
  char text[96];
  if (lineFormat == ThvLog::lfPlain) {
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", lt.tm_year + 1900, lt.tm_mon + 1,
                  lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec, ms);
  } else {
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d:%02d", lt.tm_mday, lt.tm_mon + 1,
                  lt.tm_year + 1900, lt.tm_hour, lt.tm_min, lt.tm_sec);
  }
  return text;
}

std::string Numbered(const std::string& dir, const std::string& base, int number, const std::string& ext) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%.4d", number);
  return dir + base + digits + ext;
}

}  // namespace

ThvLog::ThvLog(std::string fileName, uint8_t lineFormat, int16_t level, uint32_t maxSize, uint32_t filesKept)
    : fileName_(std::move(fileName)), lineFormat_(lineFormat), level_(level), maxSize_(maxSize),
      filesKept_(filesKept) {}

ThvLog::~ThvLog() { Close(); }

std::string ThvLog::LevelName(int16_t level) {
  switch (level) {
    case 1: return "ERR";
    case 2: return "War";
    default: return "   ";
  }
}

void ThvLog::Write(int16_t level, const std::string& category, const char* format, ...) {
  // Tested before anything else, so a dropped message is not formatted and starts no file.
  if (level_ < level) return;
  va_list args;
  va_start(args, format);
  std::string text = Format(format, args);
  va_end(args);
  std::string line;
  if (lineFormat_ == lfPlain)
    line = LevelName(level) + " " + Timestamp(lineFormat_) + " " + text + "\r\n";
  else
    line = Timestamp(lineFormat_) + ";" + std::to_string(level) + ";" + category + ";" + text + "\r\n";
  // Tested before the write, so a line is not split between files and a file may pass the limit
  // with its last line.
  if (handle_ == -1 || bytesWritten_ >= maxSize_) StartNewFile();
  hvFileWrite(handle_, line.data(), bytesWritten_, static_cast<int32_t>(line.size()));
  bytesWritten_ += static_cast<uint32_t>(line.size());
}

void ThvLog::Close() {
  if (handle_ != -1) hvFileClose(handle_);
  handle_ = -1;
}

void ThvLog::StartNewFile() {
  Close();
  size_t cut = fileName_.find_last_of("/\\");
  std::string dir = cut == std::string::npos ? std::string() : fileName_.substr(0, cut + 1);
  std::string name = cut == std::string::npos ? fileName_ : fileName_.substr(cut + 1);
  size_t dot = name.rfind('.');
  std::string base = dot == std::string::npos ? name : name.substr(0, dot);
  std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);

  std::vector<ThvDirEntry> entries;
  hvListDirectory(dir, base + "????" + ext, entries);
  std::vector<std::pair<int, std::string>> files;  // number, name
  for (const ThvDirEntry& e : entries) {
    if (e.attr & faDirectory) continue;
    std::string digits = e.name.substr(base.size(), 4);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) continue;
    int number = std::stoi(digits);
    if (number > 0) files.emplace_back(number, e.name);
  }
  std::sort(files.begin(), files.end());

  // With filesKept_ 5 and files 1 to 7, keepOld is 4 and drop is 3: files 4 to 7 stay and next
  // becomes 8. A filesKept_ of 0 acts like 1, since the new file is made in any case.
  size_t keepOld = filesKept_ > 0 ? filesKept_ - 1 : 0;
  size_t drop = files.size() > keepOld ? files.size() - keepOld : 0;
  for (size_t i = 0; i < drop; ++i) hvDeleteFile(dir + files[i].second);
  files.erase(files.begin(), files.begin() + static_cast<std::ptrdiff_t>(drop));

  int next = files.empty() ? 1 : files.back().first + 1;
  if (next > kMaxNumber) {
    // In ascending order every new name is free: no kept file has a smaller
    // number than its new one.
    for (size_t i = 0; i < files.size(); ++i)
      hvRenameFile(dir + files[i].second, Numbered(dir, base, static_cast<int>(i) + 1, ext));
    next = static_cast<int>(files.size()) + 1;
  }

  std::string newName = Numbered(dir, base, next, ext);
  int32_t created = hvFileCreate(newName);
  // hvFileCreate opens with all sharing denied, so its handle must go before the file can be
  // opened again in a mode that lets readers in.
  if (created > 0) hvFileClose(created);
  handle_ = hvFileOpen(newName, fmOpenReadWrite | fmShareDenyWrite);
  if (handle_ < 0) {
    handle_ = -1;
    throw Exception(hvAnsiToWide("Cannot create log file \"" + newName + "\""));
  }
  bytesWritten_ = 0;
}
