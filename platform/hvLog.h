// The rotating log file: timestamped lines in numbered files (the base name
// C:/x/pm.log gives pm0001.log, pm0002.log, ... in that directory), a new
// file started once the current one has reached its size limit, and only the
// newest files kept.  The page manager writes its messages through one when
// one is attached.
//
// The log belongs to the foundation library by design but writes files with
// sharing, so it lives here with the platform's files.  It is not thread-safe:
// its user serialises the calls (the page manager calls it under its lock).
// The first Write starts the first file; writes are not checked.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/hvObject.h"

class ThvLog : public TObject {
 public:
  // Line formats.
  enum : uint8_t {
    lfPlain = 0,  // level name, local "yyyy-mm-dd hh:nn:ss.zzz", text
    lfFields = 1  // local "dd.mm.yyyy hh:nn:ss";level;category;text
  };

  ThvLog(std::string fileName, uint8_t lineFormat, int16_t level, uint32_t maxSize, uint32_t filesKept);
  ~ThvLog() override;
  ThvLog(const ThvLog&) = delete;
  ThvLog& operator=(const ThvLog&) = delete;

  // Writes one line when the message's level is at most the log's level,
  // starting a new file first when none is open or the current one has
  // reached the maximum size.  The text is a printf format (8-bit text).
  void Write(int16_t level, const std::string& category, const char* format, ...)
      __attribute__((format(printf, 4, 5)));
  void Close();
  // Closes the current file, removes the oldest numbered files so that
  // filesKept - 1 remain, renumbers them from 1 when the next number would
  // pass 9999, and creates and opens the next one (read and write, denying
  // others write access).  Raises Exception "Cannot create log file "<name>""
  // when it cannot be opened.
  void StartNewFile();

  // The three characters naming a message level.
  static std::string LevelName(int16_t level);

  const std::string& FileName() const { return fileName_; }
  int16_t Level() const { return level_; }
  void SetLevel(int16_t level) { level_ = level; }
  int32_t Handle() const { return handle_; }
  uint32_t BytesWritten() const { return bytesWritten_; }

 private:
  std::string fileName_;
  int32_t handle_ = -1;
  uint8_t lineFormat_;
  int16_t level_;
  uint32_t maxSize_;
  uint32_t bytesWritten_ = 0;
  uint32_t filesKept_;
};
