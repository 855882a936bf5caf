// The render-service seam's default set hands out the real mesh handlers: a built file of each kind
// loads through the handler it makes for that kind name.
#include <gtest/gtest.h>

#include "engine/core/stream/Stream.h"
#include "engine/render/mesh/MeshData.h"
#include "engine/render/thread/RenderStandInSteps.h"
#include "engine/resource/core/ResourceType.h"
#include "tools/meshbuild/MeshGenerators.h"

namespace qv {
namespace {

TEST(MeshSeamTest, DefaultStepsMakeTheMeshHandlers) {
  for (const bool world : {false, true}) {
    SCOPED_TRACE(world);
    tools::MeshContent content = tools::MakeBoxMesh(1, 1, 1);
    if (world) content = tools::AsWorldMesh(content);
    const std::vector<uint8_t> bytes = tools::WriteMesh(content);
    CResourceType* type =
        GetStandInRenderServiceSteps().CreateResourceType(world ? kWorldMeshTypeName : kMeshTypeName);
    ASSERT_NE(type, nullptr);
    StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
    void* data = type->Load(*stream);
    EXPECT_NE(data, nullptr);
    type->Discard(data);
    type->Release();
  }
}

}  // namespace
}  // namespace qv
