// The power-loss simulation of the tests; see PowerLossRecorder.h.  The
// shadow folder holds "f<id>" (a file's contents at its last sync),
// "w<id>" (where the file's last unsynced write begins, 8 bytes
// little-endian, then the bytes of it that reach the disk) and "manifest"
// (lines "<id> <name>": the folder's names at its last sync).
#include "engine/storage/testsupport/PowerLossRecorder.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <algorithm>
#include <sstream>
#include <utility>

namespace fs = std::filesystem;

// Takes the folder as it stands for fully synced: every regular file gets an id and a copy under
// that id. Ids belong to files, not names, so contents can follow a rename. An earlier shadow is
// wiped.
PowerLossRecorder::PowerLossRecorder(std::string folder, std::string shadow, int64_t dieBefore, bool syncsOnly,
                                     std::function<bool(const std::string& name)> writtenBack)
    : folder_(fs::canonical(folder).string()), shadow_(std::move(shadow)), dieBefore_(dieBefore),
      syncsOnly_(syncsOnly), writtenBack_(std::move(writtenBack)) {
  fs::remove_all(shadow_);
  fs::create_directories(shadow_);
  for (const auto& entry : fs::directory_iterator(folder_)) {
    if (!entry.is_regular_file()) continue;
    const int64_t id = nextId_++;
    current_[entry.path().filename().string()] = id;
    fs::copy_file(entry.path(), shadow_ + "/f" + std::to_string(id));
  }
  WriteManifest();
  // Installed last, because the events look files up in current_ and rely on the first manifest.
  hvSetFileChangeHook(this);
}

PowerLossRecorder::~PowerLossRecorder() { hvSetFileChangeHook(nullptr); }

std::string PowerLossRecorder::NameOf(const std::string& path) const {
  const fs::path p(path);
  if (p.parent_path().string() != folder_) return std::string();
  return p.filename().string();
}

// Written beside the old manifest and renamed over it, so that a process ending midway leaves one
// whole manifest, old or new.
void PowerLossRecorder::WriteManifest() {
  std::ofstream out(shadow_ + "/manifest.new", std::ios::trunc);
  for (const auto& [name, id] : current_) out << id << ' ' << name << '\n';
  out.close();
  fs::rename(shadow_ + "/manifest.new", shadow_ + "/manifest");
}

int PowerLossRecorder::Before(const ThvFileChangeEvent& event) {
  // Shared with After: a thread that ends the process below cannot cut into another thread's
  // half-made update of the shadow.
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  const bool inFolder = event.kind == ThvFileChange::SyncFolder ? event.path == folder_ : !NameOf(event.path).empty();
  if (!inFolder) return 0;
  const bool isSync = event.kind == ThvFileChange::Sync || event.kind == ThvFileChange::SyncFolder;
  if (syncsOnly_ && !isSync) return 0;
  // Counts first, then compares, so the change that brings the count to dieBefore_ is never made.
  // With syncsOnly_, the other changes have returned above and do not move the count.
  if (++counted_ == dieBefore_) ::_exit(0);
  return 0;
}

// Plays a system that writes some files to disk without being asked: for names the callback
// accepts, a write or size change goes straight into the kept copy. With no callback, or for other
// names, nothing happens.
void PowerLossRecorder::WriteBack(const ThvFileChangeEvent& event) {
  const std::string name = NameOf(event.path);
  auto it = current_.find(name);
  if (name.empty() || it == current_.end() || !writtenBack_ || !writtenBack_(name)) return;
  const std::string kept = shadow_ + "/f" + std::to_string(it->second);
  // A file created since the start has no kept copy before its first sync, and neither resize_file
  // nor the stream below would create one.
  if (!fs::exists(kept)) std::ofstream(kept, std::ios::trunc);
  if (event.kind == ThvFileChange::SetSize) {
    fs::resize_file(kept, static_cast<uintmax_t>(event.pos));
    return;
  }
  // Opened for reading as well, since a stream opened for output alone would empty the copy.
  std::fstream out(kept, std::ios::in | std::ios::out | std::ios::binary);
  out.seekp(event.pos);
  out.write(static_cast<const char*>(event.data), event.count);
}

