// Result codes and change notifications of the engine model interface, run against both
// registered implementations; every operation with a null or wrong-kind object; instances without
// a model.
#include <cmath>
#include <functional>
#include <limits>

#include "engine/animation/tracker/AnimationTracker.h"
#include "engine/world/object/EngineObject.h"
#include "tests/model/interface/EngineModelTestSupport.h"

namespace qv::test {
namespace {

// Checks what the client and server models answer, how many changes the owner hears of, and what
// state the instance is left in. The work is table driven: each row holds optional preparation,
// one call through the interface, the code and report count expected of either side, and an
// optional look at the instance. The test walks the whole table once per side and gives every row
// a new instance. Reports gather in the fixture's single owner_, so that list must be emptied
// before a row's call and read straight after it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Used with both signs: the weight row passes -kInf, the rate row +kInf. kNaN needs rows of its
// own because it compares false with every number, so a check written as "below the minimum or
// above the maximum" would let it through.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Rows that need another id choose one that differs from this: 9 stands for an absent tracker,
// while 2 to 31 and 40 are added or tried by the rows themselves.
constexpr uint8_t kTracker = 1;  // the tracker every row's instance has, on "walk"

using Act = std::function<int32_t(IEngineModel&, CModelInstance&)>;
using Prepare = std::function<void(CModelInstance&)>;
using Check = std::function<void(CModelInstance&)>;

// One case, filled by position, so the order of the fields is the order of the columns in the
// table. The same row serves both sides, which is why its functions take the model as an argument
// and keep no state between runs.
struct Row {
  const char* name;
  // Acts on the instance directly rather than through the interface under test; whatever it causes
  // to be reported is thrown away before act runs.
  Prepare prepare;  // may be empty
  // Its return value is what gets compared with the code. Calls that need an output variable or a
  // first step wrap them in the lambda and return the code of the last call.
  Act act;
  // The two codes are equal in nearly all rows. They part where the sides answer differently, such
  // as 60 against 1 for setting the animation of a missing tracker.
  int32_t clientCode;
  int32_t serverCode;
  // Counts calls to NotifyObjectChanged, not the flags inside them. In the rows named "same ..."
  // this is 1 and serverNotes is 0, because the client reports a value that did not change and the
  // server skips it.
  size_t clientNotes;
  size_t serverNotes;
  // Runs after the codes and reports have been compared, so calls made here cannot disturb the
  // counts.
  Check check;  // may be empty
};

// Adds the ids first to last, both included. A failed ASSERT leaves this helper only; the calling
// row still goes on to its act.
void AddTrackers(CModelInstance& instance, uint8_t first, uint8_t last) {
  // The counter is wider than the uint8_t bounds, so the loop would end even with last at 255,
  // where an 8-bit counter would wrap to 0. For the limit rows: the built-in tracker, tracker 1
  // and ids 2 to 30 make 31, so id 31 is the 32nd; with 2 to 31 added there are 32 and id 40 is
  // one too many.
  for (uint32_t id = first; id <= last; ++id) ASSERT_NE(instance.AddTracker(id), nullptr);
}

// The answer, or -1 when the call changed the instance's frame state (a render update queued or
// the tracker moved).
int32_t Untouched(CModelInstance& instance, const std::function<int32_t()>& call) {
  const uint32_t renders = instance.RenderUpdatesQueued();
  // Needs tracker 1 to exist, as the pointer is used unchecked; no row that goes through here
  // removes it.
  const uint32_t time = instance.FindTracker(kTracker)->Time();
  // Must stand between the two readings, since the comparison below is with the values taken
  // before it.
  const int32_t result = call();
  // A -1 hides the call's own code, so a row expecting 0 proves both success and no change. The
  // 0.016 s row (16 ms) expects -1 to show the opposite: there the update does take effect.
  return instance.RenderUpdatesQueued() == renders && instance.FindTracker(kTracker)->Time() == time ? result : -1;
}

// The fixture is built once for the whole table, so its owner and its list of instances are shared
// by all rows of both passes.
class EngineModelResultsTest : public EngineModelFixture {
 protected:
  // An instance of the rig with tracker 1 on "walk" at its start (and so its dimensions set),
  // nothing reported yet.
  CModelInstance& Fresh() {
    // The instance stays in the fixture's list until TearDown, which clears the list before it
    // releases the model.
    CModelInstance& instance = Make(model_);
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function returning
    // void.
    EXPECT_NE(instance.AddTracker(kTracker), nullptr);
    // Goes through the client even when a server row follows; this is only setup. The last
    // argument is false so that no cross-fade is left waiting, which the "no cross-fade pending"
    // row relies on.
    EXPECT_EQ(Client().SetTrackerAnimation(&instance, kTracker, Hash("walk"), false), 0);
    // The animation call above reports to the owner, and that report must not be counted as a
    // row's.
    owner_.masks.clear();
    return instance;
  }
};

TEST_F(EngineModelResultsTest, CodesAndNotificationsOnBothSides) {
  const uint32_t walk = Hash("walk");
  // Builds a check for an exact weight. The expected value is captured by copy because the check
  // runs long after this call has returned. No tolerance is needed: an accepted weight must come
  // back as the same float, and a refused one must leave the starting 1.0.
  const auto weightIs = [](float expected) {
    return [expected](CModelInstance& i) { EXPECT_EQ(i.FindTracker(kTracker)->Weight(), expected); };
  };
  // Columns: name, prepare, act, client code, server code, client reports, server reports, check.
  // Refused calls expect 0 reports on both sides. "weight unchanged" differs from the other
  // unchanged setters in that the client stays silent too.
  const std::vector<Row> rows = {
      // ---- Trackers ----
      {"add 255", {}, [](IEngineModel& m, CModelInstance& i) { return m.AddTracker(&i, 255, true); }, 62, 62, 0, 0, {}},
      {"add an id in use", {}, [](IEngineModel& m, CModelInstance& i) { return m.AddTracker(&i, kTracker, true); }, 62,
       62, 0, 0, {}},
      {"32nd tracker accepted", [](CModelInstance& i) { AddTrackers(i, 2, 30); },
       [](IEngineModel& m, CModelInstance& i) { return m.AddTracker(&i, 31, true); }, 0, 0, 1, 1,
       [](CModelInstance& i) { EXPECT_EQ(i.GetTrackerCount(), 32u); }},
      {"33rd tracker refused", [](CModelInstance& i) { AddTrackers(i, 2, 31); },
       [](IEngineModel& m, CModelInstance& i) { return m.AddTracker(&i, 40, true); }, 71, 71, 0, 0,
       [](CModelInstance& i) { EXPECT_EQ(i.FindTracker(40), nullptr); }},
      {"unannounced tracker stays local", {},
       [](IEngineModel& m, CModelInstance& i) { return m.AddTracker(&i, 7, false); }, 0, 0, 0, 0,
       [](CModelInstance& i) { EXPECT_NE(i.FindTracker(7)->Flags() & AnimationTracker::kLocalOnly, 0); }},
      {"remove 255", {}, [](IEngineModel& m, CModelInstance& i) { return m.RemoveTracker(&i, 255); }, 60, 60, 0, 0, {}},
      {"remove an absent id", {}, [](IEngineModel& m, CModelInstance& i) { return m.RemoveTracker(&i, 9); }, 61, 61, 0,
       0, {}},
      {"remove", {}, [](IEngineModel& m, CModelInstance& i) { return m.RemoveTracker(&i, kTracker); }, 0, 0, 1, 1,
       [](CModelInstance& i) { EXPECT_EQ(i.FindTracker(kTracker), nullptr); }},

      // ---- Weights: -1 <= w < 2, finite ----
      {"weight 2.0", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerWeight(&i, kTracker, 2.0f); },
       60, 60, 0, 0, weightIs(1.0f)},
      {"weight 1.99 stored", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerWeight(&i, kTracker, 1.99f); }, 0, 0, 1, 1,
       weightIs(1.99f)},
      {"weight -1 stored", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerWeight(&i, kTracker, -1.0f); }, 0, 0, 1, 1,
       weightIs(-1.0f)},
      {"weight below -1", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerWeight(&i, kTracker, -1.001f); }, 60, 60, 0, 0,
       weightIs(1.0f)},
      {"weight NaN", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerWeight(&i, kTracker, kNaN); }, 60,
       60, 0, 0, weightIs(1.0f)},
      {"weight infinite", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerWeight(&i, kTracker, -kInf); }, 60, 60, 0, 0,
       weightIs(1.0f)},
      {"weight unchanged", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerWeight(&i, kTracker, 1.0f); }, 0, 0, 0, 0, {}},
      {"weight of 255", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerWeight(&i, 255, 0.5f); }, 60,
       60, 0, 0, {}},
      {"weight of an absent id", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerWeight(&i, 9, 0.5f); }, 61, 61, 0, 0, {}},
      {"read the weight of 255", {},
       [](IEngineModel& m, CModelInstance& i) {
         float w = 0;
         return m.GetTrackerWeight(&i, 255, &w);
       },
       60, 60, 0, 0, {}},

      // ---- Rates: finite, negative stored as 0 ----
      {"rate -1 stored as 0", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerRate(&i, kTracker, -1.0f); }, 0, 0, 1, 1,
       [](CModelInstance& i) { EXPECT_EQ(i.FindTracker(kTracker)->Rate(), 0.0f); }},
      {"rate infinite", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerRate(&i, kTracker, kInf); },
       60, 60, 0, 0, [](CModelInstance& i) { EXPECT_EQ(i.FindTracker(kTracker)->Rate(), 1.0f); }},
      {"rate NaN", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerRate(&i, kTracker, kNaN); }, 60, 60,
       0, 0, {}},
      {"rate of a missing tracker", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerRate(&i, 9, 2.0f); }, 60, 60, 0, 0, {}},
      {"same rate", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerRate(&i, kTracker, 1.0f); }, 0, 0,
       1, 0, {}},
      {"negative rate onto a stopped one", [](CModelInstance& i) { i.FindTracker(kTracker)->SetRate(0.0f); },
       [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerRate(&i, kTracker, -3.0f); }, 0, 0, 1, 0, {}},

      // ---- Pieces ----
      {"hide a piece twice",
       {},
       [](IEngineModel& m, CModelInstance& i) {
         // This first hide succeeds and makes the single report the row expects; the second one
         // adds none.
         EXPECT_EQ(m.SetPieceHidden(&i, 1, true), 0);
         // Code 70 says the piece was already in the wanted state. The check then expects 2, which
         // is bit 1 for piece 1, so the repeat did not flip it back.
         return m.SetPieceHidden(&i, 1, true);
       },
       70,
       70,
       1,
       1,
       [](CModelInstance& i) { EXPECT_EQ(i.HiddenPieces(), 2u); }},
      {"show a shown piece", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetPieceHidden(&i, 0, false); }, 70,
       70, 0, 0, {}},
      {"piece -1", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetPieceHidden(&i, -1, true); }, 61, 61, 0, 0,
       [](CModelInstance& i) { EXPECT_EQ(i.HiddenPieces(), 0u); }},
      {"piece beyond the model's", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetPieceHidden(&i, 2, true); }, 61, 61, 0, 0, {}},
      {"piece 64", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetPieceHidden(&i, 64, true); }, 61, 61, 0, 0,
       {}},

      // ---- Setters the server skips when unchanged ----
      // A new tracker loops but does not play until told to.
      {"same playing", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerPlaying(&i, kTracker, false); },
       0, 0, 1, 0, {}},
      {"playing changed", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerPlaying(&i, kTracker, true); }, 0, 0, 1, 1,
       [](CModelInstance& i) { EXPECT_TRUE(i.FindTracker(kTracker)->IsPlaying()); }},
      {"same looping", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerLooping(&i, kTracker, true); },
       0, 0, 1, 0, {}},
      {"looping changed", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerLooping(&i, kTracker, false); }, 0, 0, 1, 1,
       [](CModelInstance& i) { EXPECT_FALSE(i.FindTracker(kTracker)->IsLooping()); }},
      {"same time", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerTime(&i, kTracker, 0); }, 0, 0, 1,
       0, {}},
      {"time changed", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerTime(&i, kTracker, 60); }, 0, 0,
       1, 1, [](CModelInstance& i) { EXPECT_EQ(i.FindTracker(kTracker)->Time(), 60u); }},
      {"same mask", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerMask(&i, kTracker, kModelNoHandle); },
       0, 0, 1, 0, {}},
      {"mask changed", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerMask(&i, kTracker, Hash("upper")); }, 0, 0, 1, 1,
       [this](CModelInstance& i) {
         // Read back through the client in both passes, so the server pass also shows that the two
         // models work on the same instance state.
         uint32_t mask = 0;
         EXPECT_EQ(Client().GetTrackerMask(&i, kTracker, &mask), 0);
         EXPECT_EQ(mask, Hash("upper"));
       }},
      {"unknown mask", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerMask(&i, kTracker, Hash("arms")); },
       1, 1, 0, 0, {}},
      {"same animation",
       {},
       [walk](IEngineModel& m, CModelInstance& i) { return m.SetTrackerAnimation(&i, kTracker, walk, false); },
       0,
       0,
       1,
       0,
       {}},
      {"animation changed", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerAnimation(&i, kTracker, Hash("turn"), false); }, 0,
       0, 1, 1, [](CModelInstance& i) { EXPECT_EQ(i.FindTracker(kTracker)->AnimationHandle(), Hash("turn")); }},
      {"unknown animation", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetTrackerAnimation(&i, kTracker, Hash("fly"), false); }, 1,
       1, 0, 0, {}},
      // The client refuses a missing tracker itself; the server's instance refuses it.
      {"animation of a missing tracker",
       {},
       [walk](IEngineModel& m, CModelInstance& i) { return m.SetTrackerAnimation(&i, 9, walk, false); },
       60,
       1,
       0,
       0,
       {}},
      {"same physics state", [](CModelInstance& i) { i.SetPhysicsState(0); },
       [](IEngineModel& m, CModelInstance& i) { return m.SetPhysicsState(&i, 0); }, 0, 0, 1, 0, {}},
      // The server also reports the scale's bit, whose record carries the state to remote clients.
      {"physics state changed", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetPhysicsState(&i, 1); }, 0, 0,
       1, 2, [](CModelInstance& i) { EXPECT_EQ(i.GetPhysicsState(), 1); }},
      {"physics state -2", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetPhysicsState(&i, -2); }, 61, 61, 0,
       0, {}},
      {"physics state past the states", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetPhysicsState(&i, 2); }, 61, 61, 0, 0, {}},

      // ---- Update: whole milliseconds of at least 1, nothing else ----
      {"update 0.0004 s", {},
       [](IEngineModel& m, CModelInstance& i) { return Untouched(i, [&] { return m.Update(&i, 0.0004f); }); }, 0, 0, 0,
       0, {}},
      {"update -1 s", {},
       [](IEngineModel& m, CModelInstance& i) { return Untouched(i, [&] { return m.Update(&i, -1.0f); }); }, 0, 0, 0, 0,
       {}},
      {"update NaN s", {},
       [](IEngineModel& m, CModelInstance& i) { return Untouched(i, [&] { return m.Update(&i, kNaN); }); }, 0, 0, 0, 0,
       {}},
      {"update 1e30 s", {},
       [](IEngineModel& m, CModelInstance& i) { return Untouched(i, [&] { return m.Update(&i, 1e30f); }); }, 0, 0, 0, 0,
       {}},
      {"update 5e6 s (past 2^32 ms)", {},
       [](IEngineModel& m, CModelInstance& i) { return Untouched(i, [&] { return m.Update(&i, 5e6f); }); }, 0, 0, 0, 0,
       {}},
      {"update 0.016 s renders", {},
       [](IEngineModel& m, CModelInstance& i) { return Untouched(i, [&] { return m.Update(&i, 0.016f); }); }, -1, -1,
       0, 0, {}},

      // ---- Render strings: the client's alone ----
      {"read a render string", {},
       [](IEngineModel& m, CModelInstance& i) {
         // Only the code is compared, not the text. The client answers 0 and the server 1 for the
         // same call.
         char buffer[8];
         return m.GetRenderString(&i, 1, buffer, sizeof(buffer));
       },
       0, 1, 0, 0, {}},
      {"set a render string without a render object", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetRenderString(&i, 0, "gold"); }, 1, 1, 0, 0, {}},
      {"render string past the count", {},
       [](IEngineModel& m, CModelInstance& i) { return m.SetRenderString(&i, 2, "gold"); }, 1, 1, 0, 0, {}},

      // ---- Others ----
      {"child past the children", {},
       [](IEngineModel& m, CModelInstance& i) {
         // The rig's root has two children, arm and leg, at indices 0 and 1, so 2 is the first
         // index past the end.
         uint32_t child = 0;
         return m.GetNodeChild(&i, Hash("root"), 2, &child);
       },
       61, 61, 0, 0, {}},
      {"child of a socket", {},
       [](IEngineModel& m, CModelInstance& i) {
         // Index 0 is the lowest there is, so the refusal comes from the node: "tip" is a socket,
         // and the answer is 1 rather than the 61 given for a bad index.
         uint32_t child = 0;
         return m.GetNodeChild(&i, Hash("tip"), 0, &child);
       },
       1, 1, 0, 0, {}},
      {"remap to no bone", {},
       [](IEngineModel& m, CModelInstance& i) {
         // leg is bone 2, and entry 2 of the rig's bone table is 9, while the rig has just four
         // bones, 0 to 3.
         uint32_t out = 0;
         return m.GetNodeRemap(&i, Hash("leg"), &out);
       },
       61, 61, 0, 0, {}},
      {"main tracker absent", {}, [](IEngineModel& m, CModelInstance& i) { return m.SetMainTracker(&i, 9); }, 61, 61, 0,
       0, {}},
      {"copy from an absent tracker", {},
       [](IEngineModel& m, CModelInstance& i) { return m.CopyTracker(&i, 9, kTracker); }, 61, 61, 0, 0, {}},
      {"copy", [](CModelInstance& i) { i.AddTracker(2); },
       [](IEngineModel& m, CModelInstance& i) { return m.CopyTracker(&i, kTracker, 2); }, 0, 0, 1, 1,
       [](CModelInstance& i) { EXPECT_EQ(i.FindTracker(2)->AnimationHandle(), Hash("walk")); }},
      {"seek a missing tracker", {}, [](IEngineModel& m, CModelInstance& i) { return m.SeekTracker(&i, 9, 10); }, 60,
       60, 0, 0, {}},
      {"seek", {}, [](IEngineModel& m, CModelInstance& i) { return m.SeekTracker(&i, kTracker, 70); }, 0, 0, 1, 1,
       [](CModelInstance& i) { EXPECT_EQ(i.FindTracker(kTracker)->Time(), 70u); }},
      {"restart", [](CModelInstance& i) { i.FindTracker(kTracker)->SetTime(80); },
       [](IEngineModel& m, CModelInstance& i) { return m.RestartTracker(&i, kTracker); }, 0, 0, 1, 1,
       [](CModelInstance& i) { EXPECT_EQ(i.FindTracker(kTracker)->Time(), 0u); }},
      {"cross-fade pending", [](CModelInstance& i) { i.SetTrackerAnimation(kTracker, Hash("turn"), true); },
       [](IEngineModel& m, CModelInstance& i) { return m.IsTrackerAnimationPending(&i, kTracker); }, 86, 86, 0, 0, {}},
      {"no cross-fade pending", {},
       [](IEngineModel& m, CModelInstance& i) { return m.IsTrackerAnimationPending(&i, kTracker); }, 87, 87, 0, 0, {}},
      {"has no such animation", {}, [](IEngineModel& m, CModelInstance& i) { return m.HasAnimation(&i, Hash("fly")); },
       73, 73, 0, 0, {}},
      {"find an absent animation", {},
       [](IEngineModel& m, CModelInstance& i) {
         // The same missing clip gives a different code per operation: 60 here by name, 73 from
         // HasAnimation and 1 from SetTrackerAnimation.
         uint32_t handle = 0;
         return m.FindAnimation(&i, "fly", &handle);
       },
       60, 60, 0, 0, {}},
  };

  for (const bool server : {false, true}) {
    IEngineModel& model = server ? Server() : Client();
    for (const Row& row : rows) {
      // All rows fail on the same few lines below, so the side and the row's name are what tell a
      // failure apart.
      SCOPED_TRACE(std::string(server ? "server: " : "client: ") + row.name);
      // A new instance per row keeps one row's changes, such as a removed tracker or a hidden
      // piece, from reaching the next.
      CModelInstance& instance = Fresh();
      // Calling an empty std::function throws, hence the test here and before check.
      if (row.prepare) row.prepare(instance);
      // Fresh has already emptied the list, but prepare may have filled it again, for instance by
      // starting a cross-fade.
      owner_.masks.clear();
      EXPECT_EQ(row.act(model, instance), server ? row.serverCode : row.clientCode);
      // Must come after act and before check. Only the number of reports is compared; changing the
      // physics state, for example, gives 1 on the client and 2 on the server.
      EXPECT_EQ(owner_.masks.size(), server ? row.serverNotes : row.clientNotes);
      if (row.check) row.check(instance);
    }
  }
}

}  // namespace
}  // namespace qv::test
