// The pose-blend rules against a plain reference written from their description (double
// precision, no shared code): every mask flag combination the rules read at weights 0, 0.005, 0.5
// and 1, the owner bytes of later full-weight trackers, and the listed edge cases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/animation/engineanim/jobs/PoseBlendRules.h"

namespace qv {
namespace {

struct Plain {
  double t[3];
  double q[4];
};

Plain FromEntry(const PoseBlendEntry& e) {
  return Plain{{e.translation[0], e.translation[1], e.translation[2]},
               {e.rotation[0], e.rotation[1], e.rotation[2], e.rotation[3]}};
}

PoseBlendEntry ToEntry(const Plain& p) {
  PoseBlendEntry e{};
  for (int i = 0; i < 3; ++i) e.translation[i] = static_cast<float>(p.t[i]);
  for (int i = 0; i < 4; ++i) e.rotation[i] = static_cast<float>(p.q[i]);
  return e;
}

// Reference: is the bone selected for a tracker (list position 1, no owners), and the blended
// bone when it is.
bool ReferenceSelected(bool hasMask, unsigned flags, double w) {
  // A weight within 0.0001 of zero counts as zero. Such a tracker needs 0x01, 0x08 or 0x20 to be
  // selected, and 0x02 or 0x04 still rules it out; at other weights only 0x02 does. Flags 0x24 are
  // rejected at weight 0, by 0x04, but selected at 0.005.
  const bool zero = std::fabs(w) <= 0.0001;
  if (!hasMask) return true;
  if (zero && !(flags & 0x01) && !(flags & 0x08) && !(flags & 0x20)) return false;
  if (zero ? (flags & 0x06) != 0 : (flags & 0x02) != 0) return false;
  return true;
}

// Translation and rotation are decided separately, each by the first rule that matches: replace,
// add, interpolate, else keep. Without a mask the sample replaces the whole bone, whatever the
// weight.
Plain ReferenceBlend(Plain p, const Plain& s, bool hasMask, unsigned f, double m, double w) {
  if (!hasMask) return s;
  const double t = m * w;
  // 0x20 counts only within 0.0001 of full weight; below that the bone falls through to the other
  // rules. Flags 0x30 at weight 0.5 thus replace the rotation through 0x10 but interpolate the
  // translation.
  const unsigned f2 = std::fabs(w - 1.0) <= 0.0001 ? f : f & ~0x20u;
  if (f2 & 0x28) {
    for (int i = 0; i < 3; ++i) p.t[i] = s.t[i];
  } else if (f & 0x01) {
    // Neither the mask weight nor the tracker weight scales an addition: the whole sample is added
    // even at weight 0.
    for (int i = 0; i < 3; ++i) p.t[i] += s.t[i];
  } else if (w > 0.01) {
    // With mask weight 0.75 and tracker weight 0.5, t is 0.375, so x goes from 1 to 1 + 0.375 *
    // (-2 - 1) = -0.125.
    for (int i = 0; i < 3; ++i) p.t[i] += t * (s.t[i] - p.t[i]);
  }
  if (f2 & 0x30) {
    for (int i = 0; i < 4; ++i) p.q[i] = s.q[i];
  } else if (f & 0x01) {
    // The first row overwrites p.q[0], which the later rows still need, so the product reads a
    // copy. The order is pose times sample.
    const Plain before = p;
    const double* a = before.q;
    const double* b = s.q;
    p.q[0] = a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1];
    p.q[1] = a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0];
    p.q[2] = a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3];
    p.q[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
  } else if (w > 0.01) {
    double to[4] = {s.q[0], s.q[1], s.q[2], s.q[3]};
    double c = p.q[0] * to[0] + p.q[1] * to[1] + p.q[2] * to[2] + p.q[3] * to[3];
    // q and -q are the same rotation, so a negative dot negates the target to take the shorter
    // arc. The pose keeps its sign, which matters because the test compares components.
    if (c < 0) {
      c = -c;
      for (double& v : to) v = -v;
    }
    double wa = 1 - t, wb = t;
    // Near a dot of 1 the sine of the angle approaches 0, and rounding can push the dot out of
    // acos's domain, so the linear weights stay.
    if (c < 0.99999) {
      const double angle = std::acos(c);
      wa = std::sin((1 - t) * angle) / std::sin(angle);
      wb = std::sin(t * angle) / std::sin(angle);
    }
    for (int i = 0; i < 4; ++i) p.q[i] = wa * p.q[i] + wb * to[i];
  }
  return p;
}

