// The remote session: connection, login, handle mapping and the round trip
// (see VlnRemoteSession.h).  The requests live in VlnRemoteSessionRequests.cpp,
// VlnRemoteRelationRequests.cpp and VlnRemoteCursorRequests.cpp.
#include "engine/relations/remote/VlnRemoteSession.h"

#include <utility>

namespace {

// Keeps one server connection and carries every request over it. Connect stores a channel and logs
// in through the same Request path as later calls; a positive answer becomes serverSession_, which
// marks the session connected and feeds the handle formulas. One stream serves for both request
// and answer: BeginRequest resets it, Transact exchanges it and checks the head, and EndResponse
// insists that it was read to the end.
constexpr uint16_t kRequestMark = 1;
constexpr uint16_t kResponseMark = 2;
constexpr uint16_t kLogin = 1;
constexpr int32_t kInitialCapacity = 8192;

}  // namespace

TVlnRemoteSession::TVlnRemoteSession(std::string path, std::string host)
    : path_(std::move(path)), host_(std::move(host)) {
  stream_.SetCapacity(kInitialCapacity);
}

TVlnRemoteSession::~TVlnRemoteSession() { Disconnect(); }

// Exceptions from opening the channel end here as -106, so callers see only numbers.
int16_t TVlnRemoteSession::Connect(uint16_t localSessionNumber) {
  try {
    std::string error;
    std::unique_ptr<TVlnRemoteChannel> channel = VlnConnectServer(host_, error);
    if (channel == nullptr) {
      localSession_ = localSessionNumber;
      return static_cast<int16_t>(kVlnRemoteServerUnavailable);
    }
    return Connect(localSessionNumber, std::move(channel));
  } catch (...) {
    return static_cast<int16_t>(kVlnRemoteServerUnavailable);
  }
}

int16_t TVlnRemoteSession::Connect(uint16_t localSessionNumber, std::unique_ptr<TVlnRemoteChannel> channel) {
  localSession_ = localSessionNumber;
  // Cleared before the login, so a failed attempt cannot leave an earlier session number in force.
  serverSession_ = 0;
  channel_ = std::move(channel);
  if (channel_ == nullptr) return static_cast<int16_t>(kVlnRemoteServerUnavailable);
  // The channel must already be in place, because Request answers -106 without an open one.
  const int16_t answer = Login();
  if (answer > 0) {
    serverSession_ = static_cast<uint16_t>(answer);
  } else {
    channel_->Close();
  }
  return answer;
}

int16_t TVlnRemoteSession::Login() {
  const int32_t answer = Request(
      kLogin, [&](TVlnFormatter& out) { out.WriteString(path_); },
      [&](TVlnFormatter& in) -> int32_t { return in.ReadSmallInt(); });
  return static_cast<int16_t>(answer);
}

void TVlnRemoteSession::Disconnect() {
  if (channel_ != nullptr) channel_->Close();
  serverSession_ = 0;
}

int32_t TVlnRemoteSession::ServerRelation(int32_t relation) const {
  // Session numbers count from 1 here: session 1 covers 0 to 255, session 2 starts at 256.
  return relation <= 0 ? relation : (serverSession_ - 1) * 256 + relation % 256;
}

int32_t TVlnRemoteSession::ClientRelation(int32_t relation) const {
  return relation <= 0 ? relation : (localSession_ - 1) * 256 + relation % 256;
}

int32_t TVlnRemoteSession::RelationSlot(int32_t relation) { return relation <= 0 ? relation : relation % 256; }

int32_t TVlnRemoteSession::ServerCursor(int32_t cursor) { return cursor <= 0 ? cursor : cursor % 256; }

int32_t TVlnRemoteSession::ClientCursor(int32_t cursor) const {
  // No 1 is subtracted, unlike for relations: in local session 2, cursor 773 becomes 2 * 256 + 5 =
  // 517.
  return cursor <= 0 ? cursor : localSession_ * 256 + cursor % 256;
}

void TVlnRemoteSession::BeginRequest(uint16_t code) {
  // Size and position are both reset, so no bytes of the previous answer remain.
  stream_.SetSize(0);
  stream_.SetPosition(0);
  formatter_.WriteWord(kRequestMark);
  formatter_.WriteWord(code);
  currentCode_ = code;
  ++requestCount_;
}

int32_t TVlnRemoteSession::Transact() {
  const int32_t status = channel_->Exchange(stream_);
  if (status != 0) return status;
  // The reads run left to right, mark then code, leaving the stream at the first answer field.
  if (formatter_.ReadWord() != kResponseMark || formatter_.ReadWord() != currentCode_)
    return Failed(kVlnRemoteCommunicationError);
  return 0;
}

void TVlnRemoteSession::EndResponse() {
  // An answer longer than its fields is not the answer this client asked for.
  if (!formatter_.AtEnd()) throw EVlnRemoteProtocol("Unexpected data after the response");
}

void TVlnRemoteSession::Break() {
  if (channel_ != nullptr) channel_->Close();
}

// Closes the channel before passing the status on; serverSession_ keeps its value until
// Disconnect.
int32_t TVlnRemoteSession::Failed(int32_t status) {
  Break();
  return status;
}

TVlnRemoteSession* VlnGetRemoteSession(int number) {
  TVlnSession* found = VlnSessionByNumber(number);
  if (found == nullptr || found->IsLocal()) return nullptr;
  // A session that is not local but of another class also gives nullptr.
  return dynamic_cast<TVlnRemoteSession*>(found);
}
