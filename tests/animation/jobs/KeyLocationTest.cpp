// Locating keys in qualified animations: the root cache against direct decoding and the clip's
// values, the lookup-failure messages, and data that is not there.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/animation/engine/KeyLocation.h"
#include "engine/animation/pose/PoseContext.h"
#include "engine/animation/pose/PoseLayer.h"
#include "tests/animation/jobs/JobTestSupport.h"

namespace qv {
namespace {

using test::LoadedAnimationSet;

// Each case samples the root twice from the same stored data, once through SampleRootCached and
// once through SampleNodeAtKey, and the two must agree to 1e-5. The cached result is then held
// against the clip's own values, with a wider tolerance of 2e-3.
TEST(KeyLocationTest, RootCacheEqualsDirectDecodingAndTheClip) {
  LoadedAnimationSet set("rootcache", test::SetSource::kAnimationFile, /*withLongClip=*/true);
  struct Case {
    const char* clip;
    uint32_t key;
    float fraction;
  } cases[] = {
      {"walk", 0, 0.0f},    {"walk", 0, 0.5f},    {"walk", 1, 0.25f},
      {"walk", 2, 1.0f},    // the first key of the second block
      {"walk", 3, 0.75f},   {"walk", 4, 0.5f},    // the last key stays
      {"wave", 2, 0.4f},    {"long", 1, 0.5f},
      {"long", 65535, 0.5f}, {"long", 65536, 0.0f},  // past what a 16-bit count holds
  };
  for (const Case& c : cases) {
    QualifiedAnimation* record = set.Record(c.clip);
    ASSERT_NE(record, nullptr) << c.clip;
    const std::string what = std::string(c.clip) + " key " + std::to_string(c.key) + " at " + std::to_string(c.fraction);
    RigidTransform cached, direct;
    // The second argument is the key after c.key even at the end of the clip: for walk key 4 of
    // five it is 5, which no key has, and the result must still stand at key 4.
    ASSERT_TRUE(record->SampleRootCached(c.key, c.key + 1, c.fraction, cached)) << what;
    ASSERT_TRUE(SampleNodeAtKey(*record->Info(), direct, 0, c.key, *record, c.fraction)) << what;
    test::ExpectSame(cached, direct, 1e-5, what + " cache against direct");
    const uint32_t keys = record->Info()->keyCount;
    // The expected value clamps the same way: for walk key 4, 4 + 1 < 5 fails, so next is 4 and a
    // fraction of 0.5 blends the key with itself.
    const uint32_t next = c.key + 1 < keys ? c.key + 1 : c.key;
    test::Pose3 expected;
    if (std::string(c.clip) == "long") {
      expected = test::Slerped(test::Make(test::LongRoot(c.key), Quaternion()),
                               test::Make(test::LongRoot(next), Quaternion()), c.fraction);
    } else {
      expected = test::LocalAt(std::string(c.clip) == "walk" ? test::kWalk : test::kWave, keys, 0, c.key, c.fraction);
    }
    test::ExpectNear(cached, expected, 2e-3, what + " against the clip");
  }
}

TEST(KeyLocationTest, RootCacheAndNodeSamplingFailWithoutData) {
  LoadedAnimationSet set("nodata");
  QualifiedAnimation* record = set.Record("walk");
  ASSERT_NE(record, nullptr);
  set.loader.SetLoaded(false);
  // The position starts away from zero, so an untouched output (x still 1) can be told from one
  // reset to identity (x 0).
  RigidTransform out({1, 2, 3}, Quaternion());
  EXPECT_FALSE(record->SampleRootCached(0, 1, 0.5f, out));
  EXPECT_EQ(out.position.x, 1.0f) << "out untouched";
  // Unlike the cache, a failing SampleNodeAtKey does write its output: it leaves the identity
  // there.
  EXPECT_FALSE(SampleNodeAtKey(*record->Info(), out, 1, 0, *record, 0.0f));
  EXPECT_EQ(out.position.x, 0.0f) << "identity";
  set.loader.SetLoaded(true);
  // The failure above must not be remembered, or the root would stay unavailable after its data
  // arrived.
  EXPECT_TRUE(record->SampleRootCached(0, 1, 0.5f, out)) << "a later call builds the cache";
  // The bones are 0 to 2, so 3 is the first index past them; it fails although the data is loaded
  // again.
  EXPECT_FALSE(SampleNodeAtKey(*record->Info(), out, 3, 0, *record, 0.0f)) << "not a bone";
}

TEST(KeyLocationTest, LayerLookupFailuresPrintTheirMessages) {
  LoadedAnimationSet set("messages");
  const uint32_t walk = set.Id("walk");
  const uint32_t missing = 0x0badf00d;
  struct Case {
    uint32_t previous;
    uint32_t current;
    bool located;
    std::string printed;
  } cases[] = {
      {walk, walk, true, ""},
      {missing, missing, false, "Failed to locate qual anim 0x0badf00d\n"},
  };
  char both[128];
  // The current animation comes first and the previous one second, each as the id asked for, an
  // arrow, and the same id again if it was found or zero if not.
  std::snprintf(both, sizeof(both), "Failed to locate qual anim 0x%08x->0x%08x 0x%08x->0x00000000\n", walk, walk, missing);
  char reversed[128];
  std::snprintf(reversed, sizeof(reversed), "Failed to locate qual anim 0x%08x->0x00000000 0x%08x->0x%08x\n", missing,
                walk, walk);
  std::vector<Case> all(std::begin(cases), std::end(cases));
  all.push_back({missing, walk, false, both});
  all.push_back({walk, missing, false, reversed});
  all.push_back({set.Id("wave"), walk, true, ""});
  for (const Case& c : all) {
    PoseLayer layer;
    layer.previousAnimationId = c.previous;
    layer.animationId = c.current;
    // For the walk these two keys lie in different blocks, so a located layer needs two separate
    // block lookups.
    layer.previousKey = 3;
    layer.nextKey = 1;
    PoseContext context;
    // Printed text is captured for one call at a time and compared whole, so the located cases
    // also prove that nothing was printed.
    testing::internal::CaptureStdout();
    const bool located = LocateLayerKeys(*GetAnimationEngine(), layer, context, context.requests[0][kNextKeyRequest],
                                         context.requests[0][kPreviousKeyRequest]);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    EXPECT_EQ(located, c.located);
    for (const KeyRequest& request : context.requests[0]) {
      // With only one animation missing, the request of the one that exists must also end without
      // a block or a lock: a layer is located entirely or not at all.
      EXPECT_EQ(request.hasBlock, c.located ? 1 : 0);
      EXPECT_EQ(request.locked != nullptr, c.located);
    }
    if (c.located) {
      // Walk key 1 is row 1 of its first block (two keys per block), walk key 3 row 1 of the
      // second; wave key 3 is row 3 of its only block.
      EXPECT_EQ(context.requests[0][kNextKeyRequest].keyInBlock, 1u);
      EXPECT_EQ(context.requests[0][kPreviousKeyRequest].keyInBlock, c.previous == c.current ? 1u : 3u);
      if (c.previous == c.current) {
        // Both keys are row 1 of their blocks, so the row numbers cannot show a mix-up; the block
        // slots can.
        EXPECT_NE(context.requests[0][kNextKeyRequest].keyBlock, context.requests[0][kPreviousKeyRequest].keyBlock);
      }
    }
    ReleaseKeyRequests(context);
  }
}

// The same key words seen through a set whose skeleton has another bone count: the chain was not
// validated for it, so nothing is located and nothing stays locked.
TEST(KeyLocationTest, AChainNotValidatedForTheBoneCountIsNotLocated) {
  LoadedAnimationSet set("validated");
  QualifiedAnimation* walk = set.Record("walk");
  ASSERT_NE(walk, nullptr);
  Skeleton other;  // no bones
  // The set's own skeleton is kept so that the same record can be tried again with it below.
  const Skeleton* own = set.set->GetSkeleton();
  set.set->SetSkeleton(&other);
  PoseContext context;
  KeyRequest* requests[1] = {&context.requests[0][0]};
  const uint32_t key = 1;
  EXPECT_FALSE(walk->LocateKeys(context, requests, &key, 1));
  EXPECT_EQ(context.requests[0][0].hasBlock, 0);
  EXPECT_EQ(set.loader.OutstandingLocks(), 0);
  set.set->SetSkeleton(own);
  // Only the skeleton has changed since the refusal, so success here ties the refusal to the bone
  // count and shows that it is not sticky.
  EXPECT_TRUE(walk->LocateKeys(context, requests, &key, 1));
  EXPECT_EQ(set.loader.OutstandingLocks(), 1);
  ReleaseKeyRequests(context);
}

}  // namespace
}  // namespace qv