namespace {

constexpr int64_t kSectorSize = 512;

std::string TornWriteName(const std::string& shadow, int64_t id) { return shadow + "/w" + std::to_string(id); }

}  // namespace

// Picks how many leading sectors of a write survive, from 0 to sectors inclusive: a write over 3
// sectors may keep 0, 1, 2 or 3. The same inputs give the same answer, so a failing cut can be run
// again.
int64_t PowerLossRecorder::KeptSectors(int64_t id, int64_t sectors) const {
  // Mixed from the cut, the file and the write: each cut of a run tears
  // its writes at other lengths.
  uint64_t h = static_cast<uint64_t>(dieBefore_) * 0x9E3779B97F4A7C15ull;
  // Unsigned arithmetic throughout, where overflow wraps by definition.
  h ^= static_cast<uint64_t>(id) * 0xC2B2AE3D27D4EB4Full + static_cast<uint64_t>(writes_);
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return static_cast<int64_t>(h % static_cast<uint64_t>(sectors + 1));
}

// Keeps the surviving front of a file's latest unsynced write, replacing what an earlier write
// left. The file's other unsynced writes are taken as lost.
void PowerLossRecorder::KeepTornWrite(const ThvFileChangeEvent& event) {
  const std::string name = NameOf(event.path);
  auto it = current_.find(name);
  if (name.empty() || it == current_.end() || event.count <= 0) return;
  // Such a file already has the write in full from WriteBack.
  if (writtenBack_ && writtenBack_(name)) return;
  ++writes_;
  const int64_t id = it->second;
  const std::string torn = TornWriteName(shadow_, id);
  const std::string kept = shadow_ + "/f" + std::to_string(id);
  const int64_t syncedSize = fs::exists(kept) ? static_cast<int64_t>(fs::file_size(kept)) : 0;
  const int64_t first = event.pos / kSectorSize;
  // The sector of the last byte, hence the - 1: position 700 with 1000 bytes ends at byte 1699 and
  // touches sectors 1 to 3.
  const int64_t last = (event.pos + event.count - 1) / kSectorSize;
  // A write that begins past the synced end keeps nothing, as it would leave a gap between the old
  // contents and the new bytes.
  const int64_t sectors = event.pos > syncedSize ? 0 : KeptSectors(id, last - first + 1);
  // For position 700 and 1000 bytes, one kept sector ends at 1024 and saves 324 bytes; three would
  // reach 2048 and are capped at 1700, the whole write. With none kept, the end is 512, before the
  // start.
  const int64_t end = std::min<int64_t>(event.pos + event.count, (first + sectors) * kSectorSize);
  if (end <= event.pos) {
    fs::remove(torn);  // the last write reached nothing: none is torn over the file
    return;
  }
  std::ofstream out(torn + ".new", std::ios::binary | std::ios::trunc);
  char at[8];
  // Lowest byte first, as Restore puts it together again.
  for (int i = 0; i < 8; ++i) at[i] = static_cast<char>((static_cast<uint64_t>(event.pos) >> (8 * i)) & 0xff);
  out.write(at, 8);
  out.write(static_cast<const char*>(event.data), static_cast<std::streamsize>(end - event.pos));
  out.close();
  fs::rename(torn + ".new", torn);
}

