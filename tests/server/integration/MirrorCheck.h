// The check both mirror tests end their steps with: every live server object has a replicated
// client object with the same position, rotation, replicated flags and name, and the client holds
// exactly the server's live objects.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/client/ClientWorld.h"
#include "engine/world/object/EngineObject.h"

namespace qv::test {

inline void ExpectMirrorEquals(CClientWorld& world, const std::vector<CEngineObject*>& live,
                               const std::vector<uint16_t>& removed, uint32_t replicatedFlagMask) {
  for (CEngineObject* object : live) {
    SCOPED_TRACE(object->name != nullptr ? object->name : "(unnamed)");
    CEngineObject* mirror = world.FindObjectById(object->objectId);
    ASSERT_NE(mirror, nullptr);
    EXPECT_TRUE(mirror->HasState(kObjectStateReplicated));
    EXPECT_EQ(mirror->GetPosition(), object->GetPosition());
    const Quaternion& a = mirror->GetRotation();
    const Quaternion& b = object->GetRotation();
    EXPECT_EQ(a.x, b.x);
    EXPECT_EQ(a.y, b.y);
    EXPECT_EQ(a.z, b.z);
    EXPECT_EQ(a.w, b.w);
    EXPECT_EQ(mirror->GetEngineFlags() & replicatedFlagMask, object->GetEngineFlags() & replicatedFlagMask);
    ASSERT_NE(mirror->name, nullptr);
    EXPECT_STREQ(mirror->name, object->name);
  }
  // A removed object's index may already serve a new object (checked above by name).
  for (uint16_t id : removed) {
    const bool reused =
        std::any_of(live.begin(), live.end(), [id](CEngineObject* o) { return o->objectId == id; });
    if (!reused) {
      EXPECT_EQ(world.FindObjectById(id), nullptr) << "object " << id;
    }
  }
  EXPECT_EQ(world.GetLiveObjectCount(), live.size());
}

}  // namespace qv::test
