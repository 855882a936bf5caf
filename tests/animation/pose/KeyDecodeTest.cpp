// DecodeKeys: the row rule, the channel kinds and every fallback, checked against values worked
// out plainly from the stored integers; then damaged blocks, which must give fallbacks and never
// read outside what was registered.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "engine/animation/pose/KeyDecode.h"
#include "engine/core/string/NameHash.h"
#include "tests/animation/pose/PoseTestSupport.h"

namespace qv {
namespace {

using test::AxisAngle;
using tools::KeyChannelForm;

// Expected values are held in doubles, four lanes like the decoder's output; positions leave the
// last lane at 0.
struct Double4 {
  double v[4];
};

// A second, plain decoding that does not call the engine: {20, 40, 0} becomes (1, 2, 0).
Double4 Position6(const tools::Quantised6& q) { return {{q[0] * 0.05, q[1] * 0.05, q[2] * 0.05, 0.0}}; }
Double4 Rotation6(const tools::Quantised6& q) {
  const double x = q[0] / 32767.0, y = q[1] / 32767.0, z = q[2] / 32767.0;
  // The clamp keeps the square root away from negative numbers when rounding puts x, y and z
  // slightly past unit length.
  return {{x, y, z, std::sqrt(std::max(0.0, 1.0 - x * x - y * y - z * z))}};
}
Double4 Lerp(const Double4& a, const Double4& b, double t) {
  Double4 r;
  for (int i = 0; i < 4; ++i) r.v[i] = a.v[i] + (b.v[i] - a.v[i]) * t;
  return r;
}
// b is taken by value because it is negated when the two ends lie in opposite hemispheres, which
// selects the shorter arc.
Double4 Slerp(const Double4& a, Double4 b, double t) {
  double cosine = 0;
  for (int i = 0; i < 4; ++i) cosine += a.v[i] * b.v[i];
  if (cosine < 0) {
    cosine = -cosine;
    for (double& c : b.v) c = -c;
  }
  // Close to a cosine of 1, the sine of the angle goes to zero and the weights below would divide
  // by it. The test comes after the sign flip, so nearly opposite quaternions take this way too.
  if (cosine >= 0.99999) return Lerp(a, b, t);
  const double angle = std::acos(cosine);
  const double wa = std::sin((1 - t) * angle) / std::sin(angle), wb = std::sin(t * angle) / std::sin(angle);
  Double4 r;
  for (int i = 0; i < 4; ++i) r.v[i] = wa * a.v[i] + wb * b.v[i];
  return r;
}
Double4 Of(const Vec3& p) { return {{p.x, p.y, p.z, 0.0}}; }
Double4 Of(const Quaternion& q) { return {{q.x, q.y, q.z, q.w}}; }

// All four lanes are compared, so a position must also leave its last lane at zero.
void ExpectLane(const float* lane, const Double4& expected, double tolerance, const char* what) {
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(lane[i], expected.v[i], tolerance) << what << " lane " << i;
}

// Using set: root, a, c, extra under the root, b under a. The data set lacks `extra` and has other
// binds, so every fallback shows where it came from.
tools::SkeletonDesc UsingSkeleton() {
  tools::SkeletonDesc desc;
  desc.bones = {tools::Bone("root", -1),
                tools::Bone("a", 0, {{1, 0, 0}, AxisAngle({0, 0, 1}, 90)}),
                tools::Bone("b", 1, {{1, 1, 0}, AxisAngle({0, 0, 1}, 90)}),
                tools::Bone("c", 0, {{0, 0, 3}, {}}),
                tools::Bone("extra", 0, {{0, -2, 0}, AxisAngle({1, 0, 0}, 30)})};
  return desc;
}
tools::SkeletonDesc DataSkeleton() {
  tools::SkeletonDesc desc;
  // The binds differ from the using set's on purpose: a stands at x = 2 here and at x = 1 there,
  // so a result tells which skeleton it was taken from.
  desc.bones = {tools::Bone("root", -1), tools::Bone("a", 0, {{2, 0, 0}, {}}),
                tools::Bone("b", 1, {{2, 0.5f, 0}, AxisAngle({0, 1, 0}, 20)}),
                tools::Bone("c", 0, {{0, 0, 5}, AxisAngle({0, 1, 0}, 45)})};
  return desc;
}

// Data bones in the data set's order (root 0, a 1, c 2, b 3: children take the next indexes).
const tools::Quantised6 kRootPositions[] = {{0, 0, 0}, {20, 40, 0}, {60, -20, 40}};
// One rotation per key, given unquantised. The fixture and the expected values both pass them
// through QuantiseRotation6, so rounding in storage does not count as a decoding error.
const Quaternion kRootRotations[] = {{}, AxisAngle({0, 0, 1}, 90), AxisAngle({1, 0, 0}, 60)};
// Decodes to (1.5, -0.5, 0.25), which is neither of a's bind positions.
const tools::Quantised6 kAPosition{30, -10, 5};
const Quaternion kARotation = AxisAngle({0, 1, 0}, 40);
// Stored as plain floats in a 12-byte channel, so it is expected back without quantising.
const Vec3 kBPosition{0.125f, 7.5f, -3.0f};
const Quaternion kCRotation = AxisAngle({0, 0, 1}, -30);

// Holds one encoded block that a test can edit before use. Constructing it encodes the chain,
// Locate turns the edited layout into bytes and points a request at them, and Decode fills the
// output lanes. Layout edits must come before Locate, and request edits between Locate and Decode.
struct Fixture {
  std::unique_ptr<test::SkeletonPair> skeletons;
  std::vector<tools::KeyBlockLayout> blocks;
  std::vector<uint8_t> chain;
  PoseContext context;
  BoneLists lists;
  PoseLanes out;

