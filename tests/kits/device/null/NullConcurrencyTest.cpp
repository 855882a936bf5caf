// Managed buffers made and locked on two threads while a third draws, as custom-draw clients do
// on the game thread while the render thread renders.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/kits/device/null/NullDeviceFixture.h"

namespace devicekit::null {
namespace {

using NullConcurrency = NullDeviceTest;

TEST_F(NullConcurrency, ManagedBuffersMadeAndLockedWhileAnotherThreadDraws) {
  constexpr int kBuffersPerThread = 200;
  const VertexElement elements[] = {{0, 0, decltype_::kFloat4, 0, declusage::kPosition, 0}, kDeclEnd};
  IVertexDeclaration* declaration = nullptr;
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), kOk);
  IVertexBuffer* drawn = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(16 * 3, usage::kWriteOnly, 0, Pool::Managed, &drawn), kOk);
  ShaderProgramDesc desc;
  desc.vertexSource = desc.fragmentSource = "uniform vec4 kColour; void main() {}";
  IShaderProgram* program = nullptr;
  ASSERT_EQ(device_->CreateShaderProgram(desc, &program, nullptr, 0), kOk);

  std::atomic<int> makersDone{0};
  std::atomic<int> failures{0};
  auto maker = [&](uint8_t fill) {
    std::vector<IVertexBuffer*> made;
    for (int i = 0; i < kBuffersPerThread; ++i) {
      IVertexBuffer* buffer = nullptr;
      if (device_->CreateVertexBuffer(256, usage::kWriteOnly, 0, Pool::Managed, &buffer) != kOk) {
        ++failures;
        continue;
      }
      void* data = nullptr;
      if (buffer->Lock(0, 0, &data, 0) != kOk) ++failures;
      std::memset(data, fill, 256);
      if (buffer->Unlock() != kOk) ++failures;
      made.push_back(buffer);
    }
    // Read back what this thread wrote; nobody else touched it.
    for (IVertexBuffer* buffer : made) {
      void* data = nullptr;
      if (buffer->Lock(128, 0, &data, lock::kReadOnly) != kOk || static_cast<uint8_t*>(data)[127] != fill) {
        ++failures;
      }
      buffer->Unlock();
      buffer->Release();
    }
    ++makersDone;
  };
  auto drawer = [&] {
    const float colour[4] = {1, 0, 0, 1};
    int draws = 0;
    // At least a few frames, and on until both makers are done.
    while (draws < 50 || makersDone.load() < 2) {
      if (device_->BeginScene() != kOk || device_->SetVertexDeclaration(declaration) != kOk ||
          device_->SetStreamSource(0, drawn, 0, 16) != kOk || device_->SetShaderProgram(program) != kOk ||
          program->SetFloats(program->FindUniform("kColour"), colour, 4) != kOk ||
          device_->DrawPrimitive(PrimitiveType::TriangleList, 0, 1) != kOk || device_->EndScene() != kOk ||
          device_->Present() != kOk) {
        ++failures;
      }
      ++draws;
      if (draws % 16 == 0) control_->TakeLog();
    }
  };
  std::thread render(drawer);
  std::thread gameA(maker, uint8_t{0xA5});
  std::thread gameB(maker, uint8_t{0x5A});
  gameA.join();
  gameB.join();
  render.join();
  EXPECT_EQ(failures.load(), 0);
  declaration->Release();
  drawn->Release();
  program->Release();
  // Still bound: they go with the device.
  EXPECT_EQ(control_->CountLiveObjects(), 3u);
  device_->Release();
  device_ = nullptr;
  EXPECT_EQ(control_->CountLiveObjects(), 0u);
}

}  // namespace
}  // namespace devicekit::null
