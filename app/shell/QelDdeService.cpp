// The desktop's DDE server end; see QelDdeService.h.
#include "app/shell/QelDdeService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <vector>

// The server is built on *topics_, so topics must not be null, and topics_ must stay declared
// before server_.
TQelDdeService::TQelDdeService(std::unique_ptr<ThvDdeTopics> topics, QObject* parent)
    : QObject(parent), topics_(std::move(topics)), server_(*topics_) {}

TQelDdeService::~TQelDdeService() { Close(); }

bool TQelDdeService::Open(const std::string& service, std::string& error) {
  // Reopening starts from the closed state, so a failed Open leaves no own server registered.
  Close();
  if (!server_.Open(service, error)) return false;
  hvDdeSetOwnServer(&server_);
  Watch();
  return true;
}

void TQelDdeService::Close() {
  // The notifiers go before the server closes, so none is left watching a closed descriptor.
  notifiers_.clear();
  hvDdeSetOwnServer(nullptr);
  server_.Close();
}

void TQelDdeService::Pump() {
  server_.Pump();
  // Pumping may change the set of descriptors, so the notifiers are matched again.
  Watch();
}

void TQelDdeService::Watch() {
  const std::vector<int> handles = server_.Handles();
  for (auto it = notifiers_.begin(); it != notifiers_.end();) {
    if (std::find(handles.begin(), handles.end(), it->first) == handles.end()) {
      // Deleted later: this may run inside its own activation.
      it->second->setEnabled(false);
      // Released first, as erase would otherwise delete the notifier at once.
      it->second.release()->deleteLater();
      it = notifiers_.erase(it);
    } else {
      ++it;
    }
  }
  for (int handle : handles) {
    if (notifiers_.count(handle) != 0) continue;
    auto notifier = std::make_unique<QSocketNotifier>(handle, QSocketNotifier::Read);
    connect(notifier.get(), &QSocketNotifier::activated, this, [this] { Pump(); });
    notifiers_[handle] = std::move(notifier);
  }
}

std::string QelDdeServiceName() {
  // Only the last suffix is dropped: "a.b.exe" gives "a.b".
  return QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName().toStdString();
}
