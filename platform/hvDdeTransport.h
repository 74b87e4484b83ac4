// Dynamic data exchange between the programs of one user: a conversation
// is a connection to another program's server, named by its service, about
// one of its topics; over it the client sends commands to execute, data to
// poke into an item and requests for an item's text.
//
// Transport: every serving process listens on a Unix-domain socket
// "<service>.<pid>" in a folder only its user may enter (0700, under
// $XDG_RUNTIME_DIR, else under /tmp named with the uid; its owner and mode
// are checked before use).  Both ends accept only a peer of the same user
// (the socket's peer credentials).  A client asks every socket of the
// service in turn until one serves the topic.
//
// Frames: a 32-bit little-endian payload length (1 to kDdeMaxFrame), then
// the payload: a kind byte and its fields; a text is a 32-bit length and
// that many UTF-8 bytes.
//   Connect: topic.  Execute: command.  Poke: item, data.
//   Request: item, the clipboard format (16-bit little-endian).
//   Answer: accepted byte (0 or 1), text (the requested data, in the
//   requested format: text, format 1, is Windows-1252).
// A frame whose length is out of range or whose payload does not hold
// exactly its fields is damaged: the reader raises the engine's network
// error and the connection is given up; nothing of it is acted on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <sys/types.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/hvStreamSocket.h"

constexpr uint32_t kDdeMaxFrame = 1u << 20;
// The clipboard format of text, the one a request asks for unless told.
constexpr uint16_t kDdeFormatText = 1;

enum class ThvDdeKind : uint8_t { Connect = 1, Execute = 2, Poke = 3, Request = 4, Answer = 0x80 };

struct ThvDdeMessage {
  ThvDdeKind Kind = ThvDdeKind::Answer;
  // Connect: topic; Execute: command; Poke and Request: item; Answer: data.
  std::string Text;
  // Poke: the data.
  std::string Data;
  // Request: the clipboard format asked for.
  uint16_t Format = kDdeFormatText;
  // Answer: whether the server accepted.
  bool Accepted = false;
};

// The whole frame of a message, length first.  A message too large for a
// frame raises the network error.
std::string hvDdeEncode(const ThvDdeMessage& message);

// Cuts frames out of the bytes a connection delivers, never holding more
// than one frame's worth beyond what it was given.
class ThvDdeFrameReader {
 public:
  void Feed(const void* data, size_t n);
  // The next complete message, false while its bytes are still missing.
  // A damaged frame raises EVlnEngine (network error); the reader is then
  // spent and raises again.
  bool Next(ThvDdeMessage& message);
  size_t Buffered() const { return buffer_.size() - start_; }

 private:
  std::string buffer_;
  size_t start_ = 0;
  bool damaged_ = false;
};

// The folder of the servers' sockets, made when missing; empty with the
// reason in `error` when it cannot be used (another owner, open to others,
// not a folder).
std::string hvDdeFolder(std::string& error);
// Removes the socket files in the folder that nobody listens on any more
// (servers that were killed); a server does this as it opens, a client for
// a socket it could not reach.
void hvDdeRemoveStaleSockets(const std::string& folder);
// Whether a service name can name a socket file: not empty, no "/", no
// NUL, short enough for a socket address.
bool hvDdeValidService(const std::string& service);

// Reads the credentials of a connected socket's peer: its user and its
// process; false when they cannot be read.  Both ends compare the user
// with this process's.  A test replaces the reader, since a peer of
// another user cannot be made without privileges; the one replaced is
// returned, and nullptr puts back the socket's own.
using ThvDdePeerReader = bool (*)(int fd, uid_t& uid, pid_t& pid);
ThvDdePeerReader hvDdeSetPeerReader(ThvDdePeerReader reader);

// What a server does with the requests of its conversations.  Texts are
// UTF-8, the requested data are in the requested format.  Called on the
// thread that pumps the server.
class ThvDdeTopics {
 public:
  virtual ~ThvDdeTopics() = default;
  virtual bool HasTopic(const std::string& topic) = 0;
  virtual bool Execute(const std::string& topic, const std::string& command) = 0;
  virtual bool Poke(const std::string& topic, const std::string& item, const std::string& data) = 0;
  // The item's data in the clipboard format; false when there are none.
  virtual bool Request(const std::string& topic, const std::string& item, uint16_t format, std::string& data) = 0;
};

// The serving end of a process.  Not shared between threads: the owner
// pumps it from one thread (the desktop when its descriptors are readable,
// a test server in a loop).
class ThvDdeServer {
 public:
  explicit ThvDdeServer(ThvDdeTopics& topics);
  ~ThvDdeServer();
  ThvDdeServer(const ThvDdeServer&) = delete;
  ThvDdeServer& operator=(const ThvDdeServer&) = delete;

  // Listens as the service; false with the reason when that fails.
  bool Open(const std::string& service, std::string& error);
  void Close();
  bool IsOpen() const { return listener_.Handle() >= 0; }
  const std::string& Path() const { return path_; }

  // The descriptors to watch for input: the listener first, then the
  // conversations.
  std::vector<int> Handles() const;
  // Takes what has arrived without blocking: new conversations, requests
  // (answered before returning), closed and damaged ones (dropped).
  void Pump();
  // Waits up to timeoutMs for input, then pumps.
  void Wait(int timeoutMs);
  size_t Conversations() const { return conversations_.size(); }

 private:
  struct Conversation;
  void Accept();
  // false when the conversation is to be dropped.
  bool Serve(Conversation& conversation);
  bool Answer(Conversation& conversation, const ThvDdeMessage& request);

  ThvDdeTopics& topics_;
  ThvStreamListener listener_;
  std::string path_;
  std::vector<std::unique_ptr<Conversation>> conversations_;
  int depth_ = 0;
};

// The server of this process, which a conversation with this process's
// own service serves while it waits for an answer (its thread would
// otherwise wait on itself).  nullptr: none.
void hvDdeSetOwnServer(ThvDdeServer* server);

// A client conversation.
class ThvDdeConversation {
 public:
  // Connects to a server of the service that serves the topic; false when
  // none does.  Waits at most timeoutMs for each answer.
  bool Open(const std::string& service, const std::string& topic, int timeoutMs = 5000);
  void Close() { socket_.Close(); }
  bool IsOpen() const { return socket_.IsOpen(); }

  // Each: whether the server accepted.  A server that has gone or does not
  // answer in time counts as refusing, and the conversation closes; a
  // damaged answer raises the network error (and closes it).
  bool Execute(const std::string& command);
  bool Poke(const std::string& item, const std::string& data);
  bool Request(const std::string& item, std::string& data, uint16_t format = kDdeFormatText);

 private:
  bool Exchange(const ThvDdeMessage& request, ThvDdeMessage& answer);
  // Whether the answer's first bytes arrived in time.
  bool AwaitAnswer();

  ThvStreamSocket socket_;
  bool ownProcess_ = false;
  int timeoutMs_ = 5000;
};
