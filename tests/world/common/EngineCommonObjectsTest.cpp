// The object operations both engine interfaces share, on real objects of a real object manager
// whose owner records what it is told.
#include <gtest/gtest.h>

#include <new>
#include <vector>

#include "engine/model/instance/ModelInstance.h"
#include "engine/world/common/CommonOps.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/object/ObjectAttachment.h"
#include "engine/world/worldmodel/WorldModel.h"
#include "tests/world/manager/WorldFakes.h"

namespace qv::test {
namespace {

// The defaulted comparison lets a test compare whole lists, which checks the number and order of
// notices as well as their content.
struct Notice {
  CEngineObject* object;
  uint32_t flags;
  bool operator==(const Notice&) const = default;
};

// Keeps the two kinds of report apart. Make empties notices but not variantChanges, which
// therefore grows through a whole test.
class RecordingSide final : public FakeSide {
 public:
  void NotifyObjectChanged(CEngineObject* object, uint32_t flags) override {
    notices.push_back({object, flags});
  }
  void OnRenderVariantChanged(CEngineObject* object) override { variantChanges.push_back(object); }
  std::vector<Notice> notices;
  std::vector<CEngineObject*> variantChanges;
};

class CommonObjectsTest : public ::testing::Test {
 protected:
  // side_ is declared before manager_, so it is already constructed when the manager receives its
  // address, and it is destroyed after the manager. The link back can be set only once both exist.
  CommonObjectsTest() : manager_(kSideServer, &side_) {
    side_.manager = &manager_;
    world_ = manager_.CreateWorld(0x1234, 0);
  }
  // Runs while manager_ and side_ are still alive. Both loops take the head again each time, so
  // they rely on FreeObject and the deletion of a world to unlink what they remove.
  ~CommonObjectsTest() override {
    while (CWorld* world = manager_.FirstWorld()) {
      while (CEngineObject* object = world->FirstObject()) manager_.FreeObject(object);
      delete world;
    }
  }

  // Creates the object in the fixture's world unless another is given. EXPECT is used because
  // ASSERT cannot return from a function with a result, so after a failure the caller receives
  // null.
  CEngineObject* Make(uint8_t kind = kObjectKindPlain, const char* name = nullptr, CWorld* world = nullptr) {
    ObjectCreateParams params;
    params.world = world != nullptr ? world : world_;
    params.objectName = name;
    CEngineObject* object = manager_.CreateObject(&side_, params, kind, true);
    EXPECT_NE(object, nullptr);
    // Drops whatever creation reported, so a test sees just the notices of its own calls.
    side_.notices.clear();
    return object;
  }

