// The context's hand-off between threads as the engine runs the device: made on the main thread
// (which lets go of the context at the end of creation), used by a render thread (which takes it
// at its first GL call and gives it up before it ends), torn down on the main thread again, while
// a game thread makes and locks Managed vertex buffers without any GL.
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "GlTestSupport.h"
#include "kits/device/gl/GlDevice.h"

namespace devicekit::gl::test {
namespace {

constexpr uint32_t kStrips = 16;  // vertical strips of 4 pixels, one buffer each

// The quad of strip i (pixels x 4i .. 4i + 3, all rows), edges between pixel centres.
void WriteStrip(uint32_t strip, QuadVertex* v) {
  const float p = 1.0f / kSize;
  const float x0 = -1.0f + static_cast<float>(strip) * 8.0f / kSize - p;
  const float x1 = x0 + 8.0f / kSize;
  v[0] = QuadVertex{x0, 1.0f + p, 0.5f, 1.0f, 0.0f, 0.0f};
  v[1] = QuadVertex{x1, 1.0f + p, 0.5f, 1.0f, 0.0f, 0.0f};
  v[2] = QuadVertex{x0, -1.0f + p, 0.5f, 1.0f, 0.0f, 0.0f};
  v[3] = QuadVertex{x1, -1.0f + p, 0.5f, 1.0f, 0.0f, 0.0f};
}

TEST(GlThreadsTest, DeviceMovesFromMainToRenderThreadAndBackWhileTheGameThreadMakesBuffers) {
  std::string reason;
  IFactory* factory = MakeHeadlessFactory(&reason);
  if (factory == nullptr) GTEST_SKIP() << "no headless GL: " << reason;
  IDevice* device = nullptr;
  PresentParameters p;
  p.backBufferWidth = kSize;
  p.backBufferHeight = kSize;
  p.backBufferFormat = Format::A8R8G8B8;
  p.windowed = 1;
  ASSERT_EQ(factory->CreateDevice(0, DeviceType::Hal, nullptr, create::kMultithreaded, &p, &device), kOk);
  const VertexElement elements[] = {
      {0, 0, decltype_::kFloat4, kDeclMethodDefault, declusage::kPosition, 0},
      {0, 16, decltype_::kFloat2, kDeclMethodDefault, declusage::kTexCoord, 0},
      kDeclEnd,
  };
  IVertexDeclaration* declaration = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), kOk);

  std::mutex mutex;
  std::condition_variable changed;
  std::deque<IVertexBuffer*> made;
  bool gameDone = false;
  bool renderHolds = false;
  bool mainChecked = false;
  IShaderProgram* program = nullptr;
  std::vector<uint32_t> finalImage;
  std::atomic<HResult> renderFailure{kOk};

  std::thread game([&] {
    // Made and locked with no GL context on this thread; one buffer is rewritten while the
    // render thread may be drawing from it.
    IVertexBuffer* rewritten = nullptr;
    for (uint32_t strip = 0; strip < kStrips; ++strip) {
      IVertexBuffer* buffer = nullptr;
      if (device->CreateVertexBuffer(4 * sizeof(QuadVertex), usage::kWriteOnly, 0, Pool::Managed, &buffer) != kOk) {
        renderFailure = kErrInvalidCall;
        break;
      }
      void* data = nullptr;
      buffer->Lock(0, 0, &data, 0);
      WriteStrip(strip, static_cast<QuadVertex*>(data));
      buffer->Unlock();
      if (strip == 0) {
        rewritten = buffer;
        rewritten->AddRef();
      } else if (rewritten != nullptr) {
        rewritten->Lock(0, 0, &data, 0);
        WriteStrip(0, static_cast<QuadVertex*>(data));
        rewritten->Unlock();
      }
      std::lock_guard<std::mutex> guard(mutex);
      made.push_back(buffer);
      changed.notify_all();
    }
    // The last reference of this one goes on this thread, maybe after the render thread's.
    if (rewritten != nullptr) rewritten->Release();
    std::lock_guard<std::mutex> guard(mutex);
    gameDone = true;
    changed.notify_all();
  });

