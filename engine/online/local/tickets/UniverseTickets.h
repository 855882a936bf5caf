// UniverseTickets: encrypted application tickets (AppTicket.h: our format, HMAC-SHA256 under a
// key of this universe) and auth-session tickets (random tokens bound to a user).
//
// Contract
// - The key is drawn at start from the system's secure random source, or read from a key file
//   (UseKeyFile): a regular file of this process's user that holds exactly kAppTicketKeyBytes and
//   is readable by its owner only (mode 0600); a missing file is created that way with a fresh key. The key
//   is never compiled in.
// - RequestAppTicket answers a call handle (never 0) and posts kEncryptedTicket to the user: kOk
//   with the ticket kept as the user's last (GetAppTicket), or kFail when more than
//   kAppTicketUserBytes were asked to be carried.
// - Auth-session tickets are kAuthTicketBytes of random bytes; each is bound to the user it was
//   made for. CheckAuthSessionTicket answers kOk only for a ticket this universe made for `user`.
//   Nothing ends a ticket, so a user keeps its newest kMaxAuthTicketsPerUser: making one more
//   forgets that user's oldest (memory stays bounded however often a client asks).
// - No ticket, token or key is ever logged or put in an error text.
//
// Threads: called only with the universe's lock held (UniverseContext.h).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "engine/online/local/context/UniverseContext.h"
#include "engine/online/local/tickets/AppTicket.h"

namespace qv {

inline constexpr uint32_t kAuthTicketBytes = 32;
inline constexpr uint32_t kMaxAuthTicketsPerUser = 64;

class UniverseTickets {
 public:
  explicit UniverseTickets(UniverseContext& context);
  ~UniverseTickets();

  // Takes the key from `path` (see above). False with `error` set when the file cannot be used;
  // the per-run key stays then.
  bool UseKeyFile(const std::string& path, std::string* error);
  const AppTicketKey& Key() const { return key_; }

  PlatformCallHandle RequestAppTicket(OnlineId user, uint32_t appId, const void* data, uint32_t size);
  // The user's last ticket; false when none or it does not fit `capacity` (`size` still set).
  bool GetAppTicket(OnlineId user, void* ticket, uint32_t capacity, uint32_t* size) const;

  // A new auth-session ticket for `user`: its handle (never 0), or 0 when `capacity` is below
  // kAuthTicketBytes (`size` then tells what is needed).
  uint32_t MakeAuthSessionTicket(OnlineId user, void* ticket, uint32_t capacity, uint32_t* size);
  BeginAuthResult CheckAuthSessionTicket(const void* ticket, uint32_t size, OnlineId user) const;

 private:
  UniverseContext& context_;
  AppTicketKey key_{};
  std::map<uint64_t, std::array<uint8_t, kAppTicketBytes>> lastTickets_;  // by user
  struct AuthTicket {
    OnlineId user;
    uint32_t handle = 0;
  };
  std::map<std::vector<uint8_t>, AuthTicket> authTickets_;                  // by token
  std::map<uint64_t, std::deque<std::vector<uint8_t>>> authTicketsByUser_;  // tokens, oldest first
  uint32_t nextAuthHandle_ = 1;
};

}  // namespace qv
