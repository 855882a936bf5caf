#include "engine/render/hardware/CpuClock.h"

#include <time.h>

#include <cmath>
#include <cstdint>
#include <thread>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace qv {

namespace {

constexpr int kSamples = 5;
constexpr int kSleepMs = 50;

double MonotonicSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace

double EstimateCpuClock() {
#if defined(__x86_64__)
  // The mean of logarithms: the product of five rates of some 1e9 each would still fit a double,
  // but this keeps it finite whatever the counter does.
  double logSum = 0.0;
  for (int i = 0; i < kSamples; ++i) {
    const double t0 = MonotonicSeconds();
    const uint64_t c0 = __rdtsc();
    std::this_thread::sleep_for(std::chrono::milliseconds(kSleepMs));
    const uint64_t c1 = __rdtsc();
    const double t1 = MonotonicSeconds();
    const double seconds = t1 - t0;
    if (!(seconds > 0.0) || c1 <= c0) return 0.0;
    logSum += std::log(static_cast<double>(c1 - c0) / seconds);
  }
  const double rate = std::exp(logSum / kSamples);
  return std::isfinite(rate) ? rate : 0.0;
#else
  return 0.0;
#endif
}

}  // namespace qv