void PowerLossRecorder::After(const ThvFileChangeEvent& event) {
  std::lock_guard<std::recursive_mutex> guard(mutex_);
  switch (event.kind) {
    case ThvFileChange::Write:
      // Each write takes one of two ways: WriteBack handles the names the callback accepts, and
      // KeepTornWrite the rest.
      WriteBack(event);
      KeepTornWrite(event);
      break;
    case ThvFileChange::SetSize:
      WriteBack(event);
      break;
    case ThvFileChange::Create: {
      const std::string name = NameOf(event.path);
      // A known name keeps its id, and with it the contents of its last sync: making the file anew
      // has not reached the disk yet.
      if (!name.empty() && !current_.count(name)) current_[name] = nextId_++;
      break;
    }
    case ThvFileChange::Delete: {
      const std::string name = NameOf(event.path);
      // The kept copy stays, because the manifest may still list the file until the folder is
      // synced; a power cut before then brings it back.
      if (!name.empty()) current_.erase(name);
      break;
    }
    case ThvFileChange::Rename: {
      const std::string from = NameOf(event.path), to = NameOf(event.newPath);
      auto it = current_.find(from);
      // A file moved in from elsewhere has no id and is not followed.
      if (it == current_.end()) break;
      const int64_t id = it->second;
      current_.erase(it);
      // The id moves with the file, so contents synced under the old name appear under the new
      // one. If the new name was taken, its old id drops out here but its copy remains for the
      // last manifest.
      if (!to.empty()) current_[to] = id;
      break;
    }
    case ThvFileChange::Sync: {
      const std::string name = NameOf(event.path);
      auto it = current_.find(name);
      if (name.empty() || it == current_.end()) break;
      // The whole file as it is now: what a sync of its data leaves.
      const std::string target = shadow_ + "/f" + std::to_string(it->second);
      fs::copy_file(event.path, target + ".new", fs::copy_options::overwrite_existing);
      fs::rename(target + ".new", target);
      // The torn write is older than this copy; laid over it by Restore, it could undo newer
      // bytes.
      fs::remove(TornWriteName(shadow_, it->second));
      break;
    }
    case ThvFileChange::SyncFolder:
      // Names become lasting here alone: a new file that was synced itself is still missing after
      // Restore if its folder was not.
      if (event.path == folder_) WriteManifest();
      break;
    default:
      break;
  }
}

// Builds the folder as the power cut would leave it: removes its regular files, then, for each
// name in the manifest, lays down the last synced contents and the torn write over them.
void PowerLossRecorder::Restore(const std::string& folder, const std::string& shadow) {
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file()) fs::remove(entry.path());
  std::ifstream in(shadow + "/manifest");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    int64_t id;
    fields >> id;
    std::string name;
    std::getline(fields, name);
    // Strips just the separator left after the id, so spaces inside a name survive: "7 a b.dat"
    // gives "a b.dat".
    if (!name.empty() && name[0] == ' ') name.erase(0, 1);
    const std::string kept = shadow + "/f" + std::to_string(id);
    const std::string target = folder + "/" + name;
    if (fs::exists(kept)) {
      fs::copy_file(kept, target);
    } else {
      std::ofstream(target, std::ios::trunc);  // named on disk, contents never synced
    }
    const std::string torn = TornWriteName(shadow, id);
    if (!fs::exists(torn)) continue;
    std::ifstream write(torn, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(write)), std::istreambuf_iterator<char>());
    // Eight bytes are the position alone, with nothing to write.
    if (bytes.size() <= 8) continue;
    uint64_t at = 0;
    // The step through uint8_t stops a byte of 0x80 or more from being sign-extended over the
    // higher ones. Position 700 is stored as BC 02 and comes back as 0xBC + 0x200.
    for (int i = 0; i < 8; ++i) at |= static_cast<uint64_t>(static_cast<uint8_t>(bytes[static_cast<size_t>(i)])) << (8 * i);
    // A start exactly at the end is allowed and appends; one beyond it would leave a gap.
    if (at > fs::file_size(target)) continue;
    // Opened for reading and writing, so the synced bytes around the torn write stay.
    std::fstream out(target, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(at));
    out.write(bytes.data() + 8, static_cast<std::streamsize>(bytes.size() - 8));
  }
}
