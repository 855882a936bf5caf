// IPv4 addresses as text: dotted parsing, name lookup, "host:port" and formatting.

#include <netdb.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

#include "engine/core/socket/Sockets.h"

namespace qv {
namespace {

constexpr uint32_t kNoAddress = 0xffffffffu;

// Four decimal parts of 0..255 and nothing else. Leading zeros are refused because the classic
// dotted parsers read them as octal ("010" is 8): such texts go to the lookup, which reads them
// the classic way, so this parser never gives a text a second meaning.
bool ParseDottedIPv4(const char* text, uint32_t* address) {
  uint32_t result = 0;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (*text != '.') return false;
      ++text;
    }
    if (*text < '0' || *text > '9') return false;
    if (text[0] == '0' && text[1] >= '0' && text[1] <= '9') return false;
    uint32_t value = 0;
    int digits = 0;
    while (*text >= '0' && *text <= '9') {
      if (++digits > 3) return false;
      value = value * 10 + static_cast<uint32_t>(*text - '0');
      ++text;
    }
    if (value > 255) return false;
    result = (result << 8) | value;
  }
  if (*text != '\0') return false;
  *address = result;
  return true;
}

// Every IPv4 entry is taken in turn, so the last one wins.
uint32_t LookUpIPv4(const char* host) {
  const IHostResolver& resolver = GetHostResolver();
  addrinfo* results = nullptr;
  if (resolver.Lookup(host, &results) != 0) return kNoAddress;
  uint32_t address = kNoAddress;
  for (const addrinfo* entry = results; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addr == nullptr || entry->ai_addrlen < sizeof(sockaddr_in)) {
      continue;
    }
    sockaddr_in ipv4;
    std::memcpy(&ipv4, entry->ai_addr, sizeof ipv4);
    address = ntohl(ipv4.sin_addr.s_addr);
  }
  resolver.Release(results);
  return address;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The port after ':'. Empty text is port 0 (what atoi makes of it); otherwise what atoi would
// read must be the whole text and fit 16 bits, so "70000", "-1" or "80x" never turn into some
// other port.
bool ParsePort(const char* text, uint16_t* port) {
  if (*text == '\0') {
    *port = 0;
    return true;
  }
  while (IsSpace(*text)) ++text;
  if (*text == '+') ++text;
  if (!IsDigit(*text)) return false;
  uint32_t value = 0;
  while (IsDigit(*text)) {
    value = value * 10 + static_cast<uint32_t>(*text - '0');
    if (value > 65535) return false;
    ++text;
  }
  if (*text != '\0') return false;
  *port = static_cast<uint16_t>(value);
  return true;
}

}  // namespace

bool ResolveHost(const char* text, uint32_t* address) {
  if (text == nullptr) return false;
  uint32_t result = kNoAddress;
  if (!ParseDottedIPv4(text, &result)) result = LookUpIPv4(text);
  if (result == kNoAddress || result == 0) return false;
  *address = result;
  return true;
}

bool ParseHostAndPort(const char* text, uint32_t* address, uint16_t* port) {
  if (text == nullptr) return false;
  char host[kMaxHostLength + 1];
  uint16_t parsedPort = *port;
  const char* colon = std::strchr(text, ':');
  const size_t hostLength = colon != nullptr ? static_cast<size_t>(colon - text) : std::strlen(text);
  if (hostLength > kMaxHostLength) return false;
  std::memcpy(host, text, hostLength);
  host[hostLength] = '\0';
  if (colon != nullptr && !ParsePort(colon + 1, &parsedPort)) return false;
  if (!ResolveHost(host, address)) return false;
  *port = parsedPort;
  return true;
}

void FormatIPv4(uint32_t address, char (&buffer)[kAddressTextSize]) {
  std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", (address >> 24) & 0xff, (address >> 16) & 0xff,
                (address >> 8) & 0xff, address & 0xff);
}

void FormatIPv4AndPort(uint32_t address, uint16_t port, char (&buffer)[kAddressTextSize]) {
  std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u:%u", (address >> 24) & 0xff, (address >> 16) & 0xff,
                (address >> 8) & 0xff, address & 0xff, static_cast<unsigned>(port));
}

void SetUnknownAddressText(char (&buffer)[kUnknownAddressTextSize]) {
  std::snprintf(buffer, sizeof buffer, "%s", "UNKNOWN");
}

}  // namespace qv
