// Events that call one listener operation with stored arguments: the common form of the results
// the providers and the requests post to the core. The arguments are stored by value (decayed), so
// an event owns its copies of identities, records and small arrays; pointers stored in it are
// passed as they are (their owner is whoever the posting code says).
//
//   sink.PostEvent(MakeOnlineEvent(7, listener, &IFriendsListener::OnPlayerInfo, false, record));
//
// Threads: built anywhere, fired by COnlineService::Update on the thread of the listener's side.
#pragma once

#include <cstdint>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/net/online/OnlineProvider.h"

namespace qv {

template <typename Listener, typename... Params>
class TOnlineCallEvent final : public OnlineEvent {
 public:
  using Method = void (Listener::*)(Params...);

  template <typename... Values>
  TOnlineCallEvent(uint32_t category, Listener* target, Method method, Values&&... values)
      : OnlineEvent(category, target), target_(target), method_(method), args_(std::forward<Values>(values)...) {}

  bool Fire() override {
    std::apply([this](auto&... args) { (target_->*method_)(args...); }, args_);
    return true;
  }

 private:
  Listener* target_;
  Method method_;
  std::tuple<std::decay_t<Params>...> args_;
};

// An event for `target` (not null) that calls `method` with `values`.
template <typename Listener, typename Target, typename... Params, typename... Values>
OnlineEvent* MakeOnlineEvent(uint32_t category, Target* target, void (Listener::*method)(Params...),
                             Values&&... values) {
  static_assert(std::is_base_of_v<Listener, Target>);
  return new TOnlineCallEvent<Listener, Params...>(category, static_cast<Listener*>(target), method,
                                                   std::forward<Values>(values)...);
}

}  // namespace qv
