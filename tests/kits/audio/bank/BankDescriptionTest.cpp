/*
 * Bank description texts are turned into binary banks by BuildSoundBank, and the outcome is
 * checked from both sides. Files named in a text come from a small in-memory table through the
 * LoadFile callback, so no test touches the disk. An accepted text is read back with Bank::Read
 * and compared field by field; a refused one must give an error that contains the expected words,
 * often with the line number. The bank keeps pointers into the byte vector, so the vector has to
 * outlive it.
 */
#include <gtest/gtest.h>

#include <map>

#include "kits/audio/bank/Bank.h"
#include "tools/sound/bank/BankDescription.h"

namespace {

using audiokit::ActionType;
using audiokit::NameToId;

// The leading OggS tag is all that makes an entry acceptable here; the rest is filler, so the
// builder cannot be decoding the audio. wave.wav exists to be found and then refused.
const std::map<std::string, std::vector<uint8_t>> kFiles = {
    {"wind.ogg", {'O', 'g', 'g', 'S', 0, 1, 2}},
    {"step.ogg", {'O', 'g', 'g', 'S', 3}},
    {"wave.wav", {'R', 'I', 'F', 'F', 0}},
};

bool LoadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string& error) {
  const auto it = kFiles.find(path);
  if (it == kFiles.end()) {
    error = "no such file";
    return false;
  }
  bytes = it->second;
  return true;
}

TEST(BankDescription, BuildsTheBankItDescribes) {
  // Targets named before their lines; markers out of order; mixed case names.
  const char* text = R"(# ambience
bank Level1
event Play_Ambience 40
  play Wind loop gain=0.5
  play Steps radius=12.5
  switch surface grass
event stop_ambience 1.5
  stop play_ambience fade=250
  pause Music
  resume Play_Ambience
  state music calm
media Wind wind.ogg   # embedded
stream Music
media step step.ogg
marker Wind 4800 calm
marker Wind 100 gust
container Steps surface step stone=Wind grass=step
)";
  std::vector<uint8_t> bytes;
  std::string error;
  ASSERT_TRUE(qv::tools::BuildSoundBank(text, LoadFile, bytes, error)) << error;
  const auto bank = audiokit::Bank::Read(bytes, error);
  ASSERT_NE(bank, nullptr) << error;
  EXPECT_EQ(bank->Id(), NameToId("level1"));

  const audiokit::Media* wind = bank->FindMedia(NameToId("wind"));
  ASSERT_NE(wind, nullptr);
  EXPECT_FALSE(wind->streamed);
  EXPECT_EQ(std::vector<uint8_t>(wind->bytes.begin(), wind->bytes.end()), kFiles.at("wind.ogg"));
  // The marker lines come as 4800 then 100, and must be stored by ascending frame.
  ASSERT_EQ(wind->markers.size(), 2u);
  EXPECT_EQ(wind->markers[0].frame, 100u);
  EXPECT_EQ(wind->markers[0].label, "gust");
  EXPECT_EQ(wind->markers[1].label, "calm");
  ASSERT_NE(bank->FindMedia(NameToId("music")), nullptr);
  EXPECT_TRUE(bank->FindMedia(NameToId("music"))->streamed);

  const audiokit::Event* play = bank->FindEvent(NameToId("play_ambience"));
  ASSERT_NE(play, nullptr);
  EXPECT_EQ(play->radius, 40.0f);
  ASSERT_EQ(play->actions.size(), 3u);
  EXPECT_EQ(play->actions[0].type, ActionType::Play);
  EXPECT_EQ(play->actions[0].target, NameToId("wind"));
  EXPECT_TRUE(play->actions[0].loop);
  // The text says play for both, so the flag follows from what the name turns out to be: Wind a
  // media, Steps a container.
  EXPECT_FALSE(play->actions[0].onContainer);
  EXPECT_EQ(play->actions[0].gain, 0.5f);
  // An action without a radius option stores 0, a value that an event's own radius may not have.
  EXPECT_EQ(play->actions[0].radius, 0.0f);
  EXPECT_TRUE(play->actions[1].onContainer);
  EXPECT_FALSE(play->actions[1].loop);
  EXPECT_EQ(play->actions[1].gain, 1.0f);
  EXPECT_EQ(play->actions[1].radius, 12.5f);
  EXPECT_EQ(play->actions[2].type, ActionType::SetSwitch);
  // A switch or state action keeps the group in target and the choice in value.
  EXPECT_EQ(play->actions[2].target, NameToId("surface"));
  EXPECT_EQ(play->actions[2].value, NameToId("grass"));

  const audiokit::Event* stop = bank->FindEvent(NameToId("stop_ambience"));
  ASSERT_NE(stop, nullptr);
  ASSERT_EQ(stop->actions.size(), 4u);
  EXPECT_EQ(stop->actions[0].type, ActionType::Stop);
  EXPECT_EQ(stop->actions[0].target, play->id);
  // A cleared onMedia means the target is an event id; Music in the pause line is a media, so
  // there it is set.
  EXPECT_FALSE(stop->actions[0].onMedia);
  EXPECT_EQ(stop->actions[0].fadeMs, 250u);
  EXPECT_EQ(stop->actions[1].type, ActionType::Pause);
  EXPECT_TRUE(stop->actions[1].onMedia);
  EXPECT_EQ(stop->actions[2].type, ActionType::Resume);
  EXPECT_EQ(stop->actions[3].type, ActionType::SetState);
  EXPECT_EQ(stop->actions[3].value, NameToId("calm"));

  const audiokit::SwitchContainer* steps = bank->FindContainer(NameToId("steps"));
  ASSERT_NE(steps, nullptr);
  EXPECT_EQ(steps->groupId, NameToId("surface"));
  EXPECT_EQ(steps->MediaFor(NameToId("stone")), NameToId("wind"));
  // No case names mud, so the container's default media, step, is the answer.
  EXPECT_EQ(steps->MediaFor(NameToId("mud")), NameToId("step"));
}

