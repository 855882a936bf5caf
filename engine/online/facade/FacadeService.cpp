// CNetOnlineService: construction, the process's facade and its registration, the service and
// queue operations (2-12), the service flag (111-112) and the engine's own operations.
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/online/core/OnlineService.h"
#include "engine/online/facade/NetOnlineServiceFacade.h"

namespace qv {

// Binds the facade to one given core. The pointer is not owned, so the core must outlive the
// facade.
CNetOnlineService::CNetOnlineService(COnlineService& core) : core_(&core) {}
// A null core_ means that Core() looks the shared instance up on each call. Constructing the
// facade therefore does not touch the core, which matters because the default facade is built
// before program entry.
CNetOnlineService::CNetOnlineService() : core_(nullptr) {}

// References to the facade are reset before its ring and listeners go.
CNetOnlineService::~CNetOnlineService() { ResetAllRefs(); }

CNetOnlineService& CNetOnlineService::GetDefault() {
  // Built on the first call, whichever code makes it, so the registration below can use it during
  // static initialisation without depending on the order of source files.
  static CNetOnlineService facade;
  return facade;
}

namespace {

// Built before program entry like every registered interface; unregistered at exit before the
// facade (made first, so gone last) goes.
const CInterfaceRegistration g_registration{&CNetOnlineService::GetDefault(), kNetOnlineServiceName};

}  // namespace

// The methods here reach the core through this one, which keeps the choice between a bound core
// and the shared instance in one place.
COnlineService& CNetOnlineService::Core() const {
  return core_ != nullptr ? *core_ : COnlineService::GetInstance();
}

// Asked of the core anew on each call and not cached, so the facade holds no provider reference
// that could go stale.
IOnlineProvider& CNetOnlineService::Provider() const { return Core().GetProvider(); }

bool CNetOnlineService::PassesGate(uint8_t user) const { return Core().PassesUserGate(user); }

bool CNetOnlineService::QueueRequest(std::unique_ptr<OnlineRequest> request, bool secondList) {
  // release() ends the unique_ptr's ownership before EnqueueRequest runs, so from here the
  // request's lifetime is the core's business, whatever it answers. The caller must not keep a raw
  // pointer to it.
  return Core().EnqueueRequest(request.release(), secondList);
}

// ---- 2-12 ----

bool CNetOnlineService::Start(uint16_t gamePort, IOnlineServiceListener* listener) {
  return Core().Start(gamePort, listener);
}
bool CNetOnlineService::Stop() { return Core().Stop(); }
// Asks the provider, whereas Start and Stop go to the core, so this reports the provider's view of
// the service.
bool CNetOnlineService::IsServiceRunning() { return Provider().IsServiceRunning(); }
bool CNetOnlineService::SetStatsDefinitions(const StatsDefinitionTable* table) {
  return Core().SetStatsDefinitions(table);
}
// Events posted to the core are fired from this call, so listeners are called back on the thread
// that updates their side.
bool CNetOnlineService::Update(uint32_t side) { return Core().Update(side); }
// The address is four raw bytes. They and the port are passed on without any conversion, so the
// caller must already use the byte order the provider expects.
bool CNetOnlineService::SendDatagram(const uint8_t* data, uint32_t bytes, const uint8_t address[4],
                                     uint16_t port) {
  return Provider().SendDatagram(data, bytes, address, port);
}
void CNetOnlineService::GetPendingRequestCount(uint32_t* count, bool includeBackground) {
  Core().GetPendingRequestCount(count, includeBackground);
}
void CNetOnlineService::GetEventCount(uint32_t* count) { Core().GetEventCount(count); }
const char* CNetOnlineService::GetActiveRequestName() { return Core().GetActiveRequestName(); }
void CNetOnlineService::GetBusyState(bool* busy, bool* secondListBusy) {
  Core().GetBusyState(busy, secondListBusy);
}
void CNetOnlineService::AdjustBusyCount(bool up) { Core().AdjustBusyCount(up); }

// ---- 111-112 ----

void CNetOnlineService::SetServiceFlag(bool flag) {
  // Takes the old value from the same call that stores the new one, so the comparison below does
  // not rest on a separate earlier read.
  const bool before = Core().ExchangeServiceFlag(flag);
  // Listeners hear of changes only, as old value then new: false to true sends 0, 1, and setting
  // true again sends nothing. The flag is stored by then, so a listener that asks GetServiceFlag
  // no longer gets the old value from before this call.
  if (before != flag) listeners_.Broadcast(before ? 1u : 0u, flag ? 1u : 0u);
}
bool CNetOnlineService::GetServiceFlag() { return Core().GetServiceFlag(); }

// ---- The engine's own ----

void CNetOnlineService::ForgetListener(IOnlineListener* listener) { Core().ForgetListener(listener); }
bool CNetOnlineService::IsP2PAvailable() { return Provider().IsP2PAvailable(); }
OnlineId CNetOnlineService::GetLocalUserId() { return Provider().GetLocalUserId(); }
bool CNetOnlineService::SendP2PPacketToUser(OnlineId peer, const void* bytes, uint32_t size, P2PSendType type,
                                            int32_t channel) {
  return Provider().SendP2PPacketToUser(peer, bytes, size, type, channel);
}
// capacity is the room in buffer, while size and sender are filled by the provider. They mean
// something only when the result is true.
bool CNetOnlineService::ReadP2PPacket(int32_t channel, void* buffer, uint32_t capacity, uint32_t* size,
                                      OnlineId* sender) {
  return Provider().ReadP2PPacket(channel, buffer, capacity, size, sender);
}
bool CNetOnlineService::GetP2PSessionState(OnlineId peer, P2PSessionState* state) {
  return Provider().GetP2PSessionState(peer, state);
}
bool CNetOnlineService::CloseP2PChannelWithUser(OnlineId peer, int32_t channel) {
  return Provider().CloseP2PChannelWithUser(peer, channel);
}
void CNetOnlineService::AddP2PSessionAcceptor() { Provider().AddP2PSessionAcceptor(); }
void CNetOnlineService::ReleaseP2PSessionAcceptor() { Provider().ReleaseP2PSessionAcceptor(); }

}  // namespace qv
