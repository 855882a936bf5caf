// The object-resource manager and the three resource types, on files built with the tools'
// writers: which records load, what a sub-resource may read without disturbing the next, when a
// reload is published, and when an object list is entered.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "modules/propdb/PropertyDatabase.h"
#include "tests/common/ObjResTestContent.h"

namespace qv::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes OneEntryList(const char* objectName) {
  tools::ObjListWriter writer;
  writer.AddGroup(1);
  writer.AddEntry({"Crate", objectName, 0, 0, Vec3{}, Quaternion{}, 0});
  return writer.Build();
}

// A record type that reads a chosen number of bytes of its record (more than it holds, too) and
// remembers what it got.
class ReadingType final : public CResourceType {
 public:
  void* Load(IStreamIn& stream) override {
    got.assign(toRead, 0xEE);
    failed = stream.Read(got.data(), got.size()) != 0;
    return new int(1);
  }
  void* Finalize(void* data, const char*) override { return data; }
  void Discard(void* data) override { delete static_cast<int*>(data); }
  void Destroy(void* data) override { delete static_cast<int*>(data); }
  uint32_t GetSize(void*) override { return 4; }

  size_t toRead = 0;
  Bytes got;
  bool failed = false;
};

class ObjResMgrTest : public ::testing::Test {
 protected:
  ObjResTypesRegistered types_;
};

TEST_F(ObjResMgrTest, SkippedRecordsLeaveTheFollowingOnesIntact) {
  tools::ObjResWriter writer;
  writer.SetValue(42);
  writer.AddRecord("ObjRes.ObjProps", MakeObjectDb(2));
  writer.AddRecordWithKey(ComputeNameHash("Nobody.Registered"), Bytes(13, 0xAB));
  writer.AddRecord("ObjRes.ObjList", Bytes{});                         // empty: skipped
  writer.AddRecord("objres", MakeObjRes({}, OneEntryList("Nested")));  // nesting: skipped
  writer.AddRecord("ObjRes.ObjList", OneEntryList("Last"));
  TestObjRes resource("Worlds\\Skips.objres", writer.Build());
  CObjRes* loaded = resource.Get();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetValue(), 42u);
  ASSERT_EQ(loaded->GetSubResourceCount(), 5u);
  const bool expectLoaded[] = {true, false, false, false, true};
  for (uint32_t i = 0; i < 5; ++i) EXPECT_EQ(loaded->GetSubResource(i).data != nullptr, expectLoaded[i]) << i;
  const CObjListEntry* entry = GetObjListMgr().FindEntry(resource.Hash(), ComputeNameHash("Last"));
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->className, "Crate");
  EXPECT_EQ(GetObjListMgr().FindEntry(resource.Hash(), ComputeNameHash("Nested")), nullptr);
}

TEST_F(ObjResMgrTest, SubResourceReadingLessOrMoreThanItsRecordDoesNotDisturbTheNext) {
  auto* reader = new ReadingType;
  ASSERT_TRUE(GetResourceTypeRegistry().Add("Test.Reading", reader, kFinalizeQueueMain));
  const Bytes record = {1, 2, 3, 4, 5, 6, 7, 8};
  struct Case {
    size_t toRead;
    bool fails;
  } cases[] = {{0, false}, {3, false}, {8, false}, {9, true}, {64, true}};
  for (const Case& c : cases) {
    reader->toRead = c.toRead;
    tools::ObjResWriter writer;
    writer.AddRecord("ObjRes.ObjProps", MakeObjectDb(1));
    writer.AddRecord("Test.Reading", record);
    writer.AddRecord("ObjRes.ObjList", OneEntryList("After"));
    TestObjRes resource("Worlds\\Reads.objres", writer.Build());
    EXPECT_EQ(reader->failed, c.fails) << c.toRead;
    if (!c.fails && c.toRead > 0) {
      EXPECT_EQ(0, std::memcmp(reader->got.data(), record.data(), c.toRead)) << c.toRead;
    }
    EXPECT_NE(GetObjListMgr().FindEntry(resource.Hash(), ComputeNameHash("After")), nullptr) << c.toRead;
  }
  EXPECT_TRUE(GetResourceTypeRegistry().Remove("Test.Reading"));
  reader->Release();
}

TEST_F(ObjResMgrTest, DamagedContainerLoadsNothing) {
  Bytes bytes = MakeObjRes(MakeObjectDb(1), OneEntryList("A"));
  bytes.resize(bytes.size() - 1);  // the last record runs past the end
  EXPECT_EQ(LoadObjResBytes(bytes), nullptr);
  Bytes version = MakeObjRes({}, {});
  version[4] = 5;
  EXPECT_EQ(LoadObjResBytes(version), nullptr);
}

