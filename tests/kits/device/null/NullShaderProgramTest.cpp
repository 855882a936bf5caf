// Shader programs: uniforms and samplers found from the declarations of both sources, and the
// size checks of SetFloats and SetInts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kits/device/null/NullDeviceFixture.h"

namespace devicekit::null {
namespace {

// Checks how a program finds its uniforms and samplers in the text of its two sources and which
// values it lets the caller set. The vertex source mixes plain declarations with ones that must be
// passed over, and the fragment source adds samplers and integer uniforms. The Make helper builds
// a program from two sources with a fixed pair of sampler bindings; the tests then look names up,
// use the handles in SetFloats and SetInts, and try sources that must be refused.
const char* const kVertex = R"(
#define BONES 4
uniform mat4 kWorldViewProj;
uniform vec4 kBones[BONES * 3];   // a macro size: unchecked
uniform highp vec3 kLight, kLights[2];
uniform float kFade = 1.0;
layout(std140) uniform Frame { vec4 kTime; };
// uniform vec4 kCommented;
/* uniform vec4 kBlock; */
struct Light { vec4 colour; };
uniform Light kStruct;
layout(location = 0) in vec3 position;
void main() { gl_Position = kWorldViewProj * vec4(position, 1.0); }
)";

// kWorldViewProj is declared here again with the same type, which makes one uniform shared by both
// stages.
const char* const kFragment = R"(
uniform sampler2D sDiffuseSampler;
uniform samplerCube sEnvironmentSampler;
uniform int kMode;
uniform bvec2 kFlags;
uniform mat4 kWorldViewProj;
out vec4 colour;
void main() { colour = texture(sDiffuseSampler, vec2(0.0)); }
)";

class NullShaders : public NullDeviceTest {
 protected:
  // Creates a program and checks the result code on the way. The caller owns the program returned,
  // which is null after a refusal, and can ask for the log text.
  IShaderProgram* Make(const char* vertex, const char* fragment, HResult expected = kOk,
                       std::string* log = nullptr) {
    // One name is declared in kFragment and one is not, while sEnvironmentSampler is declared but
    // missing here, which gives FindSampler its three cases.
    const ShaderSamplerBinding samplers[] = {{"sDiffuseSampler", 3}, {"sUnusedSampler", 5}};
    ShaderProgramDesc desc;
    desc.name = "test";
    desc.vertexSource = vertex;
    desc.fragmentSource = fragment;
    desc.samplers = samplers;
    desc.samplerCount = 2;
    IShaderProgram* program = nullptr;
    // Zeroed so that it reads as an empty string if creation writes nothing.
    char text[128] = {};
    EXPECT_EQ(device_->CreateShaderProgram(desc, &program, text, sizeof text), expected);
    if (log != nullptr) *log = text;
    return program;
  }
};

TEST_F(NullShaders, FindsWhatBothSourcesDeclare) {
  IShaderProgram* program = Make(kVertex, kFragment);
  ASSERT_NE(program, nullptr);
  for (const char* name : {"kWorldViewProj", "kBones", "kLight", "kLights", "kFade", "kMode", "kFlags",
                           "sDiffuseSampler", "sEnvironmentSampler"}) {
    EXPECT_GE(program->FindUniform(name), 0) << name;
  }
  // None of these is a uniform that can be set by name: a block and its member, two declarations
  // inside comments, a uniform of struct type, an input, an output and a macro.
  for (const char* name :
       {"kTime", "Frame", "kCommented", "kBlock", "kStruct", "position", "colour", "BONES"}) {
    EXPECT_EQ(program->FindUniform(name), -1) << name;
  }
  EXPECT_EQ(program->FindSampler("sDiffuseSampler"), 3);
  EXPECT_EQ(program->FindSampler("sEnvironmentSampler"), 0);  // declared, bound to no unit
  EXPECT_EQ(program->FindSampler("sUnusedSampler"), -1);      // bound, never declared
  EXPECT_EQ(program->FindSampler("kMode"), -1);
  program->Release();
}

TEST_F(NullShaders, SetChecksSizesAndKinds) {
  IShaderProgram* program = Make(kVertex, kFragment);
  ASSERT_NE(program, nullptr);
  // The largest counts in the table are 48 floats and 4 ints, so these arrays cover what a call
  // may read.
  const float floats[64] = {};
  const int32_t ints[4] = {};
  struct Case {
    const char* uniform;
    bool floatValues;
    uint32_t count;
    HResult expected;
  };
  // Counts are in single values, not elements. kLights holds two vec3, so 6 fills it, 3 sets one
  // element and 9 is too many. The size of kBones is a macro expression that is not worked out, so
  // 48 passes as twelve vec4 and 6 fails as one and a half.
  const Case cases[] = {
      {"kWorldViewProj", true, 16, kOk},
      {"kWorldViewProj", true, 12, kErrInvalidCall},  // not whole matrices
      {"kWorldViewProj", true, 32, kErrInvalidCall},  // more than it holds
      {"kLights", true, 6, kOk},
      {"kLights", true, 3, kOk},  // the first element only
      {"kLights", true, 9, kErrInvalidCall},
      {"kLight", true, 4, kErrInvalidCall},
      {"kBones", true, 48, kOk},  // unknown size: whole vec4s are enough
      {"kBones", true, 6, kErrInvalidCall},
      {"kFade", true, 1, kOk},
      {"kMode", true, 1, kErrInvalidCall},  // an int takes ints
      {"kMode", false, 1, kOk},
      {"kFlags", false, 2, kOk},
      {"kFlags", false, 4, kErrInvalidCall},
      {"sDiffuseSampler", false, 1, kOk},
      {"kFade", false, 1, kErrInvalidCall},
  };
  for (const Case& c : cases) {
    const int32_t handle = program->FindUniform(c.uniform);
    ASSERT_GE(handle, 0) << c.uniform;
    const HResult result =
        c.floatValues ? program->SetFloats(handle, floats, c.count) : program->SetInts(handle, ints, c.count);
    EXPECT_EQ(result, c.expected) << c.uniform << " count " << c.count;
  }
  // FindUniform answers -1 for an unknown name, so passing that on unchecked is refused, as is a
  // handle beyond the uniforms found.
  EXPECT_EQ(program->SetFloats(-1, floats, 1), kErrInvalidCall);
  EXPECT_EQ(program->SetFloats(1000, floats, 1), kErrInvalidCall);
  const std::vector<Call> sets = TakeCalls(CallKind::SetUniform);
  ASSERT_FALSE(sets.empty());
  // The first recorded call is the table's first row, whose count of 16 is kept as the second
  // argument.
  EXPECT_EQ(sets[0].object, program);
  EXPECT_EQ(sets[0].args[1], 16u);
  program->Release();
}

TEST_F(NullShaders, RefusesWhatGlWouldNotLink) {
  std::string log;
  // A uniform declared in both stages must have the same type in each; the log has to name the one
  // that differs.
  EXPECT_EQ(Make("uniform vec4 kColour;", "uniform vec3 kColour;", kErrInvalidCall, &log), nullptr);
  EXPECT_NE(log.find("kColour"), std::string::npos);
  EXPECT_EQ(Make(nullptr, kFragment, kErrInvalidCall, &log), nullptr);
  // The same declaration in both stages is accepted, so the refusal above is due to the type and
  // not to the repeated name.
  IShaderProgram* same = Make("uniform vec4 kColour;", "uniform vec4 kColour;");
  ASSERT_NE(same, nullptr);
  same->Release();
}

}  // namespace
}  // namespace devicekit::null
