// Where a remote session finds its database server, and the settings of
// every connection to one.
//
// A host without a port that names this machine ("localhost", "127.0.0.1"
// or the machine's own name) is reached through the Unix-domain socket
// "VorlaneDBServer" in the server folder.  Any other host, and a host with
// ":port", is reached through TCP, and only when TCP is switched on: the
// protocol carries passwords as plain text.
//
// The settings are read once from the environment, and a program (or a
// test) may change them before it creates sessions:
//   VLN_SERVER_FOLDER      the server folder (default $XDG_RUNTIME_DIR/vorlanedb,
//                          without XDG_RUNTIME_DIR /tmp/vorlanedb-<uid>)
//   VLN_SERVER_TIMEOUT_MS  the time-out of a connect and of each answer
//                          (default 20000)
//   VLN_SERVER_TCP         1 switches TCP on
#pragma once

#include <cstdint>
#include <string>

#include "platform/hvStreamSocket.h"

constexpr int kVlnRemoteDefaultTimeoutMs = 20000;
constexpr uint16_t kVlnRemoteDefaultPort = 7017;
constexpr int32_t kVlnRemoteDefaultMaxMessage = 64 << 20;
constexpr const char* kVlnRemoteSocketName = "VorlaneDBServer";

struct TVlnRemoteSettings {
  int timeoutMs = kVlnRemoteDefaultTimeoutMs;
  // The largest message either way, its length prefix not counted.
  int32_t maxMessageSize = kVlnRemoteDefaultMaxMessage;
  std::string serverFolder;
  bool tcpEnabled = false;
};

// The process's settings; not guarded: set them before sessions are made.
TVlnRemoteSettings& VlnRemoteSettings();

// Connects to the server of host ("name" or "name:port"); false with the
// reason in error.
bool VlnConnectServer(const std::string& host, ThvStreamSocket& socket, std::string& error);
