// Damaged payloads: each is refused whole with a message that says what is wrong, leaves no
// object behind on the device (TearDown counts them) and nothing leaked (ASan).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/kits/effect/NullEffectFixture.h"

namespace effectkit::test {
namespace {

using qv::tools::EffectPayloadDescription;
using qv::tools::PayloadAnnotation;
using qv::tools::PayloadParameter;
using qv::tools::PayloadSampler;

// Each test damages something, hands the bytes to CreateEffect through the fixture and checks the
// refusal. A payload that is wrongly accepted still lands in the fixture's list and is released at
// TearDown.
class EffectRefusal : public NullEffectTest {
 protected:
  // MakeFromBytes itself checks that a failed CreateEffect left a null effect, so this adds only
  // the null return and the message. The fragment may stand anywhere in the log, which lets a row
  // quote just the part that tells its reason from the others.
  void ExpectRefused(const std::vector<uint8_t>& bytes, const std::string& fragment) {
    std::string log;
    EXPECT_EQ(MakeFromBytes(bytes, &log), nullptr);
    EXPECT_NE(log.find(fragment), std::string::npos) << "log: " << log;
  }
};

// One row is one edit to a fresh description and the text it must cause. An edit should break a
// single rule, since with two faults the message depends on which check runs first.
struct DescriptionCase {
  const char* what;
  std::function<void(EffectPayloadDescription&)> damage;
  const char* message;  // a part of the log
};

// Returns a reference so that a row's edit lands in the description itself. The index is a
// position in the parameters vector and is not checked here.
PayloadParameter& Param(EffectPayloadDescription& d, uint16_t index) { return d.parameters[index]; }
// The first technique's only pass; it runs program 0 and its one sampler reads unit 3.
qv::tools::PayloadPass& ColourPass(EffectPayloadDescription& d) { return d.techniques[0].passes[0]; }

TEST_F(EffectRefusal, DamagedDescriptionsAreRefusedWithTheirReason) {
  using PC = ParameterClass;
  using PT = ParameterType;
  // The numbers in the messages follow from TestEffect: fScale is parameter 2, and with nine
  // parameters and two programs the indices 9 and 2 are the first ones out of range. Adding a
  // parameter or a program there changes the texts expected here.
  const DescriptionCase cases[] = {
      {"empty parameter name", [](auto& d) { Param(d, kScale).name.clear(); }, "the name of parameter 2 is empty"},
      {"NUL in a name", [](auto& d) { Param(d, kScale).name = std::string("f\0x", 3); }, "holds a NUL byte"},
      {"name over 255 bytes", [](auto& d) { Param(d, kScale).name.assign(256, 'n'); }, "256 bytes long"},
      {"repeated parameter name", [](auto& d) { Param(d, kScale).name = "vTint"; }, "repeats an earlier parameter"},
      {"bool vector", [](auto& d) { Param(d, kTint).type = PT::kBool; }, "unsupported shape"},
      {"5-row matrix", [](auto& d) { Param(d, kWorld).rows = 5; }, "unsupported shape"},
      {"1x2 scalar", [](auto& d) { Param(d, kScale).columns = 2; }, "unsupported shape"},
      {"column matrix", [](auto& d) { Param(d, kAffine).parameterClass = PC::kMatrixColumns; }, "unsupported shape"},
      {"string parameter", [](auto& d) { Param(d, kScale).type = PT::kString; }, "unsupported shape"},
      {"sampler parameter",
       [](auto& d) {
         Param(d, kDiffuse).type = PT::kSampler2D;
       },
       "unsupported shape"},
      {"texture array", [](auto& d) { Param(d, kDiffuse).elements = 2; }, "unsupported shape"},
      {"1025 elements", [](auto& d) { Param(d, kBones).elements = 1025; }, "unsupported shape"},
      {"unknown flag", [](auto& d) { Param(d, kScale).flags = kParameterAnnotation; }, "unknown flags 4"},
      {"short default", [](auto& d) { Param(d, kTint).defaultValue.resize(12); }, "12 default bytes"},
      {"long default", [](auto& d) { Param(d, kTint).defaultValue.resize(20); }, "20 default bytes"},
      {"texture default", [](auto& d) { Param(d, kDiffuse).defaultValue.resize(8); }, "none for a texture"},
      {"annotation of type texture",
       [](auto& d) {
         // Int makes a well-formed annotation and only its type is then overwritten, so the type
         // is the one thing left to refuse.
         PayloadAnnotation a = PayloadAnnotation::Int("Bad", 1);
         a.type = PT::kTexture;
         Param(d, kTint).annotations.push_back(a);
       },
       "has type 5"},
      {"values over the limit",
       [](auto& d) {
         // 65 float4x4 arrays of 1024 elements: 64 KiB each, past kMaxValueBytes, in a few bytes.
         for (int i = 0; i < 65; ++i) {
           // 1024 elements is the most the shape check lets through, as the 1025 row shows. 65
           // arrays of 65536 bytes make 4259840, over the limit of 4194304 whatever the other
           // parameters add.
           PayloadParameter big = Param(d, kWorld);
           // Without distinct names the second array would be refused as a repeated parameter,
           // before the total is reached.
           big.name = "big" + std::to_string(i);
           big.elements = 1024;
           // The copied default is 64 bytes, the wrong length for 65536 bytes of values; left in
           // place it would give the message about default bytes instead.
           big.defaultValue.clear();
           d.parameters.push_back(big);
         }
       },
       "values take more than 4194304 bytes"},
      {"NUL in a source", [](auto& d) { d.programs[1].fragmentSource += std::string(1, '\0'); }, "holds a NUL byte"},
      {"source over the limit",
       [](auto& d) { d.programs[1].fragmentSource.assign(kMaxSourceLength + 1, ' '); },
       "1048577 bytes long"},
      {"uniform listed twice", [](auto& d) { d.programs[1].uniforms.push_back({"k_mWorld", kWorld}); }, "listed twice"},
      {"uniform of parameter 9", [](auto& d) { d.programs[1].uniforms[0].parameter = 9; }, "names parameter 9 of 9"},
      {"uniform of a texture",
       [](auto& d) { d.programs[1].uniforms.push_back({"tDiffuse", kDiffuse}); },
       "carries texture parameter 'tDiffuse'"},
      {"empty technique name", [](auto& d) { d.techniques[1].name.clear(); }, "the name of technique 1 is empty"},
      {"repeated technique name",
       [](auto& d) { d.techniques[1].name = "Translucent_Rigid"; },
       "repeats an earlier technique"},
      {"repeated pass name",
       [](auto& d) { d.techniques[1].passes[1].name = "Depth"; },
       "repeats an earlier pass"},
      {"pass runs program 2", [](auto& d) { ColourPass(d).program = 2; }, "runs program 2 of 2"},
      {"unknown render state", [](auto& d) { ColourPass(d).renderStates.push_back({1000, 0}); }, "render state 1000"},
      {"unknown sampler state",
       [](auto& d) { ColourPass(d).samplers[0].states.push_back({99, 0}); },
       "sampler state 99"},
      {"sampler unit 16", [](auto& d) { ColourPass(d).samplers[0].unit = 16; }, "reads unit 16"},
      {"empty sampler name", [](auto& d) { ColourPass(d).samplers[0].glslName.clear(); }, "is empty"},
      {"sampler listed twice",
       [](auto& d) {
         // The copy moves to unit 4, which is free, so the name is all that repeats. The next row
         // does the reverse: a new name on the same unit 3.
         PayloadSampler again = ColourPass(d).samplers[0];
         again.unit = 4;
         ColourPass(d).samplers.push_back(again);
       },
       "lists sampler 'sDiffuseSampler' twice"},
      {"two samplers on one unit",
       [](auto& d) {
         PayloadSampler other = ColourPass(d).samplers[0];
         other.glslName = "sOtherSampler";
         ColourPass(d).samplers.push_back(other);
       },
       "gives unit 3 to two samplers"},
      {"sampler of parameter 9", [](auto& d) { ColourPass(d).samplers[0].textureParameter = 9; }, "names parameter 9"},
      {"sampler of a number",
       [](auto& d) { ColourPass(d).samplers[0].textureParameter = kTint; },
       "'vTint', which is no texture"},
      {"used parameter 9", [](auto& d) { ColourPass(d).usedParameters.push_back(9); }, "uses parameter 9 of 9"},
      {"used list descends",
       [](auto& d) { ColourPass(d).usedParameters = {kTint, kWorld, kScale, kMode, kFlag, kDiffuse, kBones, kAffine}; },
       "do not ascend (0 after 1)"},
      {"used list repeats",
       [](auto& d) { ColourPass(d).usedParameters.insert(ColourPass(d).usedParameters.begin(), kWorld); },
       "do not ascend (0 after 0)"},
      {"a sampler's unit differs between passes of a program",
       [](auto& d) {
         // Both passes run program 0, so one sampler of one program would have to read unit 3 and
         // unit 5. The copy needs its own name, or the repeated pass name would be refused
         // instead.
         qv::tools::PayloadPass other = ColourPass(d);
         other.name = "Again";
         other.samplers[0].unit = 5;
         d.techniques[0].passes.push_back(other);
       },
       "reads unit 3 in one pass and unit 5 in pass 'Again'"},
      // What only the device tells: the same check on both back-ends.
      {"active uniform missing from a used list",
       [](auto& d) { ColourPass(d).usedParameters = {kWorld, kScale, kMode, kFlag, kDiffuse, kBones, kAffine}; },
       "whose active uniform 'vTint' (parameter 'vTint') is not in the pass's used parameters"},
      {"active uniform missing from the second pass's list",
       [](auto& d) { d.techniques[1].passes[1].usedParameters.clear(); },
       "pass 'Second' of technique 'Depth_Rigid' runs program 'Depth', whose active uniform 'k_mWorld'"},
      {"uniform declared differently in the two sources",
       [](auto& d) { d.programs[1].fragmentSource = "uniform vec4 k_mWorld;\n" + d.programs[1].fragmentSource; },
       "program 'Depth' does not build: uniform 'k_mWorld' is declared differently"},
      {"uniform that does not take its parameter's value",
       [](auto& d) { d.programs[0].uniforms[2].parameter = kTint; },  // float fScale <- float4
       "program 'Colour' refuses the value of parameter 'vTint' (1 x 4) for its uniform 'fScale'"},
  };
  for (const DescriptionCase& c : cases) {
    // The rows all fail on the same lines inside ExpectRefused, so this trace is what names the
    // row in a failure.
    SCOPED_TRACE(c.what);
    // Built anew for each row, so that no damage carries over into the next.
    EffectPayloadDescription description = TestEffect();
    c.damage(description);
    ExpectRefused(Payload(description), c.message);
  }
}

// Bytes no description makes: the header, counts with no records behind them, every cut of a
// valid payload, and bytes after its end.
TEST_F(EffectRefusal, DamagedBytesAreRefusedWithTheirReason) {
  const std::vector<uint8_t> good = Payload(TestEffect());
  // Shows that the undamaged bytes do make an effect; otherwise the refusals below could come from
  // a fault in the sample itself.
  ASSERT_NE(MakeFromBytes(good), nullptr);
  // Keeps the first offset bytes, appends the new ones and drops the rest of the payload, so the
  // result is also cut short. patched(8, {0, 0, 1, 0}) gives 12 bytes: magic, version and a
  // parameter count. The offset must not pass the end of good.
  const auto patched = [&good](size_t offset, std::vector<uint8_t> bytes) {
    std::vector<uint8_t> out(good.begin(), good.begin() + static_cast<long>(offset));
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* message;
  };
  // Numbers are stored low byte first: {0, 0, 1, 0} is 65536, one over the limit, while {0xFF,
  // 0xFF, 0, 0} is 65535, which passes the limit and then fails because no records follow. The
  // wrong-magic row carries version 1, so only its fourth letter is at fault.
  const Case cases[] = {
      {"nothing", {}, "the magic is not \"QVFX\""},
      {"wrong magic", {'Q', 'V', 'F', 'Y', 1, 0, 0, 0}, "the magic is not \"QVFX\""},
      {"version 2", patched(4, {2, 0, 0, 0}), "payload version 2 (this kit reads version 1)"},
      {"65536 parameters", patched(8, {0, 0, 1, 0}), "65536 parameters (at most 65535)"},
      {"65535 parameters, no bytes", patched(8, {0xFF, 0xFF, 0, 0}), "the payload ends inside"},
      {"a byte after the end", [&good] { auto b = good; b.push_back(0); return b; }(), "1 bytes follow the last"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectRefused(c.bytes, c.message);
  }
  // Magic and version fill the first 8 bytes, and with less than that another message can come
  // first, as the empty row above shows. The full size is left out because that is the valid
  // payload.
  for (size_t cut = 8; cut < good.size(); ++cut) {
    SCOPED_TRACE(cut);
    ExpectRefused(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(cut)), "the payload ends inside");
  }
}

// A log too small for the message, or none at all, still gets a refusal and a terminated text.
TEST_F(EffectRefusal, TheLogIsCutToItsRoom) {
  // The magic is right and version 9 is not one the kit reads, so these 8 bytes are enough for a
  // refusal that has a message to write.
  const std::vector<uint8_t> bad = {'Q', 'V', 'F', 'X', 9, 0, 0, 0};
  // Any non-null value does here: it is never dereferenced, and finding null afterwards proves
  // that CreateEffect cleared it.
  IEffect* effect = reinterpret_cast<IEffect*>(this);
  char log[8];
  // Leaves no zero byte in the buffer, so the terminator found below must have been written by
  // CreateEffect.
  std::memset(log, 'x', sizeof log);
  EXPECT_EQ(CreateEffect(device_, bad.data(), 8, 0, nullptr, &effect, log, sizeof log), devicekit::kErrInvalidCall);
  EXPECT_EQ(effect, nullptr);
  // Room for 8 bytes means 7 characters and the terminator, and "effect " with its space is
  // exactly 7.
  EXPECT_EQ(std::string(log), "effect ");
  EXPECT_EQ(CreateEffect(device_, bad.data(), 8, 0, nullptr, &effect, nullptr, 0), devicekit::kErrInvalidCall);
  // From here one required pointer is null per call: the device, the bytes, then the place for the
  // effect. Each must return an error without the pointer being followed.
  EXPECT_EQ(CreateEffect(nullptr, bad.data(), 8, 0, nullptr, &effect, nullptr, 0), devicekit::kErrInvalidCall);
  EXPECT_EQ(CreateEffect(device_, nullptr, 8, 0, nullptr, &effect, nullptr, 0), devicekit::kErrInvalidCall);
  EXPECT_EQ(CreateEffect(device_, bad.data(), 8, 0, nullptr, nullptr, nullptr, 0), devicekit::kErrInvalidCall);
}

}  // namespace
}  // namespace effectkit::test
