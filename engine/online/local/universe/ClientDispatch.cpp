// One client's receivers and the delivery of its items on the pumping thread.
//
// Receivers are called with the dispatch's lock released, so a handler may register or
// unregister anything. The receiver being run is remembered: an Unregister on another thread
// waits until that receiver's handler has returned, so its owner may then destroy it safely.
#include "engine/online/local/universe/ClientDispatch.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace qv {

// `mutex` guards all fields here, and handlers run without it. The maps hold plain pointers to
// receivers that belong to the callers, so a receiver must be unregistered before it is destroyed.
struct ClientDispatch::State {
  mutable std::mutex mutex;
  // Signalled by Run each time a handler has returned; WaitUntilIdle sleeps on it.
  std::condition_variable idle;
  std::map<uint32_t, std::vector<PlatformCallback*>> callbacks;  // by callback id
  // Several results may wait on one handle; Deliver picks the first whose callback id matches the
  // item.
  std::multimap<PlatformCallHandle, PlatformCallResult*> results;
  std::map<ServerListRequest, IServerListResponse*> lists;
  std::map<ServerQuery, IServerRulesResponse*> rules;
  std::map<ServerQuery, IServerPingResponse*> pings;
  // The receiver whose handler runs now, and the thread running it.
  const void* running = nullptr;
  // Set for the length of Deliver. Outside it, this is the default id, which equals no running
  // thread.
  std::thread::id pumpThread;

  // Called with the lock held (in `lock`): waits until `receiver` is not running on another
  // thread. On the pumping thread itself (from inside a handler) there is nothing to wait for.
  void WaitUntilIdle(std::unique_lock<std::mutex>& lock, const void* receiver) {
    // The caller must already have removed the receiver from the maps, or the pump could start it
    // again after the wait. Waiting gives up the lock, which Run needs to clear `running`. A
    // pumping thread that waited for its own handler would never wake.
    idle.wait(lock, [&] { return running != receiver || pumpThread == std::this_thread::get_id(); });
  }

  // Runs `call` for `receiver` with the lock released; `lock` is held again afterwards.
  template <typename F>
  void Run(std::unique_lock<std::mutex>& lock, const void* receiver, F&& call) {
    // Set before the lock is released, so a thread that unregisters the receiver from then on sees
    // it as busy.
    running = receiver;
    lock.unlock();
    call();
    lock.lock();
    // Cleared with the lock held, so a waiter cannot miss the change between testing it and going
    // to sleep. All waiters are woken, since several threads may wait for different receivers.
    running = nullptr;
    idle.notify_all();
  }
};

ClientDispatch::ClientDispatch() : state_(new State) {}
// Frees the tables only; the registered receivers are not owned and stay as they are.
ClientDispatch::~ClientDispatch() { delete state_; }

void ClientDispatch::RegisterCallback(PlatformCallback* callback) {
  if (callback == nullptr) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  auto& list = state_->callbacks[static_cast<uint32_t>(callback->GetId())];
  // Registering the same callback twice keeps one entry, so it hears an item once. Callbacks of
  // one id run in the order they were registered.
  if (std::find(list.begin(), list.end(), callback) == list.end()) list.push_back(callback);
}

void ClientDispatch::UnregisterCallback(PlatformCallback* callback) {
  if (callback == nullptr) return;
  std::unique_lock<std::mutex> lock(state_->mutex);
  auto found = state_->callbacks.find(static_cast<uint32_t>(callback->GetId()));
  if (found != state_->callbacks.end()) {
    auto& list = found->second;
    list.erase(std::remove(list.begin(), list.end(), callback), list.end());
    if (list.empty()) state_->callbacks.erase(found);
  }
  // Waits even when nothing was found: the callback may have unregistered itself from its own
  // handler, which can still be running.
  state_->WaitUntilIdle(lock, callback);
}

void ClientDispatch::RegisterCallResult(PlatformCallResult* result, PlatformCallHandle handle) {
  if (result == nullptr || handle == kInvalidPlatformCall) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  // The same result on the same handle is kept once, while different results may share a handle.
  auto range = state_->results.equal_range(handle);
  for (auto it = range.first; it != range.second; ++it)
    if (it->second == result) return;
  state_->results.emplace(handle, result);
}

