// UniverseUsers: the universe's users (ids, persona, presence, friends, restrictions, avatars).
// (Placeholder: the part's owner replaces this file.)
//
// Threads: called only with the universe's lock held (UniverseContext.h).
#pragma once

#include <cstdint>
#include <string>

#include "engine/online/local/context/UniverseContext.h"

namespace qv {

class UniverseUsers {
 public:
  explicit UniverseUsers(UniverseContext& context) : context_(context) {}

  // A new user (individual account: universe 1, type 1, instance 1, a fresh account number);
  // `wanted` is taken when `allowWanted` and it is a valid individual id nobody has (else an
  // invalid id is answered).
  OnlineId CreateUser(const std::string& personaName, OnlineId wanted, bool allowWanted) {
    (void)personaName;
    if (allowWanted && wanted.ToU64() != 0) return wanted;
    return OnlineId{nextAccount_++, (1u << 24) | (1u << 20) | 1u};
  }

 private:
  [[maybe_unused]] UniverseContext& context_;
  uint32_t nextAccount_ = 1;
};

}  // namespace qv
