// Finding the database server (see VlnRemoteTransport.h).
#include "engine/relations/remote/VlnRemoteTransport.h"

#include <unistd.h>

#include <cstdlib>
#include <strings.h>

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

TVlnRemoteSettings FromEnvironment() {
  TVlnRemoteSettings settings;
  settings.serverFolder = Environment("VLN_SERVER_FOLDER");
  if (settings.serverFolder.empty()) {
    const std::string runtime = Environment("XDG_RUNTIME_DIR");
    settings.serverFolder =
        runtime.empty() ? "/tmp/vorlanedb-" + std::to_string(::getuid()) : runtime + "/vorlanedb";
  }
  const std::string timeout = Environment("VLN_SERVER_TIMEOUT_MS");
  if (!timeout.empty()) {
    const long value = std::strtol(timeout.c_str(), nullptr, 10);
    if (value > 0 && value <= 3600000) settings.timeoutMs = static_cast<int>(value);
  }
  settings.tcpEnabled = Environment("VLN_SERVER_TCP") == "1";
  return settings;
}

bool IsThisMachine(const std::string& name) {
  if (strcasecmp(name.c_str(), "localhost") == 0 || name == "127.0.0.1") return true;
  char own[256] = {};
  return ::gethostname(own, sizeof own - 1) == 0 && strcasecmp(name.c_str(), own) == 0;
}

}  // namespace

TVlnRemoteSettings& VlnRemoteSettings() {
  static TVlnRemoteSettings settings = FromEnvironment();
  return settings;
}

bool VlnConnectServer(const std::string& host, ThvStreamSocket& socket, std::string& error) {
  const TVlnRemoteSettings& settings = VlnRemoteSettings();
  const size_t colon = host.find(':');
  const std::string name = host.substr(0, colon);
  if (colon == std::string::npos && IsThisMachine(name))
    return socket.ConnectUnix(settings.serverFolder + "/" + kVlnRemoteSocketName, settings.timeoutMs, error);
  if (!settings.tcpEnabled) {
    error = "TCP connections to database servers are switched off";
    return false;
  }
  long port = kVlnRemoteDefaultPort;
  if (colon != std::string::npos) port = std::strtol(host.c_str() + colon + 1, nullptr, 10);
  if (port < 1 || port > 65535) {
    error = "invalid port";
    return false;
  }
  return socket.ConnectTcp(name, static_cast<uint16_t>(port), settings.timeoutMs, error);
}
