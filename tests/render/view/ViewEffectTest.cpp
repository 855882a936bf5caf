// The view and frame constants reach a real effect: an effect loaded from a container that
// declares them, begun on the null device, holds what SetView and BeginFrame published, and an
// effect begun after them receives them at its Begin.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/render/effect/ShaderEffect.h"
#include "tests/render/view/StateMachineFixture.h"
#include "tools/fxbuild/EffectContainerWriter.h"
#include "tools/fxbuild/EffectPayloadWriter.h"

namespace qv {
namespace {

using effectkit::ParameterClass;
using effectkit::ParameterType;
using S = RenderMachineState;

// Builds a small effect in memory, loads it on the null device and reads its constants back after
// a view has been set. The payload's seven parameters, the shader's uniforms and the pass's used
// list must agree, because the fixture asserts the count after loading. The two tests differ in
// order: one begins the effect before the frame and view exist, the other sets the view first.
// Both read values between BeginEffect and EndEffect through ValueOf and compare them with
// ExpectFloats.
tools::PayloadParameter Parameter(const char* name, ParameterClass parameterClass, uint8_t rows,
                                  uint8_t columns) {
  tools::PayloadParameter parameter;
  parameter.name = name;
  parameter.parameterClass = parameterClass;
  parameter.type = ParameterType::kFloat;
  parameter.rows = rows;
  parameter.columns = columns;
  return parameter;
}

// One technique ("Translucent_Rigid", the key of technique 0) whose one pass uses every constant.
std::vector<uint8_t> ViewConstantsEffect() {
  tools::EffectPayloadDescription effect;
  effect.parameters = {
      Parameter("k_mViewToWorld", ParameterClass::kMatrixRows, 3, 4),
      Parameter("k_mWorldToView", ParameterClass::kMatrixRows, 3, 4),
      Parameter("k_vWorldSpaceCameraDir", ParameterClass::kVector, 1, 3),
      Parameter("k_vPerspOrthoMask", ParameterClass::kVector, 1, 2),
      Parameter("k_vFullViewPlane", ParameterClass::kVector, 1, 4),
      Parameter("k_vScene_ZRange", ParameterClass::kVector, 1, 2),
      Parameter("k_fTime", ParameterClass::kScalar, 1, 1),
  };
  tools::PayloadProgram program;
  program.name = "view";
  // Each uniform feeds gl_Position, since a GLSL compiler may drop a uniform that does not affect
  // the output. GLSL's mat4x3 has 4 columns and 3 rows, which matches the 3 x 4 row matrices
  // declared above.
  program.vertexSource =
      "layout(location = QV_ATTR_POSITION0) in vec4 position;\n"
      "uniform mat4x3 k_mViewToWorld;\nuniform mat4x3 k_mWorldToView;\nuniform vec3 k_vWorldSpaceCameraDir;\n"
      "uniform vec2 k_vPerspOrthoMask;\nuniform vec4 k_vFullViewPlane;\nuniform vec2 k_vScene_ZRange;\n"
      "uniform float k_fTime;\n"
      "void main() {\n"
      "  vec3 p = k_mViewToWorld * position + k_mWorldToView * position + k_vWorldSpaceCameraDir;\n"
      "  gl_Position = vec4(p, 1.0) + vec4(k_vPerspOrthoMask, k_vScene_ZRange) + k_vFullViewPlane * "
      "k_fTime;\n"
      "}\n";
  program.fragmentSource = "out vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
  tools::PayloadPass pass;
  pass.name = "P0";
  for (uint16_t i = 0; i < effect.parameters.size(); ++i) {
    // The index i ties the uniform to its entry in effect.parameters, so the order of that list
    // matters.
    program.uniforms.push_back({effect.parameters[i].name, i});
    pass.usedParameters.push_back(i);
  }
  // The braces copy program and pass, so both must be complete before these assignments; a uniform
  // added later would not reach the effect.
  effect.programs = {program};
  effect.techniques = {{"Translucent_Rigid", {}, {pass}}};
  tools::EffectContainerDescription container;
  container.payload = tools::WriteEffectPayload(effect);
  return tools::WriteEffectContainer(container);
}

class ViewEffectTest : public test::StateMachineTest {
 protected:
  void SetUp() override {
    test::StateMachineTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so without this check
    // the effect would be created on a device that is not ready.
    if (HasFatalFailure()) return;
    const std::vector<uint8_t> bytes = ViewConstantsEffect();
    effect = CreateShaderEffect(bytes.data(), static_cast<uint32_t>(bytes.size()), "shaders\\viewtest.fxo");
    ASSERT_NE(effect, nullptr);
    // Adding a parameter to ViewConstantsEffect means changing this count too.
    ASSERT_EQ(effect->GetGlobalBindingCount(), 7u) << "every parameter is a global constant";
  }
  void TearDown() override {
    // GoogleTest runs TearDown even when SetUp failed, so effect may still be null here. It is
    // destroyed before the base class takes its own set-up down.
    if (effect != nullptr) DestroyShaderEffect(effect);
    test::StateMachineTest::TearDown();
  }

