/*
 * Owns the in-process server and ties its lifetime to the client's server link. While a server
 * exists the link holds a LinkHost, through which it runs server frames and finds the loopback
 * driver; connection calls go the other way, straight to the link. Create must come first, since
 * opening, hosting and running do nothing without a server.
 */
#include "engine/client/LocalServer.h"

#include "engine/client/ServerLink.h"
#include "engine/server/EngineServer.h"
#include "engine/world/side/SideServices.h"

namespace qv {

// What the server link sees of the local server.
class CClientLocalServer::LinkHost final : public ILocalServerHost {
 public:
  explicit LinkHost(CClientLocalServer& owner) : owner_(owner) {}
  int32_t RunLocalServerFrame() override { return owner_.RunFrame(); }
  CNetDriver* GetLoopbackDriver() override {
    CZTServer* server = owner_.GetServer();
    return server != nullptr ? server->GetNetMgr().FindDriver(kNetDriverLoopback) : nullptr;
  }

 private:
  CClientLocalServer& owner_;
};

CClientLocalServer::CClientLocalServer(CClientServerLink& link, const NetEnvironment& environment)
    : link_(link), host_(std::make_unique<LinkHost>(*this)), environment_(environment) {}

CClientLocalServer::~CClientLocalServer() { Destroy(); }

int32_t CClientLocalServer::Create(IServerShellSource* shells, ILocalServerOwner* owner, void* createData,
                                   const DriverSettings& settings) {
  owner_ = owner;
  server_ = std::make_unique<CZTServer>(shells, environment_);
  server_->GetNetMgr().SetDriverSettings(settings);
  // Installed before the start and left in place if the start fails, so Destroy is still needed
  // then.
  link_.SetLocalServer(host_.get());
  CServerSideScope scope;
  return server_->Start(createData) ? 0 : kServerStartFailed;
}

bool CClientLocalServer::OpenLoopback() { return server_ != nullptr && server_->OpenLoopback(); }

bool CClientLocalServer::Host(uint16_t port, const char* bindAddress, uint32_t maxConnections) {
  if (server_ == nullptr) return false;
  CServerSideScope scope;
  return server_->Host(port, bindAddress, maxConnections);
}

void CClientLocalServer::Destroy() {
  if (server_ == nullptr) return;
  // The link must let go of the host before the server is deleted.
  link_.SetLocalServer(nullptr);
  server_.reset();
  owner_ = nullptr;
}

bool CClientLocalServer::ConnectToLocalServer() { return link_.ConnectToLocalServer(); }

int32_t CClientLocalServer::ConnectToServer(const char* address, ConnectProgressCallback progress,
                                            void* userData) {
  return link_.ConnectToServer(address, progress, userData);
}

bool CClientLocalServer::IsConnected() const { return link_.IsConnected(); }

int32_t CClientLocalServer::RunFrame() {
  if (server_ == nullptr) return 0;
  bool ok = false;
  {
    // The inner block ends the server side before the owner is told of a failure, so that callback
    // runs outside it.
    CServerSideScope scope;
    // Without an owner the frame runs as inactive with stamp 0.
    ok = server_->Frame(owner_ != nullptr && owner_->IsAppActive(),
                        owner_ != nullptr ? owner_->GetFrameStampMs() : 0);
  }
  if (ok) return 0;
  if (owner_ != nullptr) owner_->OnServerFrameFailed(server_->GetErrorText());
  return kLocalServerFrameError;
}

}  // namespace qv