  Fixture() {
    const tools::SkeletonDesc data = DataSkeleton();
    skeletons = test::MakeSkeletons(UsingSkeleton(), &data);
    tools::KeyChainDesc desc;
    desc.keyCount = 3;
    // Channels left unset do not exist in the block: root is animated in both, a is constant in
    // both, b has only a position and c only a rotation. The gaps on b and c are what the fallback
    // test looks at.
    desc.bones.resize(4);
    const uint32_t root = DataIndex("root"), a = DataIndex("a"), b = DataIndex("b"), c = DataIndex("c");
    desc.bones[root].position = {KeyChannelForm::kAnimated6, {std::begin(kRootPositions), std::end(kRootPositions)}, {}};
    desc.bones[root].rotation.form = KeyChannelForm::kAnimated6;
    for (const Quaternion& q : kRootRotations) desc.bones[root].rotation.q6.push_back(tools::QuantiseRotation6(q));
    desc.bones[a].position = {KeyChannelForm::kConstant6, {kAPosition}, {}};
    desc.bones[a].rotation = {KeyChannelForm::kConstant6, {tools::QuantiseRotation6(kARotation)}, {}};
    desc.bones[b].position = {KeyChannelForm::kConstant12, {}, {kBPosition}};
    desc.bones[c].rotation = {KeyChannelForm::kConstant6, {tools::QuantiseRotation6(kCRotation)}, {}};
    std::string why;
    blocks = tools::EncodeKeyChain(desc, &why);
    // Block() hands out the first block only, so the tests rely on the whole chain fitting into
    // one.
    EXPECT_EQ(blocks.size(), 1u) << why;
    // Every using bone in both lists.
    for (uint32_t bone = 0; bone < skeletons->Using().BoneCount(); ++bone) {
      lists.positions[lists.positionCount++] = static_cast<uint8_t>(bone);
      lists.rotations[lists.rotationCount++] = static_cast<uint8_t>(bone);
    }
  }

  // Bones are looked up by name hash in each skeleton, because the same bone can have different
  // indexes in the two sets.
  uint32_t DataIndex(const char* name) const { return skeletons->Data().FindBone(ComputeNameHash(name)); }
  uint32_t UsingIndex(const char* name) const { return skeletons->Using().FindBone(ComputeNameHash(name)); }
  const RigidTransform& UsingBind(const char* name) const {
    return skeletons->Using().Bones()[UsingIndex(name)].localBind;
  }
  const RigidTransform& DataBind(const char* name) const { return skeletons->Data().Bones()[DataIndex(name)].localBind; }
  tools::KeyBlockLayout& Block() { return blocks[0]; }

