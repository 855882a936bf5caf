// A tracker's saved state as it comes from a save or the wire, then a script of operations.
//
// Input: the 43-byte state, then operations of 5 bytes each: an operation byte and a
// little-endian u32 argument. The state is loaded through AnimationTracker::Load into a tracker
// bound to a small real set of the process's animation engine; the script then updates, seeks,
// sets times and keys, starts animations, changes rate and looping, samples, saves and reloads,
// replaces the set by one whose animations have other key counts and another skeleton (so cached
// records die and the cursor must be fitted again), and makes the key data unloaded and loaded
// again. A listener reports through the real key strings and tries to move its tracker from
// inside every report.
//
// The set is an animation file written by the animation writer (a few bones; clips whose root
// walks and turns, so wraps and root sampling have real movement to compose), loaded and finished
// by the "anim" resource handler, its key data served by a loader stand-in.
//
// Properties after the load and after every operation: the tracker is unlocked; the rate is
// finite and not negative; weight, fraction and remainder are finite, the fraction inside [0, 1];
// a resolved animation's next key (and, outside a cross-fade, the previous key) lies inside its
// keys; the root transform kept by updates is finite with a unit rotation; no key-data lock is
// left held; a saved state loads back to the same bytes.
// Sampling: with the animation resolved and its key data loaded, SampleRoot and GetRootMotion
// answer true for every bone, and so does SampleNode; every transform a sampling call answers
// (true) is finite with a unit rotation.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/resource/AnimResource.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "fuzz/common/FuzzCheck.h"
#include "tools/anim/AnimationWriter.h"
#include "tools/anim/loader/AnimationLoaderSwap.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"

