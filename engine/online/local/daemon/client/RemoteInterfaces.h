// The sub-interfaces of a RemoteClient, one maker per area (internal to the client), and the
// helpers they share for copying answers into callers' buffers.
#pragma once

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/online/local/daemon/client/RemoteConnection.h"
#include "engine/online/local/universe/ClientDispatch.h"
#include "engine/online/platform/OnlinePlatform.h"

namespace qv::remote {

struct Link {
  RemoteConnection& connection;
  ClientDispatch& dispatch;
};

std::unique_ptr<PlatformUser> MakeUser(const Link& link);
std::unique_ptr<PlatformUtils> MakeUtils(const Link& link);
std::unique_ptr<PlatformApps> MakeApps(const Link& link);
std::unique_ptr<PlatformFriends> MakeFriends(const Link& link);
std::unique_ptr<PlatformMatchmaking> MakeMatchmaking(const Link& link);
std::unique_ptr<PlatformNetworking> MakeNetworking(const Link& link);
std::unique_ptr<PlatformUserStats> MakeUserStats(const Link& link);
std::unique_ptr<PlatformServerBrowser> MakeServerBrowser(const Link& link);
std::unique_ptr<PlatformRemoteStorage> MakeRemoteStorage(const Link& link);
std::unique_ptr<PlatformGameServer> MakeGameServer(const Link& link);

// A capacity to ask the daemon for (capped at what a message carries).
inline uint32_t Ask(uint32_t capacity) { return std::min(capacity, kMaxBufferRequest); }

// A caller's text as a request carries it: null is empty, and a text longer than a request's
// texts may be is cut to kMaxTextBytes (the daemon would refuse the whole request).
inline std::string_view OrEmpty(const char* text) {
  if (text == nullptr) return {};
  return std::string_view(text, strnlen(text, kMaxTextBytes));
}

// Copies a text answer into a caller's buffer, cut and terminated (nothing for capacity 0).
inline void CopyText(const std::vector<uint8_t>& text, char* out, uint32_t capacity) {
  if (out == nullptr || capacity == 0) return;
  const size_t count = std::min<size_t>(text.size(), capacity - 1);
  if (count > 0) std::memcpy(out, text.data(), count);
  out[count] = '\0';
}

// Copies bytes into a caller's buffer (at most `capacity`); answers the count copied.
inline uint32_t CopyBytes(const std::vector<uint8_t>& bytes, void* out, uint32_t capacity) {
  const auto count = static_cast<uint32_t>(std::min<size_t>(bytes.size(), capacity));
  if (count > 0 && out != nullptr) std::memcpy(out, bytes.data(), count);
  return count;
}

}  // namespace qv::remote
