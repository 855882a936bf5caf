// Puts the test program in a private network namespace before any thread exists, so that fixed
// ports (27888, 4000) are free whatever else runs on the machine. Where the system forbids it,
// tests that need a fixed port skip and the rest use ports the system chooses.
#pragma once

#include <string>

namespace qv::test {

bool HasPrivateNetwork();
// Why there is no private network ("" when there is one).
const std::string& PrivateNetworkProblem();

}  // namespace qv::test

#define QV_REQUIRE_PRIVATE_NETWORK()                                                                \
  do {                                                                                              \
    if (!::qv::test::HasPrivateNetwork()) {                                                         \
      GTEST_SKIP() << "needs a fixed port in a private network namespace, which is not available: " \
                   << ::qv::test::PrivateNetworkProblem();                                          \
    }                                                                                               \
  } while (false)
