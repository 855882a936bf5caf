// Arbitrary bytes as one connection's input to the daemon: the hello's checks, the frame
// assembler and every request's decoder, run on a real local client of a fresh universe. The
// token is fixed (all 0x5A) so the seed sessions get past the hello.
#include <cstddef>
#include <cstdint>

#include "engine/online/local/daemon/server/DaemonSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::LocalUniverseConfig config;
  config.seed = 1;
  qv::LocalUniverse universe(config);
  qv::DaemonToken token;
  token.token.fill(0x5A);
  const qv::DaemonClientFactory factory = qv::LocalClientFactory();
  {
    qv::DaemonSession session(universe, token, factory);
    // Two pieces, so frames cut across reads are decoded too.
    const size_t half = size / 2;
    session.Receive(data, half);
    session.CollectItems();
    session.Receive(data + half, size - half);
    session.CollectItems();
    session.Consume(session.OutputSize());
  }
  return 0;
}
