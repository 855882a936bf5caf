// Pools and device resets: the pool reaches its live effects; an effect lets its Default-pool
// textures go when the device is lost (a reset needs them released) and works again after it.
#include <gtest/gtest.h>

#include "tests/kits/effect/NullEffectFixture.h"

namespace effectkit::test {
namespace {

using devicekit::IBaseTexture;
using devicekit::kOk;
using devicekit::Pool;
using devicekit::null::CallKind;

class EffectPoolTest : public NullEffectTest {
 protected:
  void SetTexture(IEffect* effect, IBaseTexture* texture) {
    ASSERT_EQ(effect->SetValue(effect->GetParameter(0, kDiffuse), &texture, sizeof texture), kOk);
  }
  IBaseTexture* TextureValue(IEffect* effect) {
    IBaseTexture* texture = nullptr;
    EXPECT_EQ(effect->GetValue(effect->GetParameter(0, kDiffuse), &texture, sizeof texture), kOk);
    if (texture != nullptr) texture->Release();
    return texture;
  }
  HResult ResetDevice() {
    devicekit::PresentParameters p;
    p.backBufferWidth = 64;
    p.backBufferHeight = 48;
    p.backBufferFormat = devicekit::Format::A8R8G8B8;
    p.backBufferCount = 1;
    p.swapEffect = devicekit::swapeffect::kCopy;
    p.windowed = 1;
    p.enableAutoDepthStencil = 1;
    p.autoDepthStencilFormat = devicekit::Format::D24S8;
    return device_->Reset(p);
  }
};

TEST_F(EffectPoolTest, LostDeviceReleasesDefaultPoolTexturesOfThePoolsEffects) {
  IEffectPool* pool = nullptr;
  ASSERT_EQ(CreateEffectPool(&pool), kOk);
  IEffect* pooled = Make(TestEffect(), nullptr, pool);
  IEffect* pooledManaged = Make(TestEffect(), nullptr, pool);
  IEffect* alone = Make(TestEffect());
  ASSERT_NE(pooled, nullptr);
  ASSERT_NE(pooledManaged, nullptr);
  ASSERT_NE(alone, nullptr);
  devicekit::ITexture* target = MakeTexture(Pool::Default);
  devicekit::ITexture* otherTarget = MakeTexture(Pool::Default);
  devicekit::ITexture* managed = MakeTexture(Pool::Managed);
  SetTexture(pooled, target);
  SetTexture(alone, otherTarget);
  SetTexture(pooledManaged, managed);
  target->Release();  // the effects hold the only references now
  otherTarget->Release();
  EXPECT_EQ(control_->CountResetBlockers(), 2u);
  EXPECT_NE(ResetDevice(), kOk);

  ASSERT_EQ(pool->OnLostDevice(), kOk);
  EXPECT_EQ(control_->CountResetBlockers(), 1u) << "the effect outside the pool still holds its target";
  EXPECT_EQ(TextureValue(pooled), nullptr);
  EXPECT_EQ(TextureValue(pooledManaged), managed) << "a Managed texture lives through a reset";
  ASSERT_EQ(alone->OnLostDevice(), kOk);
  EXPECT_EQ(control_->CountResetBlockers(), 0u);
  ASSERT_EQ(ResetDevice(), kOk);
  ASSERT_EQ(pool->OnResetDevice(), kOk);

  // The effect draws after the reset and sends every value again.
  ASSERT_EQ(pooled->SetTechnique(pooled->GetTechnique(0)), kOk);
  ASSERT_EQ(pooled->Begin(nullptr, 0), kOk);
  control_->TakeLog();
  ASSERT_EQ(pooled->BeginPass(0), kOk);
  EXPECT_EQ(TakeCalls(CallKind::SetUniform).size(), 7u) << "the colour program's seven uniforms";
  ASSERT_EQ(pooled->EndPass(), kOk);
  ASSERT_EQ(pooled->End(), kOk);
  SetTexture(pooledManaged, nullptr);
  managed->Release();
  // The pool outlives its handle while effects hold it; it dies with the last of them.
  pool->Release();
  EXPECT_EQ(pooled->OnLostDevice(), kOk);
}

// A Default-pool texture that Begin saved from a unit is let go too; End then leaves the unit
// empty.
TEST_F(EffectPoolTest, LostDeviceReleasesASavedDefaultPoolTexture) {
  IEffect* effect = Make(TestEffect());
  ASSERT_NE(effect, nullptr);
  devicekit::ITexture* target = MakeTexture(Pool::Default);
  ASSERT_EQ(device_->SetTexture(3, target), kOk);
  ASSERT_EQ(effect->SetTechnique(effect->GetTechnique(0)), kOk);
  ASSERT_EQ(effect->Begin(nullptr, 0), kOk);
  target->Release();
  EXPECT_EQ(control_->CountResetBlockers(), 1u) << "the saved state holds it";
  ASSERT_EQ(effect->OnLostDevice(), kOk);
  EXPECT_EQ(control_->CountResetBlockers(), 0u);
  ASSERT_EQ(effect->End(), kOk);
  IBaseTexture* bound = nullptr;
  ASSERT_EQ(device_->GetTexture(3, &bound), kOk);
  EXPECT_EQ(bound, nullptr);
}

// Effects leave their pool's list when they die, so a later walk reaches only live ones.
TEST_F(EffectPoolTest, AReleasedEffectLeavesItsPool) {
  IEffectPool* pool = nullptr;
  ASSERT_EQ(CreateEffectPool(&pool), kOk);
  for (int i = 0; i < 3; ++i) ASSERT_NE(Make(TestEffect(), nullptr, pool), nullptr);
  effects_[1]->Release();
  effects_.erase(effects_.begin() + 1);
  EXPECT_EQ(pool->OnLostDevice(), kOk);
  EXPECT_EQ(pool->OnResetDevice(), kOk);
  pool->Release();
  EXPECT_EQ(CreateEffectPool(nullptr), devicekit::kErrInvalidCall);
}

}  // namespace
}  // namespace effectkit::test