  // Serialises the (possibly edited) block and points request 0 at key `key`.
  KeyRequest& Locate(uint32_t key) {
    // The bytes are written anew on each call, so later edits to the layout are not seen and a
    // request from an earlier call must no longer be used.
    chain = test::KeyChainBytes(blocks);
    context.Reset();
    KeyRequest& request = context.requests[0][kNextKeyRequest];
    // The reset comes first and the skeletons are bound after it; the key is located last, on a
    // request that already knows its skeletons.
    test::BindSkeletons(context, request, *skeletons);
    EXPECT_TRUE(test::LocateKey(context, request, chain, key));
    return request;
  }
  void Decode(const KeyRequest& request, float fraction, bool delta) {
    DecodeKeys(context, request, lists, fraction, delta, out);
  }
  const float* Position(const char* name) { return out.positions[UsingIndex(name)]; }
  const float* Rotation(const char* name) { return out.rotations[UsingIndex(name)]; }
};

// A row holds a sub-key number u and a fraction f in 255ths. A key blends from its own row towards
// the next: if that row has the same u, up to its fraction, otherwise to the end of the segment.
// With 51 (0.2) and 204 (0.8) in one segment, fraction 0.5 gives 0.2 + 0.6 * 0.5 = 0.5; with the
// next row in another segment it gives 0.2 + 0.8 * 0.5 = 0.6.
TEST(KeyDecodeTest, RowsInterpolateByTheNextRowRule) {
  struct Row {
    uint32_t row;
    uint8_t u, f;
  };
  struct Case {
    const char* name;
    std::vector<Row> rows;  // the root's position and rotation channels both get these
    uint32_t key;
    float fraction;
    // The segment is named by its first sub-key; the values blended are those of sub-keys u and u
    // + 1.
    uint32_t u;           // expected segment
    double positionT;     // expected position parameter within the segment
    double rotationT;     // expected rotation parameter
  };
  const Case cases[] = {
      {"same sub-key: towards the next row's fraction", {{0, 0, 51}, {1, 0, 204}}, 0, 0.5f, 0, 0.2 + 0.6 * 0.5,
       (0.8 - 0.2) * 0.5 + 0.2},
      {"next row in another segment: to the end of this one", {{0, 0, 51}, {1, 1, 0}}, 0, 0.5f, 0, 0.2 + 0.8 * 0.5,
       0.8 * 0.5 + 0.2},
      {"fraction 0 is the row itself", {{1, 1, 102}}, 1, 0.0f, 1, 0.4, 0.4},
      {"as written: one row per key", {}, 1, 0.25f, 1, 0.25, 0.25},
      {"last row of the last block stays", {}, 2, 0.9f, 2, 0.0, 0.0},
      {"last row keeps its own fraction", {{2, 1, 128}}, 2, 0.7f, 1, 128 / 255.0, 128 / 255.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // Rows are stored one after another with an entry for each animated channel, so the entry of a
    // channel is at row * animated + channel.
    const uint32_t animated = f.Block().a6 + f.Block().a12;
    // Each data bone has two slots, position and then rotation, which hold channel numbers.
    const uint8_t positionChannel = f.Block().slots[2 * f.DataIndex("root")];
    const uint8_t rotationChannel = f.Block().slots[2 * f.DataIndex("root") + 1];
    for (const Row& row : c.rows) {
      f.Block().rows[row.row * animated + positionChannel] = {row.u, row.f};
      f.Block().rows[row.row * animated + rotationChannel] = {row.u, row.f};
    }
    const KeyRequest& request = f.Locate(c.key);
    // Only in the last block may the final row be decoded without a following row, which the two
    // cases at key 2 depend on.
    EXPECT_EQ(request.lastBlock, 1);
    f.Decode(request, c.fraction, false);
    // The writer stores one sub-key per key and repeats the last one after it.
    const uint32_t u1 = std::min<uint32_t>(c.u + 1, 2);
    ExpectLane(f.Position("root"), Lerp(Position6(kRootPositions[c.u]), Position6(kRootPositions[u1]), c.positionT),
               1e-5, "position");
    // Rotations go along the shorter arc with the same parameter that positions use linearly.
    ExpectLane(f.Rotation("root"),
               Slerp(Rotation6(tools::QuantiseRotation6(kRootRotations[c.u])),
                     Rotation6(tools::QuantiseRotation6(kRootRotations[u1])), c.rotationT),
               1e-5, "rotation");
  }
}

TEST(KeyDecodeTest, ConstantsAndFallbacks) {
  Fixture f;
  struct Expect {
    const char* bone;
    Double4 position, rotation;           // without the delta flag
    Double4 deltaPosition, deltaRotation;  // with it
  };
  // With the delta flag a missing channel must add nothing, which is a zero offset and an identity
  // turn rather than any bind value.
  const Double4 zero{{0, 0, 0, 0}}, identity{{0, 0, 0, 1}};
  const Double4 aPosition = Position6(kAPosition);
  const Double4 aRotation = Rotation6(tools::QuantiseRotation6(kARotation));
  const Double4 cRotation = Rotation6(tools::QuantiseRotation6(kCRotation));
  // The root is left out because it is animated; what these bones give depends on neither key nor
  // fraction.
  const Expect expects[] = {
      // constants whatever the flag
      {"a", aPosition, aRotation, aPosition, aRotation},
      // a constant 12-byte position; no rotation channel: the data set's bind, or identity
      {"b", Of(kBPosition), Of(f.DataBind("b").rotation), Of(kBPosition), identity},
      // no position channel: the data set's bind, or zero
      {"c", Of(f.DataBind("c").position), cRotation, zero, cRotation},
      // not in the data set (remap 255): the using set's bind, or no change
      {"extra", Of(f.UsingBind("extra").position), Of(f.UsingBind("extra").rotation), zero, identity},
  };
  // One request serves both passes, so the only difference between them is the delta flag.
  const KeyRequest& request = f.Locate(1);
  for (bool delta : {false, true}) {
    f.Decode(request, 0.5f, delta);
    for (const Expect& e : expects) {
      SCOPED_TRACE(testing::Message() << e.bone << (delta ? " delta" : ""));
      ExpectLane(f.Position(e.bone), delta ? e.deltaPosition : e.position, 1e-6, "position");
      ExpectLane(f.Rotation(e.bone), delta ? e.deltaRotation : e.rotation, 1e-6, "rotation");
    }
  }
}

TEST(KeyDecodeTest, UnlockedKeysGiveTheBindPoseOrNoChange) {
  Fixture f;
  KeyRequest& request = f.Locate(1);
  // The block itself is intact and located; clearing this pointer alone must make DecodeOrBind
  // ignore it. Bone a shows this, since it gives its bind instead of its stored constant.
  request.locked = nullptr;
  for (bool delta : {false, true}) {
    DecodeOrBind(f.context, request, f.lists, 0.5f, delta, f.out);
    for (const char* bone : {"root", "a", "extra"}) {
      SCOPED_TRACE(testing::Message() << bone << (delta ? " delta" : ""));
      ExpectLane(f.Position(bone), delta ? Double4{{0, 0, 0, 0}} : Of(f.UsingBind(bone).position), 1e-6, "position");
      ExpectLane(f.Rotation(bone), delta ? Double4{{0, 0, 0, 1}} : Of(f.UsingBind(bone).rotation), 1e-6, "rotation");
    }
  }
}

// Damage the loader would refuse, met anyway: a whole block that cannot be read gives every bone the
// using set's bind pose; a channel that cannot be read gives its bone the data set's bind value.
TEST(KeyDecodeTest, DamagedBlocksFallBackWithoutReadingOutside) {
  enum Fallback { kWholeList, kRootFromDataBind };
  struct Case {
    const char* name;
    // Changes the layout before it is turned into bytes; the function after it changes the request
    // once Locate has filled it in. Either may be empty.
    std::function<void(Fixture&)> damageLayout;
    std::function<void(Fixture&, KeyRequest&)> damageRequest;
    // Key 1 reads row 1, the row that rootRow edits. The case that clears lastBlock needs key 2,
    // the final row, which then has no next row to blend towards.
    uint32_t key;
    Fallback fallback;
  };
  // Points both root channels at sub-key u in row 1. Slots 0 and 1 are the root's because it is
  // bone 0 of the data set.
  auto rootRow = [](Fixture& f, uint8_t u) {
    const uint32_t animated = f.Block().a6 + f.Block().a12;
    for (uint32_t c : {f.Block().slots[0], f.Block().slots[1]}) f.Block().rows[1 * animated + c] = {u, 0};
  };
  const Case cases[] = {
      {"registered size covers only the header", nullptr,
       [](Fixture& f, KeyRequest& r) { f.context.blocks[r.keyBlock].size = kKeyBlockFixedBytes; }, 1, kWholeList},
      {"registered size shorter than the header", nullptr,
       [](Fixture& f, KeyRequest& r) { f.context.blocks[r.keyBlock].size = 3; }, 1, kWholeList},
      {"animated count beyond the block", [](Fixture& f) { f.Block().a6 = 200; }, nullptr, 1, kWholeList},
      {"row beyond the block's rows", nullptr, [](Fixture&, KeyRequest& r) { r.keyInBlock = 7; }, 1, kWholeList},
      {"last row of a block that is not the last", nullptr, [](Fixture&, KeyRequest& r) { r.lastBlock = 0; }, 2,
       kWholeList},
      {"key block slot never registered", nullptr, [](Fixture&, KeyRequest& r) { r.keyBlock = kNoSlot; }, 1,
       kWholeList},
      {"sub-key index past the sub-keys", [&](Fixture& f) { rootRow(f, 250); }, nullptr, 1, kRootFromDataBind},
      {"channel offset past the block",
       [](Fixture& f) {
         f.Block().storedChannelOffsets = {uint16_t{0xFFF0}, uint16_t{0xFFF0}};
       },
       nullptr, 1, kRootFromDataBind},
      {"channel numbers past every channel", [](Fixture& f) { f.Block().slots[0] = f.Block().slots[1] = 254; },
       nullptr, 1, kRootFromDataBind},
      {"rotation naming a 12-byte channel",
       [](Fixture& f) {
         // The position slot gets a number no channel has, and the rotation slot gets b's position
         // channel. That one exists but holds three floats, so it must be refused for a rotation.
         f.Block().slots[0] = 254;
         f.Block().slots[1] = f.Block().slots[2 * f.DataIndex("b")];
       },
       nullptr, 1, kRootFromDataBind},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    // The order is fixed: Locate serialises the layout, so damage to it comes first, and Locate
    // also fills the request, so damage to that comes after.
    if (c.damageLayout) c.damageLayout(f);
    KeyRequest& request = f.Locate(c.key);
    if (c.damageRequest) c.damageRequest(f, request);
    f.Decode(request, 0.5f, false);
    const RigidTransform& root = c.fallback == kWholeList ? f.UsingBind("root") : f.DataBind("root");
    ExpectLane(f.Position("root"), Of(root.position), 1e-6, "root position");
    ExpectLane(f.Rotation("root"), Of(root.rotation), 1e-6, "root rotation");
    if (c.fallback == kWholeList) {
      // Bone a tells the two outcomes apart: (1, 0, 0) is the using set's bind, given when the
      // whole block is refused, and (1.5, -0.5, 0.25) is its own constant, which a fault in the
      // root's channels must not disturb.
      ExpectLane(f.Position("a"), Of(f.UsingBind("a").position), 1e-6, "a position");
    } else {
      ExpectLane(f.Position("a"), Position6(kAPosition), 1e-6, "a position");  // its constant still reads
    }
  }
}

}  // namespace
}  // namespace qv
