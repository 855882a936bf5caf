// The custom-draw path: the frame memory's flip, the list, the collection pass (recently drawn,
// always-update, owner notices, clamped reports), the draw with its stamp, and the two-pass draw
// around an occlusion-query slot.
#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/customdraw/CustomDrawInvoke.h"
#include "engine/render/customdraw/CustomDrawMemory.h"
#include "engine/render/dynamic/DynamicBufferManager.h"
#include "modules/console/ConsoleRepository.h"
#include "tests/render/dynamic/NullRenderDevice.h"

namespace qv::test {
namespace {

// Records what the collection and the draws asked of it; reports what it is told to.
class RecordingCallback final : public ICustomDrawCallback {
 public:
  // The update is recorded before anything else, so `updates` keeps the call order whatever
  // follows. The stamp goes into the draw data handed in for this frame, where a later `Draw`
  // reads it back, which ties a draw to the update that prepared it. The unlink comes last and
  // runs while `Collect` is still walking the list. `memory` must be set whenever `unlinkDuring`
  // is, as it is used without a check.
  void Update(const CustomDrawUpdate& update, CustomDrawUse& use) override {
    updates.push_back(update);
    use.bytes = reportBytes;
    use.objects = reportObjects;
    if (update.drawData != nullptr) update.drawData->words[0] = stampWord;
    if (unlinkDuring != nullptr) memory->Unlink(*unlinkDuring);
  }
  // Copies the word out of the draw data at once, so the record keeps what this draw saw even when
  // a later update writes to the same slot. `onDraw` then lets a test look at the device state
  // while the draw is still running.
  void Draw(IDynamicBuffers& buffers, const Vec3& eye, const CustomDrawData& data) override {
    draws.push_back({&buffers, eye, data.words[0]});
    if (onDraw) onDraw();
  }

