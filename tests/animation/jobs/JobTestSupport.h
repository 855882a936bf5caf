// Fixtures of the job-engine and tracker-sampling tests: a small animation file written by the
// animation writer, loaded and finished through the real "anim" handler into the process engine
// (the one trackers resolve through), with a loader stand-in in place of the resource manager;
// and a plain double-precision oracle of the clips' poses written from their description.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/data/AnimationData.h"
#include "engine/animation/data/AnimationRecords.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/animation/resource/AnimResource.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "tools/anim/AnimationWriter.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"

namespace qv::test {

inline Quaternion AxisRotation(int axis, double radians) {
  const double s = std::sin(radians / 2);
  return {axis == 0 ? float(s) : 0.0f, axis == 1 ? float(s) : 0.0f, axis == 2 ? float(s) : 0.0f,
          float(std::cos(radians / 2))};
}

// The clips: "walk" (5 keys over three blocks: root position and rotation, spine rotation, arm
// position), "wave" (4 keys: root position and spine rotation; the arm keeps its bind pose; a
// cross-fade into it takes kWaveFade ms) and, when asked, "long" (kLongKeys keys of a root
// position only).
struct ClipValues {
  // Per key: root position and rotation about Y, spine rotation (about `spineAxis`), arm position.
  Vec3 (*root)(uint32_t);
  double rootAngle;  // per key
  int spineAxis;
  double spineAngle;  // per key
  bool armAnimated;
};

inline Vec3 WalkRoot(uint32_t k) { return {0.5f * float(k), 0.0f, 0.25f}; }
inline Vec3 WaveRoot(uint32_t k) { return {0.0f, 0.1f * float(k), 0.0f}; }
inline Vec3 LongRoot(uint32_t k) { return {0.05f * float(k % 200), 0.0f, 0.0f}; }
inline Vec3 ArmPosition(uint32_t k) { return {0.3f, 0.5f + 0.1f * float(k), 0.0f}; }
inline const Vec3 kSpineBind{0, 1, 0};
inline const Vec3 kArmBind{0.3f, 0.5f, 0};  // local to the spine
inline const Vec3 kSocketOffset{0, 0.25f, 0};

inline const ClipValues kWalk{WalkRoot, 0.2, 2, 0.1, true};
inline const ClipValues kWave{WaveRoot, 0.0, 0, 0.3, false};
inline constexpr uint32_t kWalkKeys = 5;
inline constexpr uint32_t kWaveKeys = 4;
inline constexpr uint32_t kLongKeys = 65537;
inline constexpr uint32_t kWaveFade = 120;

inline tools::AnimationFileDesc JobTestFile(bool withLongClip) {
  using namespace tools;
  AnimationFileDesc desc;
  desc.skeleton.bones = {Bone("root", -1), Bone("spine", 0, RigidTransform(kSpineBind, Quaternion())),
                         Bone("arm", 1, RigidTransform(kSpineBind + kArmBind, Quaternion()))};
  desc.skeleton.sockets = {Socket("hand", 2, ScaledTransform(kSocketOffset, Quaternion(), 1.0f))};
  const auto clip = [](const char* name, const ClipValues& v, std::vector<uint32_t> times, uint32_t rows) {
    AnimationClipDesc c;
    c.name = name;
    for (uint32_t t : times) c.keys.push_back({t, ""});
    const auto n = static_cast<uint32_t>(times.size());
    c.channels.resize(3);
    c.channels[0].position.form = KeyChannelForm::kAnimated6;
    c.channels[0].rotation.form = KeyChannelForm::kAnimated6;
    c.channels[1].rotation.form = KeyChannelForm::kAnimated6;
    for (uint32_t k = 0; k < n; ++k) {
      c.channels[0].position.q6.push_back(QuantisePosition6(v.root(k)));
      c.channels[0].rotation.q6.push_back(QuantiseRotation6(AxisRotation(1, v.rootAngle * k)));
      c.channels[1].rotation.q6.push_back(QuantiseRotation6(AxisRotation(v.spineAxis, v.spineAngle * k)));
    }
    if (v.armAnimated) {
      c.channels[2].position.form = KeyChannelForm::kAnimated12;
      for (uint32_t k = 0; k < n; ++k) c.channels[2].position.f12.push_back(ArmPosition(k));
    }
    c.rowsPerBlock = rows;
    return c;
  };
  desc.clips.push_back(clip("walk", kWalk, {0, 100, 250, 400, 550}, 2));
  desc.clips.push_back(clip("wave", kWave, {0, 100, 200, 300}, 16));
  desc.clips.back().transitionLength = kWaveFade;
  if (withLongClip) {
    AnimationClipDesc c;
    c.name = "long";
    c.channels.resize(3);
    c.channels[0].position.form = KeyChannelForm::kAnimated6;
    for (uint32_t k = 0; k < kLongKeys; ++k) {
      c.keys.push_back({k, ""});
      c.channels[0].position.q6.push_back(QuantisePosition6(LongRoot(k)));
    }
    c.rowsPerBlock = 254;
    desc.clips.push_back(c);
  }
  return desc;
}

// The clips in the process engine under a set name, with a loader stand-in that hands out their
// loaded animation file. The set is made either as the "anim" handler finishes an animation file
// (no sockets, no masks), or from the set block a model file embeds (with the skeleton's socket
// and the given masks, named "mask0", "mask1", ...). Undone on destruction.
enum class SetSource { kAnimationFile, kSetBlock };

class LoadedAnimationSet {
 public:
  // masks: per mask, its stored value per bone (set blocks only).
  explicit LoadedAnimationSet(const char* name, SetSource source = SetSource::kAnimationFile,
                              bool withLongClip = false, const std::vector<std::vector<float>>& masks = {})
      : engine_(*GetAnimationEngine()) {
    engine_.SetLoader(&loader);
    tools::AnimationFileDesc desc = JobTestFile(withLongClip);
    for (size_t i = 0; i < masks.size(); ++i) desc.masks.push_back({"mask" + std::to_string(i), masks[i], {}, {}});
    desc.setName = name;
    std::string why;
    const tools::AnimationFileBytes bytes = tools::WriteAnimationFile(desc, &why);
    EXPECT_FALSE(bytes.file.empty()) << why;
    auto* data = new AnimationData();
    StreamInPtr stream(CreateMemoryStreamIn(bytes.file.data(), uint32_t(bytes.file.size())));
    EXPECT_TRUE(data->Load(*stream)) << data->Error();
    loader.Serve(name, data);
    if (source == SetSource::kAnimationFile) {
      finished_ = static_cast<AnimationData*>(type_.Finalize(data, name));
      EXPECT_NE(finished_, nullptr);
    } else {
      own_.reset(data);
      block_ = tools::WriteAnimationSetBlock(desc, &why);
      EXPECT_FALSE(block_.block.empty()) << why;
      for (uint32_t offset : block_.stringOffsets) table_.push_back(block_.strings.data() + offset);
      const AnimationStrings strings = MakeAnimationStrings(block_.strings.data(), uint32_t(block_.strings.size()),
                                                            table_.data(), uint32_t(table_.size()));
      const std::vector<uint32_t>& c = block_.counts;
      StreamInPtr blockStream(CreateMemoryStreamIn(block_.block.data(), uint32_t(block_.block.size())));
      handle_ = engine_.CreateAnimationSetFromData(*blockStream, {c[0], c[1], c[2], c[3], c[4], c[5], c[6]}, strings,
                                                   name);
      EXPECT_NE(handle_, 0u);
    }
    set = engine_.GetAnimationSet(ComputeNameHash(name));
    EXPECT_NE(set, nullptr);
  }
  ~LoadedAnimationSet() {
    if (finished_ != nullptr) type_.Destroy(finished_);
    if (handle_ != 0) engine_.DeleteAnimationSet(handle_);
    EXPECT_EQ(loader.OutstandingLocks(), 0) << "every key-data lock is released";
    engine_.SetLoader(nullptr);
  }
  LoadedAnimationSet(const LoadedAnimationSet&) = delete;
  LoadedAnimationSet& operator=(const LoadedAnimationSet&) = delete;

