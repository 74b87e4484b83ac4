// The program's DDE server end on the desktop: the transport's server,
// pumped whenever one of its sockets has input (socket notifiers on the
// event loop), answering through the topics it is given.  While it is open
// it is the process's own server, which conversations with this very
// program pump while they wait.
#pragma once

#include <QObject>

#include <map>
#include <memory>
#include <string>

#include "platform/hvDdeTransport.h"

class QSocketNotifier;

class TQelDdeService : public QObject {
  Q_OBJECT

 public:
  TQelDdeService(std::unique_ptr<ThvDdeTopics> topics, QObject* parent = nullptr);
  ~TQelDdeService() override;

  // Listens as the service; false with the reason when that fails.
  bool Open(const std::string& service, std::string& error);
  void Close();
  ThvDdeServer& Server() { return server_; }

 private:
  void Pump();
  // One notifier per descriptor the server watches.
  void Watch();

  std::unique_ptr<ThvDdeTopics> topics_;
  ThvDdeServer server_;
  std::map<int, std::unique_ptr<QSocketNotifier>> notifiers_;
};

// The service name of this program: its executable's base name.
std::string QelDdeServiceName();
