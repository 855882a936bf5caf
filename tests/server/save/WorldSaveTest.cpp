// The server world's save and restore on real servers: round trips through a fresh server, the
// byte layout, and saves that are cut short or altered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/core/timer/EngineTimer.h"
#include "engine/core/timer/TimerList.h"
#include "engine/server/EngineServerInterface.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/world/worldmodel/WorldModel.h"
#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/server/save/WorldSaveParse.h"
#include "tests/common/DefaultModelMount.h"
#include "tests/server/save/SaveScene.h"

namespace qv::test::save {
namespace {

// tag, timers (the list: count, one 49-byte record, its child count; then the game timer's id and
// the top-level timers: count 1, the game timer's id), the shell's 32 bits, the filter state: the
// bytes before the object count of a fresh server's save.
constexpr size_t kTimerListBytes = 4 + 49 + 4;
// The list for one childless timer is 4 + 49 + 4 = 57 bytes, and the three words after it make the
// section 69. A further timer lengthens the list, so offsets built on this fit saves whose one
// timer is the game timer.
constexpr size_t kTimersBytes = kTimerListBytes + 4 + 4 + 4;
constexpr size_t kShellBytes = 4 + 4;
constexpr size_t kFilterBytes = 132;
// 4 + 69 + 8 + 132 = 213, so the object count occupies bytes 213 to 216 and the first record
// starts at 217.
constexpr size_t kCountOffset = 4 + kTimersBytes + kShellBytes + kFilterBytes;
constexpr size_t kFirstHeader = kCountOffset + 4;
// Offsets in the header of a plain object named "Thing" without optional fields.
constexpr size_t kHeaderFlags = 8;
// Adds up to 67. The 2 + 5 is the name's u16 length with the five letters of "Thing", so a name of
// another length moves the state word.
constexpr size_t kHeaderState = 4 + 4 + 1 + 1 + 4 + 12 + 16 + 2 + (2 + 5) + 12 + 4;

// Reads low byte first and without a bounds check, so the caller must know that four bytes are
// there. The top byte is widened to unsigned before the shift: as a promoted int, 0x80 or more
// shifted by 24 would run into the sign bit.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
  return bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

class WorldSaveTest : public ::testing::Test {
 protected:

  // Every kind of saved object and relation; returns the save.
  std::vector<uint8_t> SaveFullScene(uint32_t flags) {
    SaveServer a(&content_);
    a.Shell().shellWord = 0xC0FFEE;
    CZTServer& server = a.Server();
    CServerSideScope scope;
    CEngineObject* plain = a.Create("Thing", kObjectKindPlain, Vec3{1, 2, 3});
    CEngineObject* dressed = a.Create("Thing", kObjectKindPlain, Vec3{4, 5, 6});
    CEngineObject* model = a.Create("Thing", kObjectKindModelInstance, Vec3{7, 8, 9});
    // The crate and the child go into the content's world; the objects created without a world
    // argument land in the main world. The round-trip test counts on exactly two objects here.
    CEngineObject* crate = a.Create("Thing", kObjectKindWorldModel, Vec3{0, 300, 0}, a.World());
    CEngineObject* child = a.Create("Thing", kObjectKindPlain, Vec3{10, 0, 0}, a.World());
    CEngineObject* sleeper = a.Create("Thing", kObjectKindPlain, Vec3{11, 0, 0});
    CEngineObject* doomed = a.Create("Thing", kObjectKindPlain, Vec3{12, 0, 0});
    CEngineObject* timed = a.Create("Thing", kObjectKindPlain, Vec3{13, 0, 0});
    // Ghost objects are left out of a save. This one makes sure that an unsaved object, and the
    // attachment naming it below, leave no mark on the bytes.
    CEngineObject* ghost = a.Create("Ghost", kObjectKindPlain, Vec3{14, 0, 0});
    for (CEngineObject* o : {plain, dressed, model, crate, child, sleeper, doomed, timed, ghost}) {
      EXPECT_NE(o, nullptr);
      if (o == nullptr) return {};
    }
    EXPECT_NE(static_cast<CWorldModel*>(crate)->GetBody(), nullptr);
    dressed->SetColorRGBA(10, 20, 30, 40);
    dressed->SetScale(2.0f);
    dressed->velocity = Vec3{0, 0, 5};
    dressed->updateCountdown = 3.5f;
    dressed->SetUserFlags(0x1234);
    static_cast<CModelInstance*>(model)->SetRenderVariant(3);
    static_cast<CWorldModel*>(crate)->SetRenderSetting(2);
    EXPECT_EQ(server.AttachObject(crate, child, 0xFFFFFFFFu, RigidTransform(Vec3{0, 60, 0}, Quaternion{}), nullptr),
              0);
    EXPECT_EQ(server.AttachObject(crate, plain, 7, RigidTransform(Vec3{1, 0, 0}, Quaternion{}), nullptr), 0);
    EXPECT_EQ(server.AttachObject(plain, ghost, 0, RigidTransform(), nullptr), 0);
    SetObjectActive(sleeper, false);
    // Queued, not removed: the object is still there when the save runs, and has to come back
    // queued.
    server.GetObjectMgr()->QueueObjectDelete(doomed);
    // A second timer, hung under the game timer and held by an object. It lengthens the timer
    // list, so the fixed offsets at the top do not point at their named fields in this save.
    CEngineTimer* timer = server.GetTimerList().CreateTimer();
    EXPECT_TRUE(CTimerList::Link(server.GetGameTimer()->Children(), *timer));
    timed->timer.Assign(timer);
    InstanceOf(plain)->word = 0xAAAA0001;
    InstanceOf(crate)->word = 0xAAAA0002;
    InstanceOf(child)->word = 0xAAAA0003;
    return a.Save(flags);
  }

