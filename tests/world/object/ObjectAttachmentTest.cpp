/*
 * Exercises the linked list of attachment records that hangs from a parent's attachments field,
 * through adding, removing, clearing and destruction of the parent. New records go to the front,
 * and both walking and removal start there, so the newest one is met first. The records come from
 * a pool that is kept between calls, and the last test swaps in a memory module whose pool is
 * empty to reach the failure path.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/memory/EngineMemory.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectAttachment.h"

namespace qv {
namespace {

// Lists the ids in link order, newest first. A parent without records gives an empty vector.
std::vector<uint16_t> ChildIds(const CEngineObject& parent) {
  std::vector<uint16_t> ids;
  for (const ObjectAttachment* a = parent.attachments; a != nullptr; a = a->next) ids.push_back(a->childId);
  return ids;
}

TEST(ObjectAttachmentTest, RecordsAreAddedNewestFirstWithTheParentsId) {
  CEngineObject parent;
  parent.objectId = 7;
  const RigidTransform offset({1, 2, 3}, Quaternion{0, 0, 1, 0});
  ObjectAttachment* first = AddObjectAttachment(&parent, 10, 0xFFFFFFFFu, offset);
  ObjectAttachment* second = AddObjectAttachment(&parent, 11, 4, RigidTransform());
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(parent.attachments, second);
  EXPECT_EQ(second->next, first);
  EXPECT_EQ(first->parentId, 7);
  EXPECT_EQ(first->value, 0xFFFFFFFFu);
  EXPECT_EQ(first->offset.position.z, 3.0f);
  EXPECT_EQ(first->offset.rotation.z, 1.0f);
  EXPECT_EQ(second->value, 4u);
  ClearObjectAttachments(&parent);
  EXPECT_EQ(parent.attachments, nullptr);
}

TEST(ObjectAttachmentTest, TheParentsOwnIdIsRefused) {
  CEngineObject parent;
  parent.objectId = 7;
  // Refused before anything is linked, so the list stays empty.
  EXPECT_EQ(AddObjectAttachment(&parent, 7, 0, RigidTransform()), nullptr);
  EXPECT_EQ(parent.attachments, nullptr);
  EXPECT_EQ(AddObjectAttachment(nullptr, 1, 0, RigidTransform()), nullptr);
}

TEST(ObjectAttachmentTest, RemoveTakesTheNewestRecordOfTheChild) {
  CEngineObject parent;
  parent.objectId = 1;
  AddObjectAttachment(&parent, 5, 100, RigidTransform());
  AddObjectAttachment(&parent, 6, 0, RigidTransform());
  AddObjectAttachment(&parent, 5, 200, RigidTransform());
  // The values in this order are 200, 0, 100, which tells the two records of child 5 apart.
  ASSERT_EQ(ChildIds(parent), (std::vector<uint16_t>{5, 6, 5}));

  EXPECT_TRUE(RemoveObjectAttachment(&parent, 5));
  EXPECT_EQ(ChildIds(parent), (std::vector<uint16_t>{6, 5}));
  // Value 100 is the older record of child 5, so the one with 200 was taken and the link past
  // child 6 is intact.
  EXPECT_EQ(parent.attachments->next->value, 100u);
  EXPECT_FALSE(RemoveObjectAttachment(&parent, 9));
  EXPECT_TRUE(RemoveObjectAttachment(&parent, 5));
  EXPECT_TRUE(RemoveObjectAttachment(&parent, 6));
  EXPECT_FALSE(RemoveObjectAttachment(&parent, 6));
  EXPECT_EQ(parent.attachments, nullptr);
  EXPECT_FALSE(RemoveObjectAttachment(nullptr, 6));
}

TEST(ObjectAttachmentTest, ManyRecordsOverSeveralChunksAreFreedByTheDestructor) {
  auto* parent = new CEngineObject();
  // Keeps the parent's own id out of the range 1 to 100, since that id would be refused.
  parent->objectId = 0;
  for (uint16_t id = 1; id <= 100; ++id)
    ASSERT_NE(AddObjectAttachment(parent, id, id, RigidTransform()), nullptr);
  EXPECT_EQ(ChildIds(*parent).size(), 100u);
  delete parent;  // leak checks catch records left behind by the fallback allocation
}

// A memory module whose pools hand out nothing.
class EmptyPool final : public IMemoryPool {
 public:
  void* Alloc() override { return nullptr; }
  void Free(void*) override {}
  // Nothing to free, because the pool is a member of NoPoolMemory and goes away with it.
  void Release() override {}
};

// Passes ordinary allocations to the real module, so only pools fail while the override is active.
class NoPoolMemory final : public IMemory {
 public:
  void* AllocTagged(size_t size, const MemTag& tag) override { return real_->AllocTagged(size, tag); }
  void* Alloc(size_t size) override { return real_->Alloc(size); }
  void* AllocAligned(size_t size, size_t alignment) override { return real_->AllocAligned(size, alignment); }
  void Free(void* block) override { real_->Free(block); }
  void* AllocBlock(int sizeClass, const MemTag& tag) override { return real_->AllocBlock(sizeClass, tag); }
  void FreeBlock(int sizeClass, void* block) override { real_->FreeBlock(sizeClass, block); }
  IMemoryPool* CreatePool(size_t, size_t, int) override { return &pool_; }
  void SetOutOfMemoryHandler(OutOfMemoryHandler, void*) override {}

 private:
  // Fetched when the object is built, before the override is installed, so the calls above reach
  // the real module and do not come back here.
  IMemory* real_ = MemGetIMemoryFromModule();
  EmptyPool pool_;
};

TEST(ObjectAttachmentTest, AnExhaustedPoolGivesNullAndChangesNothing) {
  CEngineObject parent;
  parent.objectId = 1;
  // Drops any pool left from earlier use, so the next add has to create one through the override.
  DestroyObjectAttachmentPool();
  {
    NoPoolMemory memory;
    ScopedEngineMemoryOverride use(&memory);
    EXPECT_EQ(AddObjectAttachment(&parent, 2, 0, RigidTransform()), nullptr);
    EXPECT_EQ(parent.attachments, nullptr);
    // Must run before the end of the scope: the pool in use lives inside memory and would be left
    // dangling.
    DestroyObjectAttachmentPool();
  }
  // A failed add is not remembered: a new pool is made from the real memory and the same call
  // succeeds.
  ASSERT_NE(AddObjectAttachment(&parent, 2, 0, RigidTransform()), nullptr);
}

}  // namespace
}  // namespace qv
