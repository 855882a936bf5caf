// What the engine model interface answers about a model: node lookup, pieces, animations, keys,
// masks and physics states; sampling against a tracker's own sampling; node controllers, render
// strings and the instance switches.
#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "engine/animation/tracker/AnimationTracker.h"
#include "engine/model/render/ModelRenderObject.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/object/ObjectAttachment.h"
#include "tests/model/interface/EngineModelTestSupport.h"

namespace qv::test {
namespace {

// Checks the answers of the engine model interface on instances of the fixture's model. Names are
// turned into handles with Hash(), handles are passed to the interface, and the results are
// compared with values worked out by hand, with a tracker sampled directly, or with the instance's
// own state. Outputs often start at odd values so that a cleared result proves a write. The codes
// differ by operation: an absent name, an absent handle and an index past the end do not share one
// number, so each is spelled out.
class EngineModelQueriesTest : public EngineModelFixture {};

// Asks about a root bone, a leaf bone, a socket and an absent name through the same calls, so that
// each expected difference between them shows up as a condition on the row.
TEST_F(EngineModelQueriesTest, NodeLookupOfBonesSocketsAndAbsentNames) {
  IEngineModel& model = Client();
  CModelInstance& instance = Make(model_);
  const struct {
    const char* name;
    // Bones take 0 to 3 and the socket follows at 4, which gives the node count of 5 checked
    // below.
    int32_t index;        // node index: bones, then sockets; -1 absent
    bool bone;
    const char* parent;   // null: none
    uint32_t children;
    // The socket sits one unit along x from its bone: hand at (0, 2, 0) puts tip at (1, 2, 0).
    Vec3 position;        // model space, bind pose
    float scale;
  } rows[] = {
      {"root", 0, true, nullptr, 2, {0, 0, 0}, 1.0f},
      {"hand", 3, true, "arm", 0, {0, 2, 0}, 1.0f},
      {"tip", 4, false, "hand", 0, {1, 2, 0}, 2.0f},
      {"nothing", -1, false, nullptr, 0, {0, 0, 0}, 1.0f},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const bool present = row.index >= 0;
    const uint32_t hash = Hash(row.name);
    uint32_t handle = 0;
    // Looking up an absent name gives 61, while the calls below that take an absent handle give 1.
    // The handle is overwritten on failure too.
    EXPECT_EQ(model.FindNode(&instance, row.name, &handle), present ? 0 : 61);
    EXPECT_EQ(handle, present ? hash : kModelNoHandle);
    EXPECT_EQ(model.CheckNode(&instance, hash, &handle), present ? 0 : 1);
    // An absent row has index -1, which as an unsigned number would be a huge index, so the lookup
    // by index is left to nodes that exist.
    if (present) {
      EXPECT_EQ(model.GetNode(&instance, static_cast<uint32_t>(row.index), &handle), 0);
      EXPECT_EQ(handle, hash);
    }

    // Preset text shows that a failed name lookup leaves the caller's buffer alone, unlike the
    // handle outputs, which are overwritten on failure.
    char name[16] = "unchanged";
    EXPECT_EQ(model.GetNodeName(&instance, hash, name, sizeof(name)), present ? 0 : 1);
    EXPECT_STREQ(name, present ? row.name : "unchanged");

    uint32_t parent = 0;
    EXPECT_EQ(model.GetNodeParent(&instance, hash, &parent), present ? 0 : 1);
    // The same value stands for two cases that only the code tells apart: root succeeds and has no
    // parent, while an absent node fails with 1.
    EXPECT_EQ(parent, row.parent != nullptr ? Hash(row.parent) : kModelNoHandle);
    uint32_t children = 99;
    // An absent node is not an error for this call. It gives 0 with a count of 0, so a caller
    // cannot use it to test whether a node exists.
    EXPECT_EQ(model.GetNodeChildCount(&instance, hash, &children), 0);
    EXPECT_EQ(children, row.children);

    // Starts far from identity because the absent row expects position (0, 0, 0) and scale 1: the
    // call must write identity even when it fails.
    ScaledTransform transform(Vec3{9, 9, 9}, Quaternion{}, 3.0f);
    EXPECT_EQ(model.GetNodeTransform(&instance, hash, &transform, false), present ? 0 : 1);
    ExpectNear(transform.position, row.position, "node position");
    EXPECT_FLOAT_EQ(transform.scale, row.scale);

    // Bind transforms belong to bones alone.
    RigidTransform bind, inverse;
    EXPECT_EQ(model.GetNodeBindTransform(&instance, hash, &bind), row.bone ? 0 : 1);
    EXPECT_EQ(model.GetNodeInverseBindTransform(&instance, hash, &inverse), row.bone ? 0 : 1);
    if (row.bone) {
      ExpectNear(bind.position, row.position, "bind");
      // The bind pose has no rotation here, so the inverse only negates the position: hand at (0,
      // 2, 0) gives (0, -2, 0).
      ExpectNear(inverse.position, Vec3{-row.position.x, -row.position.y, -row.position.z}, "inverse bind");
    }
    // A socket is refused just like an absent node, and with 60, not the 1 given by the bind
    // transform calls.
    EXPECT_EQ(model.InvalidateNode(&instance, hash), row.bone ? 0 : 60);
  }

  uint32_t count = 0;
  EXPECT_EQ(model.GetNodeCount(&instance, &count), 0);
  EXPECT_EQ(count, 5u);
  uint32_t handle = 0;
  // Index 5 is one past the last node. The code is 1 here, whereas a piece or animation index past
  // the end gives 61.
  EXPECT_EQ(model.GetNode(&instance, 5, &handle), 1);
  EXPECT_EQ(handle, kModelNoHandle);
  EXPECT_EQ(model.GetRootNode(&instance, &handle), 0);
  EXPECT_EQ(handle, Hash("root"));
  // The physics root is a separate answer from the skeleton's root: here it is arm, although root
  // is the node without a parent.
  EXPECT_EQ(model.GetPhysicsRootNode(&instance, &handle), 0);
  EXPECT_EQ(handle, Hash("arm"));
  EXPECT_EQ(model.GetNodeChild(&instance, Hash("root"), 0, &handle), 0);
  EXPECT_EQ(handle, Hash("arm"));
  EXPECT_EQ(model.GetNodeChild(&instance, Hash("root"), 1, &handle), 0);
  EXPECT_EQ(handle, Hash("leg"));
  EXPECT_EQ(model.GetNodeChild(&instance, Hash("nothing"), 0, &handle), 1);
  EXPECT_EQ(handle, kModelNoHandle);

  // The bone table: arm -> hand, hand -> arm; leg names no bone; a socket is no bone.
  const struct {
    const char* from;
    int32_t code;
    uint32_t to;
  } remaps[] = {{"arm", 0, Hash("hand")}, {"hand", 0, Hash("arm")}, {"leg", 61, kModelNoHandle},
                {"tip", 61, kModelNoHandle}};
  // The handle is shared across the rows, and an expected no-handle value after a successful row
  // proves that the failing call replaced it.
  for (const auto& r : remaps) {
    EXPECT_EQ(model.GetNodeRemap(&instance, Hash(r.from), &handle), r.code) << r.from;
    EXPECT_EQ(handle, r.to) << r.from;
  }

  // Bodies hang on root and hand, at their body-to-bone offsets.
  RigidTransform offset;
  EXPECT_EQ(model.GetNodePhysicsTransform(&instance, Hash("root"), &offset), 0);
  ExpectNear(offset.position, Vec3{0, 0.5f, 0}, "root body");
  EXPECT_EQ(model.GetNodePhysicsTransform(&instance, Hash("hand"), &offset), 0);
  ExpectNear(offset.position, Vec3{0.25f, 0, 0}, "hand body");
  // A bone that exists but has no body gives 1, so this code does not mean that the node is
  // absent.
  EXPECT_EQ(model.GetNodePhysicsTransform(&instance, Hash("arm"), &offset), 1);

  // Several nodes at once agree with one at a time.
  const uint32_t handles[3] = {Hash("tip"), Hash("root"), Hash("hand")};
  // Filled in the order of the handles, which is deliberately not node order: a socket, then the
  // root, then a bone.
  ScaledTransform many[3];
  ASSERT_EQ(model.GetNodeTransforms(&instance, handles, many, 3, true), 0);
  for (uint32_t i = 0; i < 3; ++i) {
    ScaledTransform one;
    ASSERT_EQ(model.GetNodeTransform(&instance, handles[i], &one, true), 0);
    ExpectNear(many[i].position, one.position, "many against one");
    EXPECT_FLOAT_EQ(many[i].scale, one.scale);
  }
  // One absent handle makes the whole batch answer 1, even though the first handle is good.
  const uint32_t withAbsent[2] = {Hash("root"), Hash("nothing")};
  EXPECT_EQ(model.GetNodeTransforms(&instance, withAbsent, many, 2, true), 1);
}

// Walks the name and index lookups of one model. Names that are not found give 61 and a cleared
// index or handle, while arguments that cannot be used, such as a null name or a buffer of size 0,
// give 60.
TEST_F(EngineModelQueriesTest, PiecesAnimationsKeysMasksAndStates) {
  IEngineModel& model = Client();
  CModelInstance& instance = Make(model_);
  char text[32];

  uint32_t count = 0;
  int32_t index = 0;
  EXPECT_EQ(model.GetPieceCount(&instance, &count), 0);
  EXPECT_EQ(count, 2u);
  // Asked in capitals, although piece names read back in lower case, so the lookup must not depend
  // on case.
  EXPECT_EQ(model.FindPiece(&instance, "HEAD", &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(model.FindPiece(&instance, "tail", &index), 61);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(model.FindPiece(&instance, nullptr, &index), 60);
  EXPECT_EQ(model.GetPiece(&instance, 2, &index), 61);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(model.GetPieceName(&instance, 0, text, sizeof(text)), 0);
  EXPECT_STREQ(text, "body");
  EXPECT_EQ(model.GetPieceName(&instance, 0, nullptr, 4), 60);

  // Every animation by index names itself back.
  EXPECT_EQ(model.GetAnimationCount(&instance, &count), 0);
  // Stops the test on a wrong count, since the loop below uses it as its bound.
  ASSERT_EQ(count, 4u);
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t handle = 0, found = 0;
    ASSERT_EQ(model.GetAnimation(&instance, i, &handle), 0);
    // Index to handle to name and back to handle: the round trip fails if two animations share a
    // name or if the order of the table and the lookup disagree.
    ASSERT_EQ(model.GetAnimationName(&instance, handle, text, sizeof(text)), 0);
    EXPECT_EQ(model.FindAnimation(&instance, text, &found), 0);
    EXPECT_EQ(found, handle) << text;
    EXPECT_EQ(model.HasAnimation(&instance, handle), 0) << text;
  }
  uint32_t handle = 0;
  EXPECT_EQ(model.GetAnimation(&instance, 4, &handle), 61);
  EXPECT_EQ(handle, kModelNoHandle);
  EXPECT_EQ(model.GetAnimationName(&instance, Hash("fly"), text, sizeof(text)), 61);
  EXPECT_EQ(model.GetAnimationName(&instance, Hash("walk"), text, 0), 60);

  const uint32_t walk = Hash("walk");
  uint32_t value = 0;
  EXPECT_EQ(model.GetAnimationTransitionLength(&instance, walk, &value), 0);
  EXPECT_EQ(value, 120u);
  EXPECT_EQ(model.GetAnimationEndTime(&instance, walk, &value), 0);
  EXPECT_EQ(value, 100u);
  EXPECT_EQ(model.GetAnimationKeyCount(&instance, walk, &value), 0);
  EXPECT_EQ(value, 3u);
  // The no-handle value is an unusable argument and gives 60; a handle that is merely unknown,
  // such as "fly" above, gives 61 for the name.
  EXPECT_EQ(model.GetAnimationKeyCount(&instance, kModelNoHandle, &value), 60);
  EXPECT_EQ(model.GetAnimationId(&instance, walk, &value), 0);
  EXPECT_NE(value, 0u);
  EXPECT_EQ(model.GetAnimationId(&instance, kModelNoHandle, &value), 60);
  Vec3 dims;
  EXPECT_EQ(model.GetAnimationDims(&instance, 0, &dims), 0);  // 0: "base"
  ExpectNear(dims, Vec3{1, 2, 3}, "base extent");
  bool delta = false;
  // The return value says whether the animation is known and the output says whether it is a
  // delta, so false must not be read as "not a delta".
  EXPECT_TRUE(model.IsAnimationDelta(&instance, Hash("wave"), &delta));
  EXPECT_TRUE(delta);
  EXPECT_TRUE(model.IsAnimationDelta(&instance, walk, &delta));
  EXPECT_FALSE(delta);
  EXPECT_FALSE(model.IsAnimationDelta(&instance, Hash("fly"), &delta));

  // Key strings: from each key on, the next key that has one.
  const struct {
    // The search includes the starting key. From 0 it passes key 0, which has no string, and finds
    // key 1 at 50 ms; from 2 it finds key 2 itself; 3 is past the last key.
    uint32_t from;
    bool found;
    uint32_t key;
    uint32_t ms;
    const char* string;
  } scans[] = {{0, true, 1, 50, "step left"}, {2, true, 2, 100, "step right"}, {3, false, 0, 0, nullptr}};
  for (const auto& scan : scans) {
    uint32_t key = 0, ms = 0;
    const char* string = nullptr;
    ASSERT_EQ(model.FindNextKeyString(&instance, walk, scan.from, &key, &ms, &string), scan.found) << scan.from;
    // Nothing is expected of the outputs when no string is found, so they are not compared.
    if (!scan.found) continue;
    EXPECT_EQ(key, scan.key);
    EXPECT_EQ(ms, scan.ms);
    EXPECT_STREQ(string, scan.string);
  }
  uint32_t key = 0, ms = 0;
  EXPECT_FALSE(model.FindNextKeyString(&instance, kModelNoHandle, 0, &key, &ms, nullptr));
  EXPECT_FALSE(model.FindNextKeyString(&instance, Hash("fly"), 0, &key, &ms, nullptr));
  // Preset so that the null below proves a write: a key without a string gives a null pointer, not
  // an empty string, and callers have to check for it.
  const char* string = "unchanged";
  ASSERT_TRUE(model.GetKey(&instance, walk, 0, &ms, &string));
  EXPECT_EQ(ms, 0u);
  EXPECT_EQ(string, nullptr);
  ASSERT_TRUE(model.GetKey(&instance, walk, 2, &ms, &string));
  EXPECT_EQ(ms, 100u);
  EXPECT_STREQ(string, "step right");
  EXPECT_FALSE(model.GetKey(&instance, walk, 3, &ms, &string));

  EXPECT_EQ(model.GetMaskCount(&instance, &count), 0);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(model.FindMask(&instance, "lower", &handle), 0);
  EXPECT_EQ(handle, Hash("lower"));
  EXPECT_EQ(model.FindMask(&instance, "arms", &handle), 61);
  EXPECT_EQ(handle, kModelNoHandle);

  EXPECT_EQ(model.FindPhysicsState(&instance, "ragdoll", &index), 0);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(model.FindPhysicsState(&instance, "Animated", &index), 0);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(model.FindPhysicsState(&instance, "Swimming", &index), 61);
  EXPECT_EQ(index, -1);

  EXPECT_EQ(model.GetModelFileName(&instance, text, sizeof(text)), 0);
  EXPECT_STREQ(text, "rig.mdl");
  CModelInstance& bare = Make(nullptr);
  // Having no model is not an error for this call: it gives 0 and an empty name, where most
  // lookups give 73.
  EXPECT_EQ(model.GetModelFileName(&bare, text, sizeof(text)), 0);
  EXPECT_STREQ(text, "");
}

// Compares the interface with a tracker placed directly at the same key or time. Handles, node
// indices and the animation set are three ways to the same sample, so they must agree within the
// tolerance of ExpectNear.
TEST_F(EngineModelQueriesTest, SamplingAgreesWithATrackersOwnSampling) {
  IEngineModel& model = Client();
  CModelInstance& instance = Make(model_);
  const uint32_t set = instance.GetAnimationSet();

  // A tracker of the set positioned by hand, sampling one node.
  const auto trackerSample = [&](uint32_t animation, uint32_t node, bool atKey, uint32_t where, bool root) {
    // A new tracker for each sample, so no position or state is carried over from the one before.
    AnimationTracker tracker(set, animation);
    if (atKey) {
      tracker.SetKey(where);
    } else {
      tracker.SetTime(where);
    }
    RigidTransform out;
    // EXPECT is needed here because the lambda returns a transform, and ASSERT can be used only
    // where the function returns void.
    EXPECT_TRUE(tracker.SampleNode(node, out, root));
    return out;
  };

  const struct {
    const char* animation;
    const char* node;
    uint32_t index;
  } cases[] = {{"walk", "root", 0}, {"walk", "hand", 3}, {"turn", "hand", 3}, {"turn", "tip", 4}, {"walk", "tip", 4}};
  for (const auto& c : cases) {
    for (const bool root : {false, true}) {
      const std::string what = std::string(c.animation) + " " + c.node + (root ? " with root" : "");
      const uint32_t animation = Hash(c.animation);
      // Each animation is sampled at keys 0, 1 and 2. The same sample is then taken by set and
      // node index, which needs no instance.
      for (uint32_t key = 0; key < 3; ++key) {
        RigidTransform out;
        ASSERT_EQ(model.SampleNodeAtKeyByHandle(&instance, animation, Hash(c.node), key, &out, root), 0) << what;
        ExpectNear(out, trackerSample(animation, c.index, true, key, root), (what + " at a key").c_str());
        RigidTransform bySet;
        ASSERT_EQ(model.SampleNodeAtKey(set, animation, c.index, key, &bySet, root), 0) << what;
        ExpectNear(bySet, out, (what + " by set").c_str());
      }
      // 0 and 100 ms are the ends of the clip. 25 and 75 ms fall between the keys of "walk" at 0,
      // 50 and 100 ms, so those two need interpolation.
      for (const uint32_t ms : {0u, 25u, 75u, 100u}) {
        RigidTransform out;
        ASSERT_EQ(model.SampleNodeAtTimeByHandle(&instance, animation, Hash(c.node), ms, &out, root), 0) << what;
        ExpectNear(out, trackerSample(animation, c.index, false, ms, root), (what + " at a time").c_str());
      }
    }
  }

  // The root's movement, by hand: (0, 0, 10 t / 100 ms).
  RigidTransform root, first, last;
  // A quarter of the way through the clip: 10 * 25 / 100 = 2.5 along z. Key 1 stands at 50 ms,
  // which gives 5.
  ASSERT_EQ(model.SampleRootAtTime(&instance, Hash("walk"), 25, &root), 0);
  ExpectNear(root.position, Vec3{0, 0, 2.5f}, "root at 25 ms");
  ASSERT_EQ(model.SampleRootAtKey(&instance, Hash("walk"), 1, &root), 0);
  ExpectNear(root.position, Vec3{0, 0, 5}, "root at key 1");
  ASSERT_EQ(model.SampleRootStartEnd(&instance, Hash("walk"), &first, &last), 0);
  ExpectNear(first.position, Vec3{0, 0, 0}, "root at the start");
  ExpectNear(last.position, Vec3{0, 0, 10}, "root at the end");
  ASSERT_EQ(model.SampleNodeStartEndByHandle(&instance, Hash("walk"), Hash("hand"), &first, &last, true), 0);
  ExpectNear(first, trackerSample(Hash("walk"), 3, true, 0, true), "hand at the start");
  ExpectNear(last, trackerSample(Hash("walk"), 3, true, 2, true), "hand at the end");

  // Failures give identity and 60.
  const RigidTransform moved(Vec3{4, 4, 4}, Quaternion{});
  const struct {
    const char* name;
    std::function<int32_t(RigidTransform*)> sample;
  } failures[] = {
      {"unknown animation",
       [&](RigidTransform* o) { return model.SampleNodeAtKeyByHandle(&instance, Hash("fly"), Hash("hand"), 0, o, true); }},
      {"unknown node",
       [&](RigidTransform* o) { return model.SampleNodeAtTimeByHandle(&instance, Hash("walk"), Hash("toe"), 0, o, true); }},
      {"unknown set", [&](RigidTransform* o) { return model.SampleNodeAtKey(Hash("other"), Hash("walk"), 0, 0, o, true); }},
      {"start and end of a socket",
       [&](RigidTransform* o) {
         // Both outputs have to be reset on failure. A socket can be sampled at a key or a time,
         // as the cases above show, but this call takes bones only.
         RigidTransform end = moved;
         const int32_t code = model.SampleNodeStartEndByHandle(&instance, Hash("walk"), Hash("tip"), o, &end, true);
         EXPECT_EQ(end.position.x, 0.0f);
         return code;
       }},
  };
  for (const auto& f : failures) {
    // Starts away from identity, otherwise a call that failed without writing would look correct.
    RigidTransform out = moved;
    EXPECT_EQ(f.sample(&out), 60) << f.name;
    ExpectNear(out, RigidTransform(), f.name);
  }

  // A tracker's root sample, where it stands.
  ASSERT_NE(instance.AddTracker(1), nullptr);
  ASSERT_EQ(model.SetTrackerAnimation(&instance, 1, Hash("walk"), false), 0);
  ASSERT_EQ(model.SetTrackerTime(&instance, 1, 50), 0);
  EXPECT_EQ(model.GetTrackerRootTransform(&instance, 1, &root), 0);
  ExpectNear(root.position, Vec3{0, 0, 5}, "tracker root");
  // A tracker that does not exist gives 60 here. One that exists but has no animation gives 73,
  // the same code as an instance without a model.
  EXPECT_EQ(model.GetTrackerRootTransform(&instance, 9, &root), 60);
  ASSERT_EQ(model.AddTracker(&instance, 2, true), 0);  // on no animation
  EXPECT_EQ(model.GetTrackerRootTransform(&instance, 2, &root), 73);
  uint32_t end = 0;
  EXPECT_EQ(model.GetTrackerKeyEndTime(&instance, 1, &end), 0);
  EXPECT_EQ(end, 100u);
  EXPECT_EQ(model.GetTrackerKeyEndTime(&instance, 2, &end), 73);
}

// Guards the conversion of a scaled frame to whole milliseconds. The rate is close to the largest
// float, about 3.4e38, and 1000 * 3e38 no longer fits in one.
TEST_F(EngineModelQueriesTest, AHugeRateStillAdvancesWithinTheClip) {
  IEngineModel& model = Server();
  CModelInstance& instance = Make(model_);
  ASSERT_EQ(model.AddTracker(&instance, 1, true), 0);
  ASSERT_EQ(model.SetTrackerAnimation(&instance, 1, Hash("walk"), false), 0);
  ASSERT_EQ(model.SetTrackerPlaying(&instance, 1, true), 0);
  // Looping is turned off so that the tracker can reach its end and report that it is done.
  ASSERT_EQ(model.SetTrackerLooping(&instance, 1, false), 0);
  ASSERT_EQ(model.SetTrackerRate(&instance, 1, 3e38f), 0);
  float rate = 0;
  ASSERT_EQ(model.GetTrackerRate(&instance, 1, &rate), 0);
  // The rate is kept as given; the limit applies when the tracker advances, not when the rate is
  // set.
  EXPECT_EQ(rate, 3e38f);
  // The scaled frame is far beyond what whole milliseconds hold; the tracker bounds it.
  instance.PreUpdate(1000, nullptr);
  uint32_t ms = 0;
  ASSERT_EQ(model.GetTrackerTime(&instance, 1, &ms), 0);
  // The clip ends at 100 ms, and the check leaves room for a time one millisecond past the end.
  EXPECT_LE(ms, 101u);
  EXPECT_TRUE(model.IsTrackerDone(&instance, 1));
}

// Counts its calls through the user pointer, which must point to an int that outlives the
// registration, and replaces the rotation of its bone with a quarter turn about +Z. The position
// is left as it was.
void TurnBone(ModelNodeControllerRecord& record, void* user) {
  ++*static_cast<int*>(user);
  record.transform->rotation = Quaternion{0, 0, kHalfSqrt2, kHalfSqrt2};
}

TEST_F(EngineModelQueriesTest, NodeControllersMoveTheBonesBelowThem) {
  IEngineModel& model = Client();
  CModelInstance& instance = Make(model_);
  int calls = 0;
  // Four registrations that must be refused: no handle and no function give 60, a socket and an
  // unknown dependency give 1. The dependency -1 used elsewhere means none.
  EXPECT_EQ(model.AddNodeControl(&instance, kModelNoHandle, &TurnBone, &calls, -1), 60);
  EXPECT_EQ(model.AddNodeControl(&instance, Hash("arm"), nullptr, &calls, -1), 60);
  EXPECT_EQ(model.AddNodeControl(&instance, Hash("tip"), &TurnBone, &calls, -1), 1);
  EXPECT_EQ(model.AddNodeControl(&instance, Hash("arm"), &TurnBone, &calls, 99), 1);  // no such dependency

  ScaledTransform before, after;
  ASSERT_EQ(model.GetNodeTransform(&instance, Hash("hand"), &before, false), 0);
  ASSERT_EQ(model.AddNodeControl(&instance, Hash("arm"), &TurnBone, &calls, -1), 0);
  // The pose was already computed for the transform taken before, so adding a controller has to
  // make that result stale.
  ASSERT_EQ(model.GetNodeTransform(&instance, Hash("hand"), &after, false), 0);
  EXPECT_GT(calls, 0);
  const Vec3 d = after.position - before.position;
  // The hand is one unit above the arm. Turning the arm moves it from (0, 2, 0) to about (-1, 1,
  // 0), a squared distance of 2, well over the limit.
  EXPECT_GT(d.x * d.x + d.y * d.y + d.z * d.z, 0.5f) << "the hand did not follow its arm";

  // The controller was added with &calls as its user data and is removed here with null; the hand
  // returning to its old place shows that it is really gone.
  EXPECT_EQ(model.RemoveNodeControl(&instance, Hash("arm"), &TurnBone, nullptr), 0);
  ASSERT_EQ(model.GetNodeTransform(&instance, Hash("hand"), &after, false), 0);
  ExpectNear(after.position, before.position, "hand after removal");
}

// Answers each attachment with the same two objects. It keeps plain pointers and does not own
// them, so both objects must outlive it.
class FixedResolver final : public IAttachmentObjectResolver {
 public:
  FixedResolver(CEngineObject* parent, CEngineObject* child) : parent_(parent), child_(child) {}
  int32_t GetAttachmentObjects(const ObjectAttachment*, CEngineObject** parent, CEngineObject** child) override {
    *parent = parent_;
    *child = child_;
    return 0;
  }

 private:
  CEngineObject* parent_;
  CEngineObject* child_;
};

// An attachment names its parent's node by the handle FindNode answers.
TEST_F(EngineModelQueriesTest, AttachmentsFollowTheNodeTheirHandleNames) {
  CModelInstance& parent = Make(model_);
  CEngineObject child;
  FixedResolver resolver(&parent, &child);
  ObjectAttachment attachment;
  // One unit along z, which separates the effect of the offset from the node positions, as those
  // have z = 0.
  attachment.offset = RigidTransform(Vec3{0, 0, 1}, Quaternion{});
  const struct {
    const char* node;
    // For tip the offset is doubled by the socket's scale: (1, 2, 0) + 2 * (0, 0, 1) = (1, 2, 2).
    // An unknown node leaves just the offset from the parent object, (0, 0, 1).
    Vec3 position;  // model space: the node's, then the offset (scaled by a socket's scale 2)
  } rows[] = {{"hand", {0, 2, 1}}, {"tip", {1, 2, 2}}, {"arm", {0, 1, 1}}, {"nothing", {0, 0, 1}}};
  for (const auto& row : rows) {
    uint32_t handle = kModelNoHandle;
    // The code is ignored on purpose: for "nothing" the call fails and gives the no-handle value,
    // which the attachment must accept.
    Server().FindNode(&parent, row.node, &handle);
    attachment.value = handle;
    ScaledTransform out;
    ASSERT_EQ(GetAttachmentTransform(resolver, &attachment, &out, false), 0) << row.node;
    ExpectNear(out.position, row.position, row.node);
  }
}

TEST_F(EngineModelQueriesTest, RenderStringsReachTheRenderObjectOnTheClientOnly) {
  CModelInstance& instance = Make(model_);
  // The render object has to exist before the strings are set, as the checks below read the
  // material overrides from its scene.
  CreateModelRenderObject(SceneModelInstanceDescription{}, instance.renderObject);
  ASSERT_NE(instance.GetModelRenderObject(), nullptr);
  // The material override a render string names on the render side ("" for none); the ring runs
  // each command at once here.
  const auto materialAt = [&](uint32_t index) {
    const ResourceHandle* entry = instance.GetModelRenderObject()->GetModelScene().GetMaterialOverride(index);
    return entry != nullptr ? std::string(entry->GetName()) : std::string();
  };
  char text[16];

  EXPECT_EQ(Client().SetRenderString(&instance, 1, "gold"), 0);
  EXPECT_EQ(materialAt(1), "gold");
  EXPECT_EQ(Client().GetRenderString(&instance, 1, text, sizeof(text)), 0);
  EXPECT_STREQ(text, "gold");
  // Index 2 is refused, and the render side must stay untouched by the refused call.
  EXPECT_EQ(Client().SetRenderString(&instance, 2, "silver"), 1);
  EXPECT_EQ(materialAt(2), "");

  EXPECT_EQ(Server().SetRenderString(&instance, 0, "silver"), 1);
  // Index 1 holds "gold" from the client call above, so the refusal comes from the server side and
  // not from an empty string.
  EXPECT_EQ(Server().GetRenderString(&instance, 1, text, sizeof(text)), 1);
  EXPECT_EQ(materialAt(0), "");
}

TEST_F(EngineModelQueriesTest, SwitchesRootMotionAndTheOwnersMovedNotice) {
  IEngineModel& model = Client();
  CModelInstance& instance = Make(model_);

  EXPECT_EQ(model.SetAnimationFrozen(&instance, true), 0);
  EXPECT_FALSE(instance.IsAnimating());
  EXPECT_EQ(model.SetAnimationFrozen(&instance, false), 0);
  EXPECT_TRUE(instance.IsAnimating());

  // Cleared first, so that the true value after StartAnimating must come from that call and not
  // from the instance's starting state.
  EXPECT_EQ(model.ClearStarted(&instance), 0);
  EXPECT_FALSE(instance.PoseDrivenBodies());
  EXPECT_EQ(model.StartAnimating(&instance, 0), 0);
  EXPECT_TRUE(instance.PoseDrivenBodies());

  EXPECT_EQ(model.SetRenderScalar(&instance, 0.5f), 0);
  EXPECT_EQ(instance.GetRenderScalar(), 0.5f);

  EXPECT_EQ(model.NotifyOwner(&instance), 0);
  EXPECT_EQ(owner_.movedNotes, 1);

  // The main tracker's root movement accumulates over a seek, and resets to identity.
  ASSERT_EQ(model.AddTracker(&instance, 1, true), 0);
  ASSERT_EQ(model.SetTrackerAnimation(&instance, 1, Hash("walk"), false), 0);
  // The main tracker is chosen before the seek because root movement is gathered from it as it
  // advances. Going from 0 to 50 ms on "walk" adds 5 along z.
  ASSERT_EQ(model.SetMainTracker(&instance, 1), 0);
  ASSERT_EQ(model.SeekTracker(&instance, 1, 50), 0);
  // A nonzero start shows that the call replaces the caller's transform instead of adding to it.
  RigidTransform motion(Vec3{7, 7, 7}, Quaternion{});
  ASSERT_EQ(model.GetRootMotion(&instance, &motion), 0);
  ExpectNear(motion.position, Vec3{0, 0, 5}, "root motion after the seek");
  EXPECT_EQ(model.ResetRootMotion(&instance), 0);
  ASSERT_EQ(model.GetRootMotion(&instance, &motion), 0);
  ExpectNear(motion.position, Vec3{0, 0, 0}, "root motion after a reset");
}

}  // namespace
}  // namespace qv::test
