// The render proxy with a real render thread: commands posted before the final release still run on
// the block before its release, counted arguments are given back on the render thread, and a block
// with another holder outlives the proxy.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/params/ParameterBlock.h"
#include "engine/render/proxy/RenderProxy.h"
#include "engine/resource/core/HandleTable.h"
#include "tests/render/params/ProcessRenderThread.h"
#include "tests/render/params/RawEntries.h"
#include "tests/render/params/TextureSourceFakes.h"

namespace qv {
namespace {

using test::FakeDynamicTexture;
using test::Keys;
using test::ProcessRenderThread;
using test::RenderGate;

TEST(RenderProxyThreads, SettersPostedBeforeTheFinalReleaseRunOnTheBlockFirst) {
  for (bool anotherHolder : {false, true}) {
    SCOPED_TRACE(anotherHolder ? "the block has another holder" : "the proxy held the last reference");
    FakeDynamicTexture dynamic;
    ProcessRenderThread render;
    RenderGate gate;
    gate.Post();

    auto* proxy = new CRenderProxy;
    CParameterBlock* block = proxy->GetBlock();
    if (anotherHolder) block->AddRef();
    proxy->SetFloat(5, 1.0f);
    proxy->SetTextureObject(4, &dynamic);
    proxy->SetTextureName(3, "a.txanm");
    proxy->SetInt(5, 2);
    proxy->Remove(nullptr);
    proxy->Release();  // the proxy goes now; its commands have not run yet
    EXPECT_EQ(dynamic.Changes(), std::vector<std::string>{"+2"}) << "only the post's reference so far";

    gate.Open();
    render.Stop();
    if (anotherHolder) {
      EXPECT_EQ(Keys(*block), (std::vector<uint32_t>{0x10000003, 0x10000004, 0x40000005, 0x50000005}));
      EXPECT_EQ(block->GetAnimatedTextureCount(), 1);
      EXPECT_EQ(dynamic.Count(), 2);
      ReleaseParameterBlockRef(block);
    } else {
      // The entry's reference, then the post's given back, then the entry's with the block.
      EXPECT_EQ(dynamic.Changes(), (std::vector<std::string>{"+2", "+3", "-2", "-1"}));
      EXPECT_EQ(dynamic.LastReleaseThread(), render.Id());
    }
    EXPECT_EQ(dynamic.Count(), 1);
    EXPECT_EQ(CountResourceHandles(), 0u);
  }
}

}  // namespace
}  // namespace qv
