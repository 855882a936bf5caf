// Sets read from a model file's animation-set block: the block read in full, and blocks whose
// counts disagree with the header (or overflow it) refused without keeping anything.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/animation/engine/AnimationLoader.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "tests/animation/engine/EngineTestSupport.h"
#include "tools/anim/AnimationWriter.h"

namespace qv {
namespace {

// A loader that opens nothing but counts what it is asked for.
class CountingLoader final : public IAnimationLoader {
 public:
  void AddRef() override { ++refs; }
  void Release() override { --refs; }
  IAnimationLoaderHandle* Load(const char* name) override {
    // A null name is stored as an empty string, because building a std::string from a null pointer
    // is undefined.
    names.emplace_back(name != nullptr ? name : "");
    // No handle is ever handed out, so a set that reads successfully shows that a null answer from
    // the loader does not fail the read.
    return nullptr;
  }
  void Destroy(IAnimationLoaderHandle* handle) override {}
  // Starts at one for the fixture, which holds the loader as a plain member; reaching zero frees
  // nothing here.
  int refs = 1;
  std::vector<std::string> names;
};

// The table points into the characters held by bytes, so those must stay alive and unchanged while
// the table is used. A copy's table would still point at the original's characters.
struct WrittenBlock {
  tools::AnimationSetBlockBytes bytes;
  std::vector<const char*> table;
  AnimationStrings strings;
  AnimationSetBlockCounts counts;
};

WrittenBlock Write(const tools::AnimationFileDesc& desc) {
  WrittenBlock written;
  std::string why;
  written.bytes = tools::WriteAnimationSetBlock(desc, &why);
  // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns void.
  EXPECT_FALSE(written.bytes.block.empty()) << why;
  // Turns each offset into a pointer to its string. The table must be full before its address and
  // size are taken below, as growing it could move it.
  for (uint32_t offset : written.bytes.stringOffsets) written.table.push_back(written.bytes.strings.data() + offset);
  written.strings = MakeAnimationStrings(written.bytes.strings.data(), uint32_t(written.bytes.strings.size()),
                                         written.table.data(), uint32_t(written.table.size()));
  const std::vector<uint32_t>& c = written.bytes.counts;
  // Copied by position, so the writer's order must match the fields of AnimationSetBlockCounts,
  // and at least seven counts must be there.
  written.counts = {c[0], c[1], c[2], c[3], c[4], c[5], c[6]};
  return written;
}

class AnimationSetBlockTest : public ::testing::Test {
 protected:
  void SetUp() override { engine_.SetLoader(&loader_); }
  void TearDown() override {
    test::DeleteAllSets(engine_);
    // The engine must let go of the loader here: members are destroyed in reverse order, so
    // loader_ is gone before engine_.
    engine_.SetLoader(nullptr);
    // Back to the starting count, so every reference taken during the test was released.
    EXPECT_EQ(loader_.refs, 1);
  }
  // Takes the counts apart from the written block, so a test can falsify them while the bytes stay
  // correct. Each call opens a new stream at the start of the block. Returns the set's handle, or
  // 0 when refused.
  uint32_t Create(const WrittenBlock& written, const AnimationSetBlockCounts& counts, const char* name) {
    StreamInPtr stream(CreateMemoryStreamIn(written.bytes.block.data(), uint32_t(written.bytes.block.size())));
    return engine_.CreateAnimationSetFromData(*stream, counts, written.strings, name);
  }

