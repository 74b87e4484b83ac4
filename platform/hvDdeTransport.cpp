// DDE conversations over Unix-domain sockets; see hvDdeTransport.h for the
// folder, the names and the frame layout.
#include "platform/hvDdeTransport.h"

#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/VlnCommon.h"
#include "foundation/VlnErrors.h"

namespace {

// Size of the length field in front of each payload. The length counts the payload alone, without
// these four bytes.
constexpr size_t kLengthBytes = 4;
// What one pump takes from a conversation at most before it answers: a
// client that floods cannot keep the server from its other conversations.
constexpr size_t kReadPerPump = 64 * 1024;

// Raises the engine error that both ends treat as the end of a conversation: the server drops the
// client in Serve, and the client closes its socket in Exchange.
[[noreturn]] void Damaged(const char* why) { VlnRaiseEngineError(vleNetworkError, std::string("DDE: ") + why); }

// Lowest byte first, whatever the byte order of the machine: 0x00010203 goes out as 03 02 01 00.
// GetU32 is the counterpart.
void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutU16(std::string& out, uint16_t value) {
  out.push_back(static_cast<char>(value & 0xFF));
  out.push_back(static_cast<char>(value >> 8));
}

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// The size is checked before the cast, so a length that would not fit 32 bits is never cut down
// silently. The text is counted, not terminated, and may hold zero bytes.
void PutText(std::string& out, const std::string& text) {
  if (text.size() > kDdeMaxFrame) Damaged("text too long");
  PutU32(out, static_cast<uint32_t>(text.size()));
  out += text;
}

// Reads the fields of one payload; every read is checked against its end.
class PayloadReader {
 public:
  // Keeps pointers into the caller's bytes without copying them, so the buffer must stay unchanged
  // while fields are read.
  PayloadReader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
  uint8_t Byte() {
    if (p_ == end_) Damaged("frame too short");
    return *p_++;
  }
  uint16_t Word() {
    if (end_ - p_ < 2) Damaged("frame too short");
    // Low byte first, matching PutU16: the bytes 02 01 give 0x0102.
    const uint16_t value = static_cast<uint16_t>(p_[0] | p_[1] << 8);
    p_ += 2;
    return value;
  }
  std::string Text() {
    if (static_cast<size_t>(end_ - p_) < kLengthBytes) Damaged("frame too short");
    const uint32_t n = GetU32(p_);
    p_ += kLengthBytes;
    // Compares the count with the bytes left instead of moving the pointer first, since a huge
    // count would carry p_ past the end of the buffer.
    if (n > static_cast<size_t>(end_ - p_)) Damaged("text beyond the frame");
    std::string text(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    return text;
  }
  // Called after the last field, so a payload with extra bytes is refused and not half understood.
  void End() const {
    if (p_ != end_) Damaged("bytes after the fields");
  }

 private:
  const uint8_t* p_;
  const uint8_t* end_;
};

void DecodePayload(const uint8_t* data, size_t size, ThvDdeMessage& message) {
  PayloadReader in(data, size);
  // Starts from defaults, so fields this kind does not carry hold nothing from a message decoded
  // into the same object before.
  message = ThvDdeMessage();
  const uint8_t kind = in.Byte();
  switch (kind) {
    case static_cast<uint8_t>(ThvDdeKind::Connect):
    case static_cast<uint8_t>(ThvDdeKind::Execute):
      message.Text = in.Text();
      break;
    case static_cast<uint8_t>(ThvDdeKind::Request):
      message.Text = in.Text();
      message.Format = in.Word();
      break;
    case static_cast<uint8_t>(ThvDdeKind::Poke):
      message.Text = in.Text();
      message.Data = in.Text();
      break;
    case static_cast<uint8_t>(ThvDdeKind::Answer): {
      const uint8_t accepted = in.Byte();
      // Just 0 and 1 count as an answer flag; any other byte damages the frame.
      if (accepted > 1) Damaged("bad answer");
      message.Accepted = accepted == 1;
      message.Text = in.Text();
      break;
    }
    default:
      Damaged("unknown kind");
  }
  message.Kind = static_cast<ThvDdeKind>(kind);
  in.End();
}

// Whether the peer of a connected socket runs as this user; `pid` takes
// its process.
bool SocketPeer(int fd, uid_t& uid, pid_t& pid) {
  ucred credentials{};
  socklen_t size = sizeof credentials;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof credentials) return false;
  uid = credentials.uid;
  pid = credentials.pid;
  return true;
}

// Asks for the user and process at the other end of a socket. It can be exchanged through
// hvDdeSetPeerReader and is used by the server on accepting as well as by the client on
// connecting.
std::atomic<ThvDdePeerReader> peerReader{&SocketPeer};

// Fails when the peer cannot be determined. The process number is handed out even when the user
// differs, so callers must look at the result first.
bool SameUserPeer(int fd, pid_t* pid = nullptr) {
  uid_t uid = 0;
  pid_t process = 0;
  if (!peerReader.load()(fd, uid, process)) return false;
  if (pid != nullptr) *pid = process;
  return uid == ::geteuid();
}

// Server in this same process, which AwaitAnswer pumps while it waits for an answer. Not owned
// here; null when there is none.
ThvDdeServer* ownServer = nullptr;

// A folder of ours: owned by this user, a folder (no link), nobody else
// may enter it.  Made with 0700 when missing.
bool UsableFolder(const std::string& path, std::string& error) {
  // An existing entry is no error yet: whether it is acceptable is decided below from what is
  // really there.
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  // lstat does not follow links, so a symbolic link put in place of the folder fails the S_ISDIR
  // test even if its target is a proper folder.
  if (::lstat(path.c_str(), &info) != 0) {
    error = path + ": " + std::strerror(errno);
    return false;
  }
  // The mask 077 covers all rights of group and others: mode 0700 leaves 0 and passes, mode 0750
  // leaves 050 and is refused.
  if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
    error = path + ": kein eigener, geschützter Ordner";
    return false;
  }
  return true;
}

