// The sample property-track data set and the fuzz seeds made from it.
#include <cstring>

#include "tools/anix/AnixWriter.h"

namespace qv::tools {

namespace {

// Gives nested braces a definite element type, so the lists of byte pairs can be written inline in
// the calls below.
std::vector<std::array<uint8_t, 2>> Keys(std::initializer_list<std::array<uint8_t, 2>> keys) { return keys; }

// The light track's slots and one chunk of their data, keyed over [start, end]. A plan reaches 16
// types of a stream, so the walk clip has the first eight and the glow clip the others.
std::vector<AnixSlotDesc> LightSlots() {
  return {{"Colour", "UACO"}, {"Tint", "USCO"},  {"Count", "USIN"},   {"Flags", "UASI"},
          {"Scale", "USFT"},  {"Fade", "UAFT"},  {"Visible", "USBT"}, {"Blink", "UABT"}};
}

// Entry i belongs to slot i of LightSlots. The writer compares only the number of entries, so a
// change of order in one list has to be made in the other.
std::vector<std::vector<uint8_t>> LightData(uint32_t start, uint32_t end) {
  const std::vector<uint32_t> times = {start, end};
  return {EncodeKeyedU32(times, {0x10203040u, 0x90A0B0C0u}),
          EncodeU32(0xFF8800FFu),
          EncodeU32(7),
          EncodeU32(0x5u),
          EncodeF32(2.5f),
          EncodeKeyedF32(times, {0.0f, 1.0f}),
          EncodeByte(1),
          EncodeKeyedBytes(times, {100, 200})};
}

std::vector<AnixSlotDesc> GlowSlots() {
  return {{"Level", "UAIN"}, {"Sound", "UASC"}, {"Spin", "UAQT"}, {"Drift", "UAVT"}, {"Turn", "CACQ"}};
}

// Follows the order of GlowSlots. The empty second entry still counts as that slot's data: the
// slot gets an offset but no bytes. The last entry has two rotations and one time delta, as the
// first rotation's time is start itself.
std::vector<std::vector<uint8_t>> GlowData(uint32_t start, uint32_t end) {
  const std::vector<uint32_t> times = {start, end};
  // The square root of one half, which makes (0, 0, h, h) a quarter turn about z.
  const float h = 0.70710677f;
  return {EncodeKeyedU32(times, {static_cast<uint32_t>(-10), 30}),
          {},
          EncodeKeyedQuats(times, {Quaternion{0, 0, 0, 1}, Quaternion{0, 0, h, h}}),
          EncodeKeyedVectors(times, {Vec3{0, 0, 0}, Vec3{10, 20, 30}}),
          EncodeCACQ(start, {static_cast<uint16_t>(end - start)},
                     {PackRotation32(0, 511, 511, 511), PackRotation32(1, 511, 511, 1023)})};
}

}  // namespace

AnixFileDesc SampleAnixFile() {
  AnixFileDesc desc;
  desc.dataSetId = 0xA11C0DE5u;

  AnixClipDesc bind;
  bind.name = "bind";
  bind.stream.tracks = {{"sample", {{"Pos", "CSTR"}, {"Rotation", "CSRT"}}}};
  AnixChunkDesc bindChunk;
  bindChunk.start = 0;
  bindChunk.end = 1000;
  // One key time and one packed value, with no full vectors.
  bindChunk.keyBlock = AnixKeyBlockDesc{{0}, {Packed6{20, 40, 60}}, {}};
  bindChunk.slotData = {EncodeByte(0), EncodeByte(0)};
  bind.stream.chunks = {bindChunk};
  desc.clips.push_back(bind);

  AnixClipDesc walk;
  walk.name = "walk";
  // Five slots precede the light's eight, so this stream uses 13 distinct types; the glow's five
  // on top would make 18, past the 16 named above.
  walk.stream.tracks = {{"sample", {{"Pos", "CATR"}, {"Rotation", "CART"}}},
                        {"hand", {{"Pos", "UATR"}, {"Offset", "USTR"}}},
                        {"Null", {{"Key-Strings", "STRI"}}},
                        {"light", LightSlots()}};
  walk.stream.keyStrings = EncodeStringBlock({"step_l", "step_r", "breath"});
  for (uint32_t c = 0; c < 2; ++c) {
    AnixChunkDesc chunk;
    // The chunks meet at 500: the first has key times 0, 250 and 500, the second 500, 750 and
    // 1000.
    chunk.start = 500 * c;
    chunk.end = 500 * c + 500;
    chunk.keyBlock = AnixKeyBlockDesc{{chunk.start, chunk.start + 250, chunk.end},
                                      {Packed6{0, 0, 0}, Packed6{100, 200, -300}, Packed6{1000, 0, 0}},
                                      {Vec3{1, 2, 3}, Vec3{4, 5, 6}}};
    chunk.slotData.push_back(EncodeIndexedPacked(Keys({{0, 0}, {0, 128}, {1, 255}}),
                                                 {Packed6{0, 0, 0}, Packed6{100, 200, -300}, Packed6{50, 50, 50}}));
    chunk.slotData.push_back(EncodeIndexedPacked(Keys({{0, 0}, {1, 0}, {1, 255}}),
                                                 {Packed6{0, 0, 0}, Packed6{0, 0, 16384}, Packed6{0, 16384, 0}}));
    chunk.slotData.push_back(EncodeIndexedVectors(Keys({{0, 0}, {0, 255}, {1, 0}}), {Vec3{0, 0, 0}, Vec3{2, 4, 8}}));
    chunk.slotData.push_back(EncodeByte(1));
    // The second event covers two strings, so it refers to "step_r" and "breath" together, while
    // the first refers to "step_l" alone. In the second chunk the events fall at 600 and 900.
    chunk.slotData.push_back(EncodeKeyStrings(3, 0, {{chunk.start + 100, 0, 1}, {chunk.start + 400, 1, 2}}));
    // The range-for keeps the returned vector alive for the whole loop, so moving its elements out
    // is valid. These eight follow the five entries above, as the light track follows the others.
    for (std::vector<uint8_t>& data : LightData(chunk.start, chunk.end)) chunk.slotData.push_back(std::move(data));
    walk.stream.chunks.push_back(chunk);
  }
  desc.clips.push_back(walk);

  AnixClipDesc glow;
  glow.name = "glow";
  glow.stream.tracks = {{"light", GlowSlots()}};
  AnixChunkDesc glowChunk;
  glowChunk.start = 0;
  glowChunk.end = 800;
  glowChunk.slotData = GlowData(0, 800);
  glow.stream.chunks = {glowChunk};
  desc.clips.push_back(glow);

  AnimationFileDesc set;
  set.skeleton.bones = {Bone("sample", -1)};
  set.setName = "sample";
  for (const char* name : {"bind", "walk", "glow"}) {
    AnimationClipDesc clip;
    clip.name = name;
    // Only the walk's middle key carries a string.
    clip.keys = {{0, ""}, {500, std::strcmp(name, "walk") == 0 ? "step" : ""}, {1000, ""}};
    set.clips.push_back(clip);
  }
  desc.embeddedSet = set;
  return desc;
}

std::vector<AnixSeed> AnixSeeds() {
  std::vector<AnixSeed> seeds;
  const auto add = [&](std::string name, const AnixFileDesc& desc) {
    std::string why;
    std::vector<uint8_t> bytes = WriteAnixFile(desc, &why);
    // A description the writer refuses gives no bytes and is left out without a message.
    if (!bytes.empty()) seeds.push_back({std::move(name), std::move(bytes)});
  };
  const AnixFileDesc sample = SampleAnixFile();
  add("sample", sample);

  AnixFileDesc plain = sample;
  // With no embedded set, the header's offset at byte 32 stays 0.
  plain.embeddedSet.reset();
  add("no_header_block", plain);

  AnixFileDesc noBind = sample;
  // Removes the first clip, "bind"; the set is dropped as well, since it lists a record of that
  // name.
  noBind.clips.erase(noBind.clips.begin());
  noBind.embeddedSet.reset();
  add("no_bind_clip", noBind);

  AnixFileDesc noStrings = plain;
  // Clip 1 is the walk. Its key-string slot and events remain, and only the block of strings they
  // index is gone.
  noStrings.clips[1].stream.keyStrings.reset();
  add("no_key_strings", noStrings);

  // Hostile variants of the sample's bytes: a huge clip count, a clip table and a header block
  // past the end, a stream's chunk offsets pointing far away.
  std::string why;
  const std::vector<uint8_t> bytes = WriteAnixFile(sample, &why);
  // Keeps every patched field (the last ends at byte 36) inside the buffer, and skips this part if
  // writing the sample gave nothing.
  if (bytes.size() > 64) {
    // Each variant starts from a fresh copy, so it differs from the sample in a single header
    // word.
    auto patched = [&](std::string name, uint32_t at, uint32_t value) {
      std::vector<uint8_t> copy = bytes;
      std::memcpy(copy.data() + at, &value, 4);
      seeds.push_back({std::move(name), std::move(copy)});
    };
    patched("clip_count_huge", 16, 0x40000000u);
    patched("clip_table_past_end", 12, static_cast<uint32_t>(bytes.size()));
    // The offset itself is inside the file, but the header block opens with five words, 20 bytes,
    // of which only 4 are left.
    patched("header_block_past_end", 32, static_cast<uint32_t>(bytes.size() - 4));
    patched("track_count_huge", 24, 0xFFFFFFF0u);
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    seeds.push_back({"truncated", std::move(cut)});
  }
  return seeds;
}

}  // namespace qv::tools