void ClientDispatch::UnregisterCallResult(PlatformCallResult* result, PlatformCallHandle handle) {
  if (result == nullptr) return;
  std::unique_lock<std::mutex> lock(state_->mutex);
  auto range = state_->results.equal_range(handle);
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second == result) {
      state_->results.erase(it);
      break;
    }
  }
  // The wait must not depend on finding the entry, because Deliver erases a call result's
  // registration before it runs the handler. An entry already gone may mean that the handler is
  // running right now.
  state_->WaitUntilIdle(lock, result);
}

void ClientDispatch::RegisterServerListResponse(ServerListRequest request, IServerListResponse* response) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // A request has at most one response: a new one replaces the old, and null removes it. Unlike
  // ForgetServerListResponse, this does not wait for a running handler.
  if (response == nullptr)
    state_->lists.erase(request);
  else
    state_->lists[request] = response;
}

void ClientDispatch::ForgetServerListResponse(ServerListRequest request) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  auto found = state_->lists.find(request);
  if (found == state_->lists.end()) return;
  // Copied out first, because erasing makes `found` invalid and the wait still needs the address.
  const void* receiver = found->second;
  state_->lists.erase(found);
  state_->WaitUntilIdle(lock, receiver);
}

void ClientDispatch::RegisterRulesResponse(ServerQuery query, IServerRulesResponse* response) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (response != nullptr) state_->rules[query] = response;
}

void ClientDispatch::RegisterPingResponse(ServerQuery query, IServerPingResponse* response) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  if (response != nullptr) state_->pings[query] = response;
}

void ClientDispatch::ForgetQuery(ServerQuery query) {
  std::unique_lock<std::mutex> lock(state_->mutex);
  const void* receiver = nullptr;
  // The caller does not say which kind of query it is, so the number is looked up in both maps.
  if (auto found = state_->rules.find(query); found != state_->rules.end()) {
    receiver = found->second;
    state_->rules.erase(found);
  }
  if (auto found = state_->pings.find(query); found != state_->pings.end()) {
    receiver = found->second;
    state_->pings.erase(found);
  }
  if (receiver != nullptr) state_->WaitUntilIdle(lock, receiver);
}

namespace {

// The rule and value of a kRulesResponded payload ("rule\0value\0"); missing parts are empty.
void SplitRule(const std::vector<uint8_t>& payload, std::string& rule, std::string& value) {
  const char* text = reinterpret_cast<const char*>(payload.data());
  const size_t size = payload.size();
  size_t i = 0;
  while (i < size && text[i] != '\0') ++i;
  rule.assign(text, i);
  // For "map\0dust\0" (9 bytes) i stops at 3, start is 4 and j stops at 8, giving "map" and
  // "dust". Without a first terminator start equals size, so the value is empty; both scans stop
  // at the payload's end.
  size_t start = i < size ? i + 1 : size;
  size_t j = start;
  while (j < size && text[j] != '\0') ++j;
  value.assign(text + start, j - start);
}

}  // namespace

