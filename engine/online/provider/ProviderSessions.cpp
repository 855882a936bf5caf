// The provider without its services: what it reads from a session record itself (texts, counts,
// addresses, ids) and the session address written to net messages.
#include <cstdio>
#include <cstring>

#include "engine/core/string/TextConvert.h"
#include "engine/net/netmessage/NetMessageWrite.h"
#include "engine/online/provider/PlatformOnlineProvider.h"

namespace qv {

namespace {

// A record text (UTF-8, terminated within its field or cut at the field's end) as UTF-16 in a
// buffer of `capacity` characters with the terminator.
bool CopyRecordText(const char* field, size_t fieldBytes, char16_t* text, uint32_t capacity) {
  if (text == nullptr || capacity == 0) return false;
  Utf8ToUtf16(field, strnlen(field, fieldBytes), text, capacity);
  return true;
}

// An IPv4 address (host order) as dotted text; false (with an empty text) when it does not fit.
bool WriteDottedAddress(uint32_t ip, char* text, uint32_t capacity) {
  if (text == nullptr || capacity == 0) return false;
  const int length = std::snprintf(text, capacity, "%u.%u.%u.%u", (ip >> 24) & 0xFFu, (ip >> 16) & 0xFFu,
                                   (ip >> 8) & 0xFFu, ip & 0xFFu);
  if (length < 0 || static_cast<uint32_t>(length) >= capacity) {
    text[0] = '\0';
    return false;
  }
  return true;
}

bool WriteSessionIds(const SessionRecord* session, CNetMessageWrite* message) {
  if (session == nullptr || message == nullptr) return false;
  message->WriteBits64(session->lobby.low, session->lobby.high, 64);
  message->WriteBits64(session->server.low, session->server.high, 64);
  return true;
}

}  // namespace

bool CPlatformOnlineProvider::GetSessionName(const SessionRecord* session, char16_t* text,
                                             uint32_t capacity) {
  return session != nullptr && CopyRecordText(session->name, sizeof(session->name), text, capacity);
}

bool CPlatformOnlineProvider::GetSessionVersion(const SessionRecord* session, char16_t* text,
                                                uint32_t capacity) {
  return session != nullptr && CopyRecordText(session->version, sizeof(session->version), text, capacity);
}

bool CPlatformOnlineProvider::GetSessionMaxPlayers(const SessionRecord* session, uint8_t* count) {
  if (session == nullptr || count == nullptr) return false;
  *count = session->maxPlayers;
  return true;
}

bool CPlatformOnlineProvider::GetSessionPlayerCount(const SessionRecord* session, uint8_t* count) {
  if (session == nullptr || count == nullptr) return false;
  *count = session->players;
  return true;
}

bool CPlatformOnlineProvider::GetSessionPing(const SessionRecord* session, uint16_t* milliseconds) {
  // The measured latency lives in the missing session-search part: none measured.
  if (session == nullptr || milliseconds == nullptr) return false;
  *milliseconds = 0;
  return true;
}

bool CPlatformOnlineProvider::GetSessionQueryPing(const SessionRecord* session, uint16_t* milliseconds) {
  if (session == nullptr || milliseconds == nullptr) return false;
  *milliseconds = session->queryPing;
  return true;
}

bool CPlatformOnlineProvider::IsSessionPasswordProtected(const SessionRecord* session, bool* flag) {
  if (session == nullptr || flag == nullptr) return false;
  *flag = session->password != 0;
  return true;
}

bool CPlatformOnlineProvider::GetSessionPrivateAddress(const SessionRecord* session, char* text,
                                                       uint32_t capacity) {
  return session != nullptr && WriteDottedAddress(session->privateIp, text, capacity);
}

bool CPlatformOnlineProvider::GetSessionPublicAddress(const SessionRecord* session, char* text,
                                                      uint32_t capacity) {
  return session != nullptr && WriteDottedAddress(session->publicIp, text, capacity);
}

bool CPlatformOnlineProvider::GetSessionReachableAddress(const SessionRecord* session, char* text,
                                                         uint32_t capacity) {
  // The private address serves only a session behind this machine's own public address, which
  // the missing game server would know; without it the public address is the reachable one.
  return session != nullptr && WriteDottedAddress(session->publicIp, text, capacity);
}

bool CPlatformOnlineProvider::ReleaseSessionInfo(SessionRecord* session) {
  delete session;
  return true;
}

bool CPlatformOnlineProvider::SetProviderContext(uint32_t value) {
  context_.store(value);
  return true;
}

bool CPlatformOnlineProvider::GetProviderContext(uint32_t* value) {
  if (value == nullptr) return false;
  *value = context_.load();
  return true;
}

bool CPlatformOnlineProvider::GetSessionId(const SessionRecord* session, OnlineId* id) {
  if (session == nullptr || id == nullptr) return false;
  *id = session->server;
  return id->IsValid();
}

bool CPlatformOnlineProvider::GetSessionIdChecked(const SessionRecord* session, OnlineId* id) {
  return GetSessionId(session, id);
}

bool CPlatformOnlineProvider::EncodeSessionAddress(const SessionRecord* session, CNetMessageWrite* message) {
  return WriteSessionIds(session, message);
}

bool CPlatformOnlineProvider::WriteSessionAddress(const SessionRecord* session, CNetMessageWrite* message) {
  return WriteSessionIds(session, message);
}

}  // namespace qv
