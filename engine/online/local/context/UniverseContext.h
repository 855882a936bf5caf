// What the parts of the local universe share: the items queued for a user's clients and the
// services the universe gives its parts (clock, call handles, delivery, the other parts).
//
// Contract
// - A part (users, tickets, voice, cloud, peer-to-peer, lobbies, servers, leaderboards) is a plain
//   class that keeps its own state and is only ever called with the universe's lock held
//   (LocalUniverse::Locked); it takes no lock of its own and never calls out of the universe.
// - A result or notification never reaches a client inside the call that caused it: the part
//   queues a UniverseItem with Post, and the client's pump (OnlinePlatform::RunCallbacks) delivers
//   it later on the pumping thread. Items are plain data, so they can also travel to another
//   process (the loopback daemon).
// - NewCallHandle never answers 0 (kInvalidPlatformCall) and never repeats within a universe.
//
// Threads: every member is called with the universe's lock held.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/net/online/OnlineRecords.h"
#include "engine/online/platform/PlatformCodes.h"

namespace qv {

struct UniverseState;

// One delivery waiting for a user's pump.
struct UniverseItem {
  enum class Kind : uint8_t {
    kCallback = 0,             // id: PlatformCallbackId; payload: its structure
    kCallResult = 1,           // id: PlatformCallResultId; handle: the call; payload: its structure
    kServerListResponded = 2,  // handle: the list request; index: the server
    kServerListFailed = 3,     // handle: the list request; index: the server
    kServerListComplete = 4,   // handle: the list request; index: ServerListResult
    kRulesResponded = 5,       // handle: the query; payload: rule '\0' value '\0'
    kRulesFailed = 6,          // handle: the query
    kRulesComplete = 7,        // handle: the query
    kPingResponded = 8,        // handle: the query; payload: ServerDetails
    kPingFailed = 9,           // handle: the query
  };

  Kind kind = Kind::kCallback;
  uint32_t id = 0;
  uint64_t handle = 0;
  uint32_t index = 0;
  bool ioFailure = false;
  std::vector<uint8_t> payload;

  template <typename T>
  static UniverseItem Callback(const T& data) {
    static_assert(std::is_trivially_copyable_v<T>);
    UniverseItem item;
    item.kind = Kind::kCallback;
    item.id = static_cast<uint32_t>(T::kId);
    item.payload.resize(sizeof(T));
    std::memcpy(item.payload.data(), &data, sizeof(T));
    return item;
  }
  template <typename T>
  static UniverseItem CallResult(PlatformCallHandle handle, const T& data, bool ioFailure = false) {
    static_assert(std::is_trivially_copyable_v<T>);
    UniverseItem item;
    item.kind = Kind::kCallResult;
    item.id = static_cast<uint32_t>(T::kId);
    item.handle = handle;
    item.ioFailure = ioFailure;
    item.payload.resize(sizeof(T));
    std::memcpy(item.payload.data(), &data, sizeof(T));
    return item;
  }
};

// The universe as its parts see it.
class UniverseContext {
 public:
  virtual ~UniverseContext() = default;
  // Milliseconds of the universe's clock (injectable; wraps as a u32).
  virtual uint32_t NowMs() = 0;
  // A fresh call handle: never 0, never repeated.
  virtual PlatformCallHandle NewCallHandle() = 0;
  // Queues `item` for every client signed in as `user` (dropped when none is).
  virtual void Post(OnlineId user, UniverseItem item) = 0;
  // A client (engine or puppet) is signed in as `user`.
  virtual bool IsSignedIn(OnlineId user) = 0;
  // A reproducible random number (seeded by the universe's configuration).
  virtual uint64_t NextRandom() = 0;
  // The other parts.
  virtual UniverseState& State() = 0;
};

}  // namespace qv