// Folds ASCII letters only, byte by byte and independent of the locale; other bytes, such as those
// of UTF-8 umlauts, stay as they are. Server and client both fold the service name, so its case
// does not matter when they look for each other.
std::string Folded(const std::string& text) {
  std::string folded = text;
  std::transform(folded.begin(), folded.end(), folded.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return folded;
}

}  // namespace

// Returns the reader used before, so that a caller can put it back. Null restores SocketPeer.
ThvDdePeerReader hvDdeSetPeerReader(ThvDdePeerReader reader) {
  return peerReader.exchange(reader != nullptr ? reader : &SocketPeer);
}

// Builds a whole frame, length first. A Request with the text "A1" has a payload of 1 + 4 + 2 + 2
// = 9 bytes and a frame of 13. The field order must match DecodePayload. Raises when the payload
// exceeds kDdeMaxFrame.
std::string hvDdeEncode(const ThvDdeMessage& message) {
  std::string payload(1, static_cast<char>(message.Kind));
  switch (message.Kind) {
    case ThvDdeKind::Poke:
      PutText(payload, message.Text);
      PutText(payload, message.Data);
      break;
    case ThvDdeKind::Answer:
      payload.push_back(message.Accepted ? 1 : 0);
      PutText(payload, message.Text);
      break;
    case ThvDdeKind::Request:
      PutText(payload, message.Text);
      PutU16(payload, message.Format);
      break;
    default:
      PutText(payload, message.Text);
      break;
  }
  if (payload.size() > kDdeMaxFrame) Damaged("frame too long");
  std::string frame;
  PutU32(frame, static_cast<uint32_t>(payload.size()));
  return frame + payload;
}

// Takes bytes in pieces of any size; a frame may be spread over several calls. Erasing here, and
// not after each frame, moves the remaining bytes once per feed.
void ThvDdeFrameReader::Feed(const void* data, size_t n) {
  // What was taken goes before the buffer grows.
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  buffer_.append(static_cast<const char*>(data), n);
}

