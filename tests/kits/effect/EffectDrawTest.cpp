// Drawing with an effect on the null device: what Begin saves and End restores, what BeginPass
// sets and on which units, and which values reach the programs when.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/kits/effect/NullEffectFixture.h"

namespace effectkit::test {
namespace {

using devicekit::IBaseTexture;
using devicekit::IShaderProgram;
using devicekit::kErrInvalidCall;
using devicekit::kOk;
using devicekit::RenderState;
using devicekit::SamplerState;
using devicekit::null::Call;
using devicekit::null::CallKind;

// Takes effects through SetTechnique, Begin, BeginPass, CommitChanges, EndPass and End on the null
// device, then checks either the state the device now holds or the calls it logged. Taking the log
// also empties it, so a take whose result is dropped marks the start of the step being measured.
// Technique 0 of the test effect has one pass, which samples the diffuse texture on unit 3;
// technique 1 has two passes. Effects made by the fixture are also listed in its effects_, which
// has to be emptied when a test releases one itself.
class EffectDraw : public NullEffectTest {
 protected:
  uint32_t RenderStateNow(RenderState state) {
    uint32_t value = 0;
    EXPECT_EQ(device_->GetRenderState(state, &value), kOk);
    return value;
  }
  uint32_t SamplerStateNow(uint32_t unit, SamplerState state) {
    uint32_t value = 0;
    EXPECT_EQ(device_->GetSamplerState(unit, state, &value), kOk);
    return value;
  }
  // GetTexture hands out a reference, which is dropped before returning so that the reference
  // counts checked elsewhere stay undisturbed. The result is good for comparing pointers, not for
  // keeping.
  IBaseTexture* TextureNow(uint32_t unit) {
    IBaseTexture* texture = nullptr;
    EXPECT_EQ(device_->GetTexture(unit, &texture), kOk);
    if (texture != nullptr) texture->Release();
    return texture;
  }
  IShaderProgram* ProgramNow() {
    IShaderProgram* program = nullptr;
    EXPECT_EQ(device_->GetShaderProgram(&program), kOk);
    // Dropped for the same reason as in TextureNow: the caller gets a pointer to compare, not to
    // own.
    if (program != nullptr) program->Release();
    return program;
  }
  // Float or int counts of the uniform uploads logged since the last take.
  std::vector<uint32_t> UploadCounts() {
    std::vector<uint32_t> counts;
    // args[1] is the number of floats or ints in the upload, so a four-float colour shows as 4, a
    // full matrix as 16 and a single flag as 1. A second call right after the first returns an
    // empty list.
    for (const Call& call : TakeCalls(CallKind::SetUniform)) counts.push_back(call.args[1]);
    return counts;
  }
};

// The device as the test leaves it before Begin: values the technique's pass changes.
struct DeviceBefore {
  IShaderProgram* program;
  IBaseTexture* texture;
};

// Runs the same bracket twice. BeginPass must have the same effect under both flags; the
// difference shows after End, which puts the old values back for 0 and leaves the pass's values
// standing for kDoNotSaveState.
TEST_F(EffectDraw, BeginSavesWhatTheTechniqueTouchesAndEndRestoresIt) {
  for (const uint32_t flags : {0u, kDoNotSaveState}) {
    SCOPED_TRACE(flags);
    IEffect* effect = Make(TestEffect());
    ASSERT_NE(effect, nullptr);
    devicekit::ITexture* before = MakeTexture();
    devicekit::ITexture* mine = MakeTexture();
    IShaderProgram* program = nullptr;
    devicekit::ShaderProgramDesc desc;
    desc.vertexSource = "void main() {}";
    desc.fragmentSource = "void main() {}";
    ASSERT_EQ(device_->CreateShaderProgram(desc, &program, nullptr, 0), kOk);
    // The starting values are chosen to differ from what the pass sets: blending 0 against 1, kCw
    // against kNone, Point against Linear, kMirror against kClamp. With equal values a restore
    // could not be told from a state that was never touched. ZWriteEnable is the control that no
    // pass assigns.
    device_->SetRenderState(RenderState::AlphaBlendEnable, 0);
    device_->SetRenderState(RenderState::CullMode, devicekit::cull::kCw);
    device_->SetRenderState(RenderState::ZWriteEnable, 1);
    device_->SetSamplerState(3, SamplerState::MinFilter, static_cast<uint32_t>(devicekit::TextureFilter::Point));
    device_->SetSamplerState(3, SamplerState::AddressU, devicekit::address::kMirror);
    device_->SetTexture(3, before);
    device_->SetShaderProgram(program);
    IBaseTexture* value = mine;
    // A texture value is passed as the address of the pointer with the pointer's size, not as the
    // texture pointer itself.
    ASSERT_EQ(effect->SetValue(effect->GetParameter(0, kDiffuse), &value, sizeof value), kOk);

    ASSERT_EQ(effect->SetTechnique(effect->GetTechnique(0)), kOk);
    uint32_t passes = 0;
    ASSERT_EQ(effect->Begin(&passes, flags), kOk);
    EXPECT_EQ(passes, 1u);
    ASSERT_EQ(effect->BeginPass(0), kOk);
    EXPECT_EQ(RenderStateNow(RenderState::AlphaBlendEnable), 1u);
    EXPECT_EQ(RenderStateNow(RenderState::CullMode), devicekit::cull::kNone);
    EXPECT_EQ(SamplerStateNow(3, SamplerState::MinFilter), static_cast<uint32_t>(devicekit::TextureFilter::Linear));
    EXPECT_EQ(SamplerStateNow(3, SamplerState::AddressU), devicekit::address::kClamp);
    EXPECT_EQ(TextureNow(3), mine);
    EXPECT_NE(ProgramNow(), program);
    // Being different from the test's own program is not enough, since an empty binding would pass
    // that check too.
    EXPECT_NE(ProgramNow(), nullptr);
    ASSERT_EQ(effect->EndPass(), kOk);
    // Drops the calls made by Begin, BeginPass and EndPass, so the counts below cover End alone.
    control_->TakeLog();
    ASSERT_EQ(effect->End(), kOk);
    if (flags == 0) {
      EXPECT_EQ(RenderStateNow(RenderState::AlphaBlendEnable), 0u);
      EXPECT_EQ(RenderStateNow(RenderState::CullMode), devicekit::cull::kCw);
      EXPECT_EQ(SamplerStateNow(3, SamplerState::MinFilter), static_cast<uint32_t>(devicekit::TextureFilter::Point));
      EXPECT_EQ(SamplerStateNow(3, SamplerState::AddressU), devicekit::address::kMirror);
      EXPECT_EQ(TextureNow(3), before);
      EXPECT_EQ(ProgramNow(), program);
      // Only what the technique assigns is put back: two render states, two sampler states.
      EXPECT_EQ(TakeCalls(CallKind::SetRenderState).size(), 2u);
    } else {
      EXPECT_EQ(RenderStateNow(RenderState::AlphaBlendEnable), 1u);
      EXPECT_EQ(RenderStateNow(RenderState::CullMode), devicekit::cull::kNone);
      EXPECT_EQ(SamplerStateNow(3, SamplerState::AddressU), devicekit::address::kClamp);
      EXPECT_EQ(TextureNow(3), mine);
      EXPECT_NE(ProgramNow(), program);
      EXPECT_TRUE(control_->TakeLog().empty()) << "kDoNotSaveState: End sets nothing";
    }
    EXPECT_EQ(RenderStateNow(RenderState::ZWriteEnable), 1u) << "a state no pass assigns is left alone";
    device_->SetShaderProgram(nullptr);
    // After kDoNotSaveState the device still has `mine` on unit 3. Unless the unit is emptied, the
    // device's reference would keep the final count above 1.
    device_->SetTexture(3, nullptr);
    program->Release();
    before->Release();
    effect->Release();
    // The list still holds the pointer to the effect released just above, so it must go before
    // anything walks the list again.
    effects_.clear();
    EXPECT_EQ(CountReferences(mine), 1u) << "the effect and the saved state let the texture go";
    mine->Release();
  }
}

// Each pass sets its own states and the textures of its samplers' units; the saved state of a
// two-pass technique covers what either pass assigns.
TEST_F(EffectDraw, PassesSetSamplerStatesAndTexturesOnTheirUnits) {
  qv::tools::EffectPayloadDescription description = TestEffect();
  // A second sampler on unit 7 that reads the same texture parameter, with its own state.
  qv::tools::PayloadSampler detail;
  detail.glslName = "sDetailSampler";
  detail.unit = 7;
  detail.textureParameter = kDiffuse;
  detail.states = {{static_cast<uint32_t>(SamplerState::MaxAnisotropy), 8}};
  description.techniques[0].passes[0].samplers.push_back(detail);
  IEffect* effect = Make(description);
  ASSERT_NE(effect, nullptr);
  devicekit::ITexture* texture = MakeTexture();
  IBaseTexture* value = texture;
  ASSERT_EQ(effect->SetValue(effect->GetParameter(0, kDiffuse), &value, sizeof value), kOk);
  ASSERT_EQ(effect->SetTechnique(effect->GetTechnique(0)), kOk);
  // Begin accepts null for the pass count when the caller does not need it.
  ASSERT_EQ(effect->Begin(nullptr, kDoNotSaveState), kOk);
  control_->TakeLog();
  ASSERT_EQ(effect->BeginPass(0), kOk);
  const std::vector<Call> calls = control_->TakeLog();
  std::vector<std::string> seen;
  for (const Call& call : calls) {
    // Keeps the sampler and texture calls in the order they were made; other calls from BeginPass,
    // such as the program and render states, are left out of the comparison.
    if (call.kind == CallKind::SetSamplerState) {
      seen.push_back("sampler " + std::to_string(call.args[0]) + " state " + std::to_string(call.args[1]) + " = " +
                     std::to_string(call.args[2]));
    } else if (call.kind == CallKind::SetTexture) {
      seen.push_back("texture " + std::to_string(call.args[0]) + (call.object == texture ? " ours" : " other"));
    }
  }
  // The order is part of the check: the two states of unit 3, then MaxAnisotropy 8 on unit 7, then
  // the textures. Both units get the same texture because both samplers name the same parameter.
  const std::vector<std::string> expected = {
      "sampler 3 state 6 = 2", "sampler 3 state 1 = 3", "sampler 7 state 10 = 8", "texture 3 ours", "texture 7 ours"};
  EXPECT_EQ(seen, expected);
  // The answer is the device unit, not the sampler's position in the pass: the detail sampler is
  // second in the list but gives 7. Names are matched with case, and -1 means that the pass has no
  // such sampler.
  EXPECT_EQ(effect->FindPassSampler(effect->GetPass(effect->GetTechnique(0), 0), "sDetailSampler"), 7);
  EXPECT_EQ(effect->FindPassSampler(effect->GetPass(effect->GetTechnique(0), 0), "sDiffuseSampler"), 3);
  EXPECT_EQ(effect->FindPassSampler(effect->GetPass(effect->GetTechnique(0), 0), "sdiffusesampler"), -1);
  EXPECT_EQ(effect->FindPassSampler(effect->GetPass(effect->GetTechnique(1), 0), "sDiffuseSampler"), -1);
  ASSERT_EQ(effect->EndPass(), kOk);
  ASSERT_EQ(effect->End(), kOk);
  // Takes the texture off both units, as End restores nothing under kDoNotSaveState and the device
  // would otherwise keep it bound past this test.
  device_->SetTexture(3, nullptr);
  device_->SetTexture(7, nullptr);
  texture->Release();
}

TEST_F(EffectDraw, TheDrawBracketRefusesCallsOutOfOrder) {
  IEffect* effect = Make(TestEffect());
  ASSERT_NE(effect, nullptr);
  // Starts at 9 so that the 0 below proves that a refused Begin still writes the count.
  uint32_t passes = 9;
  EXPECT_EQ(effect->Begin(&passes, 0), kErrInvalidCall) << "no current technique";
  EXPECT_EQ(passes, 0u);
  // Handle 0 stands for no technique.
  EXPECT_EQ(effect->GetCurrentTechnique(), 0u);
  // Without an open Begin, the four remaining calls of the bracket are refused as well.
  EXPECT_EQ(effect->BeginPass(0), kErrInvalidCall);
  EXPECT_EQ(effect->CommitChanges(), kErrInvalidCall);
  EXPECT_EQ(effect->EndPass(), kErrInvalidCall);
  EXPECT_EQ(effect->End(), kErrInvalidCall);
  ASSERT_EQ(effect->SetTechnique(effect->GetTechnique(1)), kOk);
  EXPECT_EQ(effect->GetCurrentTechnique(), effect->GetTechnique(1));
  ASSERT_EQ(effect->Begin(&passes, 0), kOk);
  EXPECT_EQ(passes, 2u);
  EXPECT_EQ(effect->Begin(&passes, 0), kErrInvalidCall) << "Begin does not nest";
  EXPECT_EQ(effect->SetTechnique(effect->GetTechnique(0)), kErrInvalidCall) << "not inside Begin .. End";
  // Technique 1 has passes 0 and 1, so 2 is the first index out of range. The refusal opens
  // nothing, as the next BeginPass succeeds.
  EXPECT_EQ(effect->BeginPass(2), kErrInvalidCall);
  // Pass 1 may begin without pass 0 having run.
  ASSERT_EQ(effect->BeginPass(1), kOk);
  EXPECT_EQ(effect->BeginPass(0), kErrInvalidCall) << "a pass is open";
  EXPECT_EQ(effect->CommitChanges(), kOk);
  // End closes a pass left open and restores.
  EXPECT_EQ(effect->End(), kOk);
  EXPECT_EQ(effect->EndPass(), kErrInvalidCall);
  EXPECT_EQ(RenderStateNow(RenderState::ZFunc), devicekit::cmp::kLessEqual);
}

// Values reach a program once per change: the defaults at creation, a change at the next
// CommitChanges (inside a pass) or BeginPass (outside), nothing for a value set again unchanged.
TEST_F(EffectDraw, OnlyChangedValuesReachThePrograms) {
  IEffect* effect = Make(TestEffect());
  ASSERT_NE(effect, nullptr);
  const Handle tint = effect->GetParameter(0, kTint);
  const Handle world = effect->GetParameter(0, kWorld);
  const Handle affine = effect->GetParameter(0, kAffine);
  const Handle flag = effect->GetParameter(0, kFlag);
  // Drops the uploads made when the effect was created, so the empty list after BeginPass speaks
  // for that call alone.
  control_->TakeLog();
  ASSERT_EQ(effect->SetTechnique(effect->GetTechnique(0)), kOk);
  ASSERT_EQ(effect->Begin(nullptr, 0), kOk);
  ASSERT_EQ(effect->BeginPass(0), kOk);
  EXPECT_EQ(UploadCounts(), std::vector<uint32_t>{}) << "the defaults went at creation";
  const float newTint[4] = {0.1f, 0.2f, 0.3f, 0.4f};
  ASSERT_EQ(effect->SetValue(tint, newTint, sizeof newTint), kOk);
  EXPECT_EQ(UploadCounts(), std::vector<uint32_t>{}) << "nothing before CommitChanges";
  ASSERT_EQ(effect->CommitChanges(), kOk);
  EXPECT_EQ(UploadCounts(), std::vector<uint32_t>{4});
  // Nothing is pending here, and the next SetValue repeats the stored value. One empty list
  // further down covers both commits.
  ASSERT_EQ(effect->CommitChanges(), kOk);
  ASSERT_EQ(effect->SetValue(tint, newTint, sizeof newTint), kOk);
  ASSERT_EQ(effect->CommitChanges(), kOk);
  EXPECT_EQ(UploadCounts(), std::vector<uint32_t>{}) << "the same value again is no change";
  const float rows[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const int32_t off = 0;
  ASSERT_EQ(effect->SetValue(affine, rows, sizeof rows), kOk);
  ASSERT_EQ(effect->SetValue(flag, &off, sizeof off), kOk);
  ASSERT_EQ(effect->CommitChanges(), kOk);
  // The flag's 1 comes before the matrix's 12 although the matrix was set first, so uploads do not
  // follow the order of the SetValue calls.
  EXPECT_EQ(UploadCounts(), (std::vector<uint32_t>{1, 12}));
  ASSERT_EQ(effect->EndPass(), kOk);
  ASSERT_EQ(effect->End(), kOk);

  // Outside a pass: the next BeginPass sends it, once per program.
  const float identity2[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  ASSERT_EQ(effect->SetValue(world, identity2, sizeof identity2), kOk);
  // The technique is switched after End, since SetTechnique is refused inside the bracket.
  ASSERT_EQ(effect->SetTechnique(effect->GetTechnique(1)), kOk);
  ASSERT_EQ(effect->Begin(nullptr, 0), kOk);
  ASSERT_EQ(effect->BeginPass(0), kOk);
  // What has been sent is tracked per program, not per effect. One change to the world matrix
  // therefore gives 16 here, nothing for pass 1, which shares this program, and 16 again when
  // technique 0 runs its own program.
  EXPECT_EQ(UploadCounts(), std::vector<uint32_t>{16});
  ASSERT_EQ(effect->EndPass(), kOk);
  ASSERT_EQ(effect->BeginPass(1), kOk);
  EXPECT_EQ(UploadCounts(), std::vector<uint32_t>{}) << "the second pass runs the program that has it";
  ASSERT_EQ(effect->EndPass(), kOk);
  ASSERT_EQ(effect->End(), kOk);
  ASSERT_EQ(effect->SetTechnique(effect->GetTechnique(0)), kOk);
  ASSERT_EQ(effect->Begin(nullptr, 0), kOk);
  ASSERT_EQ(effect->BeginPass(0), kOk);
  EXPECT_EQ(UploadCounts(), std::vector<uint32_t>{16}) << "the colour program has not had it yet";
  ASSERT_EQ(effect->EndPass(), kOk);
  ASSERT_EQ(effect->End(), kOk);
}

// A texture set inside a pass is bound at CommitChanges, once.
TEST_F(EffectDraw, CommitChangesRebindsAChangedTexture) {
  IEffect* effect = Make(TestEffect());
  ASSERT_NE(effect, nullptr);
  devicekit::ITexture* texture = MakeTexture();
  ASSERT_EQ(effect->SetTechnique(effect->GetTechnique(0)), kOk);
  ASSERT_EQ(effect->Begin(nullptr, 0), kOk);
  ASSERT_EQ(effect->BeginPass(0), kOk);
  EXPECT_EQ(TextureNow(3), nullptr);
  IBaseTexture* value = texture;
  ASSERT_EQ(effect->SetValue(effect->GetParameter(0, kDiffuse), &value, sizeof value), kOk);
  // SetValue stores the texture in the effect and leaves the device alone, even inside an open
  // pass.
  EXPECT_EQ(TextureNow(3), nullptr);
  // Cleared before the first of two commits, so the single SetTexture counted below shows that the
  // second commit did not bind the texture again.
  control_->TakeLog();
  ASSERT_EQ(effect->CommitChanges(), kOk);
  EXPECT_EQ(TextureNow(3), texture);
  ASSERT_EQ(effect->CommitChanges(), kOk);
  EXPECT_EQ(TakeCalls(CallKind::SetTexture).size(), 1u);
  ASSERT_EQ(effect->EndPass(), kOk);
  ASSERT_EQ(effect->End(), kOk);
  EXPECT_EQ(TextureNow(3), nullptr) << "End put back the unit's texture";
  // Gives up the test's own reference; the effect keeps another for as long as the texture is its
  // parameter's value.
  texture->Release();
}

// SetValue copies min(bytes, value size); GetValue likewise; a texture value is a whole pointer
// and the effect holds a reference to it until another value or the effect's release.
TEST_F(EffectDraw, SetValueClipsToTheValueSizeAndCountsTextureReferences) {
  IEffect* effect = Make(TestEffect());
  ASSERT_NE(effect, nullptr);
  const Handle tint = effect->GetParameter(0, kTint);
  // Each case starts from the default (1, 0.5, 0.25, 1) and sets (9, 8, 7, ...) with `bytes`:
  // the value's first min(bytes, 16) bytes are the source's, the rest stay (6 bytes change the
  // low half of the second float).
  const float source[10] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
  const float defaults[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  // The sizes cover nothing, one whole float, a cut inside a float, the exact 16 bytes and more
  // than the value holds. At 40 bytes the first four floats, 9, 8, 7 and 6, are stored and the
  // other six are ignored.
  for (const uint32_t bytes : {0u, 4u, 6u, 16u, 40u}) {
    SCOPED_TRACE(bytes);
    uint8_t expected[16];
    std::memcpy(expected, defaults, 16);
    std::memcpy(expected, source, bytes < 16 ? bytes : 16);
    // Sets the whole value back to the defaults, so bytes written for one size cannot show up in
    // the next round.
    ASSERT_EQ(effect->SetValue(tint, defaults, sizeof defaults), kOk);
    ASSERT_EQ(effect->SetValue(tint, source, bytes), kOk);
    // Six floats are offered for a four-float value. The last two are guards that must keep their
    // -1 although sizeof out allows writing them.
    float out[6] = {-1, -1, -1, -1, -1, -1};
    ASSERT_EQ(effect->GetValue(tint, out, sizeof out), kOk);
    EXPECT_EQ(std::memcmp(out, expected, 16), 0);
    EXPECT_EQ(out[4], -1.0f) << "GetValue wrote past the value";
  }
  float two[2] = {};
  // Reads with a buffer smaller than the value. The last round left 9, 8, 7, 6, so the two floats
  // that fit are 9 and 8.
  ASSERT_EQ(effect->GetValue(tint, two, sizeof two), kOk);
  EXPECT_EQ(two[1], 8.0f);
  EXPECT_EQ(effect->SetValue(tint, nullptr, 4), kErrInvalidCall);

  const Handle diffuse = effect->GetParameter(0, kDiffuse);
  devicekit::ITexture* first = MakeTexture();
  devicekit::ITexture* second = MakeTexture();
  IBaseTexture* value = first;
  // Numeric values are clipped to the size given, but a pointer short of one byte is useless, so
  // this size is refused.
  EXPECT_EQ(effect->SetValue(diffuse, &value, sizeof value - 1), kErrInvalidCall) << "a part of a pointer";
  ASSERT_EQ(effect->SetValue(diffuse, &value, sizeof value), kOk);
  // One reference belongs to the test and one to the effect.
  EXPECT_EQ(CountReferences(first), 2u);
  ASSERT_EQ(effect->SetValue(diffuse, &value, sizeof value), kOk);
  EXPECT_EQ(CountReferences(first), 2u) << "the same texture again takes no second reference";
  IBaseTexture* read = nullptr;
  ASSERT_EQ(effect->GetValue(diffuse, &read, sizeof read), kOk);
  EXPECT_EQ(read, first);
  EXPECT_EQ(CountReferences(first), 3u) << "GetValue answers with a reference";
  // The caller owns the reference GetValue gave. Kept, it would leave the count of `first` at 2
  // after the swap below.
  read->Release();
  value = second;
  ASSERT_EQ(effect->SetValue(diffuse, &value, sizeof value), kOk);
  EXPECT_EQ(CountReferences(first), 1u);
  EXPECT_EQ(CountReferences(second), 2u);
  // The data pointer is still valid and the texture it points to is null. That is accepted and
  // empties the parameter, unlike the null data pointer refused for the tint.
  value = nullptr;
  ASSERT_EQ(effect->SetValue(diffuse, &value, sizeof value), kOk);
  EXPECT_EQ(CountReferences(second), 1u);
  // Hands the texture back to the effect, so that its release has a reference to drop and the
  // final count means something.
  value = second;
  ASSERT_EQ(effect->SetValue(diffuse, &value, sizeof value), kOk);
  effect->Release();
  effects_.clear();
  EXPECT_EQ(CountReferences(second), 1u) << "the effect's release lets its texture go";
  first->Release();
  second->Release();
}

}  // namespace
}  // namespace effectkit::test
