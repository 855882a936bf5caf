// A tracker's saved state as it comes from a save or the wire, then a script of operations.
//
// Input: the 43-byte state, then operations of 5 bytes each: an operation byte and a
// little-endian u32 argument. The state is loaded through AnimationTracker::Load into a tracker
// bound to a small real set of the process's animation engine; the script then updates, seeks,
// sets times and keys, starts animations, changes rate and looping, samples, saves and reloads,
// and replaces the set by one whose animations have other key counts (so cached records die and
// the cursor must be fitted again). A listener reports through the real key strings and tries to
// move its tracker from inside every report.
//
// Properties after the load and after every operation: the tracker is unlocked; the rate is
// finite and not negative; weight, fraction and remainder are finite, the fraction inside [0, 1];
// a resolved animation's next key (and, outside a cross-fade, the previous key) lies inside its
// keys; a saved state loads back to the same bytes. The rig's sets carry no key data, so
// sampling takes its failure path and must answer false; decoding hostile key data is the
// "animation" target's work.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::AnimationTracker;
using qv::fuzz::Check;

constexpr const char* kSetName = "TrackerFuzzRig";
constexpr const char* kAnimationNames[] = {"Walk", "Wave", "Single", "Blink"};
constexpr uint32_t kAnimationCount = 4;
constexpr const char* kKeyStrings[] = {"heel", "toe", "end", "wave"};

constexpr uint32_t Key(uint32_t time, uint32_t keyString = qv::kNoKeyString) { return keyString << 24 | time; }

// Two versions of the set, alike in names and unlike in key counts.
const uint32_t kKeysA[kAnimationCount][4] = {
    {Key(0, 0), Key(100), Key(250, 1), Key(400, 2)}, {Key(0), Key(200, 3)}, {Key(30)}, {Key(0), Key(1)}};
const uint32_t kCountsA[kAnimationCount] = {4, 2, 1, 2};
const uint32_t kKeysB[kAnimationCount][4] = {
    {Key(0, 2), Key(5000, 0)}, {Key(0), Key(7, 3), Key(8), Key(0xffffff, 1)}, {Key(0), Key(1, 0)}, {Key(3)}};
const uint32_t kCountsB[kAnimationCount] = {2, 4, 2, 1};

class FuzzRig {
 public:
  FuzzRig() { Build(false); }
  // Sets belong to their makers; the engine (built before the rig) outlives it.
  ~FuzzRig() { qv::GetAnimationEngine()->DeleteAnimationSet(Handle()); }
  // Replaces the set by the other version.
  void Swap() {
    qv::GetAnimationEngine()->DeleteAnimationSet(qv::ComputeNameHash(kSetName));
    Build(!versionB_);
  }
  uint32_t Handle() const { return qv::ComputeNameHash(kSetName); }

 private:
  void Build(bool versionB) {
    versionB_ = versionB;
    qv::AnimationSet* set = qv::GetAnimationEngine()->CreateAnimationSet(kSetName);
    Check(set != nullptr);
    for (uint32_t i = 0; i < kAnimationCount; ++i) {
      qv::AnimationInfo& info = infos_[versionB][i];
      info = qv::AnimationInfo();
      info.name = kAnimationNames[i];
      info.nameHash = qv::ComputeNameHash(info.name);
      info.keys = versionB ? kKeysB[i] : kKeysA[i];
      info.keyCount = versionB ? kCountsB[i] : kCountsA[i];
      info.keyStrings = kKeyStrings;
      info.transitionLength = static_cast<uint16_t>(versionB ? 0 : 50 * i);
      Check(set->AddAnimation(info));
    }
    set->Rebuild();
  }
  bool versionB_ = false;
  qv::AnimationInfo infos_[2][kAnimationCount];
};