namespace {

using qv::AnimationTracker;
using qv::fuzz::Check;
using qv::tools::KeyChannelForm;

constexpr const char* kSetName = "TrackerFuzzRig";
constexpr const char* kAnimationNames[] = {"Walk", "Wave", "Single", "Blink"};
constexpr uint32_t kAnimationCount = 4;
constexpr const char* kKeyStrings[] = {"heel", "toe", "end", "wave"};
constexpr int kNoString = -1;

struct KeySpec {
  uint32_t time;
  int keyString;  // into kKeyStrings, or kNoString
};

// Two versions of the set, alike in names and unlike in key counts, key times and skeletons.
const std::vector<KeySpec> kKeysA[kAnimationCount] = {
    {{0, 0}, {100, kNoString}, {250, 1}, {400, 2}}, {{0, kNoString}, {200, 3}}, {{30, kNoString}},
    {{0, kNoString}, {1, kNoString}}};
const std::vector<KeySpec> kKeysB[kAnimationCount] = {
    {{0, 2}, {5000, 0}}, {{0, kNoString}, {7, 3}, {8, kNoString}, {0xffffff, 1}}, {{0, kNoString}, {1, 0}},
    {{3, kNoString}}};

qv::Quaternion About(int axis, float angle) {
  const float s = std::sin(angle / 2);
  return {axis == 0 ? s : 0.0f, axis == 1 ? s : 0.0f, axis == 2 ? s : 0.0f, std::cos(angle / 2)};
}

qv::tools::SkeletonDesc RigSkeleton(bool versionB) {
  using qv::tools::Bone;
  qv::tools::SkeletonDesc desc;
  if (!versionB) {
    desc.bones = {Bone("root", -1), Bone("hips", 0, qv::RigidTransform({0, 1, 0}, qv::Quaternion())),
                  Bone("spine", 1, qv::RigidTransform({0, 1.5f, 0}, About(0, 0.1f))),
                  Bone("arm", 2, qv::RigidTransform({0.4f, 1.9f, 0}, About(2, -0.5f)))};
  } else {
    desc.bones = {Bone("root", -1), Bone("hips", 0, qv::RigidTransform({0, 0.9f, 0}, qv::Quaternion())),
                  Bone("head", 1, qv::RigidTransform({0, 1.7f, 0.1f}, About(1, 0.3f)))};
  }
  return desc;
}

// Clip c of a version: the root walks forwards and turns at every key (so a lap of a looping
// clip ends away from where it began), the hips sway, and the other bones mix the channel forms
// (12-byte positions, constants, absent channels). Blink is a delta clip.
qv::tools::AnimationClipDesc Clip(bool versionB, uint32_t c, uint32_t boneCount) {
  qv::tools::AnimationClipDesc clip;
  clip.name = kAnimationNames[c];
  clip.extent = {0.5f, 1.8f, 0.4f};
  clip.transitionLength = versionB ? 0 : 50 * c;
  clip.delta = c == 3;
  clip.rowsPerBlock = versionB ? 1 : 2;
  for (const KeySpec& key : versionB ? kKeysB[c] : kKeysA[c]) {
    clip.keys.push_back({key.time, key.keyString == kNoString ? "" : kKeyStrings[key.keyString]});
  }
  const auto keys = static_cast<uint32_t>(clip.keys.size());
  const float step = versionB ? -0.35f : 0.6f;
  clip.channels.resize(boneCount);
  auto& root = clip.channels[0];
  auto& hips = clip.channels[1];
  if (!clip.delta) {
    root.position.form = KeyChannelForm::kAnimated6;
    root.rotation.form = KeyChannelForm::kAnimated6;
  }
  hips.rotation.form = KeyChannelForm::kAnimated6;
  hips.position.form = KeyChannelForm::kAnimated12;
  for (uint32_t k = 0; k < keys; ++k) {
    const float t = static_cast<float>(k);
    if (!clip.delta) {
      root.position.q6.push_back(qv::tools::QuantisePosition6({0.1f * t * float(c), 0.0f, step * t}));
      root.rotation.q6.push_back(qv::tools::QuantiseRotation6(About(1, 0.4f * t + 0.1f * float(c))));
    }
    hips.rotation.q6.push_back(qv::tools::QuantiseRotation6(About(2, 0.2f * std::sin(t + float(c)))));
    hips.position.f12.push_back({0.0f, 1.0f + 0.05f * std::cos(t), 0.02f * t});
  }
  auto& last = clip.channels[boneCount - 1];
  last.rotation.form = KeyChannelForm::kConstant6;
  last.rotation.q6 = {qv::tools::QuantiseRotation6(About(0, 0.25f * float(c + 1)))};
  if (boneCount > 3) {
    clip.channels[2].position.form = KeyChannelForm::kConstant12;
    clip.channels[2].position.f12 = {{0.0f, 0.5f, 0.05f * float(c)}};
  }
  return clip;
}

std::vector<uint8_t> WriteVersion(bool versionB) {
  qv::tools::AnimationFileDesc desc;
  desc.skeleton = RigSkeleton(versionB);
  const auto bones = static_cast<uint32_t>(desc.skeleton.bones.size());
  for (uint32_t c = 0; c < kAnimationCount; ++c) desc.clips.push_back(Clip(versionB, c, bones));
  std::string why;
  qv::tools::AnimationFileBytes bytes = qv::tools::WriteAnimationFile(desc, &why);
  if (bytes.file.empty()) std::fprintf(stderr, "tracker rig: the writer refused version %d: %s\n", versionB, why.c_str());
  Check(!bytes.file.empty());
  return std::move(bytes.file);
}

// The set under kSetName, made from one of two animation files as the "anim" handler loads and
// finishes a resource; a swap destroys it as the handler does when the resource goes and finishes
// the other file, as a reload would.
class FuzzRig {
 public:
  FuzzRig() : loaderSwap_(*qv::GetAnimationEngine(), &loader_) {
    files_[0] = WriteVersion(false);
    files_[1] = WriteVersion(true);
    Finish(false);
  }
  // The set goes before the loader that serves it is taken out of the engine (the engine, built
  // before the rig, outlives it).
  ~FuzzRig() { Unfinish(); }
  void Swap() {
    Unfinish();
    Finish(!versionB_);
  }
  // Every input starts from the first version with its data loaded, so that a finding replays
  // alone as it ran.
  void Begin() {
    if (versionB_) Swap();
    SetLoaded(true);
  }
  void SetLoaded(bool loaded) {
    loaded_ = loaded;
    loader_.SetLoaded(loaded);
  }
  bool Loaded() const { return loaded_; }
  int OutstandingLocks() const { return loader_.OutstandingLocks(); }
  uint32_t Handle() const { return qv::ComputeNameHash(kSetName); }
  uint32_t BoneCount() const { return versionB_ ? 3 : 4; }

