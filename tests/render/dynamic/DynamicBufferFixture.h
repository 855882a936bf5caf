// A null render device with the dynamic buffer manager made on it, and layouts of chosen
// stream-0 strides to lock with.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "engine/render/dynamic/DynamicBufferManager.h"
#include "engine/render/vertex/VertexLayout.h"
#include "tests/render/dynamic/NullRenderDevice.h"

namespace qv::test {

// A layout whose stream-0 stride is `stride` bytes (a multiple of 4 up to 64), one reference.
inline CVertexLayout* MakeLayoutOfStride(uint32_t stride) {
  std::vector<EngineVertexElement> elements;
  uint8_t index = 0;
  for (uint32_t i = 0; i < stride / 4; ++i) elements.push_back({0, 0, 4, index++});  // float1 texcoords
  auto* layout = new CVertexLayout();
  EXPECT_TRUE(layout->Create(static_cast<uint32_t>(elements.size()), elements.data()));
  return layout;
}

class DynamicBufferTest : public ::testing::Test {
 protected:
  DynamicBufferTest() {
    EXPECT_TRUE(device_.Created());
    EXPECT_TRUE(manager_.Create());
    EXPECT_TRUE(NullRenderDevice::BindEmptyProgram());
    device_.TakeLog();
  }
  ~DynamicBufferTest() override { manager_.ReleaseAll(); }

  // Binds a layout of this stride (the manager keeps its own reference).
  void UseStride(uint32_t stride) {
    CVertexLayout* layout = MakeLayoutOfStride(stride);
    manager_.SetVertexLayout(layout);
    layout->Release();
  }
  // Leaves `limit` bytes of the frame's vertex (index) buffer to lock.
  void LimitVertexBytes(uint32_t limit) {
    manager_.ReserveVertexBytes(manager_.GetVertexBufferSize() - limit);
  }
  void LimitIndexBytes(uint32_t limit) { manager_.ReserveIndexBytes(manager_.GetIndexBufferSize() - limit); }

  NullRenderDevice device_;
  CDynamicBufferManager manager_;
};

}  // namespace qv::test
