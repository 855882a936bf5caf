/*
 * Turns console text into a mesh address or a user id. Both parsers bound the length first, then
 * build the number digit by digit, so signs, blanks and trailing characters are refused, and they
 * store the result only after the last check.
 */
#include "game/MeshAddressText.h"

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>

namespace game {

namespace {

constexpr uint32_t kHighestPort = 0xFFFF;
constexpr size_t kLongestAddress = 15;  // "255.255.255.255"
constexpr size_t kLongestPort = 5;
constexpr size_t kLongestUserId = 20;  // 18446744073709551615
constexpr uint64_t kHighestUserId = ~uint64_t{0};

}  // namespace

bool ParseMeshAddress(const char* text, qv::MeshAddress* address) {
  if (text == nullptr || address == nullptr) return false;
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr || colon == text) return false;
  const size_t hostLength = static_cast<size_t>(colon - text);
  const char* port = colon + 1;
  const size_t portLength = std::strlen(port);
  // The host bound lets the copy below fit its buffer with a terminating zero left over; five port
  // digits reach at most 99999, so the sum cannot overflow.
  if (hostLength > kLongestAddress || portLength == 0 || portLength > kLongestPort) return false;
  char host[kLongestAddress + 1] = {};
  std::memcpy(host, text, hostLength);
  in_addr ipv4{};
  if (inet_pton(AF_INET, host, &ipv4) != 1) return false;
  uint32_t value = 0;
  for (const char* c = port; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(*c - '0');
  }
  if (value == 0 || value > kHighestPort) return false;
  *address = qv::MeshAddress::FromSocket(ntohl(ipv4.s_addr), static_cast<uint16_t>(value));
  return true;
}

bool ParseMeshUserId(const char* text, uint64_t* user) {
  if (text == nullptr || user == nullptr) return false;
  const size_t length = std::strlen(text);
  if (length == 0 || length > kLongestUserId) return false;
  uint64_t value = 0;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return false;
    const auto digit = static_cast<uint64_t>(*c - '0');
    // Tested before multiplying, since a wrapped value would look valid: after 1844674407370955161
    // a 5 passes, but a 6 lowers the limit to 1844674407370955160 and is refused.
    if (value > (kHighestUserId - digit) / 10) return false;
    value = value * 10 + digit;
  }
  if (value == 0) return false;
  *user = value;
  return true;
}

}  // namespace game
