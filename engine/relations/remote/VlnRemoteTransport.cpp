// Finding the database server (see VlnRemoteTransport.h).
#include "engine/relations/remote/VlnRemoteTransport.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <strings.h>

namespace {

// An unset variable and one set to nothing both come back as an empty string, so callers test only
// for empty.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

TVlnRemoteSettings FromEnvironment() {
  TVlnRemoteSettings settings;
  settings.serverFolder = Environment("VLN_SERVER_FOLDER");
  if (settings.serverFolder.empty()) {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    // The user id in the fallback path gives each user a separate folder under the shared /tmp.
    settings.serverFolder =
        runtime.empty() ? "/tmp/vorlanedb-" + std::to_string(::getuid()) : runtime + "/vorlanedb";
  }
  const std::string timeout = Environment("VLN_SERVER_TIMEOUT_MS");
  if (!timeout.empty()) {
    const long value = std::strtol(timeout.c_str(), nullptr, 10);
    // Text that is no number parses as 0 and, like a value out of range, leaves the default in
    // place. The upper bound also keeps the narrowing to int exact.
    if (value > 0 && value <= 3600000) settings.timeoutMs = static_cast<int>(value);
  }
  settings.tcpEnabled = Environment("VLN_SERVER_TCP") == "1";
  return settings;
}

bool IsThisMachine(const std::string& name) {
  if (strcasecmp(name.c_str(), "localhost") == 0 || name == "127.0.0.1") return true;
  // Zero-filled and passed one byte short, so the name stays terminated even when it is cut off.
  char own[256] = {};
  return ::gethostname(own, sizeof own - 1) == 0 && strcasecmp(name.c_str(), own) == 0;
}

}  // namespace

TVlnRemoteSettings& VlnRemoteSettings() {
  // Built on the first call; later changes to the environment are not seen, while changes made
  // through the returned reference are.
  static TVlnRemoteSettings settings = FromEnvironment();
  return settings;
}

std::unique_ptr<TVlnRemoteChannel> VlnConnectServer(const std::string& host, std::string& error) {
  const TVlnRemoteSettings& settings = VlnRemoteSettings();
  // Without a colon, substr takes the whole host. "localhost:7017" has one, so it goes through TCP
  // although it names this machine.
  const size_t colon = host.find(':');
  const std::string name = host.substr(0, colon);
  ThvStreamSocket socket;
  bool connected = false;
  if (colon == std::string::npos && IsThisMachine(name)) {
    connected = socket.ConnectUnix(settings.serverFolder + "/" + kVlnRemoteSocketName, settings.timeoutMs, error);
  } else if (!settings.tcpEnabled) {
    error = "TCP connections to database servers are switched off";
  } else {
    long port = kVlnRemoteDefaultPort;
    if (colon != std::string::npos) port = std::strtol(host.c_str() + colon + 1, nullptr, 10);
    // Checked while still a long: 70000 cast to uint16_t would become port 4464. A port that is no
    // number parses as 0 and is refused here too.
    if (port >= 1 && port <= 65535)
      connected = socket.ConnectTcp(name, static_cast<uint16_t>(port), settings.timeoutMs, error);
    else
      error = "invalid port";
  }
  if (!connected) return nullptr;
  return std::make_unique<TVlnSocketChannel>(std::move(socket));
}

namespace {

constexpr int32_t kServerUnavailable = -106;
constexpr int32_t kCommunicationError = -108;
constexpr uint32_t kHeadSize = 4;

// Lowest byte first, whatever the machine's byte order: 300 becomes 2C 01 00 00.
void PutLength(uint8_t* bytes, uint32_t length) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<uint8_t>(length >> (8 * i));
}

uint32_t GetLength(const uint8_t* bytes) {
  // Each byte is widened before its shift, because a top byte of 128 or more would not fit a
  // signed int.
  return static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8) |
         (static_cast<uint32_t>(bytes[2]) << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

}  // namespace

int32_t TVlnSocketChannel::Fail(int32_t status) {
  socket_.Close();
  return status;
}

int32_t TVlnSocketChannel::Exchange(ThvMemoryStream& message) {
  const TVlnRemoteSettings& settings = VlnRemoteSettings();
  // Whatever the server sent since the last answer belongs to no request:
  // taking it for the next answer would hand the caller a stale one.
  switch (socket_.PendingInput()) {
    case ThvPendingInput::None:
      break;
    case ThvPendingInput::Bytes:
      return Fail(kCommunicationError);
    default:
      return Fail(kServerUnavailable);
  }
  const int64_t size = message.GetSize();
  // No Fail here: the stream is still in step, so the socket stays open.
  if (size > settings.maxMessageSize) return kCommunicationError;  // nothing was sent
  uint8_t prefix[4];
  PutLength(prefix, static_cast<uint32_t>(size));
  if (socket_.SendAll(prefix, 4, settings.timeoutMs) != ThvSocketResult::Ok ||
      socket_.SendAll(message.Memory(), static_cast<size_t>(size), settings.timeoutMs) != ThvSocketResult::Ok)
    return Fail(kServerUnavailable);
  // One time-out for the whole answer, its length and its bytes together.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(settings.timeoutMs);
  // What remains of the deadline, never negative: with 20000 ms, a prefix that took 15000 leaves
  // 5000 for the body.
  auto left = [&] {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<int64_t>(ms.count(), 0));
  };
  if (socket_.ReceiveExactly(prefix, 4, left()) != ThvSocketResult::Ok) return Fail(kServerUnavailable);
  const uint32_t length = GetLength(prefix);
  // Refused before the buffer is sized by a number the peer chose.
  if (length < kHeadSize || length > static_cast<uint32_t>(settings.maxMessageSize))
    return Fail(kCommunicationError);
  // From here the request's bytes are overwritten, so a failed receive leaves no request to send
  // again.
  message.SetSize(length);
  message.SetPosition(0);
  if (socket_.ReceiveExactly(message.Memory(), length, left()) != ThvSocketResult::Ok)
    return Fail(kServerUnavailable);
  return 0;
}