// The lock is held for the whole loop except while Run calls a handler. Other threads can change
// the maps in those gaps, so whatever is needed after a Run must be looked up again.
void ClientDispatch::Deliver(std::vector<UniverseItem>& items) {
  State& s = *state_;
  std::unique_lock<std::mutex> lock(s.mutex);
  s.pumpThread = std::this_thread::get_id();
  for (UniverseItem& item : items) {
    const auto size = static_cast<uint32_t>(item.payload.size());
    // An item without payload reaches its handler as a null pointer with size 0.
    const void* data = item.payload.empty() ? nullptr : item.payload.data();
    const auto query = static_cast<ServerQuery>(item.handle);
    switch (item.kind) {
      case UniverseItem::Kind::kCallback: {
        auto found = s.callbacks.find(item.id);
        if (found == s.callbacks.end()) break;
        // A snapshot: handlers may change the list. Each receiver is checked again just before
        // it runs, so one unregistered by an earlier handler hears nothing.
        const std::vector<PlatformCallback*> snapshot = found->second;
        for (PlatformCallback* callback : snapshot) {
          // Looked up anew each time, since an earlier handler may have removed the last callback
          // of this id and with it the map entry, leaving `found` invalid.
          auto now = s.callbacks.find(item.id);
          if (now == s.callbacks.end()) break;
          if (std::find(now->second.begin(), now->second.end(), callback) == now->second.end()) continue;
          s.Run(lock, callback, [&] { callback->Run(data, size); });
        }
        break;
      }
      case UniverseItem::Kind::kCallResult: {
        auto range = s.results.equal_range(item.handle);
        PlatformCallResult* target = nullptr;
        for (auto it = range.first; it != range.second; ++it) {
          // Handle and callback id must both match. A result waiting on this handle for another id
          // stays registered.
          if (static_cast<uint32_t>(it->second->GetId()) != item.id) continue;
          target = it->second;
          s.results.erase(it);  // the registration ends before the handler runs
          break;
        }
        if (target == nullptr) break;
        const PlatformCallHandle handle = item.handle;
        const bool ioFailure = item.ioFailure;
        s.Run(lock, target, [&] { target->Run(data, size, ioFailure, handle); });
        break;
      }
      case UniverseItem::Kind::kServerListResponded:
      case UniverseItem::Kind::kServerListFailed:
      case UniverseItem::Kind::kServerListComplete: {
        auto found = s.lists.find(item.handle);
        if (found == s.lists.end()) break;
        IServerListResponse* response = found->second;
        const ServerListRequest request = item.handle;
        // For the first two kinds this is the server's index; for kServerListComplete the same
        // field carries the ServerListResult.
        const uint32_t index = item.index;
        const auto kind = item.kind;
        // The registration stays even after RefreshComplete, so the request can report again until
        // it is forgotten or replaced.
        s.Run(lock, response, [&] {
          if (kind == UniverseItem::Kind::kServerListResponded)
            response->ServerResponded(request, index);
          else if (kind == UniverseItem::Kind::kServerListFailed)
            response->ServerFailedToRespond(request, index);
          else
            response->RefreshComplete(request, static_cast<ServerListResult>(index));
        });
        break;
      }
      case UniverseItem::Kind::kRulesResponded:
      case UniverseItem::Kind::kRulesFailed:
      case UniverseItem::Kind::kRulesComplete: {
        auto found = s.rules.find(query);
        if (found == s.rules.end()) break;
        IServerRulesResponse* response = found->second;
        if (item.kind == UniverseItem::Kind::kRulesResponded) {
          // The strings live until Run returns, so the pointers given to RulesResponded are valid
          // only during the handler. The registration stays, because more rules or the closing
          // item may follow.
          std::string rule, value;
          SplitRule(item.payload, rule, value);
          s.Run(lock, response, [&] { response->RulesResponded(rule.c_str(), value.c_str()); });
          break;
        }
        // Erased before the handler runs, so a response that the handler registers under the same
        // query is kept.
        s.rules.erase(found);  // the query's last item
        const bool failed = item.kind == UniverseItem::Kind::kRulesFailed;
        s.Run(lock, response, [&] {
          if (failed)
            response->RulesFailedToRespond();
          else
            response->RulesRefreshComplete();
        });
        break;
      }
      case UniverseItem::Kind::kPingResponded:
      case UniverseItem::Kind::kPingFailed: {
        auto found = s.pings.find(query);
        if (found == s.pings.end()) break;
        IServerPingResponse* response = found->second;
        s.pings.erase(found);  // the query's only item
        ServerDetails details;
        // A payload shorter than ServerDetails is reported as a failed ping instead of being read
        // past its end.
        const bool usable = item.kind == UniverseItem::Kind::kPingResponded && size >= sizeof(ServerDetails);
        // Copied rather than cast, because a byte vector does not promise the struct's type or
        // alignment.
        if (usable) std::memcpy(&details, data, sizeof(ServerDetails));
        s.Run(lock, response, [&] {
          if (usable)
            response->ServerResponded(details);
          else
            response->ServerFailedToRespond();
        });
        break;
      }
    }
  }
  s.pumpThread = std::thread::id{};
  // The vector comes back empty, so items already handled are not delivered again if the caller
  // refills it.
  items.clear();
}

size_t ClientDispatch::GetRegistrationCount() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  // Server-browser responses are left out of the count. A result registered on two handles counts
  // twice, as does a callback listed under two ids.
  size_t count = state_->results.size();
  for (const auto& [id, list] : state_->callbacks) count += list.size();
  return count;
}

}  // namespace qv
