// Global shader constants against a fake active effect: finding by type and name, values that
// wait for the first effect that uses them, pushes while bound, and the life of run-time
// constants in the registry.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "engine/render/shader/GlobalConstantTarget.h"
#include "engine/render/shader/GlobalShaderConstant.h"
#include "engine/render/shader/StaticShaderConstants.h"

namespace qv {
namespace {

struct Push {
  uint16_t binding;
  std::vector<uint8_t> bytes;
  bool operator==(const Push&) const = default;
};

class FakeEffect final : public IGlobalConstantTarget {
 public:
  void SetGlobalValue(uint16_t bindingIndex, const void* value, uint32_t size) override {
    const auto* bytes = static_cast<const uint8_t*>(value);
    pushes.push_back({bindingIndex, std::vector<uint8_t>(bytes, bytes + size)});
  }
  std::vector<Push> pushes;
};

// One technique of an effect from begin to end: the effect becomes the active target and binds
// its constants; at the end it unbinds them and nothing is active.
class EffectRun {
 public:
  EffectRun(FakeEffect& effect, std::vector<std::pair<CGlobalShaderConstant*, uint16_t>> bindings)
      : bindings_(std::move(bindings)) {
    SetActiveGlobalConstantTarget(&effect);
    for (auto& [constant, index] : bindings_) EXPECT_TRUE(constant->BindForEffect(index));
  }
  ~EffectRun() {
    for (auto& binding : bindings_) binding.first->UnbindFromEffect();
    SetActiveGlobalConstantTarget(nullptr);
  }

