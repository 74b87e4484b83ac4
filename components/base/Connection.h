// TCustomConnection: the base of connection components.  It keeps the data
// sets registered with it and runs the connect and disconnect events around
// the descendant's DoConnect and DoDisconnect.
//
// Invariants: a data set is registered at most once; Connected answers what
// the descendant says (GetConnected), never a cached flag.
#pragma once

#include <functional>
#include <vector>

#include "components/base/Component.h"
#include "components/base/DataSet.h"

class TCustomConnection;
using TConnectionNotifyEvent = std::function<void(TCustomConnection& sender)>;

class TCustomConnection : public TComponent {
 public:
  explicit TCustomConnection(TComponent* owner = nullptr) : TComponent(owner) {}

  bool Connected() const { return GetConnected(); }
  // Before/AfterConnect or Before/AfterDisconnect around the change;
  // nothing when the state is already the one asked for.
  void SetConnected(bool value);
  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }

  int DataSetCount() const { return static_cast<int>(clients_.size()); }
  TDataSet* DataSets(int index) const { return clients_.at(static_cast<size_t>(index)); }
  virtual void RegisterClient(TDataSet* client);
  virtual void UnRegisterClient(TDataSet* client);

  TConnectionNotifyEvent BeforeConnect, AfterConnect, BeforeDisconnect, AfterDisconnect;

 protected:
  virtual void DoConnect() {}
  virtual void DoDisconnect() {}
  virtual bool GetConnected() const = 0;

 private:
  std::vector<TDataSet*> clients_;
};
