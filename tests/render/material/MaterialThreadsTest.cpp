// Materials across threads: effects (and materials) reload while the game thread posts override
// additions and removals through the ring; the loader thread reads the files, the render thread
// finalises them, rebinds the materials and draws with them. Material references released on
// other threads die on the render thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/material/Material.h"
#include "engine/render/material/MaterialReference.h"
#include "engine/render/params/ParameterBlock.h"
#include "engine/render/params/RenderRef.h"
#include "tests/render/material/MaterialResourceSupport.h"
#include "tests/render/params/ProcessRenderThread.h"

namespace qv {
namespace {

using test::PostOnProcessRing;
using test::ProcessRenderThread;
using test::RenderGate;
using tools::MaterialContent;
using tools::MaterialParameter;

uint32_t Id(const char* name) { return ComputeNameHash(name) & 0x0FFFFFFF; }

constexpr int kMaterials = 4;
constexpr int kBlocks = 6;
constexpr int kRounds = 300;

std::string MaterialName(int i) { return "m" + std::to_string(i) + ".mat"; }

void ReloadResource(ResourceHandle* handle) { handle->Reload(); }

// What the render thread saw while the game thread posted: draws made, and draws whose material
// was bound to an effect other than its resource's current one.
struct RenderSide {
  std::vector<ResourceHandle*> materials;
  ResourceHandle* effect = nullptr;
  int draws = 0;
  int staleBindings = 0;
  // Effects drawn with for the first time: a new effect still holds its default gloss, which no
  // material value equals.
  int freshEffects = 0;

