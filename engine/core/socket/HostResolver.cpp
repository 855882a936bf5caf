// The name-lookup seam: getaddrinfo unless a test has put a stub in its place.

#include <netdb.h>

#include <atomic>

#include "engine/core/socket/Sockets.h"

namespace qv {
namespace {

class CSystemHostResolver final : public IHostResolver {
 public:
  int Lookup(const char* host, addrinfo** results) const override {
    return getaddrinfo(host, nullptr, nullptr, results);
  }
  void Release(addrinfo* results) const override {
    if (results != nullptr) freeaddrinfo(results);
  }
};

const CSystemHostResolver g_systemResolver;
std::atomic<const IHostResolver*> g_resolver{&g_systemResolver};

}  // namespace

// The acquire load pairs with the release stores below, so a thread that sees a newly installed
// resolver also sees what was written before it was installed.
const IHostResolver& GetHostResolver() { return *g_resolver.load(std::memory_order_acquire); }

// Only the address is kept, so the resolver must outlive this object. Overrides nest when
// destroyed in reverse order: after A then B, ending B restores A.
ScopedHostResolverOverride::ScopedHostResolverOverride(const IHostResolver& resolver)
    : previous_(g_resolver.exchange(&resolver, std::memory_order_acq_rel)) {}

ScopedHostResolverOverride::~ScopedHostResolverOverride() {
  g_resolver.store(previous_, std::memory_order_release);
}

}  // namespace qv
