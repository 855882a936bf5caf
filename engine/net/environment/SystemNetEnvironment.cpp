/*
 * Builds the one process-wide NetEnvironment from the engine clock, the real sleep, a freshly
 * seeded generator and the POSIX socket factory.
 */
#include <chrono>
#include <random>

#include "engine/core/platform/Platform.h"
#include "engine/net/environment/NetEnvironment.h"
#include "engine/net/environment/PosixDatagramSocket.h"
#include "engine/net/environment/SeededRandom.h"

namespace qv {

namespace {

class CEngineClock final : public INetClock {
 public:
  uint32_t NowMs() override { return GetMillisecondsSinceStart(); }
};

class CSystemSleeper final : public INetSleeper {
 public:
  void SleepMs(uint32_t milliseconds) override { qv::SleepMs(milliseconds); }
};

uint64_t SystemSeed() {
  std::random_device device;
  const uint64_t entropy = (uint64_t{device()} << 32) | device();
  // Mixing in the clock keeps seeds varied even where random_device is deterministic, which the
  // standard allows.
  return entropy ^ static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
}

}  // namespace

const NetEnvironment& GetSystemNetEnvironment() {
  static CEngineClock clock;
  static CSystemSleeper sleeper;
  static CSeededRandom random(SystemSeed());
  static CPosixDatagramSocketFactory sockets;
  // Holds pointers to the statics above, which are created once, on the first call, and live until
  // program exit.
  static const NetEnvironment environment{&clock, &sleeper, &random, &sockets};
  return environment;
}

}  // namespace qv
