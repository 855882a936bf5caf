/*
 * Checks how class records are built from descriptors, how the class table finds them by name or
 * hash, and how instances are created and destroyed. Describe fills a descriptor with the stub
 * callbacks; a table or a lone GameObjectClass is then built from it. Creating and destroying
 * instances runs those stubs, which write to the shared log g_calls. Lookups are checked by
 * descriptor address, so a descriptor array has to outlive its use through the table.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/world/classes/ObjectClasses.h"
#include "modules/console/ConsoleOutputCapture.h"

namespace qv {
namespace {

// Records every callback the class makes, in order.
std::vector<std::string> g_calls;

// Only construction and destruction are logged, so g_calls shows when a pool element holds a
// living object. The message and event overrides are stubs that leave no trace.
class FakeInstance : public GameInstanceBase {
 public:
  FakeInstance() { g_calls.push_back("construct"); }
  ~FakeInstance() override { g_calls.push_back("destruct"); }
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

  // Makes the instance larger than GameInstanceBase and gives a test bytes of its own to
  // overwrite.
  char payload[40] = {};
};

// Placement new: the class supplies the memory, so nothing is allocated here.
void Construct(IGameInstance* instance) { new (instance) FakeInstance(); }
// Ends the object's life but leaves its storage alone, because the memory belongs to the class's
// pool; a delete here would free memory that Construct did not allocate.
void Destruct(IGameInstance* instance) { static_cast<FakeInstance*>(instance)->~FakeInstance(); }
// Serves as a recognisable address for GetClassObject; the tests hand their listeners straight to
// CreateInstance.
void* MakeListener(GameObjectClass*) { return nullptr; }
// Reads the listener as a null-terminated string, so a test that passes a non-null listener must
// pass text: "A" is logged as "release A".
void Release(void* listener) {
  g_calls.push_back("release " + std::string(static_cast<const char*>(listener)));
}

// The parent is kept as a pointer, so a parent descriptor must outlive its children. The default
// size fits FakeInstance, the type Construct places.
GameObjectClassDescriptor Describe(const char* name, const GameObjectClassDescriptor* parent = nullptr,
                                   uint32_t flags = 0, uint32_t size = sizeof(FakeInstance)) {
  GameObjectClassDescriptor d;
  d.name = name;
  d.parent = parent;
  d.flags = flags;
  d.construct = Construct;
  d.destruct = Destruct;
  d.listener = MakeListener;
  d.release = Release;
  d.instanceSize = size;
  return d;
}

// Each test gets a new table and an empty log. The plain TEST cases below do not use this fixture
// and must clear g_calls themselves if they read it.
class ObjectClassTableTest : public ::testing::Test {
 protected:
  void SetUp() override { g_calls.clear(); }
  CObjectClassTable table_;
};

TEST_F(ObjectClassTableTest, FindByNameIgnoresCaseAndTheFirstBuiltWins) {
  const GameObjectClassDescriptor classes[] = {Describe("Door"), Describe("DOOR"), Describe("Light"),
                                               Describe("door")};
  table_.Build(classes, 4);
  // Names that differ only in case are all built; the duplicates are passed over by the lookup,
  // not dropped from the table.
  ASSERT_EQ(table_.GetCount(), 4u);
  for (const char* name : {"Door", "door", "DOOR", "dOoR"}) {
    GameObjectClass* found = table_.FindByName(name);
    ASSERT_NE(found, nullptr) << name;
    EXPECT_EQ(found->GetDescriptor(), &classes[0]) << name;
  }
  EXPECT_EQ(table_.FindByName("light")->GetDescriptor(), &classes[2]);
  EXPECT_EQ(table_.FindByName("Doors"), nullptr);
  EXPECT_EQ(table_.FindByName(""), nullptr);
  EXPECT_EQ(table_.FindByName(nullptr), nullptr);
}

TEST_F(ObjectClassTableTest, FindByHashGivesTheFirstRecordWithThatHash) {
  const GameObjectClassDescriptor classes[] = {Describe("Player"), Describe("PLAYER"), Describe("Pickup")};
  table_.Build(classes, 3);
  const uint32_t hash = ComputeNameHash("player");
  GameObjectClass* found = table_.FindByHash(hash);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->GetDescriptor(), &classes[0]);
  // The record was built from "Player" and the hash from "player", so equality shows that the name
  // hash ignores case.
  EXPECT_EQ(found->GetNameHash(), hash);
  EXPECT_EQ(table_.FindByHash(ComputeNameHash("Pickup"))->GetDescriptor(), &classes[2]);
  // Same bucket (hash & 63), different hash.
  EXPECT_EQ(table_.FindByHash(hash + 64), nullptr);
}

TEST_F(ObjectClassTableTest, AnEmptyListBuildsNothing) {
  const GameObjectClassDescriptor classes[] = {Describe("Door")};
  table_.Build(classes, 0);
  // A null array must not be read even when the count says 3.
  table_.Build(nullptr, 3);
  EXPECT_EQ(table_.GetCount(), 0u);
  EXPECT_EQ(table_.GetClass(0), nullptr);
  EXPECT_EQ(table_.FindByName("Door"), nullptr);
  EXPECT_EQ(table_.FindByHash(ComputeNameHash("Door")), nullptr);
  EXPECT_EQ(table_.FindByHash(0), nullptr);
}

TEST_F(ObjectClassTableTest, DestroyClassesThenRebuild) {
  const GameObjectClassDescriptor first[] = {Describe("Door"), Describe("Light")};
  const GameObjectClassDescriptor second[] = {Describe("Light"), Describe("Crate")};
  table_.Build(first, 2);
  // Kept out on purpose, so that DestroyClasses meets a pool with a live element. The pointer is
  // dead after that call.
  IGameInstance* leftOver = table_.FindByName("Door")->CreateInstance(nullptr);
  ASSERT_NE(leftOver, nullptr);
  table_.DestroyClasses();  // frees the pools, instances still out included (ASan checks the rest)
  EXPECT_EQ(table_.GetCount(), 0u);
  EXPECT_EQ(table_.FindByName("Door"), nullptr);
  EXPECT_EQ(table_.FindByName("Light"), nullptr);

  table_.Build(second, 2);
  EXPECT_EQ(table_.GetCount(), 2u);
  EXPECT_EQ(table_.FindByName("Door"), nullptr);
  // "Light" exists in both lists, so the address tells whether the lookup still leads to the first
  // build.
  EXPECT_EQ(table_.FindByName("light")->GetDescriptor(), &second[0]);
  EXPECT_EQ(table_.FindByName("crate")->GetDescriptor(), &second[1]);
  EXPECT_EQ(table_.GetClass(1)->GetDescriptor(), &second[1]);

  // A second Build without DestroyClasses replaces the table instead of stacking on it.
  table_.Build(first, 1);
  EXPECT_EQ(table_.GetCount(), 1u);
  EXPECT_EQ(table_.FindByName("Crate"), nullptr);
  EXPECT_EQ(table_.FindByName("Door")->GetDescriptor(), &first[0]);
}

TEST_F(ObjectClassTableTest, UnusableDescriptorsAreRefusedAndTheRestBuilt) {
  // One byte below the minimum; "Exact" below sits right on it and is accepted. No instance may be
  // created from "Exact", since Construct would place a larger FakeInstance in its element.
  GameObjectClassDescriptor small = Describe("Small", nullptr, 0, sizeof(GameInstanceBase) - 1);
  GameObjectClassDescriptor noName = Describe(nullptr);
  GameObjectClassDescriptor noConstruct = Describe("Shell");
  noConstruct.construct = nullptr;
  const GameObjectClassDescriptor classes[] = {small, Describe("Door"), noName, noConstruct,
                                               Describe("Exact", nullptr, 0, sizeof(GameInstanceBase))};
  CConsoleOutputCapture capture;
  table_.Build(classes, 5);
  const auto lines = capture.Take();
  ASSERT_EQ(lines.size(), 3u);  // one warning per refused descriptor
  EXPECT_EQ(lines[0].text, "Object class \"Small\" refused: instance size " +
                               std::to_string(sizeof(GameInstanceBase) - 1) + " (at least " +
                               std::to_string(sizeof(GameInstanceBase)) + ")");
  EXPECT_NE(lines[1].text.find("(no name)"), std::string::npos);
  EXPECT_NE(lines[2].text.find("no construct callback"), std::string::npos);
  EXPECT_EQ(table_.GetCount(), 2u);
  EXPECT_EQ(table_.FindByName("Small"), nullptr);
  EXPECT_EQ(table_.FindByName("Shell"), nullptr);
  // Accepted classes close up without gaps: array positions 1 and 4 become table indices 0 and 1.
  EXPECT_EQ(table_.GetClass(0)->GetDescriptor(), &classes[1]);
  EXPECT_EQ(table_.GetClass(1)->GetDescriptor(), &classes[4]);

  GameObjectClass record;
  EXPECT_FALSE(record.Build(&small));
  EXPECT_FALSE(record.Build(nullptr));
  EXPECT_EQ(record.CreateInstance(nullptr), nullptr);  // nothing built: no pool, no call
  EXPECT_TRUE(g_calls.empty());

  // Only refused descriptors: nothing built, nothing found.
  table_.Build(&small, 1);
  EXPECT_EQ(table_.GetCount(), 0u);
  EXPECT_EQ(table_.FindByName("Small"), nullptr);
}

TEST(GameObjectClass, IsKindOfAndHasFlagsWalkTheAncestors) {
  const GameObjectClassDescriptor base = Describe("Base", nullptr, 0x1);
  const GameObjectClassDescriptor middle = Describe("Middle", &base, 0x4);
  const GameObjectClassDescriptor leaf = Describe("Leaf", &middle, 0);
  const GameObjectClassDescriptor other = Describe("Other", nullptr, 0x8);
  // Built one by one without a table, so the kinship can come only from the descriptors' parent
  // pointers.
  GameObjectClass b, m, l, o;
  ASSERT_TRUE(b.Build(&base) && m.Build(&middle) && l.Build(&leaf) && o.Build(&other));

  // A class counts as its own kind, kinship runs from child to ancestor and not back, and a null
  // base gives false.
  struct KindCase {
    const GameObjectClass* cls;
    const GameObjectClass* base;
    bool expected;
  } kindCases[] = {
      {&l, &l, true},  {&m, &m, true},  {&l, &m, true},  {&l, &b, true},  {&m, &b, true},
      {&b, &l, false}, {&m, &l, false}, {&l, &o, false}, {&o, &b, false}, {&l, nullptr, false},
  };
  for (const KindCase& c : kindCases) {
    EXPECT_EQ(c.cls->IsKindOf(c.base), c.expected)
        << c.cls->GetName() << " of " << (c.base ? c.base->GetName() : "null");
  }

  // Leaf has no flags of its own: 0x1 comes from Base and 0x4 from Middle. A zero mask gives
  // false, and so does 0xFFFFFFF2, which has many bits set but neither of those two.
  struct FlagCase {
    const GameObjectClass* cls;
    uint32_t mask;
    bool expected;
  } flagCases[] = {
      {&l, 0x1, true}, {&l, 0x4, true},  {&l, 0x5, true}, {&l, 0x8, false}, {&l, 0x0, false},
      {&m, 0x4, true}, {&b, 0x4, false}, {&o, 0x8, true}, {&o, 0x1, false}, {&l, 0xFFFFFFF2, false},
  };
  for (const FlagCase& c : flagCases) {
    EXPECT_EQ(c.cls->HasFlags(c.mask), c.expected) << c.cls->GetName() << " mask " << c.mask;
  }
}

TEST(GameObjectClass, CreateAndDestroyCallTheModuleInOrder) {
  g_calls.clear();
  const GameObjectClassDescriptor d = Describe("Door");
  GameObjectClass cls;
  ASSERT_TRUE(cls.Build(&d));
  EXPECT_EQ(cls.GetNameHash(), ComputeNameHash("Door", 0));
  EXPECT_EQ(cls.GetClassObject(), &MakeListener);

  char listenerA[] = "A";
  char listenerB[] = "B";
  IGameInstance* a = cls.CreateInstance(listenerA);
  ASSERT_NE(a, nullptr);
  auto* fa = static_cast<FakeInstance*>(a);
  EXPECT_EQ(fa->object, nullptr);
  EXPECT_EQ(fa->listener, listenerA);
  // The engine binds the object later; a recycled element must not show the old one.
  static int boundObject;
  // The address is stored and compared, not used as an engine object.
  fa->object = reinterpret_cast<CEngineObject*>(&boundObject);
  std::memset(fa->payload, 0x5A, sizeof(fa->payload));
  cls.DestroyInstance(a);

  IGameInstance* b = cls.CreateInstance(listenerB);
  ASSERT_NE(b, nullptr);
  // Holds whichever element the pool hands out; the test does not demand that b reuses the memory
  // of a.
  EXPECT_EQ(static_cast<FakeInstance*>(b)->object, nullptr);
  EXPECT_EQ(static_cast<FakeInstance*>(b)->listener, listenerB);
  EXPECT_EQ(cls.GetLiveInstances(), 1u);
  IGameInstance* c = cls.CreateInstance(nullptr);  // no listener: nothing to release
  ASSERT_NE(c, nullptr);
  EXPECT_NE(b, c);
  EXPECT_EQ(cls.GetLiveInstances(), 2u);
  cls.DestroyInstance(c);
  cls.DestroyInstance(b);
  cls.DestroyInstance(nullptr);
  EXPECT_EQ(cls.GetLiveInstances(), 0u);

  // Instance a gives construct, destruct, release A. Then b and c are constructed; c goes first
  // and, having no listener, logs a lone destruct, and b ends with destruct, release B. The
  // release follows the destructor, so the listener outlasts the instance.
  const std::vector<std::string> expected = {"construct", "destruct", "release A", "construct",
                                             "construct", "destruct", "destruct",  "release B"};
  EXPECT_EQ(g_calls, expected);
}

}  // namespace
}  // namespace qv
