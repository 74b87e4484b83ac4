// The change log of the replay tests; see FileChangeLog.h.  Each change is
// a record: kind (1 byte), name and new name (4-byte length, bytes), pos (8
// bytes), data (4-byte length, bytes), in the machine's byte order (the log
// never leaves the test).
#include "engine/storage/testsupport/FileChangeLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

namespace fs = std::filesystem;

namespace {

void Put(std::string& out, const void* bytes, size_t count) { out.append(static_cast<const char*>(bytes), count); }

// The length goes first, so a name may hold arbitrary bytes; an empty text is four zero bytes and
// nothing more.
void PutText(std::string& out, const std::string& text) {
  const uint32_t length = static_cast<uint32_t>(text.size());
  Put(out, &length, sizeof length);
  out += text;
}

}  // namespace

// The folder must exist, or canonical throws. NameOf later compares paths as text, so events have
// to arrive with the same resolved spelling of the folder.
FileChangeLog::FileChangeLog(std::string folder, const std::string& logPath)
    : folder_(fs::canonical(folder).string()), out_(std::fopen(logPath.c_str(), "wb")) {
  if (!out_) throw std::runtime_error("cannot make the change log " + logPath);
  // Comes after the open has succeeded: a constructor that throws runs no destructor, and the hook
  // would be left pointing at a dead object.
  hvSetFileChangeHook(this);
}

FileChangeLog::~FileChangeLog() {
  // Unhooked before the close, so that later changes are not sent to a closed log.
  hvSetFileChangeHook(nullptr);
  std::fclose(out_);
}

std::string FileChangeLog::NameOf(const std::string& path) const {
  const fs::path p(path);
  if (p.parent_path().string() != folder_) return std::string();
  return p.filename().string();
}

// The log watches and never refuses a change, hence a constant 0.
int FileChangeLog::Before(const ThvFileChangeEvent&) { return 0; }

void FileChangeLog::After(const ThvFileChangeEvent& event) {
  // A folder sync names the folder itself, whose parent is not folder_; NameOf would answer "" and
  // the event would be lost.
  const bool inFolder = event.kind == ThvFileChange::SyncFolder ? event.path == folder_ : !NameOf(event.path).empty();
  if (!inFolder) return;
  std::string record;
  const uint8_t kind = static_cast<uint8_t>(event.kind);
  Put(record, &kind, 1);
  PutText(record, event.kind == ThvFileChange::SyncFolder ? std::string() : NameOf(event.path));
  PutText(record, NameOf(event.newPath));
  const int64_t pos = event.pos;
  Put(record, &pos, sizeof pos);
  // Other kinds store a zero count, so Load finds the same fields in every record and reads no
  // data for them.
  const int32_t count = event.kind == ThvFileChange::Write ? event.count : 0;
  Put(record, &count, sizeof count);
  if (count > 0) Put(record, event.data, static_cast<size_t>(count));
  // The record is complete before the lock is taken. One append per record under the lock keeps
  // the records of two threads from mixing.
  std::lock_guard<std::mutex> guard(mutex_);
  // Through to the system at once: the process may end at the next change.
  std::fwrite(record.data(), 1, record.size(), out_);
  // _exit does not flush stdio buffers, so a record left in one would vanish with the process.
  std::fflush(out_);
}

// Reads up to the first record that is not whole and returns those before it; a log that cannot be
// opened gives an empty list.
std::vector<LoggedFileChange> FileChangeLog::Load(const std::string& logPath) {
  std::ifstream in(logPath, std::ios::binary);
  std::vector<LoggedFileChange> changes;
  auto get = [&](void* bytes, size_t count) { return static_cast<bool>(in.read(static_cast<char*>(bytes), count)); };
  auto getText = [&](std::string& text) {
    uint32_t length = 0;
    if (!get(&length, sizeof length)) return false;
    text.resize(length);
    return length == 0 || get(text.data(), length);
  };
  for (;;) {
    LoggedFileChange change;
    uint8_t kind = 0;
    int32_t count = 0;
    // The fields must be read in the order After wrote them. The normal end of the log also leaves
    // here, when no kind byte is left to read.
    if (!get(&kind, 1) || !getText(change.name) || !getText(change.newName) || !get(&change.pos, sizeof change.pos) ||
        !get(&count, sizeof count)) {
      break;
    }
    change.kind = static_cast<ThvFileChange>(kind);
    change.data.resize(static_cast<size_t>(count));
    // A write whose bytes are cut short is dropped whole, not replayed in part.
    if (count > 0 && !get(change.data.data(), change.data.size())) break;
    changes.push_back(std::move(change));
  }
  return changes;
}

void FileChangeLog::Apply(const std::string& folder, const LoggedFileChange& change) {
  const std::string path = folder + "/" + change.name;
  switch (change.kind) {
    case ThvFileChange::Create:
      // The temporary stream creates the file, or empties an existing one, and closes it at the
      // end of the statement.
      std::ofstream(path, std::ios::binary | std::ios::trunc);
      break;
    case ThvFileChange::Write: {
      // No O_TRUNC, since the bytes around the write must stay. O_CREAT lets a write be replayed
      // even where the caller left out the file's Create.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0644);
      if (fd < 0) throw std::runtime_error("cannot open " + path);
      const ssize_t n = ::pwrite(fd, change.data.data(), change.data.size(), change.pos);
      ::close(fd);
      if (n != static_cast<ssize_t>(change.data.size())) throw std::runtime_error("cannot write " + path);
      break;
    }
    // truncate both shrinks and grows, filling with zeros, but it does not create a missing file.
    case ThvFileChange::SetSize:
      if (::truncate(path.c_str(), change.pos) != 0) throw std::runtime_error("cannot size " + path);
      break;
    case ThvFileChange::Delete:
      // A file that is already gone is no error here, whereas a rename below throws if its source
      // is missing.
      fs::remove(path);
      break;
    case ThvFileChange::Rename:
      fs::rename(path, folder + "/" + change.newName);
      break;
    // Syncs change no bytes; they stay in the list to mark which writes lie between them.
    case ThvFileChange::Sync:
    case ThvFileChange::SyncFolder:
      break;
  }
}
