// Every operation of the engine model interface that takes an engine object, given no object, an
// object of another kind, and a model instance without a model file.
#include <functional>
#include <string>

#include "engine/core/string/NameHash.h"
#include "engine/world/object/EngineObject.h"
#include "tests/model/interface/EngineModelTestSupport.h"

namespace qv::test {
namespace {

// Codes an operation gives for a model instance without a model file.
constexpr int32_t kNoModel = 73;

// One row of a table that drives two tests: the call is run on each bad object, where the test
// itself expects 60, and on an instance without a model, where the row's own code is expected. The
// name goes into the failure message, since a failing row would otherwise show only two numbers.
struct Op {
  const char* name;
  // Takes the interface as a parameter, so the same row runs against the client and the server
  // model; both must give the same code.
  std::function<int32_t(IEngineModel&, CEngineObject*)> call;
  // The two meanings must stay apart: a row with 0 here, such as SetRenderScalar, works without a
  // model file yet still has to refuse a null object with 60.
  int32_t withoutModel;  // the answer for a model instance without a model file
};

// Does nothing, but gives the node control rows a real function to pass. A null function is itself
// answered with 60, the code for a refused object, so passing null would hide which argument was
// refused.
void NodeController(ModelNodeControllerRecord& /*record*/, void* /*user*/) {}

// Builds the table afresh on each call. The lambdas capture nothing and pass fixed arguments that
// are valid apart from the object, so the code that comes back speaks for the object or its lack
// of a model. Most outputs are left unset because only the code is compared. An operation added to
// the interface needs a row here to be covered by both tests.
std::vector<Op> Operations() {
  // Static, because lambdas with no capture list may read a local at run time only if it has
  // static storage. The hash of a node's name is also the handle the node calls take.
  static const uint32_t root = ComputeNameHash("root");
  static const uint32_t walk = ComputeNameHash("walk");
  return {
      {"GetPieceCount",
       [](IEngineModel& m, CEngineObject* o) {
         // Starts at a value that is neither zero nor a plausible piece count, so finding 0
         // afterwards proves that the call wrote it.
         uint32_t c = 77;
         // The code is kept so that the count can be checked before returning. That check runs for
         // the bad objects as well as for the instance without a model, as each of them is a
         // refusal for this operation.
         const int32_t result = m.GetPieceCount(o, &c);
         EXPECT_EQ(c, 0u) << "a refusal clears the count";
         return result;
       },
       kNoModel},
      {"GetPiece", [](IEngineModel& m, CEngineObject* o) { int32_t p; return m.GetPiece(o, 0, &p); }, kNoModel},
      {"FindPiece", [](IEngineModel& m, CEngineObject* o) { int32_t p; return m.FindPiece(o, "body", &p); }, kNoModel},
      {"GetPieceName", [](IEngineModel& m, CEngineObject* o) { char b[8]; return m.GetPieceName(o, 0, b, 8); },
       kNoModel},
      {"SetPieceHidden", [](IEngineModel& m, CEngineObject* o) { return m.SetPieceHidden(o, 0, true); }, kNoModel},
      {"SetRenderScalar", [](IEngineModel& m, CEngineObject* o) { return m.SetRenderScalar(o, 1.0f); }, 0},
      {"GetNode", [](IEngineModel& m, CEngineObject* o) { uint32_t h; return m.GetNode(o, 0, &h); }, kNoModel},
      {"FindNode", [](IEngineModel& m, CEngineObject* o) { uint32_t h; return m.FindNode(o, "root", &h); }, kNoModel},
      {"GetNodeRemap", [](IEngineModel& m, CEngineObject* o) { uint32_t h; return m.GetNodeRemap(o, root, &h); },
       kNoModel},
      {"GetNodeName", [](IEngineModel& m, CEngineObject* o) { char b[8]; return m.GetNodeName(o, root, b, 8); },
       kNoModel},
      {"CheckNode", [](IEngineModel& m, CEngineObject* o) { uint32_t h; return m.CheckNode(o, root, &h); }, kNoModel},
      {"GetNodeTransform",
       [](IEngineModel& m, CEngineObject* o) { ScaledTransform t; return m.GetNodeTransform(o, root, &t, true); },
       kNoModel},
      {"GetNodeTransforms",
       [](IEngineModel& m, CEngineObject* o) {
         // The smallest batch, one handle and one transform; the count passed below has to match
         // both arrays.
         const uint32_t h[1] = {root};
         ScaledTransform t[1];
         return m.GetNodeTransforms(o, h, t, 1, true);
       },
       kNoModel},
      {"GetTrackerRootTransform",
       [](IEngineModel& m, CEngineObject* o) { RigidTransform t; return m.GetTrackerRootTransform(o, 255, &t); },
       kNoModel},
      {"GetNodeInverseBindTransform",
       [](IEngineModel& m, CEngineObject* o) { RigidTransform t; return m.GetNodeInverseBindTransform(o, root, &t); },
       kNoModel},
      {"GetNodePhysicsTransform",
       [](IEngineModel& m, CEngineObject* o) { RigidTransform t; return m.GetNodePhysicsTransform(o, root, &t); },
       kNoModel},
      {"GetRootNode", [](IEngineModel& m, CEngineObject* o) { uint32_t h; return m.GetRootNode(o, &h); }, kNoModel},
      {"GetNodeChildCount",
       [](IEngineModel& m, CEngineObject* o) { uint32_t c; return m.GetNodeChildCount(o, root, &c); }, kNoModel},
      {"GetNodeChild", [](IEngineModel& m, CEngineObject* o) { uint32_t h; return m.GetNodeChild(o, root, 0, &h); },
       kNoModel},
      {"GetNodeParent", [](IEngineModel& m, CEngineObject* o) { uint32_t h; return m.GetNodeParent(o, root, &h); },
       kNoModel},
      // Its own answer without a model.
      {"GetNodeCount", [](IEngineModel& m, CEngineObject* o) { uint32_t c; return m.GetNodeCount(o, &c); }, 1},
      {"GetNodeBindTransform",
       [](IEngineModel& m, CEngineObject* o) { RigidTransform t; return m.GetNodeBindTransform(o, root, &t); },
       kNoModel},
      {"AddNodeControl",
       [](IEngineModel& m, CEngineObject* o) { return m.AddNodeControl(o, root, &NodeController, nullptr, -1); },
       kNoModel},
      {"RemoveNodeControl",
       [](IEngineModel& m, CEngineObject* o) { return m.RemoveNodeControl(o, root, &NodeController, nullptr); },
       kNoModel},
      {"Update", [](IEngineModel& m, CEngineObject* o) { return m.Update(o, 0.1f); }, 0},
      {"GetAnimationCount", [](IEngineModel& m, CEngineObject* o) { uint32_t c; return m.GetAnimationCount(o, &c); },
       kNoModel},
      {"GetAnimation", [](IEngineModel& m, CEngineObject* o) { uint32_t h; return m.GetAnimation(o, 0, &h); },
       kNoModel},
      {"GetAnimationTransitionLength",
       [](IEngineModel& m, CEngineObject* o) { uint32_t t; return m.GetAnimationTransitionLength(o, walk, &t); },
       kNoModel},
      {"GetAnimationDims", [](IEngineModel& m, CEngineObject* o) { Vec3 d; return m.GetAnimationDims(o, walk, &d); },
       kNoModel},
      {"GetAnimationEndTime",
       [](IEngineModel& m, CEngineObject* o) { uint32_t t; return m.GetAnimationEndTime(o, walk, &t); }, kNoModel},
      {"GetAnimationKeyCount",
       [](IEngineModel& m, CEngineObject* o) { uint32_t c; return m.GetAnimationKeyCount(o, walk, &c); }, kNoModel},
      {"GetAnimationId", [](IEngineModel& m, CEngineObject* o) { uint32_t id; return m.GetAnimationId(o, walk, &id); },
       kNoModel},
      {"SampleNodeAtKeyByHandle",
       [](IEngineModel& m, CEngineObject* o) { RigidTransform t; return m.SampleNodeAtKeyByHandle(o, walk, root, 0, &t, true); },
       kNoModel},
      {"SampleNodeAtTimeByHandle",
       [](IEngineModel& m, CEngineObject* o) {
         RigidTransform t;
         return m.SampleNodeAtTimeByHandle(o, walk, root, 0, &t, true);
       },
       kNoModel},
      {"SampleNodeStartEndByHandle",
       [](IEngineModel& m, CEngineObject* o) {
         RigidTransform a, b;
         return m.SampleNodeStartEndByHandle(o, walk, root, &a, &b, true);
       },
       kNoModel},
      {"SampleRootAtKey",
       [](IEngineModel& m, CEngineObject* o) { RigidTransform t; return m.SampleRootAtKey(o, walk, 0, &t); }, kNoModel},
      {"SampleRootAtTime",
       [](IEngineModel& m, CEngineObject* o) { RigidTransform t; return m.SampleRootAtTime(o, walk, 0, &t); }, kNoModel},
      {"SampleRootStartEnd",
       [](IEngineModel& m, CEngineObject* o) {
         RigidTransform a, b;
         return m.SampleRootStartEnd(o, walk, &a, &b);
       },
       kNoModel},
      // Trackers live without a model: the built-in one is there, 7 is not.
      {"AddTracker", [](IEngineModel& m, CEngineObject* o) { return m.AddTracker(o, 7, true); }, 0},
      {"RemoveTracker", [](IEngineModel& m, CEngineObject* o) { return m.RemoveTracker(o, 7); }, 61},
      {"GetTrackerWeight", [](IEngineModel& m, CEngineObject* o) { float w; return m.GetTrackerWeight(o, 7, &w); }, 61},
      {"SetTrackerWeight", [](IEngineModel& m, CEngineObject* o) { return m.SetTrackerWeight(o, 7, 0.5f); }, 61},
      {"CopyTracker", [](IEngineModel& m, CEngineObject* o) { return m.CopyTracker(o, 255, 7); }, 61},
      {"FindAnimation", [](IEngineModel& m, CEngineObject* o) { uint32_t h; return m.FindAnimation(o, "walk", &h); },
       kNoModel},
      {"GetAnimationName",
       [](IEngineModel& m, CEngineObject* o) { char b[8]; return m.GetAnimationName(o, walk, b, 8); }, kNoModel},
      {"GetTrackerAnimation",
       [](IEngineModel& m, CEngineObject* o) { uint32_t h; return m.GetTrackerAnimation(o, 255, &h); }, 0},
      {"SetTrackerAnimation", [](IEngineModel& m, CEngineObject* o) { return m.SetTrackerAnimation(o, 255, walk, false); },
       1},
      {"IsTrackerAnimationPending", [](IEngineModel& m, CEngineObject* o) { return m.IsTrackerAnimationPending(o, 255); },
       87},
      {"RestartTracker", [](IEngineModel& m, CEngineObject* o) { return m.RestartTracker(o, 255); }, 0},
      {"IsTrackerLooping", [](IEngineModel& m, CEngineObject* o) { return m.IsTrackerLooping(o, 255); }, 86},
      {"SetTrackerLooping", [](IEngineModel& m, CEngineObject* o) { return m.SetTrackerLooping(o, 255, true); }, 0},
      {"IsTrackerPlaying", [](IEngineModel& m, CEngineObject* o) { return m.IsTrackerPlaying(o, 255); }, 87},
      {"SetTrackerPlaying", [](IEngineModel& m, CEngineObject* o) { return m.SetTrackerPlaying(o, 255, false); }, 0},
      {"GetTrackerKeyEndTime",
       [](IEngineModel& m, CEngineObject* o) { uint32_t t; return m.GetTrackerKeyEndTime(o, 255, &t); }, kNoModel},
      {"GetTrackerTime", [](IEngineModel& m, CEngineObject* o) { uint32_t t; return m.GetTrackerTime(o, 255, &t); }, 0},
      {"SetTrackerTime", [](IEngineModel& m, CEngineObject* o) { return m.SetTrackerTime(o, 255, 0); }, 0},
      {"SeekTracker", [](IEngineModel& m, CEngineObject* o) { return m.SeekTracker(o, 255, 0); }, 0},
      {"SetTrackerRate", [](IEngineModel& m, CEngineObject* o) { return m.SetTrackerRate(o, 255, 2.0f); }, 0},
      {"GetTrackerRate", [](IEngineModel& m, CEngineObject* o) { float r; return m.GetTrackerRate(o, 255, &r); }, 0},
      {"GetMaskCount", [](IEngineModel& m, CEngineObject* o) { uint32_t c; return m.GetMaskCount(o, &c); }, kNoModel},
      {"FindMask", [](IEngineModel& m, CEngineObject* o) { uint32_t h; return m.FindMask(o, "upper", &h); }, kNoModel},
      {"GetTrackerMask", [](IEngineModel& m, CEngineObject* o) { uint32_t h; return m.GetTrackerMask(o, 255, &h); }, 0},
      {"SetTrackerMask",
       [](IEngineModel& m, CEngineObject* o) { return m.SetTrackerMask(o, 255, ComputeNameHash("upper")); }, 1},
      {"FindPhysicsState",
       [](IEngineModel& m, CEngineObject* o) { int32_t s; return m.FindPhysicsState(o, "Ragdoll", &s); }, kNoModel},
      {"SetPhysicsState", [](IEngineModel& m, CEngineObject* o) { return m.SetPhysicsState(o, 0); }, kNoModel},
      {"GetPhysicsState", [](IEngineModel& m, CEngineObject* o) { int32_t s; return m.GetPhysicsState(o, &s); }, 0},
      {"GetPhysicsRootNode", [](IEngineModel& m, CEngineObject* o) { uint32_t h; return m.GetPhysicsRootNode(o, &h); },
       kNoModel},
      {"InvalidateNodes", [](IEngineModel& m, CEngineObject* o) { return m.InvalidateNodes(o); }, 0},
      {"InvalidateNode", [](IEngineModel& m, CEngineObject* o) { return m.InvalidateNode(o, root); }, kNoModel},
      {"NotifyOwner", [](IEngineModel& m, CEngineObject* o) { return m.NotifyOwner(o); }, 0},
      {"GetModelFileName", [](IEngineModel& m, CEngineObject* o) { char b[8]; return m.GetModelFileName(o, b, 8); }, 0},
      // Without a model there are no render strings (the server has none at all).
      {"GetRenderString", [](IEngineModel& m, CEngineObject* o) { char b[8]; return m.GetRenderString(o, 0, b, 8); },
       1},
      {"SetRenderString", [](IEngineModel& m, CEngineObject* o) { return m.SetRenderString(o, 0, "x"); }, 1},
      {"GetRootMotion", [](IEngineModel& m, CEngineObject* o) { RigidTransform t; return m.GetRootMotion(o, &t); }, 0},
      {"ResetRootMotion", [](IEngineModel& m, CEngineObject* o) { return m.ResetRootMotion(o); }, 0},
      {"SetMainTracker", [](IEngineModel& m, CEngineObject* o) { return m.SetMainTracker(o, 255); }, 0},
      {"HasAnimation", [](IEngineModel& m, CEngineObject* o) { return m.HasAnimation(o, walk); }, kNoModel},
      {"StartAnimating", [](IEngineModel& m, CEngineObject* o) { return m.StartAnimating(o, 10); }, 0},
      {"ClearStarted", [](IEngineModel& m, CEngineObject* o) { return m.ClearStarted(o); }, 0},
      {"SetAnimationFrozen", [](IEngineModel& m, CEngineObject* o) { return m.SetAnimationFrozen(o, true); }, 0},
  };
}

// The operations answering true or false: false for every bad object, and what they answer for an
// instance without a model.
struct Question {
  // Used in the failure message, as in the table of operations.
  const char* name;
  std::function<bool(IEngineModel&, CEngineObject*)> ask;
  // Needed because the answer is not false throughout: IsTrackerDone is true for an instance
  // without a model, while for a null object it must be false.
  bool withoutModel;
};

// The counterpart of Operations() for calls that return bool and so have no code to tell one
// refusal from another. Outputs are left unset, since only the returned bool is compared and
// nothing may be read from them after false.
std::vector<Question> Questions() {
  static const uint32_t walk = ComputeNameHash("walk");
  return {
      {"FindNextKeyString",
       [](IEngineModel& m, CEngineObject* o) {
         // Key index, time and string are passed as real pointers, so that a false answer cannot
         // come from a missing output.
         uint32_t k, t;
         const char* s;
         return m.FindNextKeyString(o, walk, 0, &k, &t, &s);
       },
       false},
      {"GetKey",
       [](IEngineModel& m, CEngineObject* o) {
         uint32_t t;
         const char* s;
         return m.GetKey(o, walk, 0, &t, &s);
       },
       false},
      // The built-in tracker without an animation is done.
      {"IsTrackerDone", [](IEngineModel& m, CEngineObject* o) { return m.IsTrackerDone(o, 255); }, true},
      {"IsAnimationDelta", [](IEngineModel& m, CEngineObject* o) {
         bool delta;
         return m.IsAnimationDelta(o, walk, &delta);
       },
       false},
  };
}

// Adds nothing to the fixture; it gives these tests a suite name of their own. Server(), Client(),
// Make(), owner_ and model_ are inherited.
class EngineModelObjectsTest : public EngineModelFixture {};

// Runs both tables over two interfaces and three bad objects, six passes in total. EXPECT rather
// than ASSERT is used so that one failing operation does not hide the ones after it.
TEST_F(EngineModelObjectsTest, NullAndWrongKindObjectsAreRefusedEverywhere) {
  CEngineObject plain;
  // Tied to the fixture's owner so that an operation which wrongly got past the kind check would
  // have an owner to reach, which the checks at the end of the test would show.
  plain.Init(&owner_, ObjectCreateParams{});
  // Differs from the plain object by the kind given at construction. It covers a kind whose name
  // is close to a model instance but which must be refused all the same.
  CEngineObject worldModelKind(kObjectKindWorldModel);
  for (const bool server : {false, true}) {
    IEngineModel& model = server ? Server() : Client();
    // The cast gives the braced list one element type. With a bare nullptr beside the object
    // pointers, the type of the list could not be deduced and the loop would not compile.
    for (CEngineObject* object : {static_cast<CEngineObject*>(nullptr), &plain, &worldModelKind}) {
      const std::string who = std::string(server ? "server, " : "client, ") +
                              (object == nullptr ? "null" : object == &plain ? "plain object" : "world-model kind");
      // The row's own code is not used here. AddTracker, for example, gives 0 on an instance
      // without a model but must give 60 for these objects.
      for (const Op& op : Operations()) EXPECT_EQ(op.call(model, object), 60) << who << ": " << op.name;
      for (const Question& q : Questions()) EXPECT_FALSE(q.ask(model, object)) << who << ": " << q.name;
    }
  }
  // A refusal must have no side effects. The tables include NotifyOwner, which on a real instance
  // raises movedNotes by one, so a count of 0 shows that it stopped before reaching the owner.
  EXPECT_TRUE(owner_.masks.empty());
  EXPECT_EQ(owner_.movedNotes, 0);
}

// Separates what needs a model file from what belongs to the instance itself. Node, piece and
// animation lookups mostly give 73, while tracker state, root motion and the switches work without
// a file.
TEST_F(EngineModelObjectsTest, AnInstanceWithoutAModelAnswersWithoutReadingOne) {
  for (const bool server : {false, true}) {
    IEngineModel& model = server ? Server() : Client();
    for (const Op& op : Operations()) {
      // A fresh instance per operation, so one's effect (a tracker added) does not meet the next.
      CModelInstance& bare = Make(nullptr);
      EXPECT_EQ(op.call(model, &bare), op.withoutModel) << (server ? "server: " : "client: ") << op.name;
    }
    // These rows get a fresh instance too, so an answer does not depend on the order of the table.
    for (const Question& q : Questions()) {
      CModelInstance& bare = Make(nullptr);
      EXPECT_EQ(q.ask(model, &bare), q.withoutModel) << (server ? "server: " : "client: ") << q.name;
    }
  }
}

// The reserved entries ignore their object: null and a real instance with a model must give the
// same answers. That sets them apart from the operations in the table, which answer null with 60.
TEST_F(EngineModelObjectsTest, ReservedSlotsGiveTheirFixedAnswers) {
  CModelInstance& instance = Make(model_);
  for (const bool server : {false, true}) {
    IEngineModel& model = server ? Server() : Client();
    // Both elements are cast because a null pointer and a CModelInstance pointer have different
    // types, and the list needs a single one.
    for (CEngineObject* object : {static_cast<CEngineObject*>(nullptr), static_cast<CEngineObject*>(&instance)}) {
      // A nonzero start makes the later check for 0 prove that the call cleared the output.
      uint32_t out = 5;
      EXPECT_EQ(model.Reserved8(object), 0);
      EXPECT_EQ(model.ReservedOp9(object, &out), 0);
      EXPECT_EQ(out, 0u);
      EXPECT_EQ(model.Reserved10(object, 1, 2), 1);
      // Set again because the earlier reserved call has already left it at 0, and the next check
      // would pass even if nothing were written.
      out = 5;
      EXPECT_EQ(model.ReservedOp11(object, 1, &out), 1);
      EXPECT_EQ(out, 0u);
      EXPECT_EQ(model.ReservedOp12(object, 1, 2, 3), 1);
      EXPECT_EQ(model.ReservedOp31(object, 1), 0);
    }
    // The one answer here that differs between the two sides, which also confirms that the loop
    // really switches from one interface to the other.
    EXPECT_STREQ(model.GetClassName(), server ? "CZTModelServer" : "CZTModelClient");
  }
}

}  // namespace
}  // namespace qv::test
