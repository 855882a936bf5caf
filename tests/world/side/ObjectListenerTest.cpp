/*
 * Checks how a listener's mask decides whether it stays linked to its object. SetMask ands the
 * mask into every pending event word, and a listener left with no pending bit leaves the object's
 * ring and loses its target. A flush then calls the handlers of the listeners still linked and
 * empties the ring. Both tests link with AddLink and SetTarget and fill the event words before
 * they set the mask.
 */
#include <gtest/gtest.h>

#include "engine/world/object/EngineObject.h"
#include "engine/world/side/ObjectListener.h"

namespace qv {
namespace {

TEST(ObjectListener, SetMaskNarrowsEveryWordAndLeavesTheRingWhenNothingIsLeft) {
  // The same mask applies to each word separately: 0x80F0 turns 0xF0F0 into 0x80F0, 0xFF into 0xF0
  // and 0x1 into 0. One bit left in any word keeps the link.
  struct Case {
    uint32_t words[kObjectListenerEventWords];
    uint32_t mask;
    uint32_t expected[kObjectListenerEventWords];
    bool staysLinked;
  } cases[] = {
      {{0x1, 0x0, 0x0, 0x0}, 0x1, {0x1, 0, 0, 0}, true},
      {{0x6, 0x0, 0x0, 0x9}, 0x1, {0x0, 0, 0, 0x1}, true},      // a bit left in the last word only
      {{0x6, 0x2, 0x0, 0x0}, 0x1, {0x0, 0, 0, 0}, false},       // every bit masked away
      {{0x0, 0x0, 0x0, 0x0}, 0xFFFFFFFF, {0, 0, 0, 0}, false},  // nothing pending, even with a full mask
      {{0xF0F0, 0xFF, 0x1, 0x8000}, 0x80F0, {0x80F0, 0xF0, 0x0, 0x8000}, true},
      {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, 0x0, {0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    CEngineObject object;
    ObjectListener listener;
    object.AddLink(&listener);
    listener.SetTarget(&object);
    for (uint32_t i = 0; i < kObjectListenerEventWords; ++i) listener.eventWords[i] = c.words[i];

    listener.SetMask(c.mask);
    EXPECT_EQ(listener.GetMask(), c.mask);
    for (uint32_t i = 0; i < kObjectListenerEventWords; ++i)
      EXPECT_EQ(listener.eventWords[i], c.expected[i]) << i;
    EXPECT_EQ(object.HasLinks(), c.staysLinked);
    EXPECT_EQ(listener.IsInList(), c.staysLinked);
    // Unlinking has to clear the target too, or the listener would still point at an object that
    // no longer knows it.
    EXPECT_EQ(listener.GetTarget(), c.staysLinked ? &object : nullptr);
  }
}

TEST(ObjectListener, AnUnlinkedListenerIsNotReachedByTheObjectsFlush) {
  struct Handler final : IObjectLinkHandler {
    void OnLinkBroken(CObjectLink*, CEngineObject*) override { ++calls; }
    int calls = 0;
  } handler;
  struct CountingListener final : ObjectListener {
    IObjectLinkHandler* GetHandler() override { return handler; }
    IObjectLinkHandler* handler = nullptr;
  };
  CEngineObject object;
  CountingListener kept, dropped;
  kept.handler = dropped.handler = &handler;
  for (CountingListener* l : {&kept, &dropped}) {
    object.AddLink(l);
    l->SetTarget(&object);
  }
  // Masking with 0x1 leaves 0x3 as 0x1 but 0x4 as 0, so only the first listener is still linked
  // when the flush runs.
  kept.eventWords[2] = 0x3;
  dropped.eventWords[0] = 0x4;
  kept.SetMask(0x1);     // nothing but the client's own bit
  dropped.SetMask(0x1);  // its only pending bit goes: leaves the ring
  object.FlushListeners();
  EXPECT_EQ(handler.calls, 1);
  // The flush breaks the link but leaves the event words as they were, so the handler's owner can
  // still read them.
  EXPECT_EQ(kept.eventWords[2], 0x1u);
  EXPECT_FALSE(object.HasLinks());
}

}  // namespace
}  // namespace qv
