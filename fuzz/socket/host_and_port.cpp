// ParseHostAndPort and ResolveHost on arbitrary text, with a resolver that answers every name
// from the name's own bytes (never the network). Checks: a success gives an address other than
// 0.0.0.0 and 255.255.255.255 — the dotted value or the resolver's last IPv4 answer — and a port
// that is the in-range number written after the colon (or the old port without one); the
// formatted result parses back to the same address and port.

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/core/socket/Sockets.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

constexpr int kMaxAnswers = 4;

uint32_t HashName(const char* name) {
  uint32_t h = 2166136261u;
  for (; *name != '\0'; ++name) h = (h ^ static_cast<uint8_t>(*name)) * 16777619u;
  return h;
}

// Up to four answers, mixing families and the two refused addresses.
int AnswerCount(uint32_t h) { return static_cast<int>(h % (kMaxAnswers + 1)); }
bool AnswerIsIPv4(uint32_t h, int i) { return ((h >> (8 + i)) & 1) != 0; }
uint32_t AnswerAddress(uint32_t h, int i) {
  switch ((h >> (16 + 2 * i)) & 3) {
    case 0:
      return 0;
    case 1:
      return 0xffffffffu;
    default:
      return h * static_cast<uint32_t>(i + 3);
  }
}

// What ResolveHost should find for `name` in the resolver: 0xffffffff when nothing.
uint32_t ExpectedLookup(const char* name) {
  const uint32_t h = HashName(name);
  uint32_t address = 0xffffffffu;
  for (int i = 0; i < AnswerCount(h); ++i) {
    if (AnswerIsIPv4(h, i)) address = AnswerAddress(h, i);
  }
  return address;
}

class NameHashResolver final : public qv::IHostResolver {
 public:
  int Lookup(const char* host, addrinfo** results) const override {
    if (busy_) std::abort();  // one lookup at a time, each released
    const uint32_t h = HashName(host);
    const int count = AnswerCount(h);
    if (count == 0) return EAI_NONAME;
    for (int i = 0; i < count; ++i) {
      nodes_[i] = addrinfo{};
      if (AnswerIsIPv4(h, i)) {
        ipv4_[i] = sockaddr_in{};
        ipv4_[i].sin_family = AF_INET;
        ipv4_[i].sin_addr.s_addr = htonl(AnswerAddress(h, i));
        nodes_[i].ai_family = AF_INET;
        nodes_[i].ai_addr = reinterpret_cast<sockaddr*>(&ipv4_[i]);
        nodes_[i].ai_addrlen = sizeof(sockaddr_in);
      } else {
        ipv6_[i] = sockaddr_in6{};
        ipv6_[i].sin6_family = AF_INET6;
        nodes_[i].ai_family = AF_INET6;
        nodes_[i].ai_addr = reinterpret_cast<sockaddr*>(&ipv6_[i]);
        nodes_[i].ai_addrlen = sizeof(sockaddr_in6);
      }
      nodes_[i].ai_next = i + 1 < count ? &nodes_[i + 1] : nullptr;
    }
    busy_ = true;
    *results = nodes_;
    return 0;
  }
  void Release(addrinfo*) const override { busy_ = false; }

 private:
  mutable addrinfo nodes_[kMaxAnswers] = {};
  mutable sockaddr_in ipv4_[kMaxAnswers] = {};
  mutable sockaddr_in6 ipv6_[kMaxAnswers] = {};
  mutable bool busy_ = false;
};

// The port a sound reading of `text` (what follows the colon) gives, or -1 when refused.
long ExpectedPort(const char* text) {
  if (*text == '\0') return 0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  if (*text == '+') ++text;
  if (*text < '0' || *text > '9') return -1;
  long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + (*text - '0');
    if (value > 65535) return -1;
  }
  return *text == '\0' ? value : -1;
}

uint32_t ExpectedAddress(const std::string& host) {
  in_addr dotted{};
  if (inet_pton(AF_INET, host.c_str(), &dotted) == 1) return ntohl(dotted.s_addr);
  return ExpectedLookup(host.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const NameHashResolver resolver;
  static const qv::ScopedHostResolverOverride useResolver(resolver);

  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* ctext = text.c_str();  // ends at the first NUL, as a C caller would see it

  uint32_t address = 0x5a5a5a5a;
  if (qv::ResolveHost(ctext, &address)) {
    Check(address != 0 && address != 0xffffffffu);
    Check(address == ExpectedAddress(ctext));
  } else {
    Check(address == 0x5a5a5a5a);
  }

  address = 0x5a5a5a5a;
  uint16_t port = 4321;
  const bool ok = qv::ParseHostAndPort(ctext, &address, &port);
  const char* colon = std::strchr(ctext, ':');
  const std::string host = colon ? std::string(ctext, colon) : std::string(ctext);
  if (!ok) {
    Check(address == 0x5a5a5a5a && port == 4321);
    return 0;
  }
  Check(address != 0 && address != 0xffffffffu);
  Check(host.size() <= qv::kMaxHostLength);
  Check(address == ExpectedAddress(host));
  Check(port == (colon ? ExpectedPort(colon + 1) : 4321));

  char formatted[qv::kAddressTextSize];
  qv::FormatIPv4AndPort(address, port, formatted);
  uint32_t again = 0;
  uint16_t againPort = 0;
  Check(qv::ParseHostAndPort(formatted, &again, &againPort));
  Check(again == address && againPort == port);
  return 0;
}
