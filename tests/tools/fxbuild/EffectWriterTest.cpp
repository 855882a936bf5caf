// The payload and container writers against byte strings spelled out by hand from the layouts:
// every field's width, order and endianness, the interleaved header block, version 3 against 4,
// and values that do not fit their fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/fxbuild/EffectContainerWriter.h"
#include "tools/fxbuild/EffectPayloadWriter.h"

namespace qv {
namespace {

using effectkit::ParameterClass;
using effectkit::ParameterType;
using tools::PayloadAnnotation;

// Appends text's characters as bytes.
void Chars(std::vector<uint8_t>& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }

TEST(EffectPayloadWriter, WritesEveryFieldInLayoutOrder) {
  tools::EffectPayloadDescription effect;
  tools::PayloadParameter tint;
  tint.name = "vTint";
  tint.parameterClass = ParameterClass::kVector;
  tint.type = ParameterType::kFloat;
  tint.columns = 2;
  tint.flags = effectkit::kParameterShared;
  tint.defaultValue = tools::FloatValueBytes({1.0f, -2.0f});
  tint.annotations = {PayloadAnnotation::Bool("B", true), PayloadAnnotation::String("S", "hi")};
  tools::PayloadParameter map;
  map.name = "tMap";
  map.semantic = "X";
  map.parameterClass = ParameterClass::kObject;
  map.type = ParameterType::kTexture;
  map.elements = 3;
  map.annotations = {PayloadAnnotation::Int("I", -2), PayloadAnnotation::Float("F", 0.5f)};
  effect.parameters = {tint, map};
  effect.programs = {{"P", "v", "fr", {{"vTint", 0}}}};
  tools::PayloadPass pass;
  pass.name = "P0";
  pass.program = 0;
  pass.renderStates = {{0x1B, 1}};
  pass.samplers = {{"sMapSampler", 2, 1, {{5, 3}}}};
  pass.usedParameters = {0, 1};
  effect.techniques = {{"T", {PayloadAnnotation::Int("k", 7)}, {pass}}};

  std::vector<uint8_t> want = {'Q', 'V', 'F', 'X', 1, 0, 0, 0, 2, 0, 0, 0};
  // vTint: name, empty semantic, class 1, type 3, 1x2, no elements, shared, 8 default bytes.
  want.insert(want.end(), {5, 0});
  Chars(want, "vTint");
  want.insert(want.end(), {0, 0, 1, 3, 1, 2, 0, 0, 1, 0, 8, 0, 0, 0});
  want.insert(want.end(), {0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xC0});
  want.insert(want.end(), {2, 0, 1, 0, 'B', 1, 1, 0, 0, 0, 1, 0, 'S', 4, 2, 0, 'h', 'i'});
  // tMap: semantic "X", class 4, type 5, 1x1, 3 elements, no flags, no default bytes.
  want.insert(want.end(), {4, 0});
  Chars(want, "tMap");
  want.insert(want.end(), {1, 0, 'X', 4, 5, 1, 1, 3, 0, 0, 0, 0, 0, 0, 0});
  want.insert(want.end(), {2, 0, 1, 0, 'I', 2, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 'F', 3, 0x00, 0x00, 0x00, 0x3F});
  // One program: name, the two sources with u32 lengths, one uniform.
  want.insert(want.end(), {1, 0, 0, 0, 1, 0, 'P', 1, 0, 0, 0, 'v', 2, 0, 0, 0, 'f', 'r', 1, 0, 5, 0});
  Chars(want, "vTint");
  want.insert(want.end(), {0, 0});
  // One technique with one annotation and one pass.
  want.insert(want.end(), {1, 0, 0, 0, 1, 0, 'T', 1, 0, 1, 0, 'k', 2, 7, 0, 0, 0, 1, 0});
  want.insert(want.end(), {2, 0, 'P', '0', 0, 0, 0, 0, 1, 0, 0x1B, 0, 0, 0, 1, 0, 0, 0});
  want.insert(want.end(), {1, 0, 11, 0});
  Chars(want, "sMapSampler");
  want.insert(want.end(), {2, 1, 0, 1, 0, 5, 0, 0, 0, 3, 0, 0, 0});
  want.insert(want.end(), {2, 0, 0, 0, 1, 0});

  EXPECT_EQ(tools::WriteEffectPayload(effect), want);
}

TEST(EffectPayloadWriter, EmptyEffectIsMagicVersionAndThreeZeroCounts) {
  EXPECT_EQ(tools::WriteEffectPayload({}),
            (std::vector<uint8_t>{'Q', 'V', 'F', 'X', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(EffectPayloadWriter, RefusesValuesThatDoNotFitTheirFields) {
  auto withParameterName = [](size_t length) {
    tools::EffectPayloadDescription effect;
    effect.parameters.push_back({});
    effect.parameters[0].name.assign(length, 'a');
    return effect;
  };
  // Names longer than the reader accepts still fit the u16 field: tests need such payloads.
  EXPECT_NO_THROW(tools::WriteEffectPayload(withParameterName(65535)));
  EXPECT_THROW(tools::WriteEffectPayload(withParameterName(65536)), std::length_error);

  tools::EffectPayloadDescription unit;
  unit.techniques = {{"T", {}, {tools::PayloadPass{}}}};
  unit.techniques[0].passes[0].samplers = {{"s", 256, 0, {}}};
  EXPECT_THROW(tools::WriteEffectPayload(unit), std::length_error);
}

std::vector<uint8_t> ContainerPrefix(uint32_t version) {
  std::vector<uint8_t> want = {'S', 'R', 'H', 'R', static_cast<uint8_t>(version), 0, 0, 0, 2, 0};
  // Block bytes 0..15 hold 0xA0..0xAF: even ones first, then odd ones.
  want.insert(want.end(), {0xA0, 0xA2, 0xA4, 0xA6, 0xA8, 0xAA, 0xAC, 0xAE});
  want.insert(want.end(), {0xA1, 0xA3, 0xA5, 0xA7, 0xA9, 0xAB, 0xAD, 0xAF});
  want.insert(want.end(), {2, 0, 'k', 'n', 3, 1, 0, '7', 0, 0, 9, 0, 0});
  return want;
}

TEST(EffectContainerWriter, InterleavesTheHeaderBlockAndSizesThePayloadOnlyInVersion4) {
  tools::EffectContainerDescription container;
  for (uint8_t i = 0; i < 16; ++i) container.headerBlock[i] = static_cast<uint8_t>(0xA0 + i);
  container.annotations = {{"kn", 3, "7"}, {"", 9, ""}};
  container.payload = {0xDE, 0xAD, 0xBE};

  struct Case {
    uint32_t version;
    std::vector<uint8_t> tail;
  };
  const Case cases[] = {
      {3, {0xDE, 0xAD, 0xBE}},
      {4, {3, 0, 0, 0, 0xDE, 0xAD, 0xBE}},
      {5, {0xDE, 0xAD, 0xBE}},  // written as given: a container the engine must refuse
  };
  for (const Case& c : cases) {
    container.version = c.version;
    std::vector<uint8_t> want = ContainerPrefix(c.version);
    want.insert(want.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(tools::WriteEffectContainer(container), want) << "version " << c.version;
  }
}

TEST(EffectContainerWriter, RefusesAnnotationTextsAboveTheirLengthField) {
  tools::EffectContainerDescription container;
  container.annotations = {{"n", 0, std::string(65536, 'v')}};
  EXPECT_THROW(tools::WriteEffectContainer(container), std::length_error);
  container.annotations = {{std::string(65536, 'n'), 0, "v"}};
  EXPECT_THROW(tools::WriteEffectContainer(container), std::length_error);
}

}  // namespace
}  // namespace qv
