/*
 * Tests references that follow the life of their target, a ring of event listeners, and helpers
 * for slots that hold counted objects. A target keeps its references in a ring; when it is
 * destroyed or the ring is notified, every reference is cleared and its owner told. The order
 * differs: ResetAllRefs clears a reference first and goes last to first, while NotifyRefRing tells
 * the owner first and goes first to last. Many tests let the callback unlink or delete the very
 * object being visited, which the walks must survive.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/ref/ObjectRef.h"

namespace qv {
namespace {

struct Notice {
  CObjectRef* ref;
  CRefTarget* target;
  CRefTarget* targetSeenByOwner;  // what the reference held when the owner was told
};

class RecordingOwner : public IRefOwner {
 public:
  void OnTargetEvent(CObjectRef* ref, CRefTarget* target) override {
    // Reads the reference during the callback, because its value at that moment is what separates
    // the two ways of notifying; afterwards both have left it null.
    notices.push_back({ref, target, ref->GetTarget()});
  }
  std::vector<Notice> notices;
};

class Database : public CRefTarget {
 public:
  int id = 7;
};

TEST(ObjectRef, DestroyedTargetResetsEveryRefLastFirstAndTellsEachOwner) {
  RecordingOwner owners[3];
  CObjectRef refs[3] = {CObjectRef(&owners[0]), CObjectRef(&owners[1]), CObjectRef(&owners[2])};
  CObjectRef unowned;
  std::vector<CObjectRef*> order;
  // The owners above each record only their own notice, so they cannot show the order between
  // references. This one is shared by all three and collects them in a single list.
  struct OrderOwner : IRefOwner {
    std::vector<CObjectRef*>* order;
    void OnTargetEvent(CObjectRef* ref, CRefTarget*) override { order->push_back(ref); }
  };
  {
    auto target = std::make_unique<CRefTarget>();
    for (CObjectRef& ref : refs) ref.SetTarget(target.get());
    unowned.SetTarget(target.get());
    EXPECT_EQ(target->CountRefs(), 4u);

    // Kept only to compare the address in the notices; the object is gone after the reset and must
    // not be read through it.
    CRefTarget* const gone = target.get();
    target.reset();
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(owners[i].notices.size(), 1u) << i;
      EXPECT_EQ(owners[i].notices[0].ref, &refs[i]);
      EXPECT_EQ(owners[i].notices[0].target, gone);
      EXPECT_EQ(owners[i].notices[0].targetSeenByOwner, nullptr);  // reset before the owner hears
      EXPECT_EQ(refs[i].GetTarget(), nullptr);
      EXPECT_FALSE(refs[i].IsLinked());
    }
    EXPECT_EQ(unowned.GetTarget(), nullptr);
  }

  OrderOwner orderOwner;
  orderOwner.order = &order;
  CRefTarget target;
  for (CObjectRef& ref : refs) {
    ref.SetOwner(&orderOwner);
    ref.SetTarget(&target);
  }
  target.ResetAllRefs();
  EXPECT_EQ(order, (std::vector<CObjectRef*>{&refs[2], &refs[1], &refs[0]}));
  EXPECT_FALSE(target.HasRefs());
}

TEST(ObjectRef, RefsLeaveTheirRingWhenRetargetedOrDestroyed) {
  CRefTarget first, second;
  CObjectRef kept;
  // A reference is in one ring at a time, so setting a new target takes it out of the old one. The
  // counts on both targets show that no stale link stays behind.
  kept.SetTarget(&first);
  {
    CObjectRef temporary;
    temporary.SetTarget(&first);
    EXPECT_EQ(first.CountRefs(), 2u);
  }
  EXPECT_EQ(first.CountRefs(), 1u);

  kept.SetTarget(&second);
  EXPECT_EQ(first.CountRefs(), 0u);
  EXPECT_EQ(second.CountRefs(), 1u);
  kept.SetTarget(&second);  // again: still linked once
  EXPECT_EQ(second.CountRefs(), 1u);
  kept.SetTarget(nullptr);
  EXPECT_FALSE(second.HasRefs());
  EXPECT_EQ(kept.GetTarget(), nullptr);
}

TEST(ObjectRef, OwnerMayDestroyItsRefWhenTold) {
  struct DeletingOwner : IRefOwner {
    void OnTargetEvent(CObjectRef* ref, CRefTarget*) override {
      delete ref;
      ++deleted;
    }
    int deleted = 0;
  } owner;
  auto* target = new CRefTarget;
  // The references are made with new because the owner deletes each one from inside the callback.
  // The walk over the ring may therefore not touch a reference once its owner has been told.
  for (int i = 0; i < 3; ++i) (new CObjectRef(&owner))->SetTarget(target);
  delete target;
  EXPECT_EQ(owner.deleted, 3);
}

TEST(ObjectRef, TypedRefGivesTheDerivedTarget) {
  TObjectRef<Database> ref;
  EXPECT_EQ(ref.Get(), nullptr);
  {
    Database database;
    ref.Set(&database);
    EXPECT_EQ(ref->id, 7);
    EXPECT_TRUE(ref);
  }
  // The target's destructor has cleared the typed reference too, so it gives null and not a
  // dangling pointer.
  EXPECT_EQ(ref.Get(), nullptr);
  EXPECT_FALSE(ref);
}

TEST(NotifyRefRing, TellsEveryRefFirstToLastThenEmptiesTheRing) {
  RecordingOwner owner;
  CRefTarget target;
  CObjectRef refs[3] = {CObjectRef(&owner), CObjectRef(&owner), CObjectRef(&owner)};
  for (CObjectRef& ref : refs) ref.SetTarget(&target);

  NotifyRefRing(&target);
  ASSERT_EQ(owner.notices.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(owner.notices[i].ref, &refs[i]);
    EXPECT_EQ(owner.notices[i].target, &target);
    EXPECT_EQ(owner.notices[i].targetSeenByOwner, &target);  // still set while being told
    EXPECT_EQ(refs[i].GetTarget(), nullptr);
  }
  EXPECT_FALSE(target.HasRefs());
}

TEST(NotifyRefRing, ARefMayResetItselfWhenTold) {
  // These references have no owner, so the event arrives at their own override. Reset takes the
  // reference out of the ring in the middle of the walk, and a count of 1 for each shows that none
  // was skipped or told twice.
  struct SelfResettingRef : CObjectRef {
    void OnTargetEvent(CObjectRef*, CRefTarget*) override {
      ++told;
      Reset();
    }
    int told = 0;
  };
  CRefTarget target;
  SelfResettingRef refs[3];
  for (auto& ref : refs) ref.SetTarget(&target);
  NotifyRefRing(&target);
  for (auto& ref : refs) EXPECT_EQ(ref.told, 1);
  EXPECT_FALSE(target.HasRefs());
}

class CountingListener : public CListener {
 public:
  void OnEvent(uintptr_t a, uintptr_t b) override {
    ++calls;
    lastA = a;
    lastB = b;
    if (unlinkOnCall) Unlink();
    // Has to stay last, since no member may be read once the object is gone. Set the flag only on
    // a listener made with new.
    if (deleteOnCall) delete this;
  }
  int calls = 0;
  uintptr_t lastA = 0, lastB = 0;
  bool unlinkOnCall = false;
  bool deleteOnCall = false;
};

TEST(CListenerRing, BroadcastSurvivesAListenerUnlinkingItself) {
  CListenerRing ring;
  CountingListener first, middle, last;
  middle.unlinkOnCall = true;
  ring.Add(&first);
  ring.Add(&middle);
  ring.Add(&last);

  ring.Broadcast(1, 2);
  // The last listener comes after the one that unlinks itself, so its count shows that the walk
  // did not lose its place.
  for (CountingListener* l : {&first, &middle, &last}) {
    EXPECT_EQ(l->calls, 1);
    EXPECT_EQ(l->lastA, 1u);
    EXPECT_EQ(l->lastB, 2u);
  }
  ring.Broadcast(3, 4);
  EXPECT_EQ(first.calls, 2);
  EXPECT_EQ(middle.calls, 1);
  EXPECT_EQ(last.calls, 2);
}

TEST(CListenerRing, ListenersMayDeleteThemselvesAndLeaveOnDestruction) {
  CListenerRing ring;
  CountingListener kept;
  auto* selfDeleting = new CountingListener;
  selfDeleting->deleteOnCall = true;
  // Added first, so the broadcast has to get from a deleted listener to the next one.
  ring.Add(selfDeleting);
  ring.Add(&kept);
  {
    CountingListener shortLived;
    ring.Add(&shortLived);
  }
  ring.Broadcast(5, 6);
  EXPECT_EQ(kept.calls, 1);
  ring.Broadcast(7, 8);
  EXPECT_EQ(kept.calls, 2);
  ring.Remove(&kept);
  EXPECT_TRUE(ring.IsEmpty());
}

// A counted object for the slot helpers.
class Counted {
 public:
  int AddRef() { return ++count; }
  int Release() { return --count; }
  // Starts at 1 for the test's own reference. Release does not delete at zero, so these objects
  // can live on the stack.
  int count = 1;
};

TEST(RefSlots, AssignTransferAndRelease) {
  Counted a, b;
  Counted* slot = nullptr;

  RefPtrAssign(slot, &a);
  EXPECT_EQ(slot, &a);
  EXPECT_EQ(a.count, 2);
  RefPtrAssign(slot, &a);  // already there: nothing
  EXPECT_EQ(a.count, 2);
  RefPtrAssign(slot, &b);
  EXPECT_EQ(a.count, 1);
  EXPECT_EQ(b.count, 2);

  Counted* out = nullptr;
  // The count of b goes from 2 to 3 when out takes it and back to 2 when slot lets go.
  TransferRef(out, slot);
  EXPECT_EQ(out, &b);
  EXPECT_EQ(slot, nullptr);
  EXPECT_EQ(b.count, 2);  // one reference added, one released

  EXPECT_EQ(ReleaseRef(out), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(ReleaseRef(out), 0);  // empty slot
  RefPtrAssign(slot, static_cast<Counted*>(nullptr));
  EXPECT_EQ(slot, nullptr);
}

}  // namespace
}  // namespace qv