 private:
  void Finish(bool versionB) {
    versionB_ = versionB;
    const std::vector<uint8_t>& file = files_[versionB];
    qv::StreamInPtr in(qv::CreateMemoryStreamIn(file.data(), static_cast<uint32_t>(file.size())));
    void* loaded = type_.Load(*in);
    Check(loaded != nullptr);
    loader_.Serve(static_cast<qv::AnimationData*>(loaded));
    finished_ = type_.Finalize(loaded, kSetName);
    Check(finished_ != nullptr);
    const qv::AnimationSet* set = qv::GetAnimationEngine()->GetAnimationSet(Handle());
    Check(set != nullptr && set->GetSkeleton() != nullptr && set->GetSkeleton()->BoneCount() == BoneCount());
  }
  void Unfinish() {
    type_.Destroy(finished_);
    finished_ = nullptr;
    loader_.Serve(nullptr);
  }

  qv::tools::MemoryAnimationLoader loader_;
  qv::tools::AnimationLoaderSwap loaderSwap_;
  qv::CAnimDataType type_;
  std::vector<uint8_t> files_[2];
  void* finished_ = nullptr;
  bool versionB_ = false;
  bool loaded_ = true;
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

// Finite, with a rotation of unit length; the tolerance allows for the rounding of many
// compositions (a root motion over many laps).
void CheckTransform(const qv::RigidTransform& t) {
  const qv::Vec3& p = t.position;
  const qv::Quaternion& q = t.rotation;
  Check(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z));
  Check(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w));
  Check(std::fabs(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w - 1.0f) < 1e-2f);
}

void CheckInvariants(AnimationTracker& tracker, const FuzzRig& rig) {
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
  CheckTransform(tracker.RootTransform());
  Check(rig.OutstandingLocks() == 0);
}

// Every sampling call; with the animation resolved and its data loaded, each must answer for
// every bone. (Animation files carry no sockets: nodes past the bones have nothing to answer.)
void Sample(AnimationTracker& tracker, const FuzzRig& rig, uint32_t node, bool includeRoot) {
  const bool playable = tracker.IsResolved() && rig.Loaded();
  const bool bone = node < rig.BoneCount();
  qv::RigidTransform out;
  const bool root = tracker.SampleRoot(out, static_cast<int32_t>(node));
  Check(root || !(playable && bone));
  if (root) CheckTransform(out);
  qv::RigidTransform motion;
  const bool moved = tracker.GetRootMotion(motion, static_cast<int32_t>(node), tracker.RootTransform());
  Check(moved || !(playable && bone));
  CheckTransform(motion);  // identity when it fails
  qv::RigidTransform sampled;
  const bool found = tracker.SampleNode(node, sampled, includeRoot);
  Check(found || !(playable && bone));
  CheckTransform(sampled);  // identity when it fails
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
  rig.Begin();
  AnimationTracker tracker(rig.Handle(), qv::ComputeNameHash(kAnimationNames[0]));
  if (!LoadState(tracker, data, AnimationTracker::kStateBytes)) return 0;
  MeddlingListener listener(tracker);
  CheckInvariants(tracker, rig);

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
      case 10: Sample(tracker, rig, arg & 0x1ff, (op & 0x80) != 0); break;
      case 11: {
        uint8_t saved[AnimationTracker::kStateBytes];
        Check(SaveState(tracker, saved));
        AnimationTracker copy(rig.Handle(), 0);
        Check(LoadState(copy, saved, sizeof saved));
        uint8_t again[AnimationTracker::kStateBytes];
        Check(SaveState(copy, again) && std::memcmp(saved, again, sizeof saved) == 0);
        break;
      }
      case 12:
        if ((arg & 1) != 0) {
          rig.SetLoaded((arg & 2) != 0);
        } else {
          rig.Swap();
        }
        break;
      case 13: tracker.IsDone(); tracker.ToLastKey(); break;
    }
    CheckInvariants(tracker, rig);
  }
  return 0;
}
