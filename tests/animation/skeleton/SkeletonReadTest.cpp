/*
 * Writes described skeletons to bytes, reads them back and checks the result: breadth-first bone
 * indexes, local and inverse binds, sockets and size limits. Descriptions list bones in an order
 * of their own, so a described position has to be translated before it is compared with a read
 * index. Binds are recomposed with double-precision products kept apart from the engine's math.
 * The last test feeds spoilt descriptions and streams and expects refusals that leave no bone,
 * socket or lookup entry behind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/core/string/NameHash.h"
#include "tests/animation/skeleton/SkeletonTestSupport.h"

namespace qv {
namespace {

using test::Read;
using test::ReadOptions;
using tools::Bone;
using tools::SkeletonDesc;
using tools::Socket;

uint32_t Hash(const char* name) { return ComputeNameHash(name); }

// root with children a, b, c; a with children d, e. Described out of tree order on purpose.
SkeletonDesc OneThreeTwo() {
  // Described positions 0 to 5 are root, a, d, b, e, c, but they are read as root, a, b, c, d, e:
  // described bone 2 (d) becomes index 4.
  SkeletonDesc desc;
  desc.bones = {Bone("root", -1), Bone("a", 0), Bone("d", 1), Bone("b", 0), Bone("e", 1), Bone("c", 0)};
  return desc;
}

TEST(SkeletonReadTest, ChildrenTakeConsecutiveIndexesWhenTheirParentIsRead) {
  const auto r = Read(OneThreeTwo());
  ASSERT_TRUE(r->bonesRead) << r->skeleton.Error();
  const Skeleton& s = r->skeleton;
  ASSERT_EQ(s.BoneCount(), 6u);
  // firstChild is the next free index at the time the bone is read: root takes 1 to 3, a takes 4
  // and 5, and the leaves point at 6, one past the end, with a count of 0.
  struct Expected {
    const char* name;
    int index, parent, firstChild, childCount;
  };
  const Expected expected[] = {
      {"root", 0, 255, 1, 3}, {"a", 1, 0, 4, 2}, {"b", 2, 0, 6, 0},
      {"c", 3, 0, 6, 0},      {"d", 4, 1, 6, 0}, {"e", 5, 1, 6, 0},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(s.FindBone(Hash(e.name)), e.index);
    const BoneRecord& bone = s.Bones()[e.index];
    EXPECT_EQ(bone.index, e.index);
    EXPECT_EQ(bone.parent, e.parent);
    // The offset is relative to the bone itself: a stores 4 - 1 = 3.
    EXPECT_EQ(bone.index + bone.firstChildOffset, e.firstChild);
    EXPECT_EQ(bone.childCount, e.childCount);
    EXPECT_STREQ(s.BoneName(e.index), e.name);
    EXPECT_EQ(s.GetBoneHash(e.index), Hash(e.name));
  }
  EXPECT_EQ(s.GetBoneHash(6), 0xFFFFFFFFu);
  EXPECT_EQ(s.FindBone(Hash("nobody")), -1);
}

// Plain double-precision placements, independent of the engine's math.
struct Placement {
  double q[4];  // x, y, z, w
  double p[3];
};

// Hamilton product a times b, which applies b first. out must not be a or b, as its first element
// is written while the inputs are still needed.
void Product(const double a[4], const double b[4], double out[4]) {
  out[0] = a[3] * b[0] + b[3] * a[0] + a[1] * b[2] - a[2] * b[1];
  out[1] = a[3] * b[1] + b[3] * a[1] + a[2] * b[0] - a[0] * b[2];
  out[2] = a[3] * b[2] + b[3] * a[2] + a[0] * b[1] - a[1] * b[0];
  out[3] = a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2];
}

// Computes q v conj(q). The conjugate equals the inverse only for a unit q; otherwise the result
// is scaled by the squared length.
void Rotate(const double q[4], const double v[3], double out[3]) {
  const double vq[4] = {v[0], v[1], v[2], 0};
  const double conj[4] = {-q[0], -q[1], -q[2], q[3]};
  double t[4], r[4];
  Product(q, vq, t);
  Product(t, conj, r);
  for (int i = 0; i < 3; ++i) out[i] = r[i];
}

Placement ToPlacement(const RigidTransform& t) {
  return {{t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w}, {t.position.x, t.position.y, t.position.z}};
}

// inner placed in outer.
Placement Place(const Placement& outer, const Placement& inner) {
  Placement out;
  Product(outer.q, inner.q, out.q);
  Rotate(outer.q, inner.p, out.p);
  for (int i = 0; i < 3; ++i) out.p[i] += outer.p[i];
  return out;
}

// The reader refuses rotations far from unit length, so test rotations are normalised here. The
// given length must not be 0.
Quaternion Unit(float x, float y, float z, float w) {
  const float n = std::sqrt(x * x + y * y + z * z + w * w);
  return {x / n, y / n, z / n, w / n};
}

// Composing the local binds from the root down gives back every model-space bind, and each
// inverse bind undoes its bind.
TEST(SkeletonReadTest, LocalBindsRecomposeToTheStoredBinds) {
  SkeletonDesc desc = OneThreeTwo();
  // Described binds are in model space; the reader derives each local bind from the bone's own
  // bind and its parent's.
  desc.bones[0].bind = RigidTransform({0.5f, 0, -1}, Unit(0.1f, 0.2f, 0.3f, 0.9f));
  desc.bones[1].bind = RigidTransform({1, 2, 3}, Unit(-0.4f, 0.1f, 0.2f, 0.8f));
  desc.bones[2].bind = RigidTransform({2, -1, 4}, Unit(0.3f, -0.6f, 0.1f, 0.7f));
  desc.bones[3].bind = RigidTransform({-3, 1, 0}, Unit(0, 0, 1, 0.2f));
  desc.bones[4].bind = RigidTransform({0, 5, 1}, Unit(0.5f, 0.5f, -0.5f, 0.5f));
  desc.bones[5].bind = RigidTransform({7, 0, 2}, Unit(1, 0, 0, 0));
  const auto r = Read(desc);
  ASSERT_TRUE(r->bonesRead) << r->skeleton.Error();
  const BoneRecord* bones = r->skeleton.Bones();
  Placement model[6];
  // Children get higher indexes than their parent, so one forward pass finds the parent's
  // placement already filled in.
  for (int b = 0; b < 6; ++b) {
    const Placement local = ToPlacement(bones[b].localBind);
    model[b] = bones[b].parent == kNoBone ? local : Place(model[bones[b].parent], local);
  }
  for (int described = 0; described < 6; ++described) {
    SCOPED_TRACE(described);
    const uint32_t b = r->Index(described);
    const Placement expected = ToPlacement(desc.bones[described].bind);
    // Either sign of a quaternion is the same rotation; the products here keep the stored sign.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(model[b].q[i], expected.q[i], 1e-5);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(model[b].p[i], expected.p[i], 1e-4);
    // Inverse times bind has to be the identity: no offset, and a w of 1 or -1, which are the same
    // rotation.
    const Placement undone = Place(ToPlacement(bones[b].inverseBind), expected);
    EXPECT_NEAR(std::fabs(undone.q[3]), 1.0, 1e-5);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(undone.p[i], 0.0, 1e-4);
  }
}

TEST(SkeletonReadTest, SocketsAreNodesAfterTheBones) {
  SkeletonDesc desc = OneThreeTwo();
  desc.bones[2].bind = RigidTransform({0, 1, 0}, Quaternion());
  desc.sockets = {Socket("grip", 2, ScaledTransform({1, 2, 3}, Unit(0, 1, 0, 1), 0.5f)), Socket("crown", 0)};
  const auto r = Read(desc);
  ASSERT_TRUE(r->socketsRead) << r->skeleton.Error();
  const Skeleton& s = r->skeleton;
  ASSERT_EQ(s.SocketCount(), 2u);
  // Sockets share the index space of the bones: after 6 bones, socket 0 is 6 and socket 1 is 7.
  EXPECT_EQ(s.FindBone(Hash("grip")), 6);
  EXPECT_EQ(s.FindBone(Hash("crown")), 7);
  // A value no lookup returns, to show that a socket's name yields no bone record and leaves the
  // output untouched.
  int index = -7;
  EXPECT_EQ(s.FindBoneRecord(Hash("grip"), &index), nullptr);
  EXPECT_EQ(index, -7);
  EXPECT_EQ(s.FindBoneRecord(Hash("d"), &index), &s.Bones()[4]);
  EXPECT_EQ(index, 4);
  const SocketRecord& grip = s.Sockets()[0];
  EXPECT_EQ(grip.parentBone, 4u);  // "d" is read as bone 4
  EXPECT_STREQ(grip.name, "grip");
  EXPECT_EQ(grip.nameHash, Hash("grip"));
  // The transform stays relative to its bone: the (0, 1, 0) of d's bind is not mixed in.
  EXPECT_EQ(grip.transform.position, (Vec3{1, 2, 3}));
  EXPECT_FLOAT_EQ(grip.transform.rotation.y, Unit(0, 1, 0, 1).y);
  EXPECT_EQ(grip.transform.scale, 0.5f);
  // The lookup stays sorted by unsigned hash.
  for (size_t i = 1; i < s.LookupCount(); ++i) EXPECT_LE(s.Lookup()[i - 1].hash, s.Lookup()[i].hash);
}

SkeletonDesc Chain(int length) {
  SkeletonDesc desc;
  for (int i = 0; i < length; ++i) desc.bones.push_back(Bone("bone" + std::to_string(i), i - 1));
  return desc;
}

// The deepest and the widest trees that byte indexes allow read without recursion limits.
TEST(SkeletonReadTest, LargestTreesRead) {
  // 255 bones use the indexes 0 to 254, as 255 itself marks a bone without a parent. That is why a
  // chain of 256 is refused below.
  const auto chain = Read(Chain(255));
  ASSERT_TRUE(chain->bonesRead) << chain->skeleton.Error();
  EXPECT_EQ(chain->skeleton.FindBone(Hash("bone254")), 254);
  EXPECT_EQ(chain->skeleton.Bones()[254].parent, 253);

  SkeletonDesc fan;
  fan.bones.push_back(Bone("hub", -1));
  for (int i = 1; i < 255; ++i) fan.bones.push_back(Bone("leaf" + std::to_string(i), 0));
  const auto wide = Read(fan);
  ASSERT_TRUE(wide->bonesRead) << wide->skeleton.Error();
  EXPECT_EQ(wide->skeleton.Bones()[0].childCount, 254);
  EXPECT_EQ(wide->skeleton.FindBone(Hash("leaf254")), 254);
}

TEST(SkeletonReadTest, HostileInputsAreRefused) {
  struct Case {
    const char* what;
    SkeletonDesc desc;
    ReadOptions options;
  };
  auto with = [](auto change) {
    SkeletonDesc desc = OneThreeTwo();
    desc.sockets = {Socket("grip", 2), Socket("crown", 0)};
    change(desc);
    return desc;
  };
  const SkeletonDesc plain = with([](SkeletonDesc&) {});
  const size_t boneBytes = tools::WriteSkeleton(plain).bones.size();
  // An offset equal to this size is the first one outside the block, and a block one byte shorter
  // loses the last name's terminator.
  const auto stringBytes = static_cast<uint32_t>(tools::WriteSkeleton(plain).strings.size());
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Bones are picked by described position, so bones[4] is e. keepBytes counts from the start of
  // the stream: boneBytes + 2 splits the 4-byte socket count, and boneBytes + 4 + 40 + 39 keeps
  // one whole socket and all but a byte of the second.
  const Case cases[] = {
      {"child count past the declared count", with([](SkeletonDesc& d) { d.bones[4].storedChildCount = 200; }), {}},
      {"child count that would wrap the byte indexes",
       with([](SkeletonDesc& d) { d.bones[0].storedChildCount = 0xFFFFFFFFu; }), {}},
      {"one child too many", with([](SkeletonDesc& d) { d.bones[3].storedChildCount = 1; }), {}},
      {"declared count smaller than the tree", plain, {.declaredBones = 5}},
      {"declared count larger than the tree", plain, {.declaredBones = 7}},
      {"no bones", plain, {.declaredBones = 0}},
      {"more bones than a byte can index", Chain(256), {}},
      {"name offset past the string block", with([](SkeletonDesc& d) { d.bones[2].storedNameOffset = 100000; }), {}},
      {"name offset at the end of the string block",
       with([&](SkeletonDesc& d) { d.bones[5].storedNameOffset = stringBytes; }), {}},
      {"name without its terminator in the block", plain, {.stringBlockSize = int(stringBytes) - 1}},
      {"socket name offset past the string block",
       with([](SkeletonDesc& d) { d.sockets[1].storedNameOffset = 0x80000000u; }), {}},
      {"socket on a bone that does not exist", with([](SkeletonDesc& d) { d.sockets[0].storedParent = 6; }), {}},
      {"more sockets than declared", plain, {.declaredSockets = 1}},
      {"socket count beyond the stream", with([](SkeletonDesc& d) { d.storedSocketCount = 1000; }),
       {.declaredSockets = 1000}},
      {"bind that is not finite", with([&](SkeletonDesc& d) { d.bones[4].bind.rotation.w = nan; }), {}},
      {"socket scale that is not finite", with([&](SkeletonDesc& d) { d.sockets[1].transform.scale = nan; }), {}},
      // Finite stored binds whose inverse or local bind overflows: infinities in every pose.
      {"binds so far apart that the local bind overflows", with([](SkeletonDesc& d) {
         // a at 3e38 and its child d at -3e38 are finite floats, but the local bind needs their
         // difference, -6e38, beyond the float limit of about 3.4e38.
         d.bones[1].bind.position.x = 3e38f;
         d.bones[2].bind.position.x = -3e38f;
       }), {}},
      {"bind rotation far from unit length", with([](SkeletonDesc& d) {
         // The components are finite, so checking them alone would let this pass; the squared
         // length, 1e40, overflows a float.
         d.bones[4].bind = RigidTransform(Vec3{1, 2, 3}, Quaternion{1e20f, 0, 0, 0});
       }), {}},
      {"bind rotation of length 0", with([](SkeletonDesc& d) { d.bones[3].bind.rotation = Quaternion{0, 0, 0, 0}; }),
       {}},
      {"socket rotation far from unit length",
       with([](SkeletonDesc& d) { d.sockets[0].transform.rotation = Quaternion{0, 0, 3, 0}; }), {}},
      {"empty stream", plain, {.keepBytes = 0}},
      {"truncated inside the root", plain, {.keepBytes = 20}},
      {"truncated inside the last bone", plain, {.keepBytes = boneBytes - 1}},
      {"truncated socket count", plain, {.keepBytes = boneBytes + 2}},
      {"truncated inside a socket", plain, {.keepBytes = boneBytes + 4 + 40 + 39}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto r = Read(c.desc, c.options);
    // Bones and sockets are read in two steps, and a bad socket shows only after the bones were
    // read, so either flag may be the false one.
    EXPECT_FALSE(r->bonesRead && r->socketsRead);
    EXPECT_STRNE(r->skeleton.Error(), "");
    // Bones already read are dropped when the sockets fail: a refused skeleton is empty, not half
    // filled.
    EXPECT_EQ(r->skeleton.BoneCount(), 0u);
    EXPECT_EQ(r->skeleton.SocketCount(), 0u);
    EXPECT_EQ(r->skeleton.FindBone(Hash("root")), -1);
    EXPECT_EQ(r->skeleton.LookupCount(), 0u);
  }
  // The same skeleton untouched reads.
  const auto r = Read(plain);
  // The baseline itself has to read, or the refusals above would prove nothing about the changes.
  EXPECT_TRUE(r->bonesRead && r->socketsRead) << r->skeleton.Error();
}

}  // namespace
}  // namespace qv
