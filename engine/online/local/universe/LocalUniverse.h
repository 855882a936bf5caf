// LocalUniverse: one small, real online service kept in memory: users, friends, presence,
// lobbies, game servers, leaderboards, cloud files, peer-to-peer queues, voice and tickets. Engine
// clients reach it through LocalClient (the engine's OnlinePlatform); tests script other users as
// puppets; the loopback daemon "qv-onlined" hosts one for several engine processes.
//
// Contract
// - The universe is locked inside: every part is reached through Locked, which holds the one lock
//   for the call. Parts never call out of the universe while it is held.
// - Results and notifications are queued per user (UniverseContext::Post) and taken by that
//   user's clients in their pump (TakeItems); they never arrive inside the call that caused them.
//   A user's mailbox holds at most kMaxMailboxItems: a client that stops pumping while others
//   keep posting to it loses the later items instead of growing the universe without bound.
// - Call handles are never 0. The clock can be injected (SetClock); it starts at 0.
// - Ids are given by the universe (individual accounts: universe 1, type 1, instance 1); only a
//   universe in test mode lets a caller choose one.
//
// Threads: any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/online/local/context/UniverseContext.h"
#include "engine/online/local/universe/UniverseState.h"

namespace qv {

// Items one user's mailbox holds until its clients take them.
inline constexpr size_t kMaxMailboxItems = size_t{1} << 16;

struct LocalUniverseConfig {
  // The application the universe serves (its cloud files, its game servers).
  uint32_t appId = 4200;
  // Seed of the universe's random numbers (loss knobs, keys are NOT drawn from it); 0: any.
  uint64_t seed = 0;
  // Where cloud files are kept on disk (encoded file names); empty: in memory only.
  std::string cloudDirectory;
  // Bytes of cloud files one user may keep per application.
  uint64_t cloudQuotaBytes = 100ull << 20;
  // Lets CreateUser take a wanted id (tests only).
  bool testMode = false;
  // A file holding the ticket key (mode 0600; made when missing); empty: a fresh key per run.
  std::string ticketKeyFile;
};

class LocalUniverse {
 public:
  explicit LocalUniverse(LocalUniverseConfig config = {});
  ~LocalUniverse();
  LocalUniverse(const LocalUniverse&) = delete;
  LocalUniverse& operator=(const LocalUniverse&) = delete;

  const LocalUniverseConfig& Config() const { return config_; }
  // What could not be set up as configured (a key file, cloud files on disk), in plain words; the
  // universe runs anyway, with a per-run key and what it could load.
  const std::vector<std::string>& StartProblems() const { return startProblems_; }

  // Replaces the clock (milliseconds). Null restores the steady clock.
  void SetClock(std::function<uint32_t()> clock);

  // A new user with `personaName`; `wanted` is honoured only in test mode (0: a fresh id).
  OnlineId CreateUser(const std::string& personaName, OnlineId wanted = OnlineId{});

  // A client (engine or puppet) signs in or out as `user`; items are kept only for users with at
  // least one client signed in.
  void SignIn(OnlineId user);
  void SignOut(OnlineId user);

  // Moves the items waiting for `user` to the end of `out`, oldest first.
  void TakeItems(OnlineId user, std::vector<UniverseItem>& out);

  // Runs `f(UniverseState&, UniverseContext&)` with the universe's lock held.
  template <typename F>
  decltype(auto) Locked(F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(*state_, *contextView_);
  }

 private:
  class Context;

  LocalUniverseConfig config_;
  std::vector<std::string> startProblems_;
  std::mutex mutex_;
  std::unique_ptr<Context> context_;
  UniverseContext* contextView_ = nullptr;  // context_ as its parts see it
  std::unique_ptr<UniverseState> state_;
};

}  // namespace qv
