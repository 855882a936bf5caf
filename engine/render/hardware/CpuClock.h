// The processor's clock, estimated by counting time-stamp counter ticks over five 50 ms sleeps
// timed by the monotonic clock; the answer is the geometric mean of the five rates. About 250 ms.
// On processors without the counter (anything but x86-64) the answer is 0.
//
// Threads: any.
#pragma once

namespace qv {

// Cycles per second; 0 when it cannot be measured.
double EstimateCpuClock();

}  // namespace qv
