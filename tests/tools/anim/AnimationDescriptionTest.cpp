// Animation descriptions: binds composed down the tree, clips with their keys, key strings and
// channel forms, and the description's mistakes reported by line.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <string_view>

#include "tools/anim/AnimationDescription.h"

namespace qv::test {
namespace {

TEST(AnimationDescriptionTest, BindsComposeDownTheTreeAndClipsKeepTheirKeysAndChannels) {
  // The arm turns 90 degrees about z, so its child's offset (10, 0, 0) lies along +y in the model.
  const char* text =
      "bone root - 1 2 3\n"
      "bone arm root 0 5 0 rot=0,0,1,1\n"
      "bone hand arm 10 0 0\n"
      "clip walk transition=120 rows=4\n"
      "key 0 Step\n"
      "key 50\n"
      "key 100 Land\n"
      "move root 0,0,0 0,0,1 0,0,2\n"
      "turn arm x 30\n"
      "clip pose delta\n"
      "key 7\n";
  tools::AnimationFileDesc desc;
  std::string error;
  ASSERT_TRUE(tools::BuildAnimationFileDesc(text, desc, error)) << error;
  ASSERT_EQ(desc.skeleton.bones.size(), 3u);
  EXPECT_EQ(desc.skeleton.bones[2].parent, 1);
  const RigidTransform& hand = desc.skeleton.bones[2].bind;
  EXPECT_NEAR(hand.position.x, 1.0, 1e-5);
  EXPECT_NEAR(hand.position.y, 2.0 + 5.0 + 10.0, 1e-5);
  EXPECT_NEAR(hand.position.z, 3.0, 1e-5);
  EXPECT_NEAR(hand.rotation.z, std::sqrt(0.5), 1e-6);
  EXPECT_NEAR(hand.rotation.w, std::sqrt(0.5), 1e-6);

  ASSERT_EQ(desc.clips.size(), 2u);
  const tools::AnimationClipDesc& walk = desc.clips[0];
  EXPECT_EQ(walk.transitionLength, 120u);
  EXPECT_EQ(walk.rowsPerBlock, 4u);
  EXPECT_FALSE(walk.delta);
  ASSERT_EQ(walk.keys.size(), 3u);
  EXPECT_EQ(walk.keys[0].keyString, "Step");
  EXPECT_EQ(walk.keys[1].keyString, "");
  EXPECT_EQ(walk.keys[2].time, 100u);
  EXPECT_EQ(walk.keys[2].keyString, "Land");
  ASSERT_EQ(walk.channels.size(), 3u);
  EXPECT_EQ(walk.channels[0].position.form, tools::KeyChannelForm::kAnimated6);
  // Steps of 0.05 units: 2 units is 40.
  EXPECT_EQ(walk.channels[0].position.q6[2], (tools::Quantised6{0, 0, 40}));
  EXPECT_EQ(walk.channels[0].rotation.form, tools::KeyChannelForm::kAbsent);
  EXPECT_EQ(walk.channels[1].rotation.form, tools::KeyChannelForm::kConstant6);
  // 30 degrees about x: x = sin(15 degrees) in steps of 1/32767.
  EXPECT_EQ(walk.channels[1].rotation.q6[0][0], static_cast<int16_t>(std::lround(std::sin(M_PI / 12) * 32767)));
  EXPECT_EQ(walk.channels[2].position.form, tools::KeyChannelForm::kAbsent);
  EXPECT_TRUE(desc.clips[1].delta);

  std::vector<uint8_t> bytes;
  ASSERT_TRUE(tools::BuildAnimationFile(text, nullptr, bytes, error)) << error;
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "ANIM");
}

TEST(AnimationDescriptionTest, MistakesAreReportedWithTheirLine) {
  using namespace std::literals;
  const struct {
    std::string_view text;
    const char* error;
  } cases[] = {
      {"", "the description has no bones"},
      {"bone r - 0 0 0\n", "the description has no clips"},
      {"bone r - 0 0 0\nbone s - 0 0 0\n", "line 2: a second root bone"},
      {"bone r - 0 0 0\nbone r r 0 0 0\n", "line 2: a second bone named \"r\""},
      {"bone r - 0 0 0\nbone Arm r 0 0 0\nbone arm r 0 0 0\n", "line 3: bone \"arm\" has the name hash of bone \"Arm\" (line 2)"},
      // A zero byte would end the name in the file's string block: "wa" would be stored.
      {"bone r - 0 0 0\nclip wa\0lk\nkey 0\n"sv, "line 2: a control character (byte 0x00)"},
      {"bone r - 0 0 0\nclip c\nkey 0 step\x01\n", "line 3: a control character (byte 0x01)"},
      {"bone r x 0 0 0\n", "line 1: no bone named \"x\""},
      {"bone r - 0 0\n", "line 1: expected bone NAME PARENT X Y Z"},
      {"bone r - 0 0 nan\n", "line 1: the bind offset"},
      {"bone r - 0 0 0 rot=0,0,0,0\n", "line 1: expected rot="},
      // Binds add up down the tree; past float range they would be stored as infinities.
      {"bone r - 9e29 0 0\nbone s r 9e29 0 0\nclip c\nkey 0\n", "line 2: bone \"s\" lies more than 1e30 units"},
      {"bone r - 0 -3e38 0\nclip c\nkey 0\n", "line 1: bone \"r\" lies more than 1e30 units"},
      {"bone r - 0 0 0 rot=0,0,1,1\nbone s r 0 0 0\nbone t s 5e29 0 0\nbone u t 0 9e29 0\nclip c\nkey 0\n",
       "line 4: bone \"u\" lies more than 1e30 units"},
      {"clip c\n", "line 1: a clip needs the bones before it"},
      {"bone r - 0 0 0\nkey 0\n", "line 2: a key belongs to a clip"},
      {"bone r - 0 0 0\nclip c\n\nclip d\nkey 0\n", "line 2: clip \"c\" has no keys"},
      {"bone r - 0 0 0\nclip c\nkey 0\nclip c\n", "line 4: a second clip named \"c\""},
      // The engine finds clips by a name hash that folds case and skips bytes of 128 and above, so
      // these pairs would play one record for both names.
      {"bone r - 0 0 0\nclip Walk\nkey 0\nclip walk\nkey 0\n",
       "line 4: clip \"walk\" has the name hash of clip \"Walk\" (line 2)"},
      {"bone r - 0 0 0\nclip run\nkey 0\nclip jog\nkey 0\nclip \xc3\xa9run\nkey 0\n",
       "line 6: clip \"\xc3\xa9run\" has the name hash of clip \"run\" (line 2)"},
      {"bone r - 0 0 0\nclip c speed=2\n", "line 2: unknown clip option"},
      {"bone r - 0 0 0\nclip c rows=255\n", "line 2: rows= takes 1 to 254"},
      {"bone r - 0 0 0\nclip c transition=65536\n", "line 2: transition= takes"},
      {"bone r - 0 0 0\nclip c\nkey 5\nkey 5\n", "line 4: key times must ascend"},
      {"bone r - 0 0 0\nclip c\nkey 16777216\n", "line 3: a key time is 0 to 16777215"},
      {"bone r - 0 0 0\nclip c\nkey -1\n", "line 3: a key time is"},
      {"bone r - 0 0 0\nclip c\nkey 0\nkey 1\nmove r 0,0,0 1,1,1 2,2,2\n", "line 5: give one position, or one for each"},
      {"bone r - 0 0 0\nclip c\nkey 0\nmove r 0,0\n", "line 4: a position is X,Y,Z"},
      {"bone r - 0 0 0\nclip c\nkey 0\nmove r 0,0,1639\n", "line 4: a position lies at most 1638 units"},
      {"bone r - 0 0 0\nclip c\nkey 0\nmove r 0,0,0\nmove r 0,0,0\n", "line 5: a second move line"},
      {"bone r - 0 0 0\nclip c\nkey 0\nturn r w 10\n", "line 4: the axis is x, y or z"},
      {"bone r - 0 0 0\nclip c\nkey 0\nturn q x 10\n", "line 4: no bone named \"q\""},
      {"bone r - 0 0 0\nclip c\nkey 0\nturn r x 1 2\n", "line 4: give one angle, or one for each"},
      {"bone r - 0 0 0\nclip c\nkey 0\nclip d\nkey 0\nbone s r 0 0 0\n", "line 6: bones come before the first clip"},
      {"bone r - 0 0 0\nspin r\n", "line 2: unknown directive \"spin\""},
  };
  for (const auto& c : cases) {
    tools::AnimationFileDesc desc;
    std::string error;
    EXPECT_FALSE(tools::BuildAnimationFileDesc(c.text, desc, error)) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "\n  got: " << error;
  }
}

// Descriptions too big for the stored form's byte and 16-bit fields are refused with the clip
// they concern, not written with values cut to fit.
TEST(AnimationDescriptionTest, WhatTheStoredFormCannotHoldIsReportedWithItsClip) {
  // A root and `children` bones below it, then a clip of `keys` keys at `rows` a block.
  const auto figure = [](int children, int keys, int rows) {
    std::string text = "bone root - 0 0 0\n";
    for (int b = 0; b < children; ++b) text += "bone b" + std::to_string(b) + " root 0 1 0\n";
    text += "clip c rows=" + std::to_string(rows) + "\n";
    for (int k = 0; k < keys; ++k) text += "key " + std::to_string(10 * k) + "\n";
    return text;
  };
  // One animated position (and, when asked, rotation) per child bone.
  const auto animate = [](int children, int keys, bool turn) {
    std::string text;
    for (int b = 0; b < children; ++b) {
      text += "move b" + std::to_string(b);
      for (int k = 0; k < keys; ++k) text += " 0," + std::to_string(k % 100) + ",0";
      text += "\n";
      if (!turn) continue;
      text += "turn b" + std::to_string(b) + " x";
      for (int k = 0; k < keys; ++k) text += " " + std::to_string(k);
      text += "\n";
    }
    return text;
  };
  std::string strings = figure(0, 0, 16);
  for (int k = 0; k < 256; ++k) strings += "key " + std::to_string(k) + " s" + std::to_string(k) + "\n";
  const struct {
    const char* name;
    std::string text;
    const char* error;  // empty: builds
  } cases[] = {
      {"255 animated channels", figure(254, 3, 16) + animate(254, 3, false) + "move root 0,0,0 0,0,1 0,0,2\n", ""},
      {"256 channels", figure(128, 3, 16) + animate(128, 3, true), "clip \"c\": more than 255 channels"},
      {"blocks past 16 bits", figure(100, 300, 254) + animate(100, 300, false),
       "clip \"c\": a key block does not fit a 16-bit size"},
      {"256 distinct key strings", strings, "line 258: clip \"c\" names more than 255 distinct key strings"},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes;
    std::string error;
    const bool built = tools::BuildAnimationFile(c.text, nullptr, bytes, error);
    EXPECT_EQ(built, c.error[0] == '\0') << c.name << ": " << error;
    if (!built) {
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << "\n  got: " << error;
    }
  }
}

}  // namespace
}  // namespace qv::test