// Returns false while the next frame is incomplete and raises when the stream is damaged. Call it
// repeatedly after a Feed, since several frames may have arrived together.
bool ThvDdeFrameReader::Next(ThvDdeMessage& message) {
  // Damage is final: after a bad frame nobody can tell where the next one begins.
  if (damaged_) Damaged("connection given up");
  if (Buffered() < kLengthBytes) return false;
  const auto* at = reinterpret_cast<const uint8_t*>(buffer_.data()) + start_;
  const uint32_t length = GetU32(at);
  // Judged before the payload has arrived, so an oversized length fails at once instead of letting
  // the buffer grow towards it.
  if (length == 0 || length > kDdeMaxFrame) {
    damaged_ = true;
    buffer_.clear();
    start_ = 0;
    Damaged("bad frame length");
  }
  // The subtraction cannot wrap, because at least four bytes are known to be buffered here.
  if (Buffered() - kLengthBytes < length) return false;
  try {
    DecodePayload(at + kLengthBytes, length, message);
  } catch (...) {
    damaged_ = true;
    buffer_.clear();
    start_ = 0;
    throw;
  }
  // Moves past the frame without shifting the buffer. With two frames of 13 bytes start_ goes to
  // 13, then to 26, which is the end, and the buffer is emptied.
  start_ += kLengthBytes + length;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  return true;
}

// The name becomes part of a file name: a slash would lead out of the folder, and a zero byte
// would cut the path short where it is passed as a C string.
bool hvDdeValidService(const std::string& service) {
  // A longer name would not fit a socket address with its folder.
  return !service.empty() && service.size() <= 64 && service.find('/') == std::string::npos &&
         service.find('\0') == std::string::npos && service != "." && service != "..";
}

std::string hvDdeFolder(std::string& error) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string folder;
  // A relative value is ignored, as it would make the folder depend on the current directory.
  if (runtime != nullptr && runtime[0] == '/') {
    folder = std::string(runtime) + "/vorlanedb-dde";
  } else {
    folder = "/tmp/vorlanedb-dde-" + std::to_string(::geteuid());
  }
  // An empty result means failure, with the reason in error. An unusable runtime folder is not
  // replaced by the one under /tmp.
  if (!UsableFolder(folder, error)) return std::string();
  return folder;
}

namespace {

// The socket files of the services in the folder: "<service>.<pid>".
std::vector<std::string> ServiceSockets(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> paths;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      // The last dot separates the process number, so a service name may contain dots itself:
      // "a.b.123" belongs to "a.b".
      const size_t dot = name.rfind('.');
      if (dot == std::string::npos || dot + 1 == name.size() || dot == 0) continue;
      if (name.find_first_not_of("0123456789", dot + 1) != std::string::npos) continue;
      // The prefix includes its dot and must reach exactly to the last one. For "calc." that dot
      // is at 4, so "calc.12" matches, while "calc.x.12" has it at 6 and is left out.
      if (!prefix.empty() && (dot + 1 != prefix.size() || name.compare(0, prefix.size(), prefix) != 0)) continue;
      paths.push_back(folder + "/" + name);
    }
    ::closedir(dir);
  }
  // Gives a fixed order for trying servers, by text and not by number: ".1000" comes before
  // ".999".
  std::sort(paths.begin(), paths.end());
  return paths;
}

// A server that ended without closing (killed, crashed) leaves its socket
// file behind.  Only a socket nobody listens on is removed: the kernel
// refuses the connection then, whatever process numbers say (a process of
// another PID namespace sharing the folder is never taken for gone).
void RemoveIfNobodyListens(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return;
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) return;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  // Non-blocking, so a busy server cannot hold up the probe. A full queue then reports EAGAIN, not
  // ECONNREFUSED, and the file stays.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return;
  const bool refused =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno == ECONNREFUSED;
  ::close(fd);
  if (refused) ::unlink(path.c_str());
}

}  // namespace

