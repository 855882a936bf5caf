// The animation writer refuses descriptions the stored form cannot hold, instead of writing a file
// that loads with other values than described.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/animation/data/AnimationData.h"
#include "engine/core/stream/Stream.h"
#include "tools/anim/AnimationWriter.h"

namespace qv::test {
namespace {

// One bone, one clip of `keys` keys, key k carrying the string "s<k>".
tools::AnimationFileDesc ClipWithKeyStrings(uint32_t keys) {
  tools::AnimationFileDesc desc;
  desc.skeleton.bones = {tools::Bone("root", -1)};
  tools::AnimationClipDesc clip;
  clip.name = "talk";
  for (uint32_t k = 0; k < keys; ++k) clip.keys.push_back({k * 10, "s" + std::to_string(k)});
  desc.clips.push_back(clip);
  return desc;
}

// A key word keeps a key string's index in its high byte, 255 meaning none: a clip can name 255
// distinct strings, and the 256th would be lost (or read as the first).
TEST(AnimationWriterTest, AClipNamesAtMost255DistinctKeyStrings) {
  std::string why;
  const tools::AnimationFileBytes fits = tools::WriteAnimationFile(ClipWithKeyStrings(255), &why);
  ASSERT_FALSE(fits.file.empty()) << why;
  AnimationData data;
  StreamInPtr stream(CreateMemoryStreamIn(fits.file.data(), static_cast<uint32_t>(fits.file.size())));
  ASSERT_TRUE(data.Load(*stream)) << data.Error();
  ASSERT_EQ(data.AnimationCount(), 1u);
  const AnimationInfo& talk = data.Animations()[0];
  for (uint32_t k : {0u, 1u, 200u, 254u}) {
    ASSERT_NE(talk.KeyString(k), nullptr) << k;
    EXPECT_EQ(std::string(talk.KeyString(k)), "s" + std::to_string(k));
  }

  // The same strings again on later keys add nothing.
  tools::AnimationFileDesc repeated = ClipWithKeyStrings(255);
  for (uint32_t k = 0; k < 300; ++k) repeated.clips[0].keys.push_back({3000 + k, "s" + std::to_string(k % 255)});
  EXPECT_FALSE(tools::WriteAnimationFile(repeated, &why).file.empty()) << why;

  why.clear();
  EXPECT_TRUE(tools::WriteAnimationFile(ClipWithKeyStrings(256), &why).file.empty());
  EXPECT_NE(why.find("\"talk\""), std::string::npos) << why;
  EXPECT_NE(why.find("255"), std::string::npos) << why;
}

// The loader refuses non-finite 12-byte values, so the writer does not make such files.
TEST(AnimationWriterTest, NonFinite12BytePositionsAreRefusedWithTheirClip) {
  for (const tools::KeyChannelForm form : {tools::KeyChannelForm::kConstant12, tools::KeyChannelForm::kAnimated12}) {
    tools::AnimationFileDesc desc = ClipWithKeyStrings(2);
    tools::KeyChannelDesc& position = desc.clips[0].channels.emplace_back().position;
    position.form = form;
    position.f12 = {Vec3{0, 1, 2}, Vec3{0, std::numeric_limits<float>::infinity(), 0}};
    if (form == tools::KeyChannelForm::kConstant12) position.f12 = {Vec3{std::nanf(""), 0, 0}};
    std::string why;
    EXPECT_TRUE(tools::WriteAnimationFile(desc, &why).file.empty());
    EXPECT_NE(why.find("clip \"talk\": a 12-byte position is not finite"), std::string::npos) << why;
  }
}

}  // namespace
}  // namespace qv::test