  // Runs Init from a member's constructor: members are built in order of declaration, so physics
  // is up before the content, the model mount and the servers of the test body.
  struct PhysicsStarted {
    PhysicsStarted() { EXPECT_TRUE(CPhysicsSystem::Get().Init()); }
  } physics_;
  ObjResTypesRegistered types_;
  SaveWorldContent content_;
  // The model instance shows the engine's fallback model.
  DefaultModelMount defaultModel_;
};

// Saving the restored scene again compares everything the format holds in one step. The field
// checks that follow are still needed: state lost by the first save would be missing from both
// byte strings alike.
TEST_F(WorldSaveTest, SceneRestoredIntoAFreshServerSavesTheSameBytes) {
  const std::vector<uint8_t> first = SaveFullScene(5);
  ASSERT_FALSE(first.empty());
  WriteFuzzSeed("full_scene", first);

  SaveServer b(&content_);
  ASSERT_EQ(b.Restore(first, 5), 0);
  EXPECT_EQ(b.Shell().restoredWord, 0xC0FFEEu);
  const std::vector<uint8_t> second = b.Save(5);
  EXPECT_EQ(first.size(), second.size());
  // The four-iterator form stops at the shorter range, so saves of different length still give a
  // position to report and not a read past the end.
  const auto differ = std::mismatch(first.begin(), first.end(), second.begin(), second.end());
  EXPECT_EQ(differ.first, first.end()) << "first difference at byte " << (differ.first - first.begin());

  // What the bytes say, on the restored objects.
  std::vector<CEngineObject*> main = SaveServer::ObjectsOf(b.MainWorld());
  std::vector<CEngineObject*> bound = SaveServer::ObjectsOf(b.World());
  ASSERT_EQ(bound.size(), 2u);
  CEngineObject* crate = nullptr;
  CEngineObject* child = nullptr;
  // The conditional picks which pointer is assigned. Were both objects of one kind, the other
  // pointer would stay null and the asserts below would catch it.
  for (CEngineObject* o : bound) (o->GetKind() == kObjectKindWorldModel ? crate : child) = o;
  ASSERT_NE(crate, nullptr);
  ASSERT_NE(child, nullptr);
  EXPECT_NE(static_cast<CWorldModel*>(crate)->GetBody(), nullptr);
  EXPECT_TRUE(child->HasState(kObjectStateAttached));
  EXPECT_EQ(InstanceOf(child)->word, 0xAAAA0003u);
  EXPECT_EQ(InstanceOf(child)->savedFlags, 5u);
  EXPECT_EQ(InstanceOf(child)->restoredWithFlags, 5.0f);

  CEngineObject* plain = nullptr;
  int inactive = 0, queued = 0, timed = 0;
  for (CEngineObject* o : main) {
    if (InstanceOf(o)->word == 0xAAAA0001u) plain = o;
    inactive += o->HasState(kObjectStateInactive);
    queued += o->HasState(kObjectStateQueued);
    timed += o->timer.Get() != nullptr;
    EXPECT_NE(o->objectClass, b.Server().GetClassTable().FindByName("Ghost"));
  }
  EXPECT_EQ(inactive, 1);
  EXPECT_EQ(queued, 1);
  EXPECT_EQ(timed, 1);
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->HasState(kObjectStateAttached));
  // The queued state bit is one half; the object must also be back in the manager's count of
  // pending deletions.
  EXPECT_EQ(b.Server().GetObjectMgr()->GetPendingDeleteCount(), 1u);
}

// Object ids do not survive a save, so links must be resolved to the restored objects. The ids are
// made to differ between the two servers, and links are compared by pointer.
TEST_F(WorldSaveTest, ReferencesInGameDataNameTheRestoredObjectsWhateverTheirIds) {
  std::vector<uint8_t> first;
  {
    SaveServer a(nullptr);
    CServerSideScope scope;
    // Every other object is removed before the save, so the saved ones' ids have gaps that a
    // fresh server does not repeat.
    std::vector<CEngineObject*> kept;
    for (uint32_t i = 0; i < 7; ++i) {
      CEngineObject* object = a.Create("Thing");
      ASSERT_NE(object, nullptr);
      if (i % 2 == 0) {
        ASSERT_EQ(a.Server().RemoveObject(object), 0);
      } else {
        // Taken before the push, so the size is 0, 1, 2 and the words are 0xB0, 0xB1, 0xB2, which
        // double as indexes after the restore.
        InstanceOf(object)->word = 0xB0 + static_cast<uint32_t>(kept.size());
        kept.push_back(object);
      }
    }
    a.Server().GetObjectMgr()->Update();
    CEngineObject* ghost = a.Create("Ghost");
    ASSERT_NE(ghost, nullptr);
    // Two objects pointing at each other and one at itself: in whichever order the objects are
    // read, one of the pair names an object that comes later.
    InstanceOf(kept[0])->link = kept[2];
    InstanceOf(kept[1])->link = kept[1];
    InstanceOf(kept[2])->link = kept[0];
    a.Shell().link = kept[1];
    first = a.Save();
  }
  WriteFuzzSeed("references", first);

  SaveServer b(nullptr);
  ASSERT_EQ(b.Restore(first), 0);
  std::vector<CEngineObject*> byWord(3, nullptr);
  for (CEngineObject* o : SaveServer::ObjectsOf(b.MainWorld())) {
    const uint32_t word = InstanceOf(o)->word;
    ASSERT_TRUE(word >= 0xB0 && word < 0xB3) << word;
    byWord[word - 0xB0] = o;
  }
  ASSERT_TRUE(byWord[0] != nullptr && byWord[1] != nullptr && byWord[2] != nullptr);
  EXPECT_EQ(InstanceOf(byWord[0])->link, byWord[2]);
  EXPECT_EQ(InstanceOf(byWord[1])->link, byWord[1]);
  EXPECT_EQ(InstanceOf(byWord[2])->link, byWord[0]);
  EXPECT_EQ(b.Shell().link, byWord[1]);
  // Equal bytes in spite of different ids: the saved references cannot be raw object ids.
  EXPECT_EQ(b.Save(), first);
}

TEST_F(WorldSaveTest, EmptyWorldWritesEverySectionAndNoObject) {
  SaveServer a(nullptr);
  a.Shell().shellWord = 0x01020304;
  const std::vector<uint8_t> bytes = a.Save();
  WriteFuzzSeed("empty_world", bytes);
  // 213 + 4 + 2 = 219 bytes: up to the count, the count itself, and the two-byte end marker of the
  // link section.
  ASSERT_EQ(bytes.size(), kCountOffset + 4 + 2);
  EXPECT_EQ(U32At(bytes, 0), kWorldSaveTag);
  EXPECT_EQ(U32At(bytes, 4), 1u);                         // one timer: the game timer
  EXPECT_EQ(U32At(bytes, 4 + kTimerListBytes), 0u);      // named by its id
  EXPECT_EQ(U32At(bytes, 4 + kTimerListBytes + 4), 1u);  // and the one top-level timer
  EXPECT_EQ(U32At(bytes, 4 + kTimerListBytes + 8), 0u);
  EXPECT_EQ(U32At(bytes, 4 + kTimersBytes), 32u);
  EXPECT_EQ(U32At(bytes, 4 + kTimersBytes + 4), 0x01020304u);
  EXPECT_EQ(U32At(bytes, kCountOffset), 0u);
  EXPECT_EQ(bytes[kCountOffset + 4], 0xFF);
  EXPECT_EQ(bytes[kCountOffset + 5], 0xFF);
}

TEST_F(WorldSaveTest, HeaderFlagsFollowTheirThresholds) {
  // Each case changes one property and states the whole flags byte, so a stray bit fails too.
  // Small deviations count as the default: a velocity of 0.0009 is not flagged, 0.002 is; a scale
  // of 1.005 is 0.005 off and not flagged, 0.98 is 0.02 off and flagged. Changing alpha alone is
  // enough for the colour, and a countdown below zero is not flagged.
  const struct {
    const char* name;
    std::function<void(CEngineObject*)> change;
    uint8_t flags;
  } cases[] = {
      {"default", [](CEngineObject*) {}, 0},
      {"velocity within 0.001", [](CEngineObject* o) { o->velocity = Vec3{0.0009f, 0, 0}; }, 0},
      {"velocity", [](CEngineObject* o) { o->velocity = Vec3{0, 0.002f, 0}; }, kSaveHeaderVelocity},
      {"alpha", [](CEngineObject* o) { o->SetColorA(254); }, kSaveHeaderColour},
      {"scale within 0.01", [](CEngineObject* o) { o->SetScale(1.005f); }, 0},
      {"scale", [](CEngineObject* o) { o->SetScale(0.98f); }, kSaveHeaderScale},
      {"countdown", [](CEngineObject* o) { o->updateCountdown = 0.5f; }, kSaveHeaderCountdown},
      {"countdown spent", [](CEngineObject* o) { o->updateCountdown = -1.0f; }, 0},
  };
  for (const auto& c : cases) {
    SaveServer a(nullptr);
    CEngineObject* object = a.Create("Thing");
    ASSERT_NE(object, nullptr);
    c.change(object);
    const std::vector<uint8_t> bytes = a.Save();
    // With a count of 0 the save would be 219 bytes long and the flags byte, at 217 + 8 = 225,
    // past its end.
    ASSERT_EQ(U32At(bytes, kCountOffset), 1u) << c.name;
    EXPECT_EQ(bytes[kFirstHeader + kHeaderFlags], c.flags) << c.name;
  }
}

// Covers both directions: a saved parent whose child is unsaved, and a saved child whose parent
// is. In the second case the child's attached state must go along with the link.
TEST_F(WorldSaveTest, AttachmentsNamingUnsavedObjectsAreLeftOut) {
  std::vector<uint8_t> bytes;
  {
    // One server at a time: the process has one current server.
    SaveServer a(nullptr);
    CServerSideScope scope;
    CEngineObject* parent = a.Create("Thing");
    CEngineObject* ghostChild = a.Create("Ghost");
    CEngineObject* ghostParent = a.Create("Ghost");
    CEngineObject* child = a.Create("Thing");
    ASSERT_EQ(a.Server().AttachObject(parent, ghostChild, 0, RigidTransform(), nullptr), 0);
    ASSERT_EQ(a.Server().AttachObject(ghostParent, child, 0, RigidTransform(), nullptr), 0);
    bytes = a.Save();
  }
  EXPECT_EQ(U32At(bytes, kCountOffset), 2u);
  // No link record: the section is its end marker alone.
  EXPECT_EQ(bytes[bytes.size() - 2], 0xFF);
  EXPECT_EQ(bytes[bytes.size() - 1], 0xFF);
  EXPECT_NE(bytes[bytes.size() - 3], 0xFF);

  SaveServer b(nullptr);
  ASSERT_EQ(b.Restore(bytes), 0);
  // The child that was attached to an unsaved parent is free to be attached again.
  for (CEngineObject* o : SaveServer::ObjectsOf(b.MainWorld())) {
    EXPECT_FALSE(o->HasState(kObjectStateAttached));
    EXPECT_EQ(o->attachments, nullptr);
  }
}

// The state word in the save is input like the other fields. A restore takes over a bit such as
// moving, but sets live, attached and the like from what it does itself, so an altered word cannot
// claim them.
TEST_F(WorldSaveTest, BookkeepingStateBitsComeFromTheRestoreNotTheFile) {
  std::vector<uint8_t> bytes;
  {
    SaveServer a(nullptr);
    ASSERT_NE(a.Create("Thing"), nullptr);
    bytes = a.Save();
  }
  const size_t state = kFirstHeader + kHeaderState;
  // This checks the place too: the word at 217 + 67 = 284 must look like a state, with the live
  // bit set, before the cases patch it.
  ASSERT_EQ(U32At(bytes, state) & kObjectStateLive, kObjectStateLive);
  const uint16_t asCreated = static_cast<uint16_t>(U32At(bytes, state));

  const struct {
    const char* name;
    uint32_t fileState;
    uint16_t expected;
  } cases[] = {
      {"as saved", asCreated, asCreated},
      {"owned name, replicated, being removed, attached",
       uint32_t{asCreated} | kObjectStateOwnsName | kObjectStateReplicated | kObjectStateBeingRemoved |
           kObjectStateAttached | kObjectStateClientMade | kObjectStateStatic,
       asCreated},
      {"not live", uint32_t{asCreated} & ~uint32_t{kObjectStateLive}, asCreated},
      {"moving", uint32_t{asCreated} | kObjectStateMoving, static_cast<uint16_t>(asCreated | kObjectStateMoving)},
      {"high bits", asCreated | 0xFFFF0000u, asCreated},
  };
  for (const auto& c : cases) {
    PutU32(bytes, state, c.fileState);
    SaveServer b(nullptr);
    ASSERT_EQ(b.Restore(bytes), 0) << c.name;
    std::vector<CEngineObject*> objects = SaveServer::ObjectsOf(b.MainWorld());
    ASSERT_EQ(objects.size(), 1u) << c.name;
    EXPECT_EQ(objects[0]->GetState(), c.expected) << c.name;
  }
}

// An object made at run time has no list entry: its class is the one named like the object, or
// like the object without a "_<number>" suffix.
TEST_F(WorldSaveTest, RestoredObjectsFindTheirClassByNameOrNumberedName) {
  // The lookup ignores case and takes off at most one numeric suffix. "thing_42" leaves "thing", a
  // class; "Thing_3_12" leaves "Thing_3", which is not. "Thing_" has no digits, "Thing_4x" has a
  // letter among them, and "_7" has nothing before the suffix.
  const struct {
    const char* name;
    bool restored;
  } cases[] = {
      {"Thing", true},      {"thing", true},       {"Thing_0", true},  {"thing_42", true},
      {"Thing_", false},    {"Thing_4x", false},   {"_7", false},      {"Thingy_3", false},
      {"Thing_3_b", false}, {"Thing_3_12", false},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes;
    {
      SaveServer a(nullptr);
      ASSERT_NE(a.Create("Thing", kObjectKindPlain, Vec3{}, nullptr, c.name), nullptr) << c.name;
      bytes = a.Save();
    }
    SaveServer b(nullptr);
    // An object whose class is not found is skipped without failing the restore, so 0 is the
    // answer for the false cases too.
    ASSERT_EQ(b.Restore(bytes), 0) << c.name;
    const std::vector<CEngineObject*> objects = SaveServer::ObjectsOf(b.MainWorld());
    ASSERT_EQ(objects.size(), c.restored ? 1u : 0u) << c.name;
    if (c.restored) {
      EXPECT_STREQ(objects[0]->objectClass->GetName(), "Thing") << c.name;
    }
  }
}

// Restoring into a server without the crate's world is no error: the crate is skipped. Its game
// data must be skipped with it, or the rider could read the crate's 0x11 in place of its own 0x22.
TEST_F(WorldSaveTest, ObjectOfAMissingWorldIsPassedOverWithItsDataAndLinks) {
  std::vector<uint8_t> bytes;
  {
    SaveServer a(&content_);
    CServerSideScope scope;
    CEngineObject* crate = a.Create("Thing", kObjectKindWorldModel, Vec3{0, 300, 0}, a.World());
    CEngineObject* rider = a.Create("Thing", kObjectKindPlain, Vec3{1, 0, 0});
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(rider, nullptr);
    InstanceOf(crate)->word = 0x11;
    InstanceOf(rider)->word = 0x22;
    ASSERT_EQ(a.Server().AttachObject(crate, rider, 0, RigidTransform(), nullptr), 0);
    bytes = a.Save();
  }
  SaveServer b(nullptr);  // no world for the crate
  ASSERT_EQ(b.Restore(bytes), 0);
  std::vector<CEngineObject*> objects = SaveServer::ObjectsOf(b.MainWorld());
  ASSERT_EQ(objects.size(), 1u);
  EXPECT_EQ(InstanceOf(objects[0])->word, 0x22u);
  EXPECT_FALSE(objects[0]->HasState(kObjectStateAttached));
}

// A world model moved (by an altered save) into a world without collision data cannot be made:
// it is passed over, and the objects after it still come back with their data.
TEST_F(WorldSaveTest, AnObjectTheServerCannotMakeIsPassedOverAndTheRestComesBack) {
  std::vector<uint8_t> bytes;
  uint32_t mainWorld = 0;
  {
    SaveServer a(&content_);
    CServerSideScope scope;
    // One plain object is made before the crate and one after it, so that something follows the
    // crate whether the save runs in creation order or backwards.
    CEngineObject* first = a.Create("Thing", kObjectKindPlain, Vec3{1, 0, 0});
    CEngineObject* crate = a.Create("Thing", kObjectKindWorldModel, Vec3{0, 300, 0}, a.World());
    CEngineObject* last = a.Create("Thing", kObjectKindPlain, Vec3{2, 0, 0});
    ASSERT_TRUE(first != nullptr && crate != nullptr && last != nullptr);
    InstanceOf(first)->word = 0x22;
    InstanceOf(last)->word = 0x33;
    bytes = a.Save();
    mainWorld = a.MainWorld()->GetWorldId();
  }
  // The crate's record is not at a fixed offset, so the parser is used to find it: a header's
  // start is its position in the save.
  world_save::ParsedWorldSave parsed;
  {
    StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_EQ(world_save::ParseWorldSave(*in, parsed), 0);
  }
  bool patched = false;
  for (const world_save::SavedObjectHeader& h : parsed.headers) {
    if (h.kind != kObjectKindWorldModel) continue;
    std::memcpy(bytes.data() + h.start + 4, &mainWorld, 4);  // after the end offset
    patched = true;
  }
  ASSERT_TRUE(patched);

  SaveServer b(&content_);
  // Reported as a failure, yet the other objects are kept. A malformed save is different:
  // ARefusedRestoreLeavesTheServerAsItWas shows that nothing of it is applied.
  EXPECT_EQ(b.Restore(bytes), kRestoreCreateFailed);
  std::vector<uint32_t> words;
  for (CEngineObject* object : SaveServer::ObjectsOf(b.MainWorld())) words.push_back(InstanceOf(object)->word);
  std::sort(words.begin(), words.end());
  EXPECT_EQ(words, (std::vector<uint32_t>{0x22, 0x33}));
  EXPECT_TRUE(SaveServer::ObjectsOf(b.World()).empty());
}

TEST_F(WorldSaveTest, CutSavesAreRefused) {
  const std::vector<uint8_t> full = SaveFullScene(0);
  // Above 300 the fixed cuts, up to 217, lie inside the save, and the loop's step of a 23rd of the
  // size is at least 13, so the loop ends.
  ASSERT_GT(full.size(), 300u);
  // 0 is an empty save, 3 splits the tag and 4 ends right after it. The last two take one byte or
  // both from the link section's end marker: the end of the data does not stand in for it. The
  // full scene has two timers, so the two count offsets are merely places to cut here.
  std::vector<size_t> cuts = {0, 3, 4, 20, kCountOffset, kCountOffset + 4, full.size() - 1, full.size() - 2};
  for (size_t cut = kFirstHeader; cut < full.size(); cut += full.size() / 23) cuts.push_back(cut);
  for (size_t cut : cuts) {
    SaveServer b(&content_);
    const std::vector<uint8_t> part(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_NE(b.Restore(part), 0) << "cut at " << cut;
  }
}

// Each case changes one thing in a good save and names the exact answer. A link naming an object
// that does not exist is passed over, and that restore succeeds.
TEST_F(WorldSaveTest, AlteredSavesAreRefusedOrPassedOver) {
  std::vector<uint8_t> good;
  {
    SaveServer a(nullptr);
    ASSERT_NE(a.Create("Thing"), nullptr);
    ASSERT_NE(a.Create("Thing"), nullptr);
    good = a.Save();
  }
  WriteFuzzSeed("two_plain_objects", good);
  const size_t header = kFirstHeader;
  const size_t nameLength = header + 4 + 4 + 1 + 1 + 4 + 12 + 16 + 2;
  // With no attachments the link section is its two-byte marker, so the section starts here.
  // Cutting the save at this point makes room for records of the test's own.
  const size_t linkEnd = good.size() - 2;
  const struct {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> alter;
    int32_t expected;
  } cases[] = {
      {"tag", [](std::vector<uint8_t>& b) { PutU32(b, 0, 2004); }, kRestoreWrongTag},
      {"timer count", [](std::vector<uint8_t>& b) { PutU32(b, 4, 0x10000000); }, kRestoreTimersUnreadable},
      {"game timer id", [](std::vector<uint8_t>& b) { PutU32(b, 4 + kTimerListBytes, 9); },
       kRestoreTimersUnreadable},
      {"shell bit count", [](std::vector<uint8_t>& b) { PutU32(b, 4 + kTimersBytes, 0xFFFFFFF0u); },
       kRestoreMalformed},
      {"object count", [](std::vector<uint8_t>& b) { PutU32(b, kCountOffset, 40000); }, kRestoreMalformed},
      {"end offset past the end",
       [&](std::vector<uint8_t>& b) { PutU32(b, header, static_cast<uint32_t>(b.size() + 1)); },
       kRestoreMalformed},
      {"end offset before the header", [&](std::vector<uint8_t>& b) { PutU32(b, header, 3); }, kRestoreMalformed},
      {"name longer than the save",
       [&](std::vector<uint8_t>& b) {
         b[nameLength] = 0xFF;
         b[nameLength + 1] = 0xFF;
       },
       kRestoreMalformed},
      {"object kind", [&](std::vector<uint8_t>& b) { b[header + 9] = 7; }, kRestoreMalformed},
      {"link naming objects past the count",
       [&](std::vector<uint8_t>& b) {
         b.resize(linkEnd);
         // Parent 1 with one attachment to child 9 (of 2 objects).
         std::vector<uint8_t> link = {1, 0, 1, 0};
         link.resize(link.size() + 28, 0);
         const uint8_t tail[] = {9, 0, 0, 0, 0, 0, 0xFF, 0xFF};
         link.insert(link.end(), std::begin(tail), std::end(tail));
         b.insert(b.end(), link.begin(), link.end());
       },
       kRestoreOk},
      {"link count past the save",
       [&](std::vector<uint8_t>& b) {
         b.resize(linkEnd);
         // Parent 0 with 65535 attachments and nothing but the marker after it. At 34 bytes an
         // entry that would take 2,228,190 bytes.
         const uint8_t link[] = {0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
         b.insert(b.end(), std::begin(link), std::end(link));
       },
       kRestoreMalformed},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes = good;
    c.alter(bytes);
    SaveServer b(nullptr);
    EXPECT_EQ(b.Restore(bytes), c.expected) << c.name;
    // Whatever the timer section held, the server keeps a game timer for its frames.
    EXPECT_NE(b.Server().GetGameTimer(), nullptr) << c.name;
    for (CEngineObject* o : SaveServer::ObjectsOf(b.MainWorld())) {
      EXPECT_EQ(o->attachments, nullptr) << c.name;
      EXPECT_FALSE(o->HasState(kObjectStateAttached)) << c.name;
    }
  }
}

// Timers come back where they hung: at top level in their saved order, as children, or detached
// when they were neither. The top-level ids must name timers of the list that hang nowhere else.
TEST_F(WorldSaveTest, TimersComeBackAtTopLevelAsChildrenOrDetachedAsSaved) {
  std::vector<uint8_t> saved;
  {
    SaveServer a(nullptr);
    CZTServer& server = a.Server();
    // List order (the ids): the game timer 0, then 1 .. 4, told apart by their scales.
    CEngineTimer* timers[5] = {server.GetGameTimer()};
    for (uint32_t i = 1; i < 5; ++i) {
      timers[i] = server.GetTimerList().CreateTimer();
      // Timer i gets the scale i + 1, so timers 1 to 4 have 2 to 5 while the game timer keeps its
      // 1.
      timers[i]->SetScale(i + 1, 1);
    }
    ASSERT_TRUE(CTimerList::Link(server.GetTopLevelTimers(), *timers[1]));
    ASSERT_TRUE(timers[1]->AddChild(*timers[2]));
    ASSERT_TRUE(CTimerList::Link(server.GetTopLevelTimers(), *timers[4]));  // timer 3 hangs nowhere
    saved = a.Save();
  }
  WriteFuzzSeed("timer_tree", saved);

  SaveServer b(nullptr);
  ASSERT_EQ(b.Restore(saved), kRestoreOk);
  CZTServer& server = b.Server();
  CEngineTimer* byScale[6] = {};
  for (CEngineTimer* t = server.GetTimerList().First(); t != nullptr; t = server.GetTimerList().Next(*t)) {
    if (t->GetScaleNumerator() < 6) byScale[t->GetScaleNumerator()] = t;
  }
  ASSERT_EQ(byScale[1], server.GetGameTimer());
  std::vector<CEngineTimer*> topLevel;
  const CTimerRing& ring = server.GetTopLevelTimers();
  for (CEngineTimer* t = ring.First(); t != nullptr; t = ring.Next(*t)) topLevel.push_back(t);
  // Timers 4, 1 and 0 by scale: the ring lists the latest linked first, and the restore must keep
  // that order and not reverse it.
  EXPECT_EQ(topLevel, (std::vector<CEngineTimer*>{byScale[5], byScale[2], byScale[1]}));
  EXPECT_EQ(byScale[3]->Parent(), byScale[2]);
  EXPECT_FALSE(byScale[4]->IsAttached());
  EXPECT_EQ(b.Save(), saved);

  // The list takes 4 + 5 × 49 + 5 × 4 + 4 bytes (timer 1 has one child); then the game timer's id,
  // the top-level count (3) and the ids 4, 1, 0.
  const size_t mainId = 4 + 4 + 5 * 49 + 5 * 4 + 4;
  ASSERT_EQ(U32At(saved, mainId + 4), 3u);
  ASSERT_EQ(U32At(saved, mainId + 8), 4u);
  // Five timers make 0 to 4 the valid ids. Naming 3 in place of 4 is allowed: 3 hung nowhere, and
  // 4 is then the detached one. Id 2 is refused since timer 1 already has it as a child, and
  // writing 4 at mainId + 12 gives 4, 4, 0, the same timer twice.
  const struct {
    const char* name;
    size_t at;
    uint32_t value;
    int32_t expected;
  } cases[] = {
      {"the detached timer named instead", mainId + 8, 3, kRestoreOk},
      {"an id naming no timer", mainId + 8, 9, kRestoreTimersUnreadable},
      {"no id", mainId + 8, 0xFFFFFFFFu, kRestoreTimersUnreadable},
      {"a child named at top level", mainId + 8, 2, kRestoreTimersUnreadable},
      {"a timer named twice", mainId + 12, 4, kRestoreTimersUnreadable},
      {"a count beyond the timers", mainId + 4, 6, kRestoreTimersUnreadable},
      {"a count beyond the save", mainId + 4, 0x40000000u, kRestoreTimersUnreadable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = saved;
    PutU32(bytes, c.at, c.value);
    SaveServer d(nullptr);
    CEngineTimer* gameTimer = d.Server().GetGameTimer();
    EXPECT_EQ(d.Restore(bytes), c.expected);
    if (c.expected != kRestoreOk) {
      EXPECT_EQ(d.Server().GetGameTimer(), gameTimer);  // a refused save changes nothing
      EXPECT_EQ(d.Server().GetTimerList().Count(), 1u);
      continue;
    }
    ASSERT_NE(d.Server().GetTopLevelTimers().First(), nullptr);
    EXPECT_EQ(d.Server().GetTopLevelTimers().First()->GetScaleNumerator(), 4u);
  }
}

// A link section of records {parent, children...}, ended.
std::vector<uint8_t> LinkSection(const std::vector<std::vector<uint16_t>>& records) {
  std::vector<uint8_t> out;
  auto u16 = [&](uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
  };
  for (const std::vector<uint16_t>& record : records) {
    u16(record[0]);
    // The record's first element is the parent, so the count is one less than its size and an
    // empty record is not allowed. {0, 2, 2} becomes parent 0, count 2 and two entries of 34
    // bytes, 72 bytes in all.
    u16(static_cast<uint16_t>(record.size() - 1));
    for (size_t i = 1; i < record.size(); ++i) {
      std::vector<uint8_t> offset(28, 0);
      // Bytes 24 to 27 hold the last of seven floats. 1.0f is 0x3F800000, which stored low byte
      // first puts 0x3F at 27 and 0x80 at 26.
      offset[24 + 3] = 0x3F;  // rotation w = 1.0f
      offset[24 + 2] = 0x80;
      out.insert(out.end(), offset.begin(), offset.end());
      u16(record[i]);
      for (int b = 0; b < 4; ++b) out.push_back(0);
    }
  }
  u16(0xFFFF);
  return out;
}

// An object has one parent at a time, but a save can name a child in several link records. The
// restore must succeed and keep a single record for each child; which parent wins is left open
// here.
TEST_F(WorldSaveTest, AChildNamedByMoreThanOneLinkKeepsOneParent) {
  std::vector<uint8_t> good;
  {
    SaveServer a(nullptr);
    for (int i = 0; i < 3; ++i) ASSERT_NE(a.Create("Thing"), nullptr);
    good = a.Save();
  }
  const struct {
    const char* name;
    std::vector<std::vector<uint16_t>> links;
  } cases[] = {
      {"two parents", {{0, 2}, {1, 2}}},
      {"twice under one parent", {{0, 2, 2}}},
      {"parent and grandparent", {{0, 1, 2}, {1, 2}}},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes(good.begin(), good.end() - 2);
    const std::vector<uint8_t> links = LinkSection(c.links);
    bytes.insert(bytes.end(), links.begin(), links.end());
    SaveServer b(nullptr);
    if (&c == &cases[0]) WriteFuzzSeed("child_named_twice", bytes);
    ASSERT_EQ(b.Restore(bytes), 0) << c.name;
    // A removed child forgets the one record naming it: a second one would carry its id over to
    // whatever object gets that id next.
    std::vector<int> named(b.Server().GetObjectCount() + 8, 0);
    for (CEngineObject* o : SaveServer::ObjectsOf(b.MainWorld())) {
      for (const ObjectAttachment* a = o->attachments; a != nullptr; a = a->next) {
        // The ids index this vector, which has eight slots beyond the object count; the assert
        // keeps a larger id from writing past it.
        ASSERT_LT(a->childId, named.size()) << c.name;
        EXPECT_EQ(++named[a->childId], 1) << c.name << ": child " << a->childId;
      }
    }
  }
}

// A save asks the game for its data, and the game may start another save from there. The inner
// save must not disturb the references and attachment records of the outer one.
TEST_F(WorldSaveTest, ASaveMadeFromInsideTheGamesSaveLeavesTheOuterSaveWhole) {
  std::vector<uint8_t> outer;
  std::vector<uint8_t> inner(1 << 16);
  {
    SaveServer a(nullptr);
    CServerSideScope scope;
    CEngineObject* parent = a.Create("Thing");
    CEngineObject* child = a.Create("Thing");
    ASSERT_TRUE(parent != nullptr && child != nullptr);
    ASSERT_EQ(a.Server().AttachObject(parent, child, 3, RigidTransform(), nullptr), 0);
    InstanceOf(parent)->word = 0xA1;
    InstanceOf(parent)->link = child;
    InstanceOf(child)->word = 0xA2;
    InstanceOf(child)->link = parent;
    // The game makes an object and saves into a stream of its own while the save asks it for
    // its data.
    auto nested = [&] {
      ASSERT_NE(a.Create("Thing"), nullptr);
      CMemoryStreamOut out(inner.data(), inner.size());
      SaveWorld(a.Server(), out, 0);
      EXPECT_FALSE(out.HasError());
    };
    InstanceOf(parent)->onSave = nested;
    InstanceOf(child)->onSave = nested;
    outer = a.Save();
  }
  SaveServer b(nullptr);
  ASSERT_EQ(b.Restore(outer), 0);
  std::vector<CEngineObject*> objects = SaveServer::ObjectsOf(b.MainWorld());
  // The objects made by the nested calls came too late for the outer save and are not in it.
  ASSERT_EQ(objects.size(), 2u);
  CEngineObject* parent = InstanceOf(objects[0])->word == 0xA1 ? objects[0] : objects[1];
  CEngineObject* child = parent == objects[0] ? objects[1] : objects[0];
  EXPECT_EQ(InstanceOf(child)->word, 0xA2u);
  EXPECT_EQ(InstanceOf(parent)->link, child);
  EXPECT_EQ(InstanceOf(child)->link, parent);
  ASSERT_NE(parent->attachments, nullptr);
  EXPECT_EQ(parent->attachments->childId, child->objectId);
  EXPECT_TRUE(child->HasState(kObjectStateAttached));
}

// The damage sits in one object's record and the rest of the save is readable, so a restore that
// made objects as it read could leave some behind. The refusal has to come before anything is
// changed.
TEST_F(WorldSaveTest, ARefusedRestoreLeavesTheServerAsItWas) {
  std::vector<uint8_t> bytes = SaveFullScene(0);
  ASSERT_FALSE(bytes.empty());
  // The crate's body record carries a motion type no body has.
  world_save::ParsedWorldSave parsed;
  {
    StreamInPtr in(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    ASSERT_EQ(world_save::ParseWorldSave(*in, parsed), 0);
  }
  size_t crate = parsed.headers.size();
  for (size_t i = 0; i < parsed.headers.size(); ++i) {
    if (parsed.headers[i].kind == kObjectKindWorldModel) crate = i;
  }
  ASSERT_LT(crate, parsed.headers.size());
  const world_save::SavedObjectHeader& h = parsed.headers[crate];
  ASSERT_GT(h.endOffset, h.kindStateOffset + 8);
  // u8 in world, 64 bytes of pose, 8 floats, then the motion type.
  bytes[h.kindStateOffset + 1 + 64 + 32] = 9;
  WriteFuzzSeed("bad_body_record", bytes);

  SaveServer b(&content_);
  CEngineObject* resident = b.Create("Thing", kObjectKindPlain, Vec3{5, 5, 5});
  ASSERT_NE(resident, nullptr);
  const uint32_t timers = b.Server().GetTimerList().Count();
  CEngineTimer* gameTimer = b.Server().GetGameTimer();
  EXPECT_EQ(b.Restore(bytes), kRestoreMalformed);
  EXPECT_EQ(SaveServer::ObjectsOf(b.MainWorld()), std::vector<CEngineObject*>{resident});
  EXPECT_TRUE(SaveServer::ObjectsOf(b.World()).empty());
  EXPECT_EQ(b.Server().GetObjectCount(), 1u);
  EXPECT_EQ(b.Server().GetTimerList().Count(), timers);
  EXPECT_EQ(b.Server().GetGameTimer(), gameTimer);
}

// A seekable output that fails every write from a given byte on, answering the failure without
// marking itself failed.
class FailingOut final : public IStreamOut {
 public:
  explicit FailingOut(size_t failAt) : failAt_(failAt) {}
  void Release() override {}
  int Write(const void*, size_t length) override {
    // A write that would pass the limit is refused whole and the position stays. With failAt 2, a
    // four-byte write at 0 fails since 4 > 2. The error flag is left alone, so a writer that
    // ignores the return value loses the failure.
    if (position_ + length > failAt_) return 1;
    position_ += length;
    // Keeps the furthest point reached, so seeking back to overwrite earlier bytes does not
    // shorten the stream.
    end_ = std::max(end_, position_);
    return 0;
  }
  bool HasError() const override { return error; }
  bool CanSeek() const override { return true; }
  int Seek(uint64_t position) override {
    if (position > end_) return 1;
    position_ = position;
    return 0;
  }
  uint64_t Tell() override { return position_; }
  void SetError() override { error = true; }
  bool error = false;

 private:
  size_t failAt_;
  size_t position_ = 0;
  size_t end_ = 0;
};

// The outcome is read from the stream alone, so SaveWorld has to turn a failed write into SetError
// itself. The failures are placed at points from the tag to the link end.
TEST_F(WorldSaveTest, AWriteThatFailsShowsInTheStreamsError) {
  // A crate with a body and some plain objects.
  auto makeScene = [](SaveServer& a) {
    ASSERT_NE(a.Create("Thing", kObjectKindWorldModel, Vec3{0, 300, 0}, a.World()), nullptr);
    for (int i = 0; i < 6; ++i) ASSERT_NE(a.Create("Thing"), nullptr);
  };
  std::vector<uint8_t> full;
  {
    SaveServer a(&content_);
    makeScene(a);
    full = a.Save();
  }
  ASSERT_GT(full.size(), kFirstHeader + 8);
  world_save::ParsedWorldSave parsed;
  {
    StreamInPtr in(CreateMemoryStreamIn(full.data(), static_cast<uint32_t>(full.size())));
    ASSERT_EQ(world_save::ParseWorldSave(*in, parsed), 0);
  }
  size_t body = 0;
  for (const world_save::SavedObjectHeader& h : parsed.headers) {
    if (h.kind == kObjectKindWorldModel) body = h.kindStateOffset + 4;
  }
  ASSERT_NE(body, 0u);
  // The limits fall inside a field or section: 214 splits the object count at 213 to 216, 237 is
  // in the first header, and the last one leaves no room for the second byte of the end marker.
  const struct {
    const char* name;
    size_t failAt;
  } cases[] = {
      {"tag", 2},
      {"timers", 10},
      {"object count", kCountOffset + 1},
      {"a header", kFirstHeader + 20},
      {"a world model's body", body},
      {"the link end", full.size() - 1},
  };
  for (const auto& c : cases) {
    SaveServer a(&content_);
    makeScene(a);
    FailingOut out(c.failAt);
    CServerSideScope scope;
    SaveWorld(a.Server(), out, 0);
    EXPECT_TRUE(out.HasError()) << c.name;
  }
}

// An output that cannot seek back.
class ForwardOnlyOut final : public IStreamOut {
 public:
  void Release() override {}
  int Write(const void*, size_t length) override {
    written += length;
    return 0;
  }
  bool HasError() const override { return error; }
  bool CanSeek() const override { return false; }
  int Seek(uint64_t) override { return 1; }
  uint64_t Tell() override { return written; }
  void SetError() override { error = true; }
  size_t written = 0;
  bool error = false;
};

TEST_F(WorldSaveTest, SaveRefusesAStreamThatCannotSeekAndSaysSoThroughIt) {
  SaveServer a(nullptr);
  ForwardOnlyOut out;
  IEngineServer* engine = TInterfaceHolder<IEngineServer>(kEngineServerInterfaceName).GetInterface();
  ASSERT_NE(engine, nullptr);
  // The answer is 0 although nothing was saved; a caller learns of the refusal from the stream's
  // error.
  EXPECT_EQ(engine->SaveWorld(&out, 0), 0);
  EXPECT_TRUE(out.error);
  EXPECT_EQ(out.written, 0u);
}

}  // namespace
}  // namespace qv::test::save