Plain Unit(double x, double y, double z, double w) {
  const double n = std::sqrt(x * x + y * y + z * z + w * w);
  return Plain{{0, 0, 0}, {x / n, y / n, z / n, w / n}};
}

Plain Pose() {
  Plain p = Unit(0.1, 0.2, 0.3, 0.9);
  p.t[0] = 1;
  p.t[1] = 2;
  p.t[2] = 3;
  return p;
}

Plain Sample() {
  Plain s = Unit(0.5, -0.1, 0.2, 0.8);
  s.t[0] = -2;
  s.t[1] = 0.5;
  s.t[2] = 4;
  return s;
}

TEST(PoseBlendRules, MaskFlagsAndWeightsFollowTheReference) {
  // The combined sets check precedence: 0x09 replaces the translation but adds the rotation, and
  // 0x21 replaces both at weight 1 but adds both at 0.5.
  const unsigned flagSets[] = {0x01, 0x02, 0x04, 0x06, 0x08, 0x10, 0x20, 0x24, 0x30, 0x38, 0x09, 0x21, 0x14};
  // 0.005 lies between the two thresholds: not zero for the selection, yet too small for the
  // interpolation to run.
  const float weights[] = {0.0f, 0.005f, 0.5f, 1.0f};
  const float maskWeight = 0.75f;
  for (int masked = 0; masked < 2; ++masked) {
    for (unsigned flags : flagSets) {
      if (!masked && flags != flagSets[0]) continue;  // without a mask the flags are not read
      for (float w : weights) {
        SCOPED_TRACE(testing::Message() << "mask " << masked << " flags 0x" << std::hex << flags << std::dec
                                        << " weight " << w);
        const BoneMaskEntry entry{flags, maskWeight};
        PoseBlendTracker tracker;
        tracker.position = 1;
        tracker.weight = w;
        tracker.mask = masked ? &entry : nullptr;
        tracker.maskEntries = 1;
        uint8_t owners[256] = {};
        uint8_t selected[256] = {};
        const uint32_t count = SelectTrackerBones(tracker, 1, owners, selected);
        const bool expectSelected = ReferenceSelected(masked != 0, flags, w);
        ASSERT_EQ(count, expectSelected ? 1u : 0u);
        if (!expectSelected) continue;

        PoseBlendEntry pose = ToEntry(Pose());
        BlendBone(pose, ToEntry(Sample()), masked ? &entry : nullptr, w);
        const Plain expected = ReferenceBlend(Pose(), Sample(), masked != 0, flags, maskWeight, w);
        const Plain got = FromEntry(pose);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.t[i], expected.t[i], 1e-5) << "t" << i;
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got.q[i], expected.q[i], 1e-5) << "q" << i;
      }
    }
  }
}