void hvDdeRemoveStaleSockets(const std::string& folder) {
  for (const std::string& path : ServiceSockets(folder, std::string())) RemoveIfNobodyListens(path);
}

// -- Server -----------------------------------------------------------------

struct ThvDdeServer::Conversation {
  ThvStreamSocket socket;
  ThvDdeFrameReader reader;
  std::string topic;  // empty until connected
  // Closed for good, but still in the list until the outermost Pump removes it.
  bool dropped = false;
  // Set while Serve runs on this conversation, so that a nested Pump passes it over.
  bool serving = false;
};

ThvDdeServer::ThvDdeServer(ThvDdeTopics& topics) : topics_(topics) {}

ThvDdeServer::~ThvDdeServer() { Close(); }

bool ThvDdeServer::Open(const std::string& service, std::string& error) {
  // Opening again ends the earlier service and its conversations, even if the new name then proves
  // invalid.
  Close();
  if (!hvDdeValidService(service)) {
    error = "Ungültiger DDE-Dienst: " + service;
    return false;
  }
  const std::string folder = hvDdeFolder(error);
  if (folder.empty()) return false;
  const std::string path = folder + "/" + Folded(service) + "." + std::to_string(::getpid());
  if (path.size() >= sizeof(sockaddr_un::sun_path)) {
    error = path + ": Pfad zu lang";
    return false;
  }
  // Done before listening, because a process number can come round again and a leftover file may
  // bear exactly this path.
  hvDdeRemoveStaleSockets(folder);
  if (!listener_.ListenUnix(path, error)) return false;
  path_ = path;
  return true;
}

void ThvDdeServer::Close() {
  if (depth_ > 0) {
    // Closed from inside a request: the pump below still holds one.
    for (auto& c : conversations_) {
      c->dropped = true;
      c->socket.Close();
    }
  } else {
    conversations_.clear();
  }
  listener_.Close();
  path_.clear();
}

std::vector<int> ThvDdeServer::Handles() const {
  std::vector<int> handles;
  if (listener_.Handle() >= 0) handles.push_back(listener_.Handle());
  for (const auto& c : conversations_)
    if (!c->dropped) handles.push_back(c->socket.Handle());
  return handles;
}

void ThvDdeServer::Accept() {
  for (;;) {
    ThvStreamSocket socket = listener_.Accept(0);
    if (!socket.IsOpen()) return;
    // The folder keeps others out; the peer's credentials are checked all
    // the same, since a peer may run anything a data window's module holds.
    if (!SameUserPeer(socket.Handle())) continue;
    auto conversation = std::make_unique<Conversation>();
    conversation->socket = std::move(socket);
    conversations_.push_back(std::move(conversation));
  }
}

// False ends the conversation. A request that is merely refused still gets an answer with Accepted
// false and returns true.
bool ThvDdeServer::Answer(Conversation& conversation, const ThvDdeMessage& request) {
  ThvDdeMessage answer;
  answer.Kind = ThvDdeKind::Answer;
  if (request.Kind == ThvDdeKind::Connect) {
    if (!conversation.topic.empty()) return false;
    // An empty topic is refused because an empty conversation.topic stands for "not connected".
    // After a refusal the client may try another topic on the same socket.
    answer.Accepted = !request.Text.empty() && topics_.HasTopic(request.Text);
    if (answer.Accepted) conversation.topic = request.Text;
  } else if (conversation.topic.empty() || request.Kind == ThvDdeKind::Answer) {
    // Requests before the topic, or answers nobody asked for, break the
    // protocol.
    return false;
  } else if (request.Kind == ThvDdeKind::Execute) {
    answer.Accepted = topics_.Execute(conversation.topic, request.Text);
  } else if (request.Kind == ThvDdeKind::Poke) {
    answer.Accepted = topics_.Poke(conversation.topic, request.Text, request.Data);
  } else {
    answer.Accepted = topics_.Request(conversation.topic, request.Text, request.Format, answer.Text);
    if (!answer.Accepted) answer.Text.clear();
  }
  std::string frame;
  try {
    frame = hvDdeEncode(answer);
  } catch (const EVlnEngine&) {
    // Data too long for a frame: no data.
    answer.Accepted = false;
    answer.Text.clear();
    frame = hvDdeEncode(answer);
  }
  return conversation.socket.SendAll(frame.data(), frame.size(), 5000) == ThvSocketResult::Ok;
}