  // A frame: finalise what the loader read, then draw every loaded material.
  void Frame() {
    GetResourceMgr().FinalizePendingResources(kFinalizeQueueRender, -1.0);
    auto* current = effect->IsLoaded() ? static_cast<CShaderEffect*>(effect->PeekData()) : nullptr;
    if (current != nullptr) {
      float gloss = 0;
      effectkit::IEffect* kit = current->GetEffect();
      kit->GetValue(kit->GetParameterByName(0, "fGloss"), &gloss, sizeof(gloss));
      if (gloss == test::kSentinel) ++freshEffects;
    }
    for (ResourceHandle* handle : materials) {
      CMaterialBinding* material = GetLoadedMaterial(handle);
      if (material == nullptr || material->GetBoundEffect() == nullptr) continue;
      if (material->GetBoundEffect() != current) {
        ++staleBindings;
        continue;
      }
      uint32_t passes = 0;
      if (!current->Begin(0, kPassGroupTranslucent, &passes, 0)) continue;
      material->Apply(nullptr, ParameterDrawContext{}, nullptr);
      current->End();
      ++draws;
    }
  }
};

class MaterialThreadsTest : public test::MaterialResourceTest {};

TEST_F(MaterialThreadsTest, EffectReloadsRebindWhileTheGameThreadPostsOverrides) {
  WriteEffect("fx.fxo", {{"fGloss", kParameterTypeFloat}}, {{"Translucent_Rigid", {"fGloss"}}});
  RenderSide render;
  for (int i = 0; i < kMaterials; ++i) {
    MaterialContent content;
    content.effectName = "fx.fxo";
    content.parameters = {MaterialParameter::Floats("fGloss", {static_cast<float>(i)})};
    WriteMaterial(MaterialName(i), content);
    render.materials.push_back(Lock(MaterialName(i).c_str()));
  }
  render.effect = Lock("fx.fxo");
  Settle();
  ASSERT_NE(EffectOf(render.effect), nullptr);

  std::vector<CParameterBlock*> blocks;
  struct ReleaseBlocks {
    std::vector<CParameterBlock*>& blocks;
    ~ReleaseBlocks() {
      for (CParameterBlock* block : blocks) block->Release();
    }
  } releaseBlocks{blocks};
  for (int j = 0; j < kBlocks; ++j) {
    blocks.push_back(new CParameterBlock());
    blocks.back()->SetFloat(Id("fGloss"), 100.0f + j);
  }
  // The overrides each material should end with, in the order they were added.
  std::map<uint32_t, std::vector<CParameterBlock*>> expected;

  ASSERT_TRUE(GetResourceMgr().StartLoader());
  {
    ProcessRenderThread renderThread;
    CRenderCommandQueue& ring = GetRenderCommandQueue();
    std::thread game([&] {
      ring.ClaimProducer();
      for (int round = 0; round < kRounds; ++round) {
        const uint32_t key = ComputeNameHash(MaterialName(round % kMaterials).c_str());
        CParameterBlock* block = blocks[(round * 7) % kBlocks];
        std::vector<CParameterBlock*>& held = expected[key];
        const bool present = std::find(held.begin(), held.end(), block) != held.end();
        if (present) {
          held.erase(std::find(held.begin(), held.end(), block));
          ring.PostCall(&GetMaterialRegistry(), &CMaterialRegistry::PostedRemoveOverride, key,
                        TRenderRef<CParameterBlock>(block));
        } else {
          held.push_back(block);
          ring.PostCall(&GetMaterialRegistry(), &CMaterialRegistry::PostedAddOverride, key,
                        TRenderRef<CParameterBlock>(block));
        }
        ring.Kick();
        // Reloads are asked for on the render thread between frames, as a tool or the file watch
        // would; the loader reads them while the render thread runs what is posted after them.
        if (round % 5 == 0) {
          ring.PostCall(&ReloadResource, render.effect);
          ring.Kick();
        }
        if (round % 23 == 0) {
          ring.PostCall(&ReloadResource, render.materials[round % kMaterials]);
          ring.Kick();
        }
        ring.PostCall(&render, &RenderSide::Frame);
        ring.Kick();
        if (round == kRounds / 2) {
          // Halfway, a reload is seen through: so the draws after it show a second generation
          // of the effect, however the loader and the render thread were scheduled.
          ring.Sync(true);
          EXPECT_TRUE(WaitForLoader());
          ring.PostCall(&render, &RenderSide::Frame);
          ring.Kick();
        }
      }
      ring.ReleaseProducer();
    });
    game.join();
    // Every posted reload has been asked for, then read, and the last frame finalises it.
    ring.ClaimProducer();
    ring.Sync(true);
    ring.ReleaseProducer();
    ASSERT_TRUE(WaitForLoader());
    PostOnProcessRing([&](CRenderCommandQueue& r) { r.PostCall(&render, &RenderSide::Frame); });
    renderThread.Stop();
  }
  GetResourceMgr().Shutdown();

  EXPECT_GT(render.draws, 0);
  EXPECT_GE(render.freshEffects, 2) << "a reload before halfway and one after were drawn with";
  EXPECT_EQ(render.staleBindings, 0) << "a material stayed bound to a destroyed or replaced effect";
  CShaderEffect* effect = EffectOf(render.effect);
  ASSERT_NE(effect, nullptr);
  for (int i = 0; i < kMaterials; ++i) {
    CMaterialBinding* material = GetLoadedMaterial(render.materials[i]);
    ASSERT_NE(material, nullptr) << i;
    EXPECT_EQ(material->GetBoundEffect(), effect) << i;
    const std::vector<CParameterBlock*>& want = expected[material->GetMaterialKey()];
    ASSERT_EQ(material->GetOverrideCount(), want.size()) << i;
    // Reloads park and adopt in order, so the first block added is still the first gathered.
    for (size_t k = 0; k < want.size(); ++k) EXPECT_EQ(material->GetOverrides()[k], want[k]) << i << " " << k;
    test::ResetFloats(effect, {{"fGloss", 1}});
    uint32_t passes = 0;
    ASSERT_TRUE(effect->Begin(0, kPassGroupTranslucent, &passes, 0));
    material->Apply(nullptr, ParameterDrawContext{}, nullptr);
    const float gloss = test::FloatValue(effect, "fGloss", 1)[0];
    effect->End();
    EXPECT_EQ(gloss, want.empty() ? static_cast<float>(i) : 100.0f + static_cast<float>(
                                                                  std::find(blocks.begin(), blocks.end(), want[0]) -
                                                                  blocks.begin()))
        << i;
  }
  for (auto& [key, held] : expected) {
    for (CParameterBlock* block : held) GetMaterialRegistry().RemoveOverride(key, block);
  }
  for (CParameterBlock* block : blocks) EXPECT_EQ(block->GetRefCount(), 1) << "an override reference was kept";
}

TEST_F(MaterialThreadsTest, AReferenceReleasedElsewhereDiesOnTheRenderThread) {
  ResourceHandleRef probe;
  GetMaterialRegistry().FindResource("held.mat", probe);
  ASSERT_EQ(probe->GetRefCount(), 1);
  CMaterialReference* reference = CMaterialReference::Create("held.mat");
  ASSERT_NE(reference, nullptr);
  EXPECT_EQ(reference->GetResource(), probe.Get());
  EXPECT_EQ(probe->GetRefCount(), 2);
  reference->AddRef();

  ProcessRenderThread renderThread;
  RenderGate gate;
  gate.Post();
  std::thread([reference] { reference->Release(); }).join();
  EXPECT_EQ(probe->GetRefCount(), 2) << "one reference left: nothing is posted yet";
  std::thread([reference] { reference->Release(); }).join();
  EXPECT_EQ(probe->GetRefCount(), 2) << "the deletion waits for the render thread";
  std::atomic<int> seen{-1};
  PostOnProcessRing([&](CRenderCommandQueue& ring) {
    ring.PostCall(+[](std::atomic<int>* out, ResourceHandle* handle) { out->store(handle->GetRefCount()); }, &seen,
                  probe.Get());
  });
  gate.Open();
  renderThread.Stop();
  EXPECT_EQ(seen.load(), 1) << "the reference was deleted on the render thread, before the probe ran";
}

TEST_F(MaterialThreadsTest, InstancesHoldTheirMaterialAndGoBackToTheirPool) {
  CMaterialReference* first = CMaterialReference::Create("first.mat");
  CMaterialReference* second = CMaterialReference::Create("second.mat");
  const uint32_t before = CMaterialInstance::CountLive();
  std::vector<CMaterialInstance*> instances;
  for (int i = 0; i < 40; ++i) instances.push_back(CMaterialInstance::Create(first));  // more than two chunks
  EXPECT_EQ(CMaterialInstance::CountLive(), before + 40);
  EXPECT_EQ(first->GetRefCount(), 41);
  CMaterialInstance* instance = instances[0];
  EXPECT_EQ(instance->GetFlags(), 0);
  EXPECT_EQ(instance->GetTarget(), first);
  EXPECT_TRUE(instance->SetTarget(second));
  EXPECT_EQ(first->GetRefCount(), 40);
  EXPECT_EQ(second->GetRefCount(), 2);
  EXPECT_TRUE(instance->SetTarget(second));
  EXPECT_EQ(second->GetRefCount(), 2) << "the same target keeps one reference";
  instance->Clear();
  EXPECT_EQ(instance->GetTarget(), nullptr);
  EXPECT_EQ(second->GetRefCount(), 1);
  instance->AddRef();
  instance->Release();
  EXPECT_EQ(CMaterialInstance::CountLive(), before + 40) << "one reference is still held";
  for (CMaterialInstance* each : instances) each->Release();
  EXPECT_EQ(CMaterialInstance::CountLive(), before);
  EXPECT_EQ(first->GetRefCount(), 1);
  // Single-thread mode: the last releases run at once on this thread.
  first->Release();
  second->Release();
}

}  // namespace
}  // namespace qv