  AnimationEngineImpl engine_;
  CountingLoader loader_;
};

TEST_F(AnimationSetBlockTest, ReadsBonesScalarAnimationsMasksAndSockets) {
  const WrittenBlock written = Write(tools::SampleAnimationFile());
  const uint32_t handle = Create(written, written.counts, "sample");
  ASSERT_EQ(handle, ComputeNameHash("sample"));
  AnimationSet* set = engine_.GetAnimationSet(handle);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(engine_.GetSetScalar(handle), 1.5f);
  ASSERT_NE(engine_.GetSkeleton(handle), nullptr);
  EXPECT_EQ(engine_.GetSkeleton(handle)->BoneCount(), 3u);
  EXPECT_EQ(engine_.GetSkeleton(handle)->SocketCount(), 1u);
  for (const char* animation : {"walk", "wave"}) {
    const uint32_t id = set->GetAnimationId(ComputeNameHash(animation));
    // The id hashes the set name directly followed by the animation name, such as "samplewalk".
    EXPECT_EQ(id, ComputeNameHash((std::string("sample") + animation).c_str())) << animation;
    QualifiedAnimation* record = engine_.FindQualifiedAnimation(id);
    ASSERT_NE(record, nullptr) << animation;
    EXPECT_EQ(record->DataSet(), set);
    EXPECT_EQ(record->Info()->setHandle, handle);
  }
  const BoneMaskRecord* upper = engine_.FindBoneMaskByName(handle, "upper");
  ASSERT_NE(upper, nullptr);
  EXPECT_EQ(upper->entries[2].flags, 48u);
  const BoneMaskRecord* add = engine_.FindBoneMask(handle, ComputeNameHash("add"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->additive, 1);
  // Mask indexes follow the name-hash order.
  int32_t index = -1;
  ASSERT_TRUE(set->GetMaskIndex(ComputeNameHash("upper"), &index));
  // Compared in 64 bits, so a hash with its top bit set stays positive and cannot be mistaken for
  // the -1 that marks an index past the end.
  EXPECT_EQ(set->GetMaskHash(index), int64_t{ComputeNameHash("upper")});
  EXPECT_EQ(set->GetMaskHash(2), -1);
  // The loader is asked once, by the set's name and not per animation.
  EXPECT_EQ(loader_.names, std::vector<std::string>{"sample"});
  ASSERT_TRUE(engine_.DeleteAnimationSet(handle));
  EXPECT_EQ(engine_.QualifiedAnimations().Count(), 0u);
}

TEST_F(AnimationSetBlockTest, CountsThatDisagreeWithTheBlockAreRefused) {
  tools::AnimationFileDesc desc = tools::SampleAnimationFile();
  const WrittenBlock written = Write(desc);
  struct Case {
    const char* what;
    std::function<void(AnimationSetBlockCounts&)> change;
  } cases[] = {
      {"fewer masks sized than stored", [](AnimationSetBlockCounts& c) { c.maskCount -= 1; }},
      {"fewer sockets sized than stored", [](AnimationSetBlockCounts& c) { c.socketCount = 0; }},
      {"fewer keys sized than stored", [](AnimationSetBlockCounts& c) { c.keyCount -= 1; }},
      {"more bones than stored", [](AnimationSetBlockCounts& c) { c.boneCount += 1; }},
      {"fewer bones than stored", [](AnimationSetBlockCounts& c) { c.boneCount -= 1; }},
      {"more animations than stored", [](AnimationSetBlockCounts& c) { c.animationCount += 1; }},
      {"a name longer than its count", [](AnimationSetBlockCounts& c) { c.nameSize = 3; }},
      {"a name count beyond the name", [](AnimationSetBlockCounts& c) { c.nameSize = 0x70000000u; }},
      {"no bones", [](AnimationSetBlockCounts& c) { c.boneCount = 0; }},
      {"more than 255 bones", [](AnimationSetBlockCounts& c) { c.boneCount = 256; }},
      {"mask entries that overflow", [](AnimationSetBlockCounts& c) { c.maskCount = 0xFFFFFFFFu; }},
      {"keys beyond the stream", [](AnimationSetBlockCounts& c) { c.keyCount = 0x40000000u; }},
      {"sockets beyond the stream", [](AnimationSetBlockCounts& c) { c.socketCount = 0xFFFFFFFFu; }},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so exactly one count is wrong at a time.
    AnimationSetBlockCounts counts = written.counts;
    c.change(counts);
    EXPECT_EQ(Create(written, counts, "sample"), 0u) << c.what;
    // A set left behind would also spoil the later cases: they reuse the name and would be refused
    // for the taken handle instead of for their counts.
    EXPECT_EQ(engine_.GetSetCount(), 0u) << c.what;
    EXPECT_EQ(engine_.QualifiedAnimations().Count(), 0u) << c.what;
  }
  // None of the refused blocks got as far as asking the loader for a file.
  EXPECT_TRUE(loader_.names.empty());
  // The unchanged counts still read.
  EXPECT_NE(Create(written, written.counts, "sample"), 0u);
}

TEST_F(AnimationSetBlockTest, ASetOfTheSameHandleIsKeptAndTheBlockRefused) {
  const WrittenBlock written = Write(tools::SampleAnimationFile());
  // Name hashes ignore case, so "SAMPLE" takes the very handle that "sample" would get.
  AnimationSet* owner = engine_.CreateAnimationSet("SAMPLE");
  ASSERT_NE(owner, nullptr);
  EXPECT_EQ(Create(written, written.counts, "sample"), 0u);
  EXPECT_EQ(engine_.GetAnimationSet(ComputeNameHash("sample")), owner);
  // Without a loader nothing is read either.
  engine_.SetLoader(nullptr);
  // The name "other" is still free, so the missing loader is what causes this refusal.
  EXPECT_EQ(Create(written, written.counts, "other"), 0u);
  engine_.SetLoader(&loader_);
}

}  // namespace
}  // namespace qv
