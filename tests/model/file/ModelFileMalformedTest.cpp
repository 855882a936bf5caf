// Model files the reader must refuse: every row gives null, keeps nothing in the cache or the
// animation engine, and leaks nothing (the sanitizer build checks the last).
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "engine/model/file/ModelFile.h"
#include "tests/model/file/ModelFileTestSupport.h"

namespace qv {
namespace {

using ModelFileMalformedTest = test::ModelFileFixture;

struct Row {
  const char* what;
  std::function<void(tools::ModelFileDesc&)> edit;
};

TEST_F(ModelFileMalformedTest, RefusedFilesLeaveNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Row rows[] = {
      {"magic \"LDOM\"", [](auto& d) { d.storedMagic = 0x4D4F444Cu; }},
      {"version 49", [](auto& d) { d.storedVersion = 49; }},
      {"no bones in the header", [](auto& d) { d.storedCounts[kModelBoneCount] = 0; }},
      {"root bone past the bones", [](auto& d) { d.storedRootBone = 3; }},
      {"body on a bone past the bones", [](auto& d) { d.bodies[1].storedBone = 3; }},
      {"body mass not a number", [nan](auto& d) { d.bodies[1].mass = nan; }},
      {"shape type without a shape", [](auto& d) { d.bodies[0].shape = {9, 0, 0, 0}; }},
      {"more bodies than the header", [](auto& d) { d.storedCounts[kModelBodyCount] = 1; }},
      {"body count over the header", [](auto& d) { d.storedBodyCount = 3; }},
      // One body per bone: the bone-to-body table keeps one, and body 255 would read as none.
      {"two bodies on one bone",
       [](auto& d) {
         d.bodies[1].bone = 0;
         d.constraints.clear();
       }},
      {"constraint type 7", [](auto& d) { d.storedConstraintType = 7; }},
      {"more constraints of a type than the header",
       [](auto& d) { d.storedCounts[kModelFirstConstraintCount] = 0; }},
      {"constraint bone past the bones", [](auto& d) { d.constraints[0].storedBoneA = 3; }},
      {"constraint bone over 65535", [](auto& d) { d.constraints[0].storedBoneB = 0x10002; }},
      {"constraint on a bone without body", [](auto& d) { d.constraints[0].boneB = 1; }},
      // The physics kit joins two bodies; a joint of a body to itself is made by none, and then
      // the ragdoll got no joints at all.
      {"constraint joining a bone to itself", [](auto& d) { d.constraints[0].boneB = 0; }},
      {"constraint data refused (zero hinge axis)",
       [](auto& d) {
         d.constraints[0].type = 2;
         d.constraints[0].fields = {0, 0, 0, 1, 0, 0};
       }},
      {"more states than the header", [](auto& d) { d.storedCounts[kModelStateCount] = 1; }},
      {"extra string at the block's end", [](auto& d) { d.storedExtraStringOffset = 0xFFFFFFFF; }},
      {"piece name outside the block", [](auto& d) { d.storedPieceOffsets = {std::nullopt, 1u << 20}; }},
      {"string block without its last zero", [](auto& d) { d.dropLastStringTerminator = true; }},
      {"header sizes wrap a 32-bit block",
       [](auto& d) {
         d.storedCounts[kModelStateCount] = 0x40000000;
         d.storedCounts[kModelBodyCount] = 0x40000000;
       }},
      {"string block larger than the file", [](auto& d) { d.storedCounts[kModelStringBlockSize] = 0xFFFFFFF0u; }},
      {"more key strings than the file holds", [](auto& d) { d.storedCounts[kModelStringCount] = 0x10000000; }},
      {"child count beyond the file", [](auto& d) { d.storedChildCount = 0xFFFFFFFF; }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    tools::ModelFileDesc desc = tools::SampleModelFile();
    row.edit(desc);
    Serve("bad.mdl", desc);
    CModelFile* file = cache_->FindOrLoad("bad.mdl");
    EXPECT_EQ(file, nullptr);
    if (file != nullptr) {
      // Taken by mistake: gone again, so the rows after it are not served from the cache.
      file->Release();
      cache_->PurgeUnused();
      continue;
    }
    EXPECT_EQ(cache_->Count(), 0u);
    EXPECT_EQ(engine_.GetSetCount(), 0u);
  }
}

TEST_F(ModelFileMalformedTest, StringOffsetAtTheBlockSizeIsRefusedAndOneBelowIsTaken) {
  // The exact edge: the last valid offset names the block's final (empty) string.
  tools::ModelFileDesc desc = tools::SampleModelFile();
  const uint32_t blockSize = tools::WriteModelFile(desc, nullptr).facts.counts[kModelStringBlockSize];
  desc.storedExtraStringOffset = blockSize;
  Serve("edge.mdl", desc);
  EXPECT_EQ(cache_->FindOrLoad("edge.mdl"), nullptr);
  desc.storedExtraStringOffset = blockSize - 1;
  Serve("edge.mdl", desc);
  CModelFile* file = cache_->FindOrLoad("edge.mdl");
  ASSERT_NE(file, nullptr);
  EXPECT_STREQ(file->ExtraString(), "");
  file->Release();
}

TEST_F(ModelFileMalformedTest, NameHashingToZeroIsRefusedAlsoAsAChild) {
  // Bytes the name hash folds to nothing give hash 0, which the animation engine keeps for "no
  // set": such a set could neither be told from a failure nor be deleted.
  const std::string zeroHash = "\x7f\xc3\xa9";
  Serve(zeroHash, test::TinyModel("z"));
  EXPECT_EQ(cache_->FindOrLoad(zeroHash.c_str()), nullptr);
  Serve("parent.mdl", test::TinyModel("p", {zeroHash}));
  CModelFile* parent = cache_->FindOrLoad("parent.mdl");
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->ChildListLength(), 1);
  parent->Release();
  EXPECT_EQ(cache_->PurgeUnused(), 1u);
  EXPECT_EQ(engine_.GetSetCount(), 0u);
}

TEST_F(ModelFileMalformedTest, FileCutShortAnywhereIsRefused) {
  tools::ModelFileDesc desc = tools::SampleModelFile();
  desc.children = {"child.mdl"};
  Serve("child.mdl", test::TinyModel("c"));
  const std::vector<uint8_t> whole = tools::WriteModelFile(desc, nullptr).file;
  ASSERT_FALSE(whole.empty());
  for (size_t size = 0; size < whole.size(); ++size) {
    files_.Serve("cut.mdl", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(size)));
    CModelFile* file = cache_->FindOrLoad("cut.mdl");
    EXPECT_EQ(file, nullptr) << "cut at " << size;
    if (file != nullptr) file->Release();
    cache_->PurgeUnused();  // a child loaded before the cut goes with its parent's failure
    ASSERT_EQ(cache_->Count(), 0u) << "cut at " << size;
    ASSERT_EQ(engine_.GetSetCount(), 0u) << "cut at " << size;
  }
  files_.Serve("cut.mdl", whole);
  CModelFile* file = cache_->FindOrLoad("cut.mdl");
  ASSERT_NE(file, nullptr);
  file->Release();
}

}  // namespace
}  // namespace qv