  RecordingSide side_;
  CObjectMgr manager_;
  CWorld* world_ = nullptr;
};

TEST_F(CommonObjectsTest, NullObjectsAnswer60AndQueriesAreNullSafe) {
  Vec3 v;
  Quaternion q;
  ScaledTransform st;
  RigidTransform rt;
  float f = 0.0f;
  uint16_t id = 0;
  uint32_t word = 0;
  const uint8_t* key = nullptr;
  // A real buffer, passed with capacity 1, so that the null parent is what makes
  // GetAttachedObjects answer 60.
  CEngineObject* objects[1] = {};
  uint32_t stored = 0, total = 0;
  const auto lookup = [](void*, uint16_t) -> CEngineObject* { return nullptr; };
  // The calls run while this array is initialised; the loop below merely compares the stored
  // answers and names the slot that failed.
  const struct {
    const char* slot;
    int32_t answer;
  } cases[] = {
      {"GetObjectRotation", common::GetObjectRotation(nullptr, &q)},
      {"GetObjectPosition", common::GetObjectPosition(nullptr, &v)},
      {"GetObjectTransform", common::GetObjectTransform(nullptr, &st)},
      {"GetObjectRigidTransform", common::GetObjectRigidTransform(nullptr, &rt)},
      {"GetObjectExtents", common::GetObjectExtents(nullptr, &v)},
      {"GetObjectVelocity", common::GetObjectVelocity(nullptr, &v)},
      {"GetObjectColor", common::GetObjectColor(nullptr, &f, &f, &f, &f)},
      {"GetObjectKindId", common::GetObjectKindId(nullptr, &id)},
      {"GetObjectResourceKey", common::GetObjectResourceKey(nullptr, &key)},
      {"GetObjectUserValue", common::GetObjectUserValue(nullptr, &word)},
      {"GetObjectFlags", common::GetObjectFlags(nullptr, 0, &word)},
      {"GetObjectFlagsChecked", common::GetObjectFlagsChecked(nullptr, &word)},
      {"SetObjectFloatValue", common::SetObjectFloatValue(nullptr, 1.0f)},
      {"GetObjectScale", common::GetObjectScale(nullptr, &v)},
      {"SetObjectScale", common::SetObjectScale(nullptr, Vec3{2.0f, 2.0f, 2.0f})},
      {"SetObjectExtents", common::SetObjectExtents(nullptr, v)},
      {"SetObjectVelocity", common::SetObjectVelocity(nullptr, v)},
      {"SetObjectColorRGB", common::SetObjectColorRGB(nullptr, 1.0f, 1.0f, 1.0f)},
      {"SetObjectAlpha", common::SetObjectAlpha(nullptr, 1.0f)},
      {"SetObjectColor32", common::SetObjectColor32(nullptr, 0u)},
      {"SetObjectRenderVariant", common::SetObjectRenderVariant(nullptr, 1u)},
      {"GetAttachedObjects",
       common::GetAttachedObjects(lookup, nullptr, nullptr, objects, 1, &stored, &total)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.answer, 60) << c.slot;

  // This call answers 1 for a null object, unlike the 60 of the calls in the table.
  EXPECT_EQ(common::AddObjectListener(nullptr, nullptr), 1);
  EXPECT_EQ(common::GetObjectWorld(nullptr), nullptr);
  EXPECT_EQ(common::GetObjectGameInstance(nullptr), nullptr);
  EXPECT_EQ(common::GetObjectClass(nullptr), nullptr);
  EXPECT_EQ(common::GetObjectClassDescriptor(nullptr), nullptr);
  // Text queries give an empty string rather than null, so a caller can use the result without a
  // check.
  EXPECT_STREQ(common::GetObjectName(nullptr), "");
  EXPECT_STREQ(common::GetObjectResourceString(nullptr), "");
  EXPECT_FALSE(common::IsObjectFlag0x800(nullptr));
  EXPECT_EQ(common::GetRequestObject(), nullptr);  // this test makes no request object

  // A live object without a name, string or key answers empty values.
  CEngineObject* object = Make();
  EXPECT_STREQ(common::GetObjectResourceString(object), "");
  // Starts as a non-null value, so the null found afterwards must have been written by the call.
  key = reinterpret_cast<const uint8_t*>(1);
  EXPECT_EQ(common::GetObjectResourceKey(object, &key), 0);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(common::GetObjectWorld(object), world_);
}

TEST_F(CommonObjectsTest, KindIdAndRenderVariantOnlyForModelInstancesAndWorldModels) {
  // The plain kind has to stay first: its case expects variantChanges to be empty, and nothing
  // clears that list between cases.
  const struct {
    uint8_t kind;
    int32_t answer;
  } cases[] = {{kObjectKindPlain, 60}, {kObjectKindModelInstance, 0}, {kObjectKindWorldModel, 0}};
  for (const auto& c : cases) {
    CEngineObject* object = Make(c.kind);
    EXPECT_EQ(common::SetObjectRenderVariant(object, 3), c.answer) << int(c.kind);
    // A start value other than 3, so the check below proves that the id was written. The kind id
    // reads back the variant set just before.
    uint16_t id = 0xBEEF;
    EXPECT_EQ(common::GetObjectKindId(object, &id), c.answer) << int(c.kind);
    if (c.answer != 0) {
      EXPECT_TRUE(side_.notices.empty());
      EXPECT_TRUE(side_.variantChanges.empty());
      continue;
    }
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(side_.notices, (std::vector<Notice>{{object, kChangeAppearance}})) << int(c.kind);
    EXPECT_EQ(side_.variantChanges.back(), object);
    // Cleared so that the repeated call with the same variant is judged alone.
    side_.notices.clear();
    EXPECT_EQ(common::SetObjectRenderVariant(object, 3), 0);
    EXPECT_TRUE(side_.notices.empty()) << "an unchanged variant is not reported";
  }
}

TEST_F(CommonObjectsTest, ColourRoundTripsAndTheOwnerHearsEachChange) {
  CEngineObject* object = Make();
  EXPECT_EQ(common::SetObjectColorRGB(object, 1.0f, 0.5f, 0.0f), 0);
  EXPECT_EQ(common::SetObjectAlpha(object, 0.25f), 0);
  float r = 0, g = 0, b = 0, a = 0;
  EXPECT_EQ(common::GetObjectColor(object, &r, &g, &b, &a), 0);
  EXPECT_FLOAT_EQ(r, 1.0f);
  // Channels are rounded to 8 bits: 0.5 * 255 = 127.5 becomes 128, and 0.25 * 255 = 63.75 becomes
  // 64. Reading back therefore gives 128/255, not 0.5.
  EXPECT_FLOAT_EQ(g, 128.0f / 255.0f);
  EXPECT_FLOAT_EQ(b, 0.0f);
  EXPECT_FLOAT_EQ(a, 64.0f / 255.0f);
  // Packed from the top byte down as alpha, red, green, blue: 0x40 = 64, 0xFF = 255, 0x80 = 128,
  // 0x00.
  EXPECT_EQ(object->GetColor32(), 0x40FF8000u);
  EXPECT_EQ(side_.notices, (std::vector<Notice>{{object, kChangeAppearance}, {object, kChangeAppearance}}));

  side_.notices.clear();
  EXPECT_EQ(common::SetObjectColorRGB(object, 2.0f, 0.5f, -1.0f), 0);  // clamped: the same colour
  EXPECT_TRUE(side_.notices.empty());
  EXPECT_EQ(common::SetObjectColor32(object, 0x11223344u), 0);
  EXPECT_EQ(object->GetColor32(), 0x11223344u);
  EXPECT_EQ(side_.notices.size(), 1u);
}

TEST_F(CommonObjectsTest, ExtentsAreRefusedForWorldModels) {
  const struct {
    uint8_t kind;
    int32_t answer;
  } cases[] = {{kObjectKindPlain, 0}, {kObjectKindModelInstance, 0}, {kObjectKindWorldModel, 60}};
  for (const auto& c : cases) {
    CEngineObject* object = Make(c.kind);
    // A refused call must leave the extents as they were, and reading them still answers 0 for a
    // world model.
    const Vec3 before = object->GetHalfExtents();
    EXPECT_EQ(common::SetObjectExtents(object, Vec3{4.0f, 5.0f, 6.0f}), c.answer) << int(c.kind);
    Vec3 extents;
    EXPECT_EQ(common::GetObjectExtents(object, &extents), 0);
    EXPECT_EQ(extents, c.answer == 0 ? (Vec3{4.0f, 5.0f, 6.0f}) : before) << int(c.kind);
  }
}

TEST_F(CommonObjectsTest, ScaleChangesAtOrBelowTheThresholdAreSkipped) {
  // A new object has scale 1. Steps of about 0.005 either way are dropped without a notice, while
  // 1.02 is stored, so the threshold lies between those distances. A skipped change still answers
  // 0.
  const struct {
    float scale;
    float expected;
  } cases[] = {{1.005f, 1.0f}, {0.995f, 1.0f}, {1.02f, 1.02f}, {0.5f, 0.5f}};
  for (const auto& c : cases) {
    // A new object for each case, because the change is measured from the current scale; reusing
    // one would measure 0.5 from 1.02.
    CEngineObject* object = Make();
    EXPECT_EQ(common::SetObjectScale(object, Vec3{c.scale, c.scale, c.scale}), 0);
    Vec3 scale;
    EXPECT_EQ(common::GetObjectScale(object, &scale), 0);
    EXPECT_EQ(scale.x, c.expected) << c.scale;
    EXPECT_EQ(side_.notices.size(), c.expected == 1.0f ? 0u : 1u) << c.scale;
  }
}

TEST_F(CommonObjectsTest, VelocityMarksTheObjectMoving) {
  CEngineObject* object = Make();
  EXPECT_EQ(common::SetObjectVelocity(object, Vec3{1.0f, 0.0f, 2.0f}), 0);
  Vec3 velocity;
  EXPECT_EQ(common::GetObjectVelocity(object, &velocity), 0);
  EXPECT_EQ(velocity, (Vec3{1.0f, 0.0f, 2.0f}));
  // Setting the velocity also sets the moving state, with no separate call.
  EXPECT_TRUE(object->HasState(kObjectStateMoving));
}

TEST_F(CommonObjectsTest, FindObjectInWorldLooksInTheActiveOrTheInactivePart) {
  CEngineObject* active = Make(kObjectKindPlain, "Crate");
  // Differs from the first name only in case, so the list alone decides which of the two is found.
  CEngineObject* inactive = Make(kObjectKindPlain, "crate");
  SetObjectActive(inactive, false);
  // List 0 is the active part and 1 the inactive part; the value 2 finds nothing, although both
  // objects match by name.
  const struct {
    const char* name;
    uint32_t list;
    CEngineObject* expected;
  } cases[] = {
      {"CRATE", 0, active},  {"crate", 1, inactive}, {"barrel", 0, nullptr},
      {"crate", 2, nullptr}, {nullptr, 0, nullptr},
  };
  for (const auto& c : cases)
    EXPECT_EQ(common::FindObjectInWorld(c.name, world_, c.list), c.expected) << (c.name ? c.name : "null");
  EXPECT_EQ(common::FindObjectInWorld("crate", nullptr, 0), nullptr);

  // Over all worlds only a single match counts.
  EXPECT_EQ(FindUniqueObjectInList(&manager_, "crate", false), active);
  // The second world brings another active "Crate", which makes the active search ambiguous, so it
  // gives null. The inactive part still has a single match and is not affected.
  CWorld* other = manager_.CreateWorld(0x5678, 0);
  Make(kObjectKindPlain, "Crate", other);
  EXPECT_EQ(FindUniqueObjectInList(&manager_, "crate", false), nullptr);
  EXPECT_EQ(FindUniqueObjectInList(&manager_, "crate", true), inactive);
}

// Instances for the class chain.
class ChainInstance final : public GameInstanceBase {
 public:
  // Empty bodies suffice, since the test below builds classes but creates no instance.
  void OnServerObjectMessage(uint32_t, CNetMessageRead*) override {}
  void OnClientMessage(CNetMessageRead*) override {}
  void OnMessage(CNetMessageRead*) override {}
  void OnPhysicsMoved() override {}
  bool ReadCreateRecord(ObjectCreateParams*, uint32_t) override { return true; }
  void OnCreated(uint32_t) override {}
  void OnCountdownExpired() override {}
  void OnKeyCommand(const char*, uint32_t) override {}
  void OnAttachedObjectRemoved() override {}
  void OnAddedToWorld(uint32_t) override {}
};

TEST(CommonClasses, IsKindOfClassFollowsTheDescriptorChain) {
  // Declared before the table and therefore destroyed after it, which matters because class
  // records refer back to their descriptors.
  GameObjectClassDescriptor d[3];
  const char* names[] = {"Base", "Middle", "Leaf"};
  for (int i = 0; i < 3; ++i) {
    d[i].name = names[i];
    d[i].parent = i > 0 ? &d[i - 1] : nullptr;
    // The callback and the size are set although no instance is made: a descriptor without a
    // construct callback, or smaller than GameInstanceBase, is refused and its class could not be
    // found.
    d[i].construct = [](IGameInstance* instance) { new (static_cast<void*>(instance)) ChainInstance(); };
    d[i].instanceSize = sizeof(ChainInstance);
  }
  CObjectClassTable table;
  table.Build(d, 3);
  GameObjectClass* base = table.FindByName("Base");
  GameObjectClass* middle = table.FindByName("Middle");
  GameObjectClass* leaf = table.FindByName("Leaf");
  const struct {
    GameObjectClass* objectClass;
    GameObjectClass* base;
    bool expected;
  } cases[] = {
      {leaf, base, true},    {leaf, middle, true},   {leaf, leaf, true},     {middle, leaf, false},
      {base, middle, false}, {nullptr, base, false}, {leaf, nullptr, false},
  };
  for (const auto& c : cases) EXPECT_EQ(common::IsKindOfClass(c.objectClass, c.base), c.expected);
}

TEST_F(CommonObjectsTest, AttachedObjectsHonourTheCallersCapacity) {
  CEngineObject* parent = Make();
  // Maps an object id to its object. The eight slots cover ids 0 to 7, and slot 7 stays null to
  // play an attached object that no longer exists.
  std::vector<CEngineObject*> byId(8, nullptr);
  parent->objectId = 0;
  byId[0] = parent;
  for (uint16_t id = 1; id <= 3; ++id) {
    byId[id] = Make();
    // Set by hand so that the id stored in the attachment and the index in byId agree.
    byId[id]->objectId = id;
    ASSERT_NE(AddObjectAttachment(parent, id, kAttachmentToPlacement, RigidTransform()), nullptr);
  }
  ASSERT_NE(AddObjectAttachment(parent, 7, kAttachmentToPlacement, RigidTransform()), nullptr);  // gone
  // The first argument is the context pointer given to GetAttachedObjects, here &byId. An id
  // outside the vector gives null, just like an empty slot.
  const auto lookup = [](void* side, uint16_t id) -> CEngineObject* {
    const auto& objects = *static_cast<std::vector<CEngineObject*>*>(side);
    return id < objects.size() ? objects[id] : nullptr;
  };

  // Stored is the smaller of the capacity and the three objects that resolve. With capacity 2 the
  // buffer gets ids 3 and 2, while the total still says 3.
  const struct {
    uint32_t capacity;
    uint32_t stored;
  } cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {5, 3}};
  for (const auto& c : cases) {
    CEngineObject* buffer[6] = {};
    // A non-null marker, so a slot left alone can be told from one overwritten with null. It is
    // compared, not dereferenced.
    CEngineObject* const sentinel = reinterpret_cast<CEngineObject*>(0x5A5A);
    for (auto& slot : buffer) slot = sentinel;
    uint32_t stored = 99, total = 99;
    // A null buffer is accepted with capacity 0, which lets a caller ask for the total first.
    EXPECT_EQ(common::GetAttachedObjects(lookup, &byId, parent, c.capacity == 0 ? nullptr : buffer,
                                         c.capacity, &stored, &total),
              0);
    EXPECT_EQ(stored, c.stored) << c.capacity;
    // Four attachments exist, but id 7 resolves to null and is left out of the total.
    EXPECT_EQ(total, 3u) << c.capacity;
    for (uint32_t i = 0; i < 6; ++i) {
      if (i < c.stored) {
        // Attached in the order 1, 2, 3, 7 and listed in reverse with 7 skipped, so index 0 holds
        // id 3 and index 2 holds id 1.
        EXPECT_EQ(buffer[i], byId[3 - i]) << "newest first";
      } else {
        EXPECT_EQ(buffer[i], sentinel) << "written past the stored count at " << i;
      }
    }
  }
  uint32_t stored = 0;
  // Here the buffer is null with capacity 2 and the total pointer is null too, so the 60 does not
  // show which of them was refused.
  EXPECT_EQ(common::GetAttachedObjects(lookup, &byId, parent, nullptr, 2, &stored, nullptr), 60);
  // Done while the parent is still alive; the fixture frees the objects afterwards.
  ClearObjectAttachments(parent);
}

}  // namespace
}  // namespace qv::test
