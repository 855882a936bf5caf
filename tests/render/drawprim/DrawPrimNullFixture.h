// The draw primitives on the renderer's device over the null back-end, inside a screen view of a
// 256 x 256 set (DrawPrimScene.h), with the null device's call log and small vertex builders.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/render/drawprim/DrawPrimHandle.h"
#include "tests/render/drawprim/DrawPrimScene.h"
#include "tests/render/drawprim/DrawPrimTestTextures.h"
#include "tests/render/targets/NullRenderDevice.h"

namespace qv::test {

class DrawPrimNullTest : public NullRenderDeviceTest {
 protected:
  void SetUp() override {
    NullRenderDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    scene.Build(ReplacedEffects());
    if (HasFatalFailure()) return;
    TakeLog();
  }
  void TearDown() override {
    scene.Unwind();
    NullRenderDeviceTest::TearDown();
  }

  // Effect byte -> a payload loaded in place of the effect's source.
  virtual std::map<uint32_t, tools::EffectPayloadDescription> ReplacedEffects() { return {}; }

  // `count` pixel quads of 2 x 2 along a row.
  static std::vector<DrawPrimVertex> Quads(uint32_t count, uint32_t colour = 0xFF00FF00u) {
    std::vector<DrawPrimVertex> vertices;
    for (uint32_t i = 0; i < count; ++i) {
      const float x = static_cast<float>(i % 128) * 2.0f;
      const float y = static_cast<float>(i / 128 % 128) * 2.0f;
      for (const auto& [dx, dy] : {std::pair{0.0f, 0.0f}, {2.0f, 0.0f}, {2.0f, 2.0f}, {0.0f, 2.0f}}) {
        vertices.push_back(DrawPrimVertex{x + dx, y + dy, 0.5f, colour, dx / 2.0f, dy / 2.0f});
      }
    }
    return vertices;
  }
  // `count` primitives of `verticesPerPrimitive` vertices each.
  static std::vector<DrawPrimVertex> Vertices(uint32_t count, uint32_t verticesPerPrimitive) {
    std::vector<DrawPrimVertex> vertices(static_cast<size_t>(count) * verticesPerPrimitive);
    for (size_t i = 0; i < vertices.size(); ++i) {
      vertices[i] = DrawPrimVertex{static_cast<float>(i % 256), static_cast<float>(i % 7), 0.5f, 0xFFFFFFFFu, 0, 0};
    }
    return vertices;
  }

  // The draw calls of a log, oldest first.
  static std::vector<devicekit::null::Call> Draws(const std::vector<devicekit::null::Call>& log) {
    std::vector<devicekit::null::Call> draws;
    for (const devicekit::null::Call& call : log) {
      if (call.kind == devicekit::null::CallKind::DrawPrimitive ||
          call.kind == devicekit::null::CallKind::DrawIndexedPrimitive) {
        draws.push_back(call);
      }
    }
    return draws;
  }

  // The texture the device samples on a unit now (no reference kept).
  IDeviceTexture* BoundTexture(uint32_t unit) const {
    IDeviceTexture* texture = nullptr;
    device->GetTexture(unit, &texture);
    if (texture != nullptr) texture->Release();
    return texture;
  }

  uint32_t RenderState(devicekit::RenderState state) const {
    uint32_t value = 0xDEADu;
    device->GetRenderState(state, &value);
    return value;
  }

  IRenderDrawPrim& handle = GetDrawPrimHandle();
  DrawPrimScene scene;
};

}  // namespace qv::test