uint32_t Word(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

bool SaveState(const AnimationTracker& tracker, uint8_t (&bytes)[AnimationTracker::kStateBytes]) {
  qv::StreamOutPtr out(qv::CreateMemoryOutStream(bytes, sizeof bytes));
  return tracker.Save(*out) && out->Tell() == sizeof bytes;
}

bool LoadState(AnimationTracker& tracker, const uint8_t* bytes, size_t size) {
  qv::StreamInPtr in(qv::CreateMemoryStreamIn(bytes, static_cast<uint32_t>(size)));
  return tracker.Load(*in);
}

void CheckInvariants(AnimationTracker& tracker) {
  Check(!tracker.IsLocked());
  Check(std::isfinite(tracker.Rate()) && tracker.Rate() >= 0.0f);
  Check(std::isfinite(tracker.Weight()));
  Check(std::isfinite(tracker.Remainder()));
  const qv::KeyCursor& cursor = tracker.Cursor();
  Check(std::isfinite(cursor.fraction) && cursor.fraction >= 0.0f && cursor.fraction <= 1.0f);
  if (const qv::AnimationInfo* info = tracker.GetAnimationInfo()) {
    Check(cursor.nextKey < info->keyCount);
    if (cursor.previousAnimationId == cursor.animationId) Check(cursor.previousKey < info->keyCount);
    Check(tracker.BoneMask() == AnimationTracker::kNoBoneMask);  // the rig has no masks
  }
  if (const qv::QualifiedAnimation* previous = tracker.ResolvePreviousAnimation()) {
    Check(cursor.previousKey < previous->Info()->keyCount);
  }
  Check(tracker.BoneMask() >= AnimationTracker::kNoBoneMask);
}

// Reports come while the tracker is locked; every attempt to move it must do nothing.
class MeddlingListener : public qv::AnimationKeyListener {
 public:
  explicit MeddlingListener(AnimationTracker& tracker) : tracker_(tracker) {}
  void OnKeyString(uint8_t, const char* keyString) override {
    Check(tracker_.IsLocked() && keyString != nullptr);
    const qv::KeyCursor before = tracker_.Cursor();
    const uint32_t time = tracker_.Time();
    tracker_.SeekTo(0, this);
    tracker_.Update(100, this);
    tracker_.SetTime(50);
    tracker_.SetKey(1);
    Check(tracker_.Cursor() == before && tracker_.Time() == time);
  }

 private:
  AnimationTracker& tracker_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static FuzzRig rig;
  if (size < AnimationTracker::kStateBytes) return 0;
  AnimationTracker tracker(rig.Handle(), qv::ComputeNameHash(kAnimationNames[0]));
  if (!LoadState(tracker, data, AnimationTracker::kStateBytes)) return 0;
  MeddlingListener listener(tracker);
  CheckInvariants(tracker);

  for (size_t at = AnimationTracker::kStateBytes; at + 5 <= size; at += 5) {
    const uint8_t op = data[at];
    const uint32_t arg = Word(data + at + 1);
    float value;
    std::memcpy(&value, &arg, sizeof value);
    switch (op % 14) {
      case 0: tracker.Update(arg, (op & 0x80) != 0 ? &listener : nullptr); break;
      case 1: tracker.SeekTo(arg, (op & 0x80) != 0 ? &listener : nullptr); break;
      case 2: tracker.SetTime(arg); break;
      case 3: tracker.Advance(arg, (op & 0x80) != 0 ? &listener : nullptr); break;
      case 4: tracker.SetRate(value); break;
      case 5: tracker.SetLooping((arg & 1) != 0); tracker.SetPlaying((arg & 2) != 0); break;
      case 6: tracker.SetAnimation(qv::ComputeNameHash(kAnimationNames[arg % kAnimationCount]), (arg & 0x100) != 0); break;
      case 7: tracker.BeginAnimation(arg, (op & 0x80) != 0); break;
      case 8: tracker.SetKey(arg); break;
      case 9: tracker.Reset(arg, (op & 0x80) != 0); break;
      case 10: {
        qv::RigidTransform out;
        Check(!tracker.SampleRoot(out, static_cast<int32_t>(arg & 0x1ff)));
        Check(!tracker.GetRootMotion(out, static_cast<int32_t>(arg & 0x1ff), out));
        Check(!tracker.SampleNode(arg & 0x1ff, out, (op & 0x80) != 0));
        break;
      }
      case 11: {
        uint8_t saved[AnimationTracker::kStateBytes];
        Check(SaveState(tracker, saved));
        AnimationTracker copy(rig.Handle(), 0);
        Check(LoadState(copy, saved, sizeof saved));
        uint8_t again[AnimationTracker::kStateBytes];
        Check(SaveState(copy, again) && std::memcmp(saved, again, sizeof saved) == 0);
        break;
      }
      case 12: rig.Swap(); break;
      case 13: tracker.IsDone(); tracker.ToLastKey(); break;
    }
    CheckInvariants(tracker);
  }
  return 0;
}
