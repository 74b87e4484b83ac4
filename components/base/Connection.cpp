// The connection base (see Connection.h).
#include "components/base/Connection.h"

#include <algorithm>

// Switches a connection on or off with the matching events around the change, and keeps the list
// of registered data sets.
void TCustomConnection::SetConnected(bool value) {
  if (value == GetConnected()) return;
  if (value) {
    if (BeforeConnect) BeforeConnect(*this);
    // An exception from DoConnect leaves here at once, so AfterConnect runs only after a
    // successful connect.
    DoConnect();
    if (AfterConnect) AfterConnect(*this);
  } else {
    if (BeforeDisconnect) BeforeDisconnect(*this);
    DoDisconnect();
    if (AfterDisconnect) AfterDisconnect(*this);
  }
}

void TCustomConnection::RegisterClient(TDataSet* client) {
  if (std::find(clients_.begin(), clients_.end(), client) == clients_.end()) clients_.push_back(client);
}

void TCustomConnection::UnRegisterClient(TDataSet* client) {
  clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
}