  uint32_t Id(const char* clip) const { return set != nullptr ? set->GetAnimationId(ComputeNameHash(clip)) : 0; }
  // The mask index trackers store for mask i.
  int32_t MaskIndex(uint32_t i) const {
    int32_t index = -1;
    EXPECT_TRUE(set->GetMaskIndex(ComputeNameHash(("mask" + std::to_string(i)).c_str()), &index));
    return index;
  }
  QualifiedAnimation* Record(const char* clip) const { return engine_.FindQualifiedAnimation(Id(clip)); }

  tools::MemoryAnimationLoader loader;  // plays "not loaded" with SetLoaded(false)
  AnimationSet* set = nullptr;

 private:
  IAnimationEngine& engine_;
  CAnimDataType type_{nullptr};
  AnimationData* finished_ = nullptr;      // finished by the handler, which frees it
  std::unique_ptr<AnimationData> own_;     // read by a set made from a set block
  tools::AnimationSetBlockBytes block_;
  std::vector<const char*> table_;
  uint32_t handle_ = 0;
};

// ---- The oracle: plain doubles from the clip description ----

struct Pose3 {
  double p[3];
  double q[4];  // x y z w
};

inline Pose3 Make(const Vec3& p, const Quaternion& q) { return {{p.x, p.y, p.z}, {q.x, q.y, q.z, q.w}}; }

inline Pose3 Slerped(const Pose3& a, const Pose3& b, double t) {
  Pose3 r;
  for (int i = 0; i < 3; ++i) r.p[i] = a.p[i] + (b.p[i] - a.p[i]) * t;
  double d = 0;
  for (int i = 0; i < 4; ++i) d += a.q[i] * b.q[i];
  double sign = d < 0 ? -1 : 1;
  d = std::fabs(d);
  double wa = 1 - t, wb = t;
  if (d < 0.99999) {
    const double angle = std::acos(d);
    wa = std::sin((1 - t) * angle) / std::sin(angle);
    wb = std::sin(t * angle) / std::sin(angle);
  }
  for (int i = 0; i < 4; ++i) r.q[i] = wa * a.q[i] + wb * sign * b.q[i];
  return r;
}

// a then b inside it.
inline Pose3 Composed(const Pose3& a, const Pose3& b) {
  const double* q = a.q;
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  const double* v = b.p;
  // v + 2w (u x v) + 2 u x (u x v)
  const double cx = y * v[2] - z * v[1], cy = z * v[0] - x * v[2], cz = x * v[1] - y * v[0];
  const double ccx = y * cz - z * cy, ccy = z * cx - x * cz, ccz = x * cy - y * cx;
  Pose3 r;
  r.p[0] = a.p[0] + v[0] + 2 * (w * cx + ccx);
  r.p[1] = a.p[1] + v[1] + 2 * (w * cy + ccy);
  r.p[2] = a.p[2] + v[2] + 2 * (w * cz + ccz);
  const double* s = b.q;
  r.q[0] = w * s[0] + x * s[3] + y * s[2] - z * s[1];
  r.q[1] = w * s[1] - x * s[2] + y * s[3] + z * s[0];
  r.q[2] = w * s[2] + x * s[1] - y * s[0] + z * s[3];
  r.q[3] = w * s[3] - x * s[0] - y * s[1] - z * s[2];
  return r;
}

// Local transforms of the clip's bones at key k (0 root, 1 spine, 2 arm).
inline Pose3 LocalAtKey(const ClipValues& v, uint32_t bone, uint32_t k) {
  switch (bone) {
    case 0: return Make(v.root(k), AxisRotation(1, v.rootAngle * k));
    case 1: return Make(kSpineBind, AxisRotation(v.spineAxis, v.spineAngle * k));
    default: return Make(v.armAnimated ? ArmPosition(k) : kArmBind, Quaternion());
  }
}

// Local transform of a bone between key a and the next (the last key stays) at fraction x.
inline Pose3 LocalAt(const ClipValues& v, uint32_t keys, uint32_t bone, uint32_t a, double x) {
  const uint32_t b = a + 1 < keys ? a + 1 : a;
  return Slerped(LocalAtKey(v, bone, a), LocalAtKey(v, bone, b), x);
}

// Model-space pose (root's own transform included).
inline std::vector<Pose3> ModelPose(const ClipValues& v, uint32_t keys, uint32_t a, double x) {
  std::vector<Pose3> pose(3);
  pose[0] = LocalAt(v, keys, 0, a, x);
  pose[1] = Composed(pose[0], LocalAt(v, keys, 1, a, x));
  pose[2] = Composed(pose[1], LocalAt(v, keys, 2, a, x));
  return pose;
}

inline void ExpectNear(const RigidTransform& actual, const Pose3& expected, double tolerance, const std::string& what) {
  const double p[3] = {actual.position.x, actual.position.y, actual.position.z};
  const double q[4] = {actual.rotation.x, actual.rotation.y, actual.rotation.z, actual.rotation.w};
  double dot = 0;
  for (int i = 0; i < 4; ++i) dot += q[i] * expected.q[i];
  const double sign = dot < 0 ? -1 : 1;  // q and -q are one rotation
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(p[i], expected.p[i], tolerance) << what << " position " << i;
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(sign * q[i], expected.q[i], tolerance) << what << " rotation " << i;
}

inline void ExpectSame(const RigidTransform& a, const RigidTransform& b, double tolerance, const std::string& what) {
  ExpectNear(a, Make(b.position, b.rotation), tolerance, what);
}

}  // namespace qv::test