TEST(PoseBlendRules, ListedEdgeCases) {
  const Plain pose = Pose();
  const Plain sample = Sample();
  // Weight 0 with flag 0x08: selected, translation replaced, rotation kept.
  {
    const BoneMaskEntry entry{0x08, 1.0f};
    PoseBlendTracker tracker;
    tracker.position = 1;
    tracker.weight = 0.0f;
    tracker.mask = &entry;
    tracker.maskEntries = 1;
    uint8_t owners[256] = {}, selected[256] = {};
    ASSERT_EQ(SelectTrackerBones(tracker, 1, owners, selected), 1u);
    PoseBlendEntry p = ToEntry(pose);
    BlendBone(p, ToEntry(sample), &entry, 0.0f);
    EXPECT_FLOAT_EQ(p.translation[0], -2.0f);
    EXPECT_FLOAT_EQ(p.rotation[3], ToEntry(pose).rotation[3]);
  }
  // Weight 0.005 with a plain entry ({4, v}): nothing moves.
  {
    const BoneMaskEntry entry{0x04, 0.6f};
    const PoseBlendEntry before = ToEntry(pose);
    PoseBlendEntry p = before;
    BlendBone(p, ToEntry(sample), &entry, 0.005f);
    EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
  }
  // Slerp of nearly equal rotations takes the plain weights, without dividing by a tiny sine.
  {
    const float a[4] = {0, 0, 0, 1};
    const float b[4] = {0.001f, 0, 0, 0.9999995f};
    float out[4];
    // Equal weights average the inputs: x is 0.001 / 2 = 0.0005 and w is (1 + 0.9999995) / 2 =
    // 0.99999975.
    SlerpRotation(a, b, 0.5f, out);
    EXPECT_NEAR(out[0], 0.0005f, 1e-7f);
    EXPECT_NEAR(out[3], 0.99999975f, 1e-6f);
  }
}

// The built-in tracker first, a full-weight tracker whose mask has 0x20 on bone 5 second, a main
// tracker of weight 1 on root bone 2 third; bone 7 not requested.
TEST(PoseBlendRules, LaterFullWeightTrackersOwnTheirBones) {
  constexpr uint32_t kBones = 8;
  BoneMaskEntry mask[kBones];
  for (BoneMaskEntry& e : mask) e = BoneMaskEntry{0x04, 0.5f};
  mask[5] = BoneMaskEntry{0x24, 1.0f};
  PoseBlendTracker trackers[4];
  for (uint32_t i = 0; i < 4; ++i) trackers[i].position = i;
  trackers[1].mask = mask;
  trackers[1].maskEntries = kBones;
  trackers[2].flags = 0x08;
  trackers[2].rootBone = 2;
  trackers[3].weight = 0.5f;  // not full: owns nothing
  trackers[3].mask = mask;
  trackers[3].maskEntries = kBones;
  uint8_t requested[kBones] = {1, 1, 1, 1, 1, 1, 1, 0};
  uint8_t owners[256];
  ComputeBoneOwners(trackers, 4, kBones, requested, owners);
  // An owner is the list position of the last full-weight tracker that replaces the bone, 0 where
  // no later one does, and 255 for a bone not requested. The 0x04 entries of tracker 1 claim
  // nothing, and tracker 2 claims just its root bone.
  const uint8_t expectedOwners[kBones] = {0, 0, 2, 0, 0, 1, 0, 255};
  for (uint32_t b = 0; b < kBones; ++b) EXPECT_EQ(owners[b], expectedOwners[b]) << "bone " << b;

  uint8_t selected[256];
  SelectTrackerBones(trackers[0], kBones, owners, selected);
  EXPECT_EQ(selected[5], 0) << "the built-in tracker leaves bone 5 to its owner";
  EXPECT_EQ(selected[2], 0);
  EXPECT_EQ(selected[7], 0) << "not requested";
  // A tracker leaves out bones whose owner stands later in the list: for bone 2, position 1 is
  // below owner 2. Bone 5 is owned by position 1 itself, so it blends.
  SelectTrackerBones(trackers[1], kBones, owners, selected);
  EXPECT_EQ(selected[5], 1);
  EXPECT_EQ(selected[2], 0) << "owned by the later main tracker";
  PoseBlendEntry bone5 = ToEntry(Pose());
  const PoseBlendEntry sample = ToEntry(Sample());
  BlendBone(bone5, sample, &mask[5], 1.0f);
  EXPECT_EQ(std::memcmp(&bone5, &sample, sizeof bone5), 0) << "bone 5 ends as the sample";
  // Position 3 is past owner 1, and at weight 0.5 the 0x04 flag no longer excludes the bone.
  SelectTrackerBones(trackers[3], kBones, owners, selected);
  EXPECT_EQ(selected[5], 1) << "a tracker after the owner still blends";
}

}  // namespace
}  // namespace qv
