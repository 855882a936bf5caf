// The engine client's local-server steps: creating, starting, hosting and destroying the server
// that runs inside the client's frame, and connecting the server link.
#include "engine/client/EngineClient.h"
#include "engine/client/ServerLink.h"

namespace qv {

namespace {

constexpr int32_t kLocalServerRefused = 1;

}  // namespace

int32_t CZTClient::CreateLocalServer(void* createData) {
  IClientLocalServer* local = services_.localServer;
  if (local == nullptr || local->Exists()) return kLocalServerRefused;
  return local->Create(&serverShells_, this, createData, driverSettings_);
}

// A server that started but could not open its drivers is of no use to anyone: it would load its
// world and run a frame inside every client frame with nobody connected, and refuse every later
// start. It goes again at once. (A server that did not start is kept until DestroyLocalServer.)
bool CZTClient::StartLocalServer(void* createData) {
  if (CreateLocalServer(createData) != 0) return false;
  if (services_.localServer->OpenLoopback()) return true;
  services_.localServer->Destroy();
  return false;
}

bool CZTClient::StartHostedServer(void* createData, uint16_t port, const char* bindAddress,
                                  uint32_t maxConnections) {
  if (CreateLocalServer(createData) != 0) return false;
  if (services_.localServer->OpenLoopback() && services_.localServer->Host(port, bindAddress, maxConnections)) {
    return true;
  }
  services_.localServer->Destroy();
  return false;
}

void CZTClient::DestroyLocalServer() {
  if (services_.localServer != nullptr) services_.localServer->Destroy();
}

bool CZTClient::ConnectToLocalServer() {
  return services_.localServer != nullptr && services_.localServer->ConnectToLocalServer();
}

int32_t CZTClient::ConnectToServer(const char* address, ConnectProgressCallback progress, void* userData) {
  if (services_.localServer == nullptr) return kNoUdpDriver;
  return services_.localServer->ConnectToServer(address, progress, userData);
}

void CZTClient::OnServerFrameFailed(const std::string& serverErrorText) {
  if (serverErrorText.empty()) {
    FormatError(kServerStartFailed, {});
    return;
  }
  errorText_ = serverErrorText;
  // The client's text holds at most kClientErrorTextSize - 1 characters; the cut falls between
  // UTF-8 sequences.
  if (errorText_.size() > kClientErrorTextSize - 1) {
    size_t end = kClientErrorTextSize - 1;
    while (end > 0 && (static_cast<unsigned char>(errorText_[end]) & 0xC0) == 0x80) --end;
    errorText_.resize(end);
  }
}

}  // namespace qv
