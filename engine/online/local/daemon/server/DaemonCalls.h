// The request handlers of the daemon, by area (internal to the server). Each answers kNotMine for
// a type of another area, kBad when the request's fields are bad, else writes the answer's fields
// (after its sequence) and answers kDone.
#pragma once

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/online/local/daemon/protocol/DaemonWire.h"
#include "engine/online/platform/OnlinePlatform.h"

namespace qv::daemon_calls {

enum class Served { kNotMine, kBad, kDone };

Served ServeCoreAndUser(OnlinePlatform& client, DaemonMessage type, DaemonReader& in, DaemonWriter& out);
Served ServeFriends(OnlinePlatform& client, DaemonMessage type, DaemonReader& in, DaemonWriter& out);
Served ServeLobbiesAndPeers(OnlinePlatform& client, DaemonMessage type, DaemonReader& in, DaemonWriter& out);
Served ServeServersAndFiles(OnlinePlatform& client, DaemonMessage type, DaemonReader& in, DaemonWriter& out);

// Reads nothing more; answers whether `iface` exists and, when it does, lets `f` write the rest.
template <typename I, typename F>
Served Serve(I* iface, DaemonReader& in, DaemonWriter& out, F&& f) {
  if (in.Failed()) return Served::kBad;
  out.PutBool(iface != nullptr);
  if (iface != nullptr) f(*iface);
  return Served::kDone;
}

// A buffer of the capacity a client asked for (capped).
inline std::vector<char> Buffer(uint32_t capacity) {
  return std::vector<char>(std::min(capacity, kMaxBufferRequest) + 1, '\0');
}

// The text a call left in `buffer` (up to its terminator or its capacity).
inline void PutBufferText(DaemonWriter& out, const std::vector<char>& buffer) {
  out.PutBytes(buffer.data(), strnlen(buffer.data(), buffer.size() - 1));
}

inline uint32_t Capacity(const std::vector<char>& buffer) { return static_cast<uint32_t>(buffer.size() - 1); }

}  // namespace qv::daemon_calls
