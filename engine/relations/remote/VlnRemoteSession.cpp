// The remote session: connection, login, handle mapping and the round trip
// (see VlnRemoteSession.h).  The requests live in VlnRemoteSessionRequests.cpp,
// VlnRemoteRelationRequests.cpp and VlnRemoteCursorRequests.cpp.
#include "engine/relations/remote/VlnRemoteSession.h"

#include <utility>

#include "engine/relations/remote/VlnRemoteTransport.h"

namespace {

constexpr uint16_t kRequestMark = 1;
constexpr uint16_t kResponseMark = 2;
constexpr uint16_t kLogin = 1;
constexpr int32_t kInitialCapacity = 8192;

void PutLength(uint8_t* bytes, uint32_t length) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(length >> (8 * i));
}

uint32_t GetLength(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

TVlnRemoteSession::TVlnRemoteSession(std::string path, std::string host)
    : path_(std::move(path)), host_(std::move(host)) {
  stream_.SetCapacity(kInitialCapacity);
}

TVlnRemoteSession::~TVlnRemoteSession() { Disconnect(); }

int16_t TVlnRemoteSession::Connect(uint16_t localSessionNumber) {
  localSession_ = localSessionNumber;
  try {
    std::string error;
    if (!VlnConnectServer(host_, socket_, error)) return static_cast<int16_t>(kVlnRemoteServerUnavailable);
    BeginRequest(kLogin);
    formatter_.WriteString(path_);
    const int32_t status = Transact();
    if (status != 0) return static_cast<int16_t>(status);
    const int16_t answer = formatter_.ReadSmallInt();
    EndResponse();
    if (answer <= 0) {
      socket_.Close();
      return answer;
    }
    serverSession_ = static_cast<uint16_t>(answer);
    return answer;
  } catch (...) {
    socket_.Close();
    return static_cast<int16_t>(kVlnRemoteCommunicationError);
  }
}

void TVlnRemoteSession::Disconnect() {
  socket_.Close();
  serverSession_ = 0;
}

int32_t TVlnRemoteSession::ServerRelation(int32_t relation) const {
  return relation <= 0 ? relation : (serverSession_ - 1) * 256 + relation % 256;
}

int32_t TVlnRemoteSession::ClientRelation(int32_t relation) const {
  return relation <= 0 ? relation : (localSession_ - 1) * 256 + relation % 256;
}

int32_t TVlnRemoteSession::RelationSlot(int32_t relation) { return relation <= 0 ? relation : relation % 256; }

int32_t TVlnRemoteSession::ServerCursor(int32_t cursor) { return cursor <= 0 ? cursor : cursor % 256; }

int32_t TVlnRemoteSession::ClientCursor(int32_t cursor) const {
  return cursor <= 0 ? cursor : localSession_ * 256 + cursor % 256;
}

void TVlnRemoteSession::BeginRequest(uint16_t code) {
  stream_.SetSize(0);
  stream_.SetPosition(0);
  formatter_.WriteWord(kRequestMark);
  formatter_.WriteWord(code);
  currentCode_ = code;
  ++requestCount_;
}

int32_t TVlnRemoteSession::Transact() {
  const TVlnRemoteSettings& settings = VlnRemoteSettings();
  // Whatever the server sent since the last answer belongs to no request:
  // taking it for the next answer would hand the caller a stale one.
  switch (socket_.PendingInput()) {
    case ThvPendingInput::None:
      break;
    case ThvPendingInput::Bytes:
      return Failed(kVlnRemoteCommunicationError);
    default:
      return Failed(kVlnRemoteServerUnavailable);
  }
  const int64_t size = stream_.GetSize();
  if (size > settings.maxMessageSize) return kVlnRemoteCommunicationError;  // nothing was sent
  uint8_t prefix[4];
  PutLength(prefix, static_cast<uint32_t>(size));
  if (socket_.SendAll(prefix, 4, settings.timeoutMs) != ThvSocketResult::Ok ||
      socket_.SendAll(stream_.Memory(), static_cast<size_t>(size), settings.timeoutMs) != ThvSocketResult::Ok)
    return Failed(kVlnRemoteServerUnavailable);
  if (socket_.ReceiveExactly(prefix, 4, settings.timeoutMs) != ThvSocketResult::Ok)
    return Failed(kVlnRemoteServerUnavailable);
  const uint32_t length = GetLength(prefix);
  if (length < 4 || length > static_cast<uint32_t>(settings.maxMessageSize))
    return Failed(kVlnRemoteCommunicationError);
  stream_.SetSize(length);
  stream_.SetPosition(0);
  if (socket_.ReceiveExactly(stream_.Memory(), length, settings.timeoutMs) != ThvSocketResult::Ok)
    return Failed(kVlnRemoteServerUnavailable);
  if (formatter_.ReadWord() != kResponseMark || formatter_.ReadWord() != currentCode_)
    return Failed(kVlnRemoteCommunicationError);
  return 0;
}

void TVlnRemoteSession::EndResponse() {
  // An answer longer than its fields is not the answer this client asked for.
  if (!formatter_.AtEnd()) throw EVlnRemoteProtocol("Unexpected data after the response");
}

void TVlnRemoteSession::Break() { socket_.Close(); }

int32_t TVlnRemoteSession::Failed(int32_t status) {
  Break();
  return status;
}

TVlnRemoteSession* VlnGetRemoteSession(int number) {
  TVlnSession* found = VlnSessionByNumber(number);
  if (found == nullptr || found->IsLocal()) return nullptr;
  return dynamic_cast<TVlnRemoteSession*>(found);
}
