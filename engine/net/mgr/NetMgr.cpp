#include "engine/net/mgr/NetMgr.h"

#include <algorithm>
#include <cmath>

#include "engine/net/message/Message.h"
#include "engine/net/mgr/NetMgrConsole.h"

namespace qv {

namespace {

template <typename T>
bool EraseFirst(T& container, CNetDriverConnection* connection) {
  auto it = std::find(container.begin(), container.end(), connection);
  if (it == container.end()) return false;
  container.erase(it);
  return true;
}

}  // namespace

NetMgr::NetMgr(NetMgrRole role, const NetEnvironment& environment) : role_(role), environment_(environment) {
  RegisterLiveNetMgr(this);
}

NetMgr::~NetMgr() {
  DestroyDrivers();
  listener_ = nullptr;
  UnregisterLiveNetMgr(this);
}

CNetDriver* NetMgr::FindDriver(uint32_t type) const {
  for (const auto& driver : drivers_) {
    if (driver->GetType() == type) return driver.get();
  }
  return nullptr;
}

CNetDriver* NetMgr::FindOrCreateDriver(uint32_t type) {
  if (CNetDriver* existing = FindDriver(type)) return existing;
  std::unique_ptr<CNetDriver> driver = factory_ ? factory_(type, this) : CreateDefaultNetDriver(type, this);
  if (!driver || !driver->Init()) return nullptr;
  CNetDriver* created = driver.get();
  drivers_.push_back(std::move(driver));
  created->SetDriverSettings(settings_);
  return created;
}

void NetMgr::SetDriverSettings(const DriverSettings& settings) {
  settings_ = settings;
  for (size_t i = 0; i < drivers_.size(); ++i) drivers_[i]->SetDriverSettings(settings_);
}

void NetMgr::SetListener(INetConnectionListener* listener) {
  listener_ = listener;
  // Offering may run driver and listener code that changes the queue, so take one at a time.
  while (listener_ != nullptr && !pending_.empty()) {
    CNetDriverConnection* connection = pending_.front();
    pending_.pop_front();
    if (AddConnection(connection) == AddConnectionResult::kRefused) {
      // The driver heard kQueued back then; close the connection for it, as it would have done
      // on a refusal.
      connection->GetDriver()->CloseConnection(connection, kCloseReasonRefused);
    }
  }
}

AddConnectionResult NetMgr::AddConnection(CNetDriverConnection* connection) {
  if (connection == nullptr) return AddConnectionResult::kRefused;
  if (listener_ == nullptr) {
    if (std::find(pending_.begin(), pending_.end(), connection) == pending_.end())
      pending_.push_back(connection);
    return AddConnectionResult::kQueued;
  }
  connections_.push_back(connection);
  if (!listener_->OnConnectionAdded(connection, connection->IsLocal())) {
    EraseFirst(connections_, connection);
    return AddConnectionResult::kRefused;
  }
  return AddConnectionResult::kAccepted;
}

void NetMgr::RemoveConnection(CNetDriverConnection* connection, uint32_t reason) {
  // Off the list before the listener hears of it, so a listener that closes the connection again
  // does not come back here with it still listed.
  if (EraseFirst(connections_, connection)) {
    if (listener_ != nullptr) listener_->OnConnectionRemoved(connection, reason);
  } else {
    EraseFirst(pending_, connection);
  }
}

bool NetMgr::SendMessage(CNetDriverConnection* connection, const CMessageReader& message, uint32_t flags) {
  if (connection == nullptr || connection->GetDriver() == nullptr) return false;
  const bool reliable = (flags & kNetSendGuaranteed) != 0 && !connection->IsLocal();
  CMessageReader copy(message);
  return connection->GetDriver()->SendMessage(copy, connection, reliable);
}

bool NetMgr::ReceiveMessage(CMessageReader* message, CNetDriverConnection** connection) {
  for (size_t i = 0; i < drivers_.size(); ++i) {
    if (drivers_[i]->ReceiveMessage(message, connection)) {
      message->Seek(0);
      return true;
    }
  }
  return false;
}

void NetMgr::Update() {
  if (g_netShowStats.Get()) DisplayNetStats();
  // By index: a listener may create a driver while a driver updates.
  for (size_t i = 0; i < drivers_.size(); ++i) drivers_[i]->Update();
}

void NetMgr::DestroyDrivers() {
  while (!drivers_.empty()) {
    // Unlisted before it is destroyed: its shutdown calls back into this manager.
    std::unique_ptr<CNetDriver> driver = std::move(drivers_.back());
    drivers_.pop_back();
    driver.reset();
  }
}

void NetMgr::Shutdown() {
  DestroyDrivers();
  listener_ = nullptr;
}

void NetMgr::ResetConnStats() {
  for (CNetDriverConnection* connection : connections_) {
    for (CStatsWindow& window : connection->StandardWindows()) window.Clear();
    if (auto* custom = connection->CustomWindows()) {
      for (CStatsWindow& window : *custom) window.Clear();
    }
  }
}

void NetMgr::SetConnStatsHistory(int32_t historySize) {
  const uint32_t size = static_cast<uint32_t>(std::clamp(historySize, 0, kMaxConnStatsHistory));
  for (CNetDriverConnection* connection : connections_) connection->SetCustomHistory(size);
}

void NetMgr::SetDriverFactory(NetDriverFactory factory) { factory_ = std::move(factory); }

}  // namespace qv
