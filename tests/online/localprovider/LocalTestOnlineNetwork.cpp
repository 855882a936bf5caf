/*
 * Holds the state that the local test providers share: one map from user ids to socket endpoints
 * and one from session handles to sessions with their member and registered lists. A provider
 * lists its own endpoint here, then finds its peers through the user map and creates, joins and
 * leaves sessions by handle. A session lives while it has a member, so the handle, not a pointer,
 * is what callers should keep.
 */
#include <algorithm>

#include "tests/online/localprovider/LocalTestOnline.h"

namespace qv {

// Both name the local user 0, the one local user the online service knows.
void CLocalTestSessionSettings::FillSettings(SessionSettings& settings) {
  settings.localUserIndex = 0;
  settings.maxMembers = maxMembers_;
  settings.open = open_ ? 1 : 0;
}

void CLocalTestSearchResult::FillSettings(SessionSettings& settings) {
  settings.localUserIndex = 0;
  settings.maxMembers = maxMembers_;
  settings.open = open_ ? 1 : 0;
  // The handle travels inside the info object; JoinSearchResult casts back to this type to read
  // it.
  settings.info = std::make_unique<CLocalTestSessionInfo>(session_);
}

CLocalTestOnlineNetwork::CLocalTestOnlineNetwork(IDatagramSocketFactory& sockets, INetClock& clock)
    : sockets_(sockets), clock_(clock) {}

CLocalTestOnlineNetwork::~CLocalTestOnlineNetwork() = default;

OnlineId CLocalTestOnlineNetwork::NewUserId() { return OnlineId::FromU64(nextUser_++); }

bool CLocalTestOnlineNetwork::FindUser(OnlineId user, Ipv4Endpoint* endpoint) const {
  auto it = users_.find(user.ToU64());
  if (it == users_.end()) return false;
  *endpoint = it->second;
  return true;
}

const LocalTestSession* CLocalTestOnlineNetwork::FindSession(uint32_t session) const {
  auto it = sessions_.find(session);
  return it == sessions_.end() ? nullptr : &it->second;
}

// The pointer dangles once RemoveMember erases the session, so look it up anew for each use.
LocalTestSession* CLocalTestOnlineNetwork::FindSessionMutable(uint32_t session) {
  auto it = sessions_.find(session);
  return it == sessions_.end() ? nullptr : &it->second;
}

std::vector<uint32_t> CLocalTestOnlineNetwork::FindSessionsHostedBy(OnlineId host) const {
  std::vector<uint32_t> out;
  for (const auto& [handle, session] : sessions_)
    if (session.host.Equals(host)) out.push_back(handle);
  return out;
}

// An unknown handle still gives a result, closed and with 0 members, and joining it fails later at
// the lookup.
CLocalTestSearchResult CLocalTestOnlineNetwork::MakeSearchResult(uint32_t session) const {
  const LocalTestSession* found = FindSession(session);
  if (found == nullptr) return CLocalTestSearchResult(session, 0, false);
  return CLocalTestSearchResult(session, found->maxMembers, found->open);
}

uint32_t CLocalTestOnlineNetwork::AddSession(OnlineId host, uint8_t maxMembers, bool open) {
  const uint32_t handle = nextSession_++;
  LocalTestSession& session = sessions_[handle];
  session.handle = handle;
  session.host = host;
  session.maxMembers = maxMembers;
  session.open = open;
  // The host takes a place: with maxMembers 2, one more user can join.
  session.members.push_back(host);
  return handle;
}

void CLocalTestOnlineNetwork::RemoveMember(uint32_t handle, OnlineId user) {
  LocalTestSession* session = FindSessionMutable(handle);
  if (session == nullptr) return;
  auto same = [user](const OnlineId& id) { return id.Equals(user); };
  std::erase_if(session->members, same);
  std::erase_if(session->registered, same);
  // This comes last because it can destroy the session that the pointer above refers to.
  if (session->members.empty()) sessions_.erase(handle);
}

}  // namespace qv
