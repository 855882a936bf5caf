/*
 * Drives one NetMgr in the client role, passing most calls straight to it and serving as its
 * connection listener. The probe is built on the same manager, so each frame updates the manager
 * before polling the probe, and DestroyDrivers and Shutdown make the probe forget its state before
 * the drivers go.
 */
#include "engine/client/ClientNet.h"

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/core/socket/Sockets.h"
#include "engine/net/mesh/Mesh.h"

namespace qv {

CClientNet::CClientNet(const NetEnvironment& environment)
    : netMgr_(NetMgrRole::kClient, environment), probe_(netMgr_, this) {}

// Also runs after an explicit Shutdown, so the manager's Shutdown has to accept a second call.
CClientNet::~CClientNet() { netMgr_.Shutdown(); }

void CClientNet::StartSockets() { SocketStartup(); }

void CClientNet::UseClientListener() { netMgr_.SetListener(this); }

void CClientNet::SetDriverSettings(const DriverSettings& settings) { netMgr_.SetDriverSettings(settings); }

void CClientNet::SetHandshakeHooks(const HandshakeHooks& hooks) { netMgr_.SetHandshakeHooks(hooks); }

INetOnlineService* ClientOnlineService() {
  // The holder is made on the first call and shared by later ones.
  static TInterfaceHolder<INetOnlineService> holder(kNetOnlineServiceName);
  return holder.GetInterface();
}

void CClientNet::UpdateStateMachines() { UpdateNetStateMachines(); }

void CClientNet::Update(const char* /*label*/, double /*frameSeconds*/) {
  netMgr_.Update();
  probe_.Poll();
}

void CClientNet::DestroyDrivers() {
  probe_.Forget();
  netMgr_.DestroyDrivers();
}

void CClientNet::Shutdown() {
  probe_.Forget();
  netMgr_.Shutdown();
}

bool CClientNet::OnConnectionAdded(CNetDriverConnection* /*connection*/, bool /*local*/) { return false; }

void CClientNet::OnConnectionRemoved(CNetDriverConnection* /*connection*/, uint32_t /*reason*/) {}

}  // namespace qv