  // A failed assertion here leaves this helper but not the calling test, which goes on to its next
  // line.
  void BeginEffect() {
    uint32_t passes = 0;
    ASSERT_TRUE(effect->Begin(0, 0, &passes, 0));
    ASSERT_EQ(passes, 1u);
    ASSERT_TRUE(effect->BeginPass(0));
  }
  void EndEffect() {
    effect->EndPass();
    effect->End();
  }

  // Expects a count equal to the parameter's rows times columns, 12 for a 3 x 4 matrix. A failed
  // read is reported with EXPECT, because ASSERT cannot be used in a function that returns a
  // value.
  std::vector<float> ValueOf(const char* parameter, uint32_t floats) {
    std::vector<float> value(floats);
    effectkit::IEffect* kit = effect->GetEffect();
    EXPECT_EQ(kit->GetValue(kit->GetParameterByName(0, parameter), value.data(), floats * 4), devicekit::kOk)
        << parameter;
    return value;
  }

  CShaderEffect* effect = nullptr;
};

void ExpectFloats(const std::vector<float>& actual, const std::vector<float>& expected) {
  // The sizes must match before the loop, which indexes both vectors by the length of actual.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "float " << i;
}

// A camera turned 90 degrees about y and moved to (5, 6, 7): its axes x -> -z, y -> y, z -> x.
RigidTransform TurnedCamera() {
  // The quaternion is (0, sin 45, 0, cos 45) in degrees, and sqrt(0.5) is both the sine and the
  // cosine.
  const float half = static_cast<float>(std::sqrt(0.5));
  return RigidTransform(Vec3{5.0f, 6.0f, 7.0f}, Quaternion{0.0f, half, 0.0f, half});
}

TEST_F(ViewEffectTest, AnActiveEffectReceivesWhatTheViewAndTheFramePublish) {
  Reach(S::kDeviceReady);
  BeginEffect();
  // The time is wrapped before it is published: 2500.25 arrives as 500.25. This one sample does
  // not fix the period.
  ASSERT_TRUE(machine.BeginFrame(2500.25));
  ASSERT_TRUE(machine.SetTarget(set.Get(), 0, 0, IntPair{}, 0));
  ASSERT_TRUE(machine.SetView(TurnedCamera(), ViewPair{0.5f, 0.25f}, ViewPair{}, PixelRect{0, 0, 64, 48},
                              ViewMode::kPerspective, 0.5f, 80.0f));
  ExpectFloats(ValueOf("k_fTime", 1), {500.25f});
  ExpectFloats(ValueOf("k_mViewToWorld", 12), {0, 0, 1, 5, 0, 1, 0, 6, -1, 0, 0, 7});
  // The inverse has the transposed rotation and the translation -R^T x position: (5, 6, 7) becomes
  // (7, -6, -5).
  ExpectFloats(ValueOf("k_mWorldToView", 12), {0, 0, -1, 7, 0, 1, 0, -6, 1, 0, 0, -5});
  ExpectFloats(ValueOf("k_vWorldSpaceCameraDir", 3), {1, 0, 0});
  ExpectFloats(ValueOf("k_vPerspOrthoMask", 2), {1, 0});
  // The plane is (-sizeX, sizeY, 2 sizeX, -2 sizeY), the top-left corner followed by the steps to
  // the opposite one; size (0.5, 0.25) gives these four numbers.
  ExpectFloats(ValueOf("k_vFullViewPlane", 4), {-0.5f, 0.25f, 1.0f, -0.5f});
  ExpectFloats(ValueOf("k_vScene_ZRange", 2), {0.5f, 80.0f});
  EndEffect();
}

TEST_F(ViewEffectTest, AnEffectBegunInsideTheViewReceivesItsConstantsAtBegin) {
  Reach(S::kTargetBound);
  ASSERT_TRUE(machine.SetOrthoView(TurnedCamera(), ViewPair{2.0f, 3.0f}, NormalisedRect{}, 1.0f, 4.0f));
  BeginEffect();
  ExpectFloats(ValueOf("k_vPerspOrthoMask", 2), {0, 1});
  // The same layout with half size (2, 3): the corner (-2, 3), then the full extents 4 and -6.
  ExpectFloats(ValueOf("k_vFullViewPlane", 4), {-2.0f, 3.0f, 4.0f, -6.0f});
  ExpectFloats(ValueOf("k_vScene_ZRange", 2), {1.0f, 4.0f});
  ExpectFloats(ValueOf("k_mViewToWorld", 12), {0, 0, 1, 5, 0, 1, 0, 6, -1, 0, 0, 7});
  EndEffect();
}

}  // namespace
}  // namespace qv