TEST(BankDescription, ErrorsNameTheLine) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Lines count from 1. veowqa and hxaaab share an id, so defining both is refused, while playing
  // hxaaab with only veowqa defined must fail as undefined: names are compared, not just ids. An
  // event may not reuse the name of a media either.
  const Case cases[] = {
      {"media a wind.ogg\n", "no bank line"},
      {"bank b\nbank c\n", "line 2: a second bank line"},
      {"bank\n", "line 1: usage: bank NAME"},
      {"bank b\nsound x\n", "line 2: unknown directive \"sound\""},
      {"bank b\nmedia a missing.ogg\n", "line 2: missing.ogg: no such file"},
      {"bank b\nmedia a wave.wav\n", "line 2: wave.wav is not an Ogg Vorbis file"},
      {"bank b\nstream a\nstream A\n", "line 3: \"A\" is already defined on line 2"},
      {"bank b\nstream veowqa\nevent hxaaab 1\n", "line 3: \"hxaaab\" has the id of \"veowqa\" (line 2)"},
      {"bank b\nstream veowqa\nevent e 1\nplay hxaaab\n", "line 4: \"hxaaab\" is not defined"},
      {"bank b\nstream a\nevent a 1\n", "line 3: \"a\" is already defined on line 2"},
      {"bank b\nstream xzfwvwa\nstream x\n", ""},  // id 1 by the zero rule: no clash with "x"
      {"bank b\nplay a\n", "line 2: play before any event line"},
      {"bank b\nevent e\n", "line 2: usage: event NAME RADIUS"},
      {"bank b\nevent e 0\n", "line 2: radius \"0\" is not a number above 0"},
      {"bank b\nevent e nan\n", "radius \"nan\""},
      {"bank b\nevent e 1e7\n", "radius \"1e7\""},
      {"bank b\nevent e 1\nplay nothing\n", "line 3: \"nothing\" is not defined"},
      {"bank b\nevent e 1\nplay e\n", "line 3: \"e\" is an event, not a media or switch container"},
      {"bank b\nstream s\nevent e 1\nplay s gain=17\n", "line 4: gain \"17\""},
      {"bank b\nstream s\nevent e 1\nplay s gain=inf\n", "gain \"inf\""},
      {"bank b\nstream s\nevent e 1\nplay s radius=-1\n", "radius \"-1\""},
      {"bank b\nstream s\nevent e 1\nplay s twice\n", "unknown play option \"twice\""},
      {"bank b\nstream s\ncontainer c g s x=s\nevent e 1\nstop c\n", "line 5: \"c\" is a switch container, not an event or media"},
      {"bank b\nevent e 1\nstop e fade=60001\n", "line 3: fade \"60001\""},
      {"bank b\nevent e 1\nstop e fade=-1\n", "fade \"-1\""},
      {"bank b\nevent e 1\nstop e slowly\n", "unknown stop option"},
      {"bank b\nevent e 1\nstate music\n", "line 3: usage: state GROUP STATE"},
      {"bank b\nstream s\nmarker s x here\n", "line 3: frame \"x\""},
      {"bank b\nstream s\nmarker s 1\n", "usage: marker MEDIA FRAME LABEL"},
      {"bank b\nevent s 1\nmarker s 1 here\n", "\"s\" is an event, not a media"},
      {"bank b\nstream s\ncontainer c g s\n", "line 3: usage: container"},
      {"bank b\nstream s\ncontainer c g s stone\n", "case \"stone\" is not SWITCH=MEDIA"},
      {"bank b\nstream s\ncontainer c g s a=s A=s\n", "two cases for the switch \"A\""},
      {"bank b\nstream s\ncontainer c g nothing a=s\n", "\"nothing\" is not defined"},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes;
    std::string error;
    const bool built = qv::tools::BuildSoundBank(c.text, LoadFile, bytes, error);
    // An empty expectation marks a text that must build.
    if (c.error[0] == '\0') {
      EXPECT_TRUE(built) << c.text << error;
      continue;
    }
    EXPECT_FALSE(built) << c.text;
    EXPECT_NE(error.find(c.error), std::string::npos) << c.text << "-> " << error;
  }
}

TEST(BankDescription, LongLabelsAndManyActionsAreRefused) {
  std::vector<uint8_t> bytes;
  std::string error;
  // 256 characters are one more than a label may have.
  const std::string label(256, 'x');
  EXPECT_FALSE(qv::tools::BuildSoundBank("bank b\nstream s\nmarker s 1 " + label + "\n", LoadFile, bytes, error));
  EXPECT_NE(error.find("line 3: label longer than 255"), std::string::npos) << error;
  std::string text = "bank b\nevent e 1\n";
  for (int i = 0; i < 65; ++i) text += "state g s\n";
  EXPECT_FALSE(qv::tools::BuildSoundBank(text, LoadFile, bytes, error));
  EXPECT_NE(error.find("line 67: more than 64 actions"), std::string::npos) << error;
}

}  // namespace