bool ThvDdeServer::Serve(Conversation& conversation) {
  char chunk[4096];
  size_t taken = 0;
  bool open = true;
  // Checked before each read, so the last chunk may go somewhat over the limit. What is left stays
  // in the socket and makes the next poll report it again.
  while (taken < kReadPerPump) {
    const ssize_t n = ::recv(conversation.socket.Handle(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0) {
      conversation.reader.Feed(chunk, static_cast<size_t>(n));
      taken += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    // Frames that arrived before the end are still handled below, so a client may send an Execute
    // and close at once.
    open = false;  // closed by the client, or failed
    break;
  }
  try {
    ThvDdeMessage request;
    while (conversation.reader.Next(request))
      if (!Answer(conversation, request)) return false;
  } catch (const EVlnEngine&) {
    // A damaged frame ends the conversation; the server goes on.
    return false;
  }
  return open;
}

void ThvDdeServer::Pump() {
  if (!IsOpen()) return;
  // A request may run a program that talks to this very server, which then
  // pumps it again from inside: conversations leave the list only at the
  // outermost level, and one being served is not served again inside.
  ++depth_;
  Accept();
  // By index and with a fresh size, since a nested Pump may append conversations and move the
  // vector's storage. The reference c stays valid because the conversations are separate heap
  // objects.
  for (size_t i = 0; i < conversations_.size(); ++i) {
    Conversation& c = *conversations_[i];
    if (c.dropped || c.serving) continue;
    c.serving = true;
    const bool keep = Serve(c);
    c.serving = false;
    if (!keep) {
      c.dropped = true;
      c.socket.Close();
    }
  }
  // Nested levels only mark conversations: erasing there would destroy the one an outer Serve is
  // still working on.
  if (--depth_ == 0)
    conversations_.erase(std::remove_if(conversations_.begin(), conversations_.end(),
                                        [](const std::unique_ptr<Conversation>& c) { return c->dropped; }),
                         conversations_.end());
}

void ThvDdeServer::Wait(int timeoutMs) {
  std::vector<pollfd> fds;
  for (int h : Handles()) fds.push_back(pollfd{h, POLLIN, 0});
  // With nothing to watch, poll would merely sleep for the whole timeout.
  if (fds.empty()) return;
  if (::poll(fds.data(), fds.size(), timeoutMs) > 0) Pump();
}

// -- Client -----------------------------------------------------------------

void hvDdeSetOwnServer(ThvDdeServer* server) { ownServer = server; }

// Waits until the answer can be read, without reading it. False means timeout or a failed poll.
bool ThvDdeConversation::AwaitAnswer() {
  if (!ownProcess_ || ownServer == nullptr) {
    pollfd fd{socket_.Handle(), POLLIN, 0};
    int ready;
    while ((ready = ::poll(&fd, 1, timeoutMs_)) < 0 && errno == EINTR) {
    }
    return ready > 0;
  }
  // Our own server answers only when it is pumped.
  for (int waited = 0; waited <= timeoutMs_; waited += 10) {
    ownServer->Pump();
    pollfd fd{socket_.Handle(), POLLIN, 0};
    if (::poll(&fd, 1, 10) > 0) return true;
  }
  return false;
}

// Tries the servers of this service in turn and keeps the first that accepts the topic. The
// timeout applies to the separate steps with each candidate, so several silent servers add up.
bool ThvDdeConversation::Open(const std::string& service, const std::string& topic, int timeoutMs) {
  Close();
  timeoutMs_ = timeoutMs;
  if (!hvDdeValidService(service) || topic.empty()) return false;
  std::string error;
  const std::string folder = hvDdeFolder(error);
  if (folder.empty()) return false;
  const std::vector<std::string> candidates = ServiceSockets(folder, Folded(service) + ".");
  ThvDdeMessage connect;
  connect.Kind = ThvDdeKind::Connect;
  connect.Text = topic;
  for (const std::string& path : candidates) {
    if (!socket_.ConnectUnix(path, timeoutMs, error)) {
      RemoveIfNobodyListens(path);  // a server that has gone
      continue;
    }
    pid_t peer = 0;
    if (!SameUserPeer(socket_.Handle(), &peer)) {
      Close();
      continue;
    }
    // Must be set before Exchange, where AwaitAnswer uses it to decide whether to pump. Without
    // pumping, a conversation with our own server would wait for itself until the timeout.
    ownProcess_ = peer == ::getpid();
    ThvDdeMessage answer;
    try {
      if (Exchange(connect, answer) && answer.Accepted) return true;
    } catch (const EVlnEngine&) {
      // A server that answers nonsense serves nothing.
    }
    Close();
  }
  return false;
}

bool ThvDdeConversation::Exchange(const ThvDdeMessage& request, ThvDdeMessage& answer) {
  if (!IsOpen()) return false;
  // Encoding may raise for a message that is too long; nothing has been sent by then, and the
  // conversation stays open.
  const std::string frame = hvDdeEncode(request);
  if (socket_.SendAll(frame.data(), frame.size(), timeoutMs_) != ThvSocketResult::Ok) {
    Close();
    return false;
  }
  uint8_t header[kLengthBytes];
  if (!AwaitAnswer() || socket_.ReceiveExactly(header, sizeof header, timeoutMs_) != ThvSocketResult::Ok) {
    // A late answer would otherwise be taken for the reply to the next request, so a failed
    // exchange always gives up the socket.
    Close();
    return false;
  }
  const uint32_t length = GetU32(header);
  ThvDdeFrameReader reader;
  reader.Feed(header, sizeof header);
  // Checked before the payload string is allocated. The reader already holds the header and raises
  // the error for the bad length itself.
  if (length == 0 || length > kDdeMaxFrame) {
    Close();
    reader.Next(answer);  // raises the damage
  }
  std::string payload(length, '\0');
  if (socket_.ReceiveExactly(payload.data(), length, timeoutMs_) != ThvSocketResult::Ok) {
    Close();
    return false;
  }
  // Exactly one frame has been read from the socket, so Next finds it complete and no bytes are
  // lost with this local reader.
  reader.Feed(payload.data(), payload.size());
  try {
    reader.Next(answer);
  } catch (...) {
    Close();
    throw;
  }
  if (answer.Kind != ThvDdeKind::Answer) {
    Close();
    Damaged("no answer");
  }
  return true;
}

// False covers a refusal as well as a lost connection; after a refusal the conversation remains
// open. A damaged answer raises instead.
bool ThvDdeConversation::Execute(const std::string& command) {
  ThvDdeMessage request, answer;
  request.Kind = ThvDdeKind::Execute;
  request.Text = command;
  return Exchange(request, answer) && answer.Accepted;
}

bool ThvDdeConversation::Poke(const std::string& item, const std::string& data) {
  ThvDdeMessage request, answer;
  request.Kind = ThvDdeKind::Poke;
  request.Text = item;
  request.Data = data;
  return Exchange(request, answer) && answer.Accepted;
}

bool ThvDdeConversation::Request(const std::string& item, std::string& data, uint16_t format) {
  ThvDdeMessage request, answer;
  request.Kind = ThvDdeKind::Request;
  request.Text = item;
  request.Format = format;
  // Cleared after item has been copied into the request, so both parameters may refer to the same
  // string. On failure data is left empty.
  data.clear();
  if (!Exchange(request, answer) || !answer.Accepted) return false;
  data = answer.Text;
  return true;
}