  struct DrawSeen {
    IDynamicBuffers* buffers;
    Vec3 eye;
    uint32_t word;
  };
  std::vector<CustomDrawUpdate> updates;
  std::vector<DrawSeen> draws;
  uint32_t reportBytes = 0;
  // With 1 as the default, the total that `Collect` returns equals the number of callbacks
  // updated, which the table test relies on.
  uint32_t reportObjects = 1;
  uint32_t stampWord = 0;
  CustomDrawObject* unlinkDuring = nullptr;
  CCustomDrawMemory* memory = nullptr;
  // May stay empty: `Draw` tests it first, and calling an empty std::function would throw.
  std::function<void()> onDraw;
};

// Keeps the notices in call order, so a test can tell index 0 before 1 from the reverse, and a
// repeated notice from a single one.
class RecordingOwner final : public ICustomDrawOwner {
 public:
  void OnNotDrawnRecently(uint32_t index) override { notices.push_back(index); }
  std::vector<uint32_t> notices;
};

// Listens to the process-wide console repository for as long as it lives. The destructor has to
// take the sink out again, or the repository would be left with a pointer to a dead object. Output
// in other colours is dropped, so `warnings.size()` counts warnings alone.
class WarningCapture final : public IConsoleOutputSink {
 public:
  WarningCapture() { GetConsoleRepository().AddOutputSink(this); }
  ~WarningCapture() { GetConsoleRepository().RemoveOutputSink(this); }
  void OnConsoleOutput(uint32_t colour, const char* text) override {
    if (colour == kConsoleColourWarning) warnings.emplace_back(text);
  }
  std::vector<std::string> warnings;
};

// One object for the whole file, since the collection test checks that the address given to
// `Collect` is the one that arrives in the update.
const RigidTransform kView;

// Game frame `frames` after as many flips (no render thread: each flip's post runs at once).
void FlipTimes(CCustomDrawMemory& memory, uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i) memory.Flip();
}

// An enabled object is updated when its last draw lies 1 to 5 frames back. A distance of 0 falls
// outside that window just as 6 does. Always-update lifts the window but not the need for the
// enabled flag. Owner notices depend on the distance and the notify flags, and go out whether or
// not the object is enabled.
TEST(CustomDrawCollectTest, RecentDrawsFlagsAndOwnerNotices) {
  struct Case {
    const char* name;
    uint8_t flags;
    uint32_t framesAgo;  // last draw = current game frame - this
    bool updated;
    std::vector<uint32_t> notices;
  };
  const std::vector<Case> cases = {
      {"drawn last frame", kCustomDrawEnabled, 1, true, {}},
      {"drawn 5 frames ago", kCustomDrawEnabled, 5, true, {}},
      {"drawn 6 frames ago", kCustomDrawEnabled, 6, false, {}},
      {"stamped with the current frame itself", kCustomDrawEnabled, 0, false, {}},
      {"6 frames ago with always-update", kCustomDrawEnabled | kCustomDrawAlwaysUpdate, 6, true, {}},
      {"always-update but not enabled", kCustomDrawAlwaysUpdate, 1, false, {}},
      {"notify 0", kCustomDrawNotifyOwner0, 6, false, {0}},
      {"notify 1 while enabled", kCustomDrawEnabled | kCustomDrawNotifyOwner1, 6, false, {1}},
      {"notify both", kCustomDrawNotifyOwner0 | kCustomDrawNotifyOwner1, 9, false, {0, 1}},
      {"drawn recently: no notice", kCustomDrawNotifyOwner0 | kCustomDrawNotifyOwner1, 2, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new memory for each case starts at frame 0 with an empty list, so no stamp or link carries
    // over from the case before.
    CCustomDrawMemory memory;
    ASSERT_TRUE(memory.Allocate(256));
    FlipTimes(memory, 3);  // frame 3: "6 frames ago" wraps below 0 as unsigned numbers do
    RecordingCallback callback;
    RecordingOwner owner;
    CustomDrawObject object;
    object.flags = c.flags;
    object.callback = &callback;
    object.owner = &owner;
    object.userData = &owner;
    // At frame 3 with 6 frames ago this stores 3 - 6 = 0xFFFFFFFD, and 3 - 0xFFFFFFFD gives 6
    // again in 32 bits. The age therefore has to be taken as an unsigned difference; comparing the
    // two frame numbers directly would put this draw in the future.
    object.lastDrawFrame = memory.GetGameFrame() - c.framesAgo;
    memory.Link(object);
    EXPECT_EQ(memory.Collect(kView), c.updated ? 1u : 0u);
    ASSERT_EQ(callback.updates.size(), c.updated ? 1u : 0u);
    if (c.updated) {
      const CustomDrawUpdate& u = callback.updates[0];
      EXPECT_EQ(u.object, &object);
      EXPECT_EQ(u.userData, &owner);
      EXPECT_EQ(u.view, &kView);
      // An update alone does not mean a recent draw: the always-update case at 6 frames is updated
      // with this flag false.
      EXPECT_EQ(u.drawnRecently, c.framesAgo >= 1 && c.framesAgo <= 5);
      EXPECT_EQ(u.position, memory.GetBuffer(memory.GetCurrentIndex()));
      EXPECT_EQ(u.bytesLeft, 256u);
      // The draw data is picked by the same index as the frame buffer, so an update writes the
      // slot of its own frame and leaves the other one alone.
      EXPECT_EQ(u.drawData, &object.drawData[memory.GetCurrentIndex()]);
    }
    EXPECT_EQ(owner.notices, c.notices);
    // The list runs through the objects themselves, and `object` is destroyed before `memory`, so
    // it has to leave the list first.
    memory.Unlink(object);
  }
}

// Traces 100 bytes through five callbacks. Two reports of 40 bring the position to 80 with 20
// left. The report of 0xFFFFFFFF is cut to those 20, so the position stops at 100 and does not
// wrap. The report of 41 then finds 0 bytes left and adds nothing, and the last callback is still
// called with no room.
TEST(CustomDrawCollectTest, PositionsAdvanceAndOverReportsAreClamped) {
  WarningCapture capture;
  CCustomDrawMemory memory;
  ASSERT_TRUE(memory.Allocate(100));
  memory.Flip();
  struct Row {
    uint32_t reported;
    uint32_t positionExpected;  // offset given to the callback
    uint32_t leftExpected;
  };
  // Linked last first: the collection meets them in this order.
  const Row rows[] = {{40, 0, 100}, {40, 40, 60}, {0xFFFFFFFFu, 80, 20}, {41, 100, 0}, {0, 100, 0}};
  std::vector<RecordingCallback> callbacks(std::size(rows));
  std::vector<CustomDrawObject> objects(std::size(rows));
  // The test comes before the decrement, so the body sees 4 down to 0 and the unsigned counter
  // ends the loop without wrapping into it.
  for (size_t i = std::size(rows); i-- > 0;) {
    callbacks[i].reportBytes = rows[i].reported;
    callbacks[i].reportObjects = 2;
    objects[i].flags = kCustomDrawEnabled | kCustomDrawAlwaysUpdate;
    objects[i].callback = &callbacks[i];
    memory.Link(objects[i]);
  }
  // Five callbacks reporting 2 objects each; cutting their bytes does not cut their object counts.
  EXPECT_EQ(memory.Collect(kView), 10u);
  uint8_t* base = memory.GetBuffer(memory.GetCurrentIndex());
  for (size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    ASSERT_EQ(callbacks[i].updates.size(), 1u);
    EXPECT_EQ(callbacks[i].updates[0].position, base + rows[i].positionExpected);
    EXPECT_EQ(callbacks[i].updates[0].bytesLeft, rows[i].leftExpected);
  }
  EXPECT_EQ(memory.GetUsedBytes(), 100u);
  // Two over-reports, one warning.
  EXPECT_EQ(capture.warnings.size(), 1u);

  // A second view of the same frame goes on from there; the next frame starts again at 0 in the
  // other buffer.
  EXPECT_EQ(memory.Collect(kView), 20u);
  memory.Flip();
  EXPECT_EQ(memory.GetUsedBytes(), 0u);
  EXPECT_EQ(memory.GetObjectCount(), 0u);
  EXPECT_NE(memory.GetBuffer(memory.GetCurrentIndex()), base);
  // Only the first callback's record is emptied, because only that one is counted again below.
  callbacks[0].updates.clear();
  memory.Collect(kView);
  ASSERT_EQ(callbacks[0].updates.size(), 1u);
  EXPECT_EQ(callbacks[0].updates[0].position, memory.GetBuffer(memory.GetCurrentIndex()));
  // `objects` is destroyed before `memory`, so none of them may still be linked at the end of the
  // test.
  for (CustomDrawObject& object : objects) memory.Unlink(object);
}

// Having no memory does not skip the callback: it is updated with a null position and 0 bytes
// left, so a callback must check its room before writing. The reported 8 bytes are cut to 0.
TEST(CustomDrawCollectTest, WithoutMemoryCallbacksGetNoRoom) {
  CCustomDrawMemory memory;
  RecordingCallback callback;
  callback.reportBytes = 8;
  CustomDrawObject object;
  object.flags = kCustomDrawEnabled | kCustomDrawAlwaysUpdate;
  object.callback = &callback;
  memory.Link(object);
  memory.Collect(kView);
  ASSERT_EQ(callback.updates.size(), 1u);
  EXPECT_EQ(callback.updates[0].position, nullptr);
  EXPECT_EQ(callback.updates[0].bytesLeft, 0u);
  EXPECT_EQ(memory.GetUsedBytes(), 0u);
  memory.Unlink(object);
}

TEST(CustomDrawListTest, MostRecentFirstAndSafeUnlinks) {
  CCustomDrawMemory memory;
  CustomDrawObject a, b, c;
  memory.Link(a);
  memory.Link(b);
  memory.Link(c);
  memory.Link(b);  // already linked: stays where it is
  // Follows `next` from the first object, so the result shows front to back what a collection
  // would visit.
  auto order = [&memory] {
    std::vector<CustomDrawObject*> seen;
    for (CustomDrawObject* o = memory.GetFirst(); o != nullptr; o = o->next) seen.push_back(o);
    return seen;
  };
  EXPECT_EQ(order(), (std::vector<CustomDrawObject*>{&c, &b, &a}));
  memory.Unlink(b);
  memory.Unlink(b);  // not linked: nothing
  EXPECT_EQ(order(), (std::vector<CustomDrawObject*>{&c, &a}));

  // An object leaving the list from its own update does not cut the collection short.
  RecordingCallback first, second;
  first.memory = &memory;
  first.unlinkDuring = &c;
  // Neither object has been drawn, so always-update is what gets both collected here.
  c.flags = a.flags = kCustomDrawEnabled | kCustomDrawAlwaysUpdate;
  c.callback = &first;
  a.callback = &second;
  // `c` stands first and unlinks itself inside its own callback, yet `a` must still be reached.
  // The walk therefore cannot rely on the links of `c` after the callback returns.
  memory.Collect(kView);
  EXPECT_EQ(first.updates.size(), 1u);
  EXPECT_EQ(second.updates.size(), 1u);
  EXPECT_EQ(order(), (std::vector<CustomDrawObject*>{&a}));
  memory.Unlink(a);
  EXPECT_EQ(memory.GetFirst(), nullptr);
}

TEST(CustomDrawInvokeTest, DrawReadsItsFramesDataAndStampsTheObject) {
  CCustomDrawMemory memory;
  ASSERT_TRUE(memory.Allocate(64));
  CDynamicBufferManager buffers;
  RecordingCallback callback;
  CustomDrawObject object;
  object.flags = kCustomDrawEnabled | kCustomDrawAlwaysUpdate;
  object.callback = &callback;
  memory.Link(object);
  const Vec3 eye{1, 2, 3};
  for (uint32_t frame = 1; frame <= 3; ++frame) {
    SCOPED_TRACE(frame);
    memory.Flip();  // no render thread: the render-side copy follows at once
    EXPECT_EQ(memory.GetRenderFrame(), frame);
    // The words 101, 102 and 103 differ from frame to frame, so a draw reading the slot of another
    // frame would show up.
    callback.stampWord = 100 + frame;
    // Has to come before the draw, because the update writes the word that the draw reads.
    memory.Collect(kView);
    InvokeCustomDraw(memory, buffers, eye, object);
    ASSERT_EQ(callback.draws.size(), frame);
    EXPECT_EQ(callback.draws.back().buffers, &buffers);
    EXPECT_EQ(callback.draws.back().eye, eye);
    // The draw data the update of the same frame left.
    EXPECT_EQ(callback.draws.back().word, 100 + frame);
    EXPECT_EQ(object.lastDrawFrame.load(), frame);
  }
  // Drawn at frame 3: frames 4 to 8 see it drawn recently, frame 9 no more.
  FlipTimes(memory, 1);
  callback.updates.clear();
  // Without always-update, the stamp of the last draw is the only thing that can still bring an
  // update.
  object.flags = kCustomDrawEnabled;
  memory.Collect(kView);
  EXPECT_EQ(callback.updates.size(), 1u);
  // One flip earlier and five here make it frame 9, which is 6 after the draw at frame 3 and so
  // just outside the window.
  FlipTimes(memory, 5);
  callback.updates.clear();
  memory.Collect(kView);
  EXPECT_TRUE(callback.updates.empty());
  memory.Unlink(object);
}

// Records the slot's calls in one list with the draws.
class RecordingSlot final : public IOcclusionQuerySlot {
 public:
  // The list belongs to the test and is shared with the draw callback, so the order of queries and
  // draws relative to each other can be checked. It has to outlive the slot.
  explicit RecordingSlot(std::vector<std::string>* events) : events_(events) {}
  void Flip() override { events_->push_back("flip"); }
  void Begin(uint32_t index) override { events_->push_back("begin " + std::to_string(index)); }
  void End(uint32_t index) override { events_->push_back("end " + std::to_string(index)); }
  void ClearPending() override { events_->push_back("clear pending"); }

 private:
  std::vector<std::string>* events_;
};

TEST(CustomDrawTwoPassTest, QueriesAroundTwoDrawsTheSecondWithoutDepthTest) {
  NullRenderDevice device;
  ASSERT_TRUE(device.Created());
  devicekit::IDevice* d = device.Device();
  // A known compare function to start from: the first draw must see it unchanged as 5, the second
  // sees 8, and the final check finds it put back.
  ASSERT_EQ(d->SetRenderState(devicekit::RenderState::ZFunc, devicekit::cmp::kGreater), devicekit::kOk);
  CCustomDrawMemory memory;
  CDynamicBufferManager buffers;
  std::vector<std::string> events;
  RecordingCallback callback;
  // The state is read inside the draw, since it has been restored by the time the two-pass call
  // returns.
  callback.onDraw = [&] {
    uint32_t zfunc = 0;
    d->GetRenderState(devicekit::RenderState::ZFunc, &zfunc);
    events.push_back("draw with zfunc " + std::to_string(zfunc));
  };
  CustomDrawObject object;
  object.callback = &callback;
  RecordingSlot slot(&events);
  DrawCustomObjectTwoPass(memory, buffers, Vec3{}, object, slot);
  const std::vector<std::string> expected = {
      "flip",  "begin 0",       "draw with zfunc 5", "end 0", "begin 1", "draw with zfunc 8",
      "end 1", "clear pending",
  };
  EXPECT_EQ(events, expected);
  uint32_t zfunc = 0;
  d->GetRenderState(devicekit::RenderState::ZFunc, &zfunc);
  EXPECT_EQ(zfunc, devicekit::cmp::kGreater);
}

}  // namespace
}  // namespace qv::test