  std::thread render([&] {
    ShaderProgramDesc desc;
    desc.vertexSource = kPassThroughVertexShader;
    desc.fragmentSource = kSolidFragmentShader;
    char log[1024] = {};
    // The first GL call takes the context the main thread let go of.
    if (device->CreateShaderProgram(desc, &program, log, sizeof log) != kOk) {
      renderFailure = kErrInvalidCall;
    } else {
      const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
      program->SetFloats(program->FindUniform("colour"), white, 4);
    }
    {
      // While this thread holds the context the main thread's GL work is refused.
      std::unique_lock<std::mutex> lock(mutex);
      renderHolds = true;
      changed.notify_all();
      changed.wait(lock, [&] { return mainChecked; });
    }
    std::vector<IVertexBuffer*> buffers;
    for (;;) {
      bool done = false;
      {
        std::lock_guard<std::mutex> guard(mutex);
        while (!made.empty()) {
          buffers.push_back(made.front());
          made.pop_front();
        }
        done = gameDone && made.empty();
      }
      device->BeginScene();
      device->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
      device->SetShaderProgram(program);
      device->SetVertexDeclaration(declaration);
      for (IVertexBuffer* buffer : buffers) {
        device->SetStreamSource(0, buffer, 0, sizeof(QuadVertex));
        const HResult drawn = device->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2);
        if (drawn != kOk) renderFailure = drawn;
      }
      device->EndScene();
      const HResult presented = device->Present();
      if (presented != kOk) renderFailure = presented;
      if (done) break;
    }
    ISurface* back = nullptr;
    ISurface* copy = nullptr;
    device->GetBackBuffer(&back);
    device->CreateOffscreenPlainSurface(kSize, kSize, Format::A8R8G8B8, Pool::SystemMem, &copy);
    if (device->GetRenderTargetData(back, copy) == kOk) {
      LockedRect locked;
      copy->LockRect(&locked, nullptr, lock::kReadOnly);
      finalImage.resize(kSize * kSize);
      for (uint32_t y = 0; y < kSize; ++y) {
        std::memcpy(finalImage.data() + y * kSize, static_cast<uint8_t*>(locked.bits) + y * locked.pitch, kSize * 4);
      }
      copy->UnlockRect();
    }
    copy->Release();
    back->Release();
    device->SetStreamSource(0, nullptr, 0, 0);
    for (IVertexBuffer* buffer : buffers) buffer->Release();
    // The render thread's last act: the context goes back for the main thread's teardown.
    device->ReleaseThreadContext();
  });

  {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return renderHolds; });
  }
  EXPECT_EQ(device->Clear(0, nullptr, clear::kTarget, 0, 1.0f, 0), kErrInvalidCall);
  {
    std::lock_guard<std::mutex> guard(mutex);
    mainChecked = true;
    changed.notify_all();
  }
  game.join();
  render.join();

  EXPECT_EQ(renderFailure.load(), kOk);
  ASSERT_EQ(finalImage.size(), kSize * kSize);
  EXPECT_EQ(CountDifferent(finalImage, kSize, 0, 0, kSize, kSize, 0xFFFFFFFFu), 0u);
  // Teardown on the main thread: it takes the context back.
  EXPECT_EQ(device->Present(), kOk);
  EXPECT_EQ(GetGlErrorCount(device), 0u);
  device->SetShaderProgram(nullptr);
  device->SetVertexDeclaration(nullptr);
  if (program != nullptr) program->Release();
  declaration->Release();
  EXPECT_EQ(device->Release(), 0u);
  EXPECT_EQ(factory->Release(), 0u);
}

}  // namespace
}  // namespace devicekit::gl::test