 private:
  std::vector<std::pair<CGlobalShaderConstant*, uint16_t>> bindings_;
};

struct ReleaseConstant {
  void operator()(CGlobalShaderConstant* constant) const { constant->Release(); }
};
using ConstantRef = std::unique_ptr<CGlobalShaderConstant, ReleaseConstant>;

std::vector<uint8_t> Float2Bytes(float x, float y) {
  std::vector<uint8_t> bytes(8);
  std::memcpy(bytes.data(), &x, 4);
  std::memcpy(bytes.data() + 4, &y, 4);
  return bytes;
}

TEST(GlobalShaderConstantTest, FindRequiresTypeAndName) {
  ConstantRef tint4(CreateGlobalShaderConstant(3, "gsc_Tint"));
  ConstantRef tint3(CreateGlobalShaderConstant(2, "gsc_Tint"));
  ASSERT_NE(tint4, nullptr);
  ASSERT_NE(tint3, nullptr);
  EXPECT_EQ(tint4->GetValueSize(), 16u);
  EXPECT_EQ(tint3->GetValueSize(), 12u);

  EXPECT_EQ(FindGlobalShaderConstant(3, "gsc_Tint"), tint4.get());
  EXPECT_EQ(FindGlobalShaderConstant(2, "gsc_Tint"), tint3.get());
  EXPECT_EQ(FindGlobalShaderConstant(5, "gsc_Tint"), nullptr);
  EXPECT_EQ(FindGlobalShaderConstant(3, "gsc_Tin"), nullptr);
  EXPECT_EQ(FindGlobalShaderConstant(3, nullptr), nullptr);

  // The found-or-made constant of an existing name and type is that constant, not a second one.
  ConstantRef again(FindOrCreateGlobalShaderConstant("gsc_Tint", 2));
  EXPECT_EQ(again.get(), tint3.get());

  for (uint32_t code : {0u, 7u, 8u, 12u, 15u, 255u}) {
    SCOPED_TRACE(code);
    EXPECT_EQ(CreateGlobalShaderConstant(code, "gsc_Odd"), nullptr);
    EXPECT_EQ(FindOrCreateGlobalShaderConstant("gsc_Odd", code), nullptr);
  }
  EXPECT_EQ(CreateGlobalShaderConstant(5, nullptr), nullptr);
}

// A value committed while no effect uses the constant reaches the first effect that binds it,
// whole; once that effect has ended (pending size 0xFFFF), the next effect again gets exactly the
// value's bytes.
TEST(GlobalShaderConstantTest, CommitWhileUnboundReachesTheFirstEffectThatBindsIt) {
  ConstantRef offset(CreateGlobalShaderConstant(11, "gsc_Offset"));
  ASSERT_NE(offset, nullptr);
  ASSERT_TRUE(offset->SetFloat2(1.5f, -2.0f));
  EXPECT_EQ(offset->GetPendingSize(), 8);

  FakeEffect first;
  {
    EffectRun run(first, {{offset.get(), 5}});
    EXPECT_EQ(first.pushes, (std::vector<Push>{{5, Float2Bytes(1.5f, -2.0f)}}));
    EXPECT_EQ(offset->GetPendingSize(), 0);
    // Bound: a commit goes straight in, never more than the value.
    ASSERT_TRUE(offset->SetFloat2(3.0f, 4.0f));
    offset->Commit(1000);
    EXPECT_EQ(first.pushes.size(), 3u);
    EXPECT_EQ(first.pushes[1], (Push{5, Float2Bytes(3.0f, 4.0f)}));
    EXPECT_EQ(first.pushes[2], (Push{5, Float2Bytes(3.0f, 4.0f)}));
  }
  EXPECT_EQ(offset->GetHandleIndex(), kGlobalConstantUnbound);

  FakeEffect second;
  {
    EffectRun run(second, {{offset.get(), 0}});
    EXPECT_EQ(second.pushes, (std::vector<Push>{{0, Float2Bytes(3.0f, 4.0f)}}));
  }
  ASSERT_TRUE(offset->SetFloat2(7.0f, 8.0f));
  EXPECT_EQ(second.pushes.size(), 1u) << "no effect is active";
  FakeEffect third;
  {
    EffectRun run(third, {{offset.get(), 2}});
    EXPECT_EQ(third.pushes, (std::vector<Push>{{2, Float2Bytes(7.0f, 8.0f)}}));
  }
}

// A texture constant holds a device texture pointer: committed while bound, the effect gets the
// pointer at once.
TEST(GlobalShaderConstantTest, TextureCommittedWhileBoundReachesTheEffectAtOnce) {
  ConstantRef decal(CreateGlobalShaderConstant(1, "gsc_Decal"));
  ASSERT_NE(decal, nullptr);
  ASSERT_EQ(decal->GetValueSize(), sizeof(void*));
  int texture = 0;  // stands for a device texture
  FakeEffect effect;
  EffectRun run(effect, {{decal.get(), 3}});
  ASSERT_EQ(effect.pushes.size(), 1u);  // the empty texture, at begin

  void* pointer = &texture;
  std::memcpy(decal->GetValue(), &pointer, sizeof(pointer));
  decal->Commit(decal->GetValueSize());
  ASSERT_EQ(effect.pushes.size(), 2u);
  EXPECT_EQ(effect.pushes[1].binding, 3);
  ASSERT_EQ(effect.pushes[1].bytes.size(), sizeof(void*));
  void* received = nullptr;
  std::memcpy(&received, effect.pushes[1].bytes.data(), sizeof(received));
  EXPECT_EQ(received, &texture);
  EXPECT_EQ(decal->GetPendingSize(), 0);
}

// SetFloat2 writes 8 bytes: on a constant of another type it would overrun a 4-byte value or
// overwrite a texture pointer, so it refuses.
TEST(GlobalShaderConstantTest, SetFloat2RefusesOtherTypes) {
  for (uint32_t code : {1u, 4u, 5u, 6u}) {
    SCOPED_TRACE(code);
    ConstantRef constant(CreateGlobalShaderConstant(code, "gsc_Narrow"));
    ASSERT_NE(constant, nullptr);
    std::vector<uint8_t> before(constant->GetValueSize());
    std::memcpy(before.data(), constant->GetValue(), before.size());
    EXPECT_FALSE(constant->SetFloat2(1.0f, 2.0f));
    EXPECT_EQ(std::memcmp(before.data(), constant->GetValue(), before.size()), 0);
  }
}

TEST(GlobalShaderConstantTest, RunTimeConstantLeavesTheRegistryAtItsLastRelease) {
  CGlobalShaderConstant* fog = FindOrCreateGlobalShaderConstant("gsc_FogDensity", 5);
  ASSERT_NE(fog, nullptr);
  EXPECT_FALSE(fog->IsStatic());
  EXPECT_EQ(FindOrCreateGlobalShaderConstant("gsc_FogDensity", 5), fog);  // a second reference
  fog->Release();
  EXPECT_EQ(FindGlobalShaderConstant(5, "gsc_FogDensity"), fog);
  fog->Release();
  EXPECT_EQ(FindGlobalShaderConstant(5, "gsc_FogDensity"), nullptr);
  bool seen = false;
  VisitGlobalShaderConstants([&](const CGlobalShaderConstant& constant) {
    seen = seen || (constant.GetType() == GlobalConstantType::kFloat && !constant.IsStatic() &&
                    std::strcmp(constant.GetName(), "gsc_FogDensity") == 0);
  });
  EXPECT_FALSE(seen);
}

// A static constant found by name is the static object; releasing it more often than it was
// found must not free static storage or drop it from the registry.
TEST(GlobalShaderConstantTest, StaticConstantOutlivesExtraReleases) {
  CGlobalShaderConstant* time = FindOrCreateGlobalShaderConstant("k_fTime", 5);
  EXPECT_EQ(time, &shader_constants::k_fTime);
  ASSERT_NE(time, nullptr);
  time->Release();
  time->Release();
  time->Release();
  EXPECT_EQ(FindGlobalShaderConstant(5, "k_fTime"), &shader_constants::k_fTime);
  EXPECT_EQ(FindOrCreateGlobalShaderConstant("k_fTime", 5), &shader_constants::k_fTime);
}

}  // namespace
}  // namespace qv
