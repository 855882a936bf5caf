/*
 * Turns stored track bytes into output values, one per requested slot. Plan execution looks an
 * evaluator up by type code in the registry and calls it with a batch of slots and a view of one
 * chunk. Keyed types differ in where their key times lie (shared by the chunk, stored in the slot,
 * or summed from deltas), but each of them passes through FindInterval and then mixes two
 * neighbouring values. Evaluators keep nothing between calls, so a group may be split into batches
 * at any point.
 */
#include "engine/animation/engineanim/TrackEvaluators.h"

#include <cmath>
#include <cstring>

#include "engine/animation/engineanim/AnixFormat.h"
#include "engine/animation/engineanim/EngineAnimation.h"
#include "engine/animation/math/AnimationMath.h"
#include "engine/core/math/Vec.h"

namespace qv {

namespace {

template <typename T>
void Put(void* out, const T& value) {
  // Copied bytewise because an output address is the caller's base plus an arbitrary byte offset,
  // which need not be aligned for T.
  std::memcpy(out, &value, sizeof(T));
}

// Alignment counts from the data block's start, as the stored offsets do.
const uint8_t* Aligned(const TrackSetView& view, const uint8_t* p, uintptr_t to) {
  const uintptr_t at = static_cast<uintptr_t>(p - view.base);
  // Rounds up to the next multiple of `to`, which must be a power of two: with `to` 4, offset 10
  // becomes 12 and offset 12 stays. Working on offsets keeps the result independent of where the
  // block was allocated.
  return view.base + ((at + to - 1) & ~(to - 1));
}

struct Interval {
  uint32_t index = 0;  // key i of [t(i), t(i + 1)]
  double fraction = 0.0;
};

// The interval of `time` among n key times (the last one when none holds it), f kept in [0, 1].
// With fewer than two keys: key 0 at f = 0.
template <typename TimeAt>
Interval FindInterval(uint32_t n, uint32_t time, TimeAt timeAt) {
  Interval iv;
  if (n < 2) return iv;
  // Stays in force when no interval holds the time. With key times 100, 200, 300, time 350 gives
  // index 1 at fraction 1, which is the last key.
  iv.index = n - 2;
  for (uint32_t k = 0; k + 1 < n; ++k) {
    // Both ends count and the first match wins, so a time exactly on an inner key ends the earlier
    // interval: with times 0, 100, 200, time 100 gives index 0 at fraction 1, not index 1 at
    // fraction 0.
    if (timeAt(k) <= time && time <= timeAt(k + 1)) {
      iv.index = k;
      break;
    }
  }
  const double t0 = static_cast<double>(timeAt(iv.index));
  const double t1 = static_cast<double>(timeAt(iv.index + 1));
  // Two keys at the same time leave the fraction 0 and avoid a division by zero. The subtraction
  // is done in double, so a time before t0 goes negative and is clamped instead of wrapping. With
  // t0 = 100, t1 = 300 and time 150 the fraction is 0.25.
  if (t1 > t0) iv.fraction = std::fmin(1.0, std::fmax(0.0, (static_cast<double>(time) - t0) / (t1 - t0)));
  return iv;
}

Interval FindStoredInterval(const uint8_t* times, uint32_t n, uint32_t time) {
  return FindInterval(n, time, [times](uint32_t k) { return uint64_t{LoadU32(times + 4ull * k)}; });
}

Vec3 LoadVec3(const uint8_t* p) { return {LoadF32(p), LoadF32(p + 4), LoadF32(p + 8)}; }
Quaternion LoadQuat(const uint8_t* p) { return {LoadF32(p), LoadF32(p + 4), LoadF32(p + 8), LoadF32(p + 12)}; }
Vec3 LoadPackedPosition(const uint8_t* p) { return DecodeKeyPosition6(LoadS16(p), LoadS16(p + 2), LoadS16(p + 4)); }
Quaternion LoadPackedRotation(const uint8_t* p) {
  return DecodeKeyRotation6(LoadS16(p), LoadS16(p + 2), LoadS16(p + 4));
}

Vec3 Lerp(const Vec3& a, const Vec3& b, float t) {
  return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// ---- Keyed value-index tracks: CATR, CART, UATR ----

// The weight between v[idx] and v[idx + 1] at the chunk's key interval, and the two indexes (the
// second held at the last value the keys reach).
struct IndexedSample {
  uint32_t first = 0;
  uint32_t second = 0;
  float weight = 0.0f;
};

// Each key is a byte pair: a value index, then a weight in 255ths. The weight itself is
// interpolated between the two keys. For keys (3, 51) and (3, 204) at fraction 0.5, the weights
// 0.2 and 0.8 give 0.5, so the result lies halfway between v[3] and v[4].
IndexedSample SampleIndexed(const uint8_t* keys, uint32_t n, const TrackSetView& view, uint32_t time) {
  IndexedSample s;
  const Interval iv = FindStoredInterval(view.keyTimes, n, time);
  const uint32_t i = iv.index;
  // Past the values the keys reach the next value is not stored: read the last one (its weight is
  // 0 there).
  const uint32_t reach = IndexedValueReach(keys, n);
  s.first = keys[2ull * i];
  s.second = s.first + 1 <= reach ? s.first + 1 : reach;
  const float w0 = keys[2ull * i + 1] / 255.0f;
  float w1 = w0;
  // The next key's weight only means something here if that key blends from the same value;
  // otherwise this interval runs all the way to the following value. For keys (3, 51) and (4, 0)
  // at fraction 0.5 the weight goes from 0.2 towards 1, giving 0.6. A single key keeps its own
  // weight.
  if (i + 1 < n) w1 = keys[2ull * (i + 1)] == s.first ? keys[2ull * (i + 1) + 1] / 255.0f : 1.0f;
  s.weight = w0 + (w1 - w0) * static_cast<float>(iv.fraction);
  return s;
}

template <int kValueBytes, uint32_t kAlign, typename Load, typename Mix, typename Value>
void EvalIndexed(uint32_t time, uint32_t count, const uint16_t* slots, const TrackSetView& view,
                 void* const* outputs, Load load, Mix mix, Value none) {
  for (uint32_t e = 0; e < count; ++e) {
    const uint32_t n = view.keyCount;
    // The outputs are still written when the chunk has no keys, so a caller reads the given
    // default and not an old value.
    if (view.keyTimes == nullptr || n == 0) {
      Put(outputs[e], none);
      continue;
    }
    const uint8_t* keys = view.SlotData(slots[e]);
    // The values follow the n key pairs, after padding. Pairs starting at offset 20 with n = 5 end
    // at 30: values aligned to 2 start there, values aligned to 4 start at 32.
    const uint8_t* values = Aligned(view, keys + 2ull * n, kAlign);
    const IndexedSample s = SampleIndexed(keys, n, view, time);
    Put(outputs[e], mix(load(values + kValueBytes * s.first), load(values + kValueBytes * s.second), s.weight));
  }
}

void EvalCATR(uint32_t time, uint32_t, uint32_t count, const uint16_t* slots, const TrackSetView& view,
              void* const* outputs) {
  // A packed value is three 16-bit numbers, hence 6 bytes aligned to 2; the float vectors of
  // EvalUATR take 12 bytes aligned to 4.
  EvalIndexed<6, 2>(time, count, slots, view, outputs, LoadPackedPosition, Lerp, Vec3{});
}

void EvalCART(uint32_t time, uint32_t, uint32_t count, const uint16_t* slots, const TrackSetView& view,
              void* const* outputs) {
  EvalIndexed<6, 2>(time, count, slots, view, outputs, LoadPackedRotation, Slerp, Quaternion{});
}

void EvalUATR(uint32_t time, uint32_t, uint32_t count, const uint16_t* slots, const TrackSetView& view,
              void* const* outputs) {
  EvalIndexed<12, 4>(time, count, slots, view, outputs, LoadVec3, Lerp, Vec3{});
}

// ---- Constants ----

void EvalCSTR(uint32_t, uint32_t, uint32_t count, const uint16_t* slots, const TrackSetView& view,
              void* const* outputs) {
  for (uint32_t e = 0; e < count; ++e) {
    // The slot holds just a one-byte index into a table of 6-byte values belonging to the view.
    // EvalCSRT reads the same table, so the track's type alone decides whether an element is
    // decoded as a position or a rotation.
    const uint32_t index = *view.SlotData(slots[e]);
    Put(outputs[e], view.packed != nullptr && index < view.packedCount
                        ? LoadPackedPosition(view.packed + 6ull * index)
                        : Vec3{});
  }
}

void EvalCSRT(uint32_t, uint32_t, uint32_t count, const uint16_t* slots, const TrackSetView& view,
              void* const* outputs) {
  for (uint32_t e = 0; e < count; ++e) {
    const uint32_t index = *view.SlotData(slots[e]);
    Put(outputs[e], view.packed != nullptr && index < view.packedCount
                        ? LoadPackedRotation(view.packed + 6ull * index)
                        : Quaternion{});
  }
}

void EvalUSTR(uint32_t, uint32_t, uint32_t count, const uint16_t* slots, const TrackSetView& view,
              void* const* outputs) {
  for (uint32_t e = 0; e < count; ++e) {
    const uint32_t index = *view.SlotData(slots[e]);
    Put(outputs[e], view.vectors != nullptr ? LoadVec3(view.vectors + 12ull * index) : Vec3{});
  }
}

void EvalConstant32(uint32_t, uint32_t, uint32_t count, const uint16_t* slots, const TrackSetView& view,
                    void* const* outputs) {
  // Moves the raw 32 bits without conversion, which is why one function can serve four type codes,
  // including the one whose output is a float.
  for (uint32_t e = 0; e < count; ++e) Put(outputs[e], LoadU32(view.SlotData(slots[e])));
}

void EvalUSBT(uint32_t, uint32_t, uint32_t count, const uint16_t* slots, const TrackSetView& view,
              void* const* outputs) {
  // Any nonzero byte is stored as exactly 1, so a stored 7 still gives the output 1.
  for (uint32_t e = 0; e < count; ++e) Put(outputs[e], uint8_t{*view.SlotData(slots[e]) != 0});
}

void EvalUASC(uint32_t, uint32_t, uint32_t, const uint16_t*, const TrackSetView&, void* const*) {}

// ---- Keyed value tracks: {u32 n, u32 times[n], values[n]} ----

template <int kValueBytes, typename Sample>
void EvalKeyed(uint32_t time, uint32_t count, const uint16_t* slots, const TrackSetView& view,
               void* const* outputs, Sample sample) {
  for (uint32_t e = 0; e < count; ++e) {
    const uint8_t* data = view.SlotData(slots[e]);
    const uint32_t n = LoadU32(data);
    const uint8_t* times = data + 4;
    const uint8_t* values = times + 4ull * n;
    if (n == 0) {
      // Null pointers tell the callback that there are no keys. Each callback must test `a` before
      // loading from it and write its own default instead.
      sample(outputs[e], nullptr, nullptr, 0.0);
      continue;
    }
    const Interval iv = FindStoredInterval(times, n, time);
    // With a single key there is no second value to read, so both ends are that key; the fraction
    // is 0 then.
    const uint32_t next = iv.index + 1 < n ? iv.index + 1 : iv.index;
    sample(outputs[e], values + kValueBytes * iv.index, values + kValueBytes * next, iv.fraction);
  }
}

void EvalUACO(uint32_t time, uint32_t, uint32_t count, const uint16_t* slots, const TrackSetView& view,
              void* const* outputs) {
  EvalKeyed<4>(time, count, slots, view, outputs, [](void* out, const uint8_t* a, const uint8_t* b, double f) {
    uint8_t colour[4] = {0, 0, 0, 0};
    if (a != nullptr) {
      // A 9-bit fraction: every byte moves by whole 512ths.
      const int fraction = static_cast<int>(f * 512.0 + 0.5);
      // The difference is taken in int so that it can be negative. From 10 to 20 at fraction 256
      // the byte is 10 + 10 * 256 / 512 = 15. The division truncates towards zero, so 20 to 10 at
      // fraction 128 gives 20 - 2 = 18; fraction 512 gives b exactly.
      for (int c = 0; c < 4; ++c) colour[c] = static_cast<uint8_t>(a[c] + (int(b[c]) - int(a[c])) * fraction / 512);
    }
    std::memcpy(out, colour, 4);
  });
}

void EvalUAFT(uint32_t time, uint32_t, uint32_t count, const uint16_t* slots, const TrackSetView& view,
              void* const* outputs) {
  EvalKeyed<4>(time, count, slots, view, outputs, [](void* out, const uint8_t* a, const uint8_t* b, double f) {
    float v = 0.0f;
    if (a != nullptr) v = LoadF32(a) + (LoadF32(b) - LoadF32(a)) * static_cast<float>(f);
    Put(out, v);
  });
}

void EvalUABT(uint32_t time, uint32_t, uint32_t count, const uint16_t* slots, const TrackSetView& view,
              void* const* outputs) {
  EvalKeyed<1>(time, count, slots, view, outputs, [](void* out, const uint8_t* a, const uint8_t* b, double f) {
    uint8_t v = 0;
    if (a != nullptr) {
      // The bool is interpolated as a byte and is true from 128 upwards. Between keys 0 and 255,
      // fraction 0.5 gives 127.5, cut to 127, which is still false; the switch comes just after
      // the middle.
      const auto byte = static_cast<uint32_t>(*a + (double(*b) - double(*a)) * f);
      v = (byte & 0x80u) != 0 ? 1 : 0;
    }
    Put(out, v);
  });
}

void EvalUAIN(uint32_t time, uint32_t, uint32_t count, const uint16_t* slots, const TrackSetView& view,
              void* const* outputs) {
  EvalKeyed<4>(time, count, slots, view, outputs, [](void* out, const uint8_t* a, const uint8_t* b, double f) {
    int32_t v = 0;
    if (a != nullptr) {
      // The cast to signed comes before the widening, so a stored 0xffffffff counts as -1. A
      // double holds every 32-bit integer exactly, and the difference cannot overflow in it. The
      // final cast truncates towards zero: 0 to -3 at 0.5 gives -1.
      const double v0 = static_cast<int32_t>(LoadU32(a));
      const double v1 = static_cast<int32_t>(LoadU32(b));
      v = static_cast<int32_t>(v0 + (v1 - v0) * f);  // between v0 and v1, so it fits
    }
    Put(out, v);
  });
}

void EvalUAQT(uint32_t time, uint32_t, uint32_t count, const uint16_t* slots, const TrackSetView& view,
              void* const* outputs) {
  EvalKeyed<16>(time, count, slots, view, outputs, [](void* out, const uint8_t* a, const uint8_t* b, double f) {
    Put(out, a != nullptr ? Slerp(LoadQuat(a), LoadQuat(b), static_cast<float>(f)) : Quaternion{});
  });
}

void EvalUAVT(uint32_t time, uint32_t, uint32_t count, const uint16_t* slots, const TrackSetView& view,
              void* const* outputs) {
  EvalKeyed<12>(time, count, slots, view, outputs, [](void* out, const uint8_t* a, const uint8_t* b, double f) {
    Put(out, a != nullptr ? Lerp(LoadVec3(a), LoadVec3(b), static_cast<float>(f)) : Vec3{});
  });
}

// ---- CACQ: {u32 start, u32 n, u16 -, u16 deltas[n - 1]}, aligned: n packed 32-bit rotations ----

void EvalCACQ(uint32_t time, uint32_t, uint32_t count, const uint16_t* slots, const TrackSetView& view,
              void* const* outputs) {
  for (uint32_t e = 0; e < count; ++e) {
    const uint8_t* data = view.SlotData(slots[e]);
    const uint64_t start = LoadU32(data);
    const uint32_t n = LoadU32(data + 4);
    const uint8_t* deltas = data + 10;
    // n keys have n - 1 deltas, and the test for 0 keeps the unsigned subtraction from wrapping.
    // With n = 3 the deltas fill bytes 10 to 13 of the slot, and the rotations start at the next
    // offset divisible by 4.
    const uint8_t* rotations = Aligned(view, deltas + 2ull * (n == 0 ? 0 : n - 1), 4);
    if (n == 0) {
      Put(outputs[e], Quaternion{});
      continue;
    }
    // Key times: the start plus the running sum of the deltas.
    uint64_t lastTime = start;
    uint32_t lastKey = 0;
    // Remembers the last key reached, so the forward scan in FindInterval adds each delta once;
    // asking for an earlier key starts over. Start 100 with deltas 10 and 20 gives times 100, 110
    // and 130. The sum is 64-bit, so it cannot wrap for a late start.
    auto timeAt = [&](uint32_t k) {
      if (k < lastKey) {
        lastKey = 0;
        lastTime = start;
      }
      for (; lastKey < k; ++lastKey) lastTime += LoadU16(deltas + 2ull * lastKey);
      return lastTime;
    };
    const Interval iv = FindInterval(n, time, timeAt);
    const uint32_t next = iv.index + 1 < n ? iv.index + 1 : iv.index;
    Put(outputs[e], Slerp(DecodePackedRotation32(LoadU32(rotations + 4ull * iv.index)),
                          DecodePackedRotation32(LoadU32(rotations + 4ull * next)), static_cast<float>(iv.fraction)));
  }
}

// ---- STRI: key strings ----

struct KeyEvent {
  uint32_t time;
  uint16_t first;
  uint16_t count;
};

KeyEvent LoadEvent(const uint8_t* events, uint32_t e) {
  return {LoadU32(events + 8ull * e), LoadU16(events + 8ull * e + 4), LoadU16(events + 8ull * e + 6)};
}

// The run of strings crossed moving from `previous` to `current` (wrapped when current < previous).
void ScanKeyStrings(const uint8_t* events, uint32_t n, uint32_t previous, uint32_t current, KeyStringResult& r) {
  if (previous <= current) {
    for (uint32_t e = 0; e < n; ++e) {
      const KeyEvent ev = LoadEvent(events, e);
      // When both times are equal no event passes this test, so a playback that stands still fires
      // nothing.
      if (ev.time < previous || ev.time >= current) continue;
      r.firstString = ev.first;
      r.fireCount = ev.count;
      for (uint32_t f = e + 1; f < n; ++f) {
        const KeyEvent follower = LoadEvent(events, f);
        if (follower.time > current) break;
        r.fireCount += follower.count;
      }
      return;
    }
    return;
  }
  // Wrapped: events before the current time, then the run's start after the previous time.
  // Events between the two times did not happen in this step; they are passed over (the scan goes
  // on, so events after the previous time still fire).
  bool started = false;
  bool anyEarly = false;
  for (uint32_t e = 0; e < n; ++e) {
    const KeyEvent ev = LoadEvent(events, e);
    // Going from 900 round to 100 with events at 50, 500 and 950: the event at 50 is counted and
    // noted as first, the one at 500 is passed over, and the one at 950 is counted and takes over
    // as first, because it was played before the wrap. This relies on events being stored in
    // ascending time.
    if (ev.time < current) {
      if (!anyEarly && !started) r.firstString = ev.first;
      anyEarly = true;
      r.fireCount += ev.count;
    } else if (ev.time > previous && !started) {
      started = true;
      r.firstString = ev.first;
      r.fireCount += ev.count;
    } else if (ev.time > previous) {
      r.fireCount += ev.count;
    }
  }
}

void EvalSTRI(uint32_t time, uint32_t secondTime, uint32_t count, const uint16_t* slots, const TrackSetView& view,
              void* const* outputs) {
  for (uint32_t e = 0; e < count; ++e) {
    KeyStringResult result;
    // A default result goes out before anything is looked up, so this entry is defined even when
    // the function returns on the next line.
    Put(outputs[e], result);
    if (view.keyStrings == nullptr) return;  // the remaining entries stay as they are
    const uint8_t* data = view.SlotData(slots[e]);
    result.stringCount = LoadU16(data);
    // This points into the data set's string bytes and copies nothing, so the result must not be
    // used after that data is released.
    result.strings = reinterpret_cast<const char*>(view.keyStrings + LoadU16(data + 4));
    // Without strings there is nothing to fire (and nothing to wrap at).
    if (result.stringCount != 0) ScanKeyStrings(data + 8, LoadU16(data + 2), secondTime, time, result);
    Put(outputs[e], result);
  }
}

}  // namespace

Quaternion DecodePackedRotation32(uint32_t packed) {
  // Maps 0 to 1023 onto about -0.7071 to 0.7071. That range suffices if the largest component is
  // the dropped one, since no other component of a unit quaternion can then exceed 1 / sqrt(2).
  // Zero has no exact code: 512 decodes to about 0.0007.
  constexpr float kScale = 1.41421356f / 1023.0f;
  constexpr float kOffset = 0.70710677f;
  const float a = static_cast<float>((packed >> 2) & 0x3ff) * kScale - kOffset;
  const float b = static_cast<float>((packed >> 12) & 0x3ff) * kScale - kOffset;
  const float c = static_cast<float>((packed >> 22) & 0x3ff) * kScale - kOffset;
  // Three stored values near the ends of the range have squares adding up to 1.5; without the
  // clamp the square root would be taken of a negative number and give NaN. The rebuilt component
  // is never negative, which loses nothing because q and -q are the same rotation.
  const float dropped = std::sqrt(std::fmax(0.0f, 1.0f - a * a - b * b - c * c));
  switch (packed & 3) {
    case 0:
      return {a, b, c, dropped};
    case 1:
      return {a, b, dropped, c};
    case 2:
      return {a, dropped, b, c};
    default:
      return {dropped, a, b, c};
  }
}

// A type code takes part in plan execution only if it is added here; groups whose code is not
// found are skipped and their outputs stay untouched.
TrackEvaluatorRegistry::TrackEvaluatorRegistry() {
  Add(kTrackCATR, EvalCATR);
  Add(kTrackCART, EvalCART);
  Add(kTrackUATR, EvalUATR);
  Add(kTrackCSTR, EvalCSTR);
  Add(kTrackCSRT, EvalCSRT);
  Add(kTrackUSTR, EvalUSTR);
  Add(kTrackSTRI, EvalSTRI);
  Add(kTrackUSCO, EvalConstant32);
  Add(kTrackUSIN, EvalConstant32);
  Add(kTrackUASI, EvalConstant32);
  Add(kTrackUACO, EvalUACO);
  Add(kTrackUSFT, EvalConstant32);
  Add(kTrackUAFT, EvalUAFT);
  Add(kTrackUSBT, EvalUSBT);
  Add(kTrackUABT, EvalUABT);
  Add(kTrackUAIN, EvalUAIN);
  Add(kTrackUASC, EvalUASC);
  Add(kTrackUAQT, EvalUAQT);
  Add(kTrackUAVT, EvalUAVT);
  Add(kTrackCACQ, EvalCACQ);
}

void TrackEvaluatorRegistry::Add(uint32_t typeCode, TrackEvaluator evaluator) {
  if (count_ < kCapacity) entries_[count_++] = {typeCode, evaluator};
}

const TrackEvaluatorRegistry& TrackEvaluatorRegistry::Get() {
  // A function-local static is initialised once even if several threads arrive together, so a job
  // thread may be the first caller. The registry is const afterwards and is read without a lock.
  static const TrackEvaluatorRegistry registry;
  return registry;
}

TrackEvaluator TrackEvaluatorRegistry::Find(uint32_t typeCode) const {
  for (uint32_t i = 0; i < count_; ++i) {
    if (entries_[i].typeCode == typeCode) return entries_[i].evaluator;
  }
  return nullptr;
}

}  // namespace qv
