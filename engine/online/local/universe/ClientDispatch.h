// ClientDispatch: one client's receivers (callbacks, call results, server-browser responses) and
// the delivery of the items its pump takes from the universe. Shared by the in-process client and
// the daemon's client transport, which differ only in where the items come from.
//
// Contract
// - Deliver runs each item on the calling (pumping) thread, in order: a callback item reaches
//   every callback registered for its id; a call-result item reaches the result registered on its
//   handle, whose registration ends before its handler runs; server-browser items reach the
//   response registered for their request or query. Items nobody waits for are dropped.
// - Registering and unregistering may happen on any thread, also from inside a handler. After
//   Unregister returns on a thread other than the pumping one, the object receives nothing more
//   once the handler running at that moment (if any) has returned.
// - GetRegistrationCount counts callbacks and call results registered now (a shut-down client
//   must have none).
//
// Threads: any thread; Deliver on the pumping thread.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/online/local/context/UniverseContext.h"
#include "engine/online/platform/PlatformCallbacks.h"
#include "engine/online/platform/PlatformServerBrowser.h"

namespace qv {

class ClientDispatch {
 public:
  ClientDispatch();
  ~ClientDispatch();
  ClientDispatch(const ClientDispatch&) = delete;
  ClientDispatch& operator=(const ClientDispatch&) = delete;

  void RegisterCallback(PlatformCallback* callback);
  void UnregisterCallback(PlatformCallback* callback);
  void RegisterCallResult(PlatformCallResult* result, PlatformCallHandle handle);
  void UnregisterCallResult(PlatformCallResult* result, PlatformCallHandle handle);

  void RegisterServerListResponse(ServerListRequest request, IServerListResponse* response);
  void ForgetServerListResponse(ServerListRequest request);
  void RegisterRulesResponse(ServerQuery query, IServerRulesResponse* response);
  void RegisterPingResponse(ServerQuery query, IServerPingResponse* response);
  // A rules or ping query is over (its last item delivered or the query cancelled).
  void ForgetQuery(ServerQuery query);

  void Deliver(std::vector<UniverseItem>& items);

  size_t GetRegistrationCount() const;

 private:
  struct State;
  State* state_;
};

}  // namespace qv