// A reload of the same name waits on the pending list until the old version has been freed,
// which happens only once no world uses it.
TEST_F(ObjResMgrTest, ReloadIsPublishedOnlyAfterTheOldOneIsFreed) {
  CObjResMgr& manager = GetObjectMgrRegistry();
  TestObjRes old("Worlds\\Reload.objres", MakeObjRes(MakeObjectDb(1), OneEntryList("Old")));
  ASSERT_EQ(manager.FindByHash(old.Hash()), old.Get());
  old.Get()->AddUse();  // a world is bound to it
  CObjRes* oldResource = old.Get();
  old.Unload();  // the resource manager unloads it; the frame's FreeUnused keeps it while used
  EXPECT_TRUE(oldResource->IsReleased());
  EXPECT_EQ(manager.FindByHash(old.Hash()), nullptr);

  TestObjRes fresh("Worlds\\Reload.objres", MakeObjRes(MakeObjectDb(1), OneEntryList("New")));
  EXPECT_TRUE(manager.HasPending());
  manager.FreeUnused();
  manager.Update();
  EXPECT_TRUE(manager.HasPending()) << "the old version is still used";
  EXPECT_NE(GetObjListMgr().FindEntry(old.Hash(), ComputeNameHash("Old")), nullptr);

  oldResource->ReleaseUse();
  manager.Update();
  EXPECT_TRUE(manager.HasPending()) << "released but not yet freed";
  manager.FreeUnused();
  EXPECT_FALSE(manager.HasReleased());
  manager.Update();
  EXPECT_EQ(manager.FindByHash(old.Hash()), fresh.Get());
  EXPECT_NE(GetObjListMgr().FindEntry(old.Hash(), ComputeNameHash("New")), nullptr);
  EXPECT_EQ(GetObjListMgr().FindEntry(old.Hash(), ComputeNameHash("Old")), nullptr);
}

// A list is entered only when its resource's property database is already published: stored
// after it in the same resource, not before it and not without one.
TEST_F(ObjResMgrTest, ListWithoutPublishedPropertyDatabaseIsNeverEntered) {
  struct Case {
    const char* what;
    bool propsFirst;
    bool props;
    bool entered;
  } cases[] = {{"database first", true, true, true},
               {"database after the list", false, true, false},
               {"no database", false, false, false}};
  for (const Case& c : cases) {
    tools::ObjResWriter writer;
    if (c.props && c.propsFirst) writer.AddRecord("ObjRes.ObjProps", MakeObjectDb(1));
    writer.AddRecord("ObjRes.ObjList", OneEntryList("A"));
    if (c.props && !c.propsFirst) writer.AddRecord("ObjRes.ObjProps", MakeObjectDb(1));
    TestObjRes resource("Worlds\\Props.objres", writer.Build());
    EXPECT_EQ(GetObjListMgr().FindList(resource.Hash()) != nullptr, c.entered) << c.what;
    EXPECT_EQ(GetObjListMgr().FindGroup(resource.Hash(), 1) != nullptr, c.entered) << c.what;
    // The list stays with its resource either way (it is loaded, and freed with it).
    EXPECT_NE(resource.Get()->GetSubResource(c.propsFirst ? 1 : 0).data, nullptr) << c.what;
  }
  EXPECT_EQ(GetObjListMgr().GetCount(), 0u);
  EXPECT_EQ(GetObjPropsMgr().GetCount(), 0u);
}

// The resource manager may unload a resource that was finalised but never published: its
// sub-resources were never finalised either, so nothing is taken out of a manager it never
// entered, and no listener hears of it.
class CountingListener final : public IObjResListener {
 public:
  void OnPublished(CObjRes*) override { ++published; }
  void OnReleased(CObjRes*) override { ++released; }
  int published = 0;
  int released = 0;
};

TEST_F(ObjResMgrTest, ResourceUnloadedBeforePublicationIsFreedQuietly) {
  CountingListener listener;
  GetObjectMgrRegistry().AddListener(&listener);
  {
    TestObjRes resource("Worlds\\Early.objres", MakeObjRes(MakeObjectDb(2), OneEntryList("A")), false);
    EXPECT_TRUE(GetObjectMgrRegistry().HasPending());
  }
  EXPECT_FALSE(GetObjectMgrRegistry().HasPending());
  EXPECT_FALSE(GetObjectMgrRegistry().HasReleased());
  GetObjectMgrRegistry().Update();
  {
    TestObjRes resource("Worlds\\Late.objres", MakeObjRes(MakeObjectDb(2), OneEntryList("A")));
    EXPECT_EQ(resource.Get()->GetByteSize() > sizeof(CObjRes), true);
  }
  GetObjectMgrRegistry().RemoveListener(&listener);
  EXPECT_EQ(listener.published, 1);
  EXPECT_EQ(listener.released, 1);
}

}  // namespace
}  // namespace qv::test
