// A resolver for tests: answers from a table of names, never from the network, and keeps the
// names it was asked for.
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/socket/Sockets.h"

namespace qv::test {

struct StubAddress {
  int family;        // AF_INET or AF_INET6
  // Ignored for AF_INET6 entries, whose address Lookup leaves all zero.
  uint32_t address;  // host order; IPv4 only
};

// Lookup builds a linked addrinfo list like the one getaddrinfo returns, so callers can walk it as
// usual. Release frees nothing and only counts: the lists stay in memory until the resolver is
// destroyed, and Outstanding shows whether every successful lookup was matched by a release.
class StubHostResolver final : public IHostResolver {
 public:
  void Add(const std::string& host, std::vector<StubAddress> addresses) {
    // Adding a host again replaces its earlier answer.
    answers_[host] = std::move(addresses);
  }

  int Lookup(const char* host, addrinfo** results) const override {
    // Recorded before the search, so names that are not in the table are listed too.
    asked_.push_back(host);
    const auto found = answers_.find(host);
    // Leaves *results alone and counts nothing as outstanding, so the caller must not release
    // after a failure. A host added with no addresses differs: it succeeds with a null list, which
    // still has to be released.
    if (found == answers_.end()) return EAI_NONAME;
    auto list = std::make_unique<List>();
    // All three vectors get their full size before any pointer into them is taken; growing them
    // later could move the elements and leave ai_next and ai_addr dangling.
    list->nodes.resize(found->second.size());
    list->ipv4.resize(found->second.size());
    list->ipv6.resize(found->second.size());
    for (size_t i = 0; i < found->second.size(); ++i) {
      addrinfo& node = list->nodes[i];
      node = addrinfo{};
      node.ai_family = found->second[i].family;
      node.ai_socktype = SOCK_DGRAM;
      if (node.ai_family == AF_INET) {
        sockaddr_in& ipv4 = list->ipv4[i];
        ipv4 = sockaddr_in{};
        ipv4.sin_family = AF_INET;
        ipv4.sin_addr.s_addr = htonl(found->second[i].address);
        node.ai_addr = reinterpret_cast<sockaddr*>(&ipv4);
        node.ai_addrlen = sizeof ipv4;
      } else {
        sockaddr_in6& ipv6 = list->ipv6[i];
        ipv6 = sockaddr_in6{};
        ipv6.sin6_family = AF_INET6;
        node.ai_addr = reinterpret_cast<sockaddr*>(&ipv6);
        node.ai_addrlen = sizeof ipv6;
      }
      node.ai_next = i + 1 < list->nodes.size() ? &list->nodes[i + 1] : nullptr;
    }
    *results = list->nodes.empty() ? nullptr : list->nodes.data();
    // Moves only the owning pointer. The List stays where it is, so *results remains valid.
    lists_.push_back(std::move(list));
    ++outstanding_;
    return 0;
  }

  void Release(addrinfo*) const override { --outstanding_; }

  const std::vector<std::string>& Asked() const { return asked_; }
  int Outstanding() const { return outstanding_; }

 private:
  struct List {
    std::vector<addrinfo> nodes;
    std::vector<sockaddr_in> ipv4;
    std::vector<sockaddr_in6> ipv6;
  };

  std::map<std::string, std::vector<StubAddress>> answers_;
  // Mutable, like the two members below, because Lookup and Release are const in the interface but
  // have to record their calls.
  mutable std::vector<std::string> asked_;
  mutable std::vector<std::unique_ptr<List>> lists_;
  mutable int outstanding_ = 0;
};

}  // namespace qv::test
