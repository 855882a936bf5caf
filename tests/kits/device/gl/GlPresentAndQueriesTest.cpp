// The present (the gamma ramp applied as a lookup on the way to the front image, never to the
// back buffer or the display) and the two query kinds.
#include <thread>

#include "GlTestSupport.h"
#include "kits/device/gl/GlDevice.h"

namespace devicekit::gl::test {
namespace {

using PresentTest = GlDeviceTest;

std::vector<uint32_t> ReadFront(IDevice* device) {
  Ref<ISurface> front;
  EXPECT_EQ(device->CreateOffscreenPlainSurface(kSize, kSize, Format::A8R8G8B8, Pool::SystemMem, front.Out()), kOk);
  EXPECT_EQ(device->GetFrontBufferData(front.Get()), kOk);
  LockedRect locked;
  EXPECT_EQ(front->LockRect(&locked, nullptr, lock::kReadOnly), kOk);
  std::vector<uint32_t> pixels(kSize * kSize);
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      const auto* p = static_cast<const uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch + x * 4;
      pixels[y * kSize + x] = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
  }
  EXPECT_EQ(front->UnlockRect(), kOk);
  return pixels;
}

TEST_F(PresentTest, GammaRampMapsEachChannelOfThePresentedImage) {
  GammaRamp identity;
  GammaRamp mixed;
  for (int i = 0; i < 256; ++i) {
    identity.red[i] = identity.green[i] = identity.blue[i] = static_cast<uint16_t>(i * 257);
    mixed.red[i] = static_cast<uint16_t>((255 - i) * 257);  // inverted
    mixed.green[i] = static_cast<uint16_t>(i * 257);        // unchanged
    mixed.blue[i] = 0x8080;                                 // flat: 128
  }
  struct Case {
    const char* name;
    const GammaRamp* ramp;
    uint32_t shown;
  };
  const Case cases[] = {
      {"identity", &identity, 0xFF0A141Eu},
      {"inverted red, flat blue", &mixed, 0xFFF51480u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_->SetGammaRamp(0, *c.ramp);
    device_->Clear(0, nullptr, clear::kTarget, 0xFF0A141Eu, 1.0f, 0);
    ASSERT_EQ(device_->Present(), kOk);
    EXPECT_EQ(CountDifferent(ReadFront(device_), kSize, 0, 0, kSize, kSize, c.shown), 0u);
    // The back buffer keeps what was drawn.
    EXPECT_EQ(CountDifferent(ReadBackBuffer(), kSize, 0, 0, kSize, kSize, 0xFF0A141Eu), 0u);
  }
  GammaRamp read;
  device_->GetGammaRamp(&read);
  EXPECT_EQ(read.red[10], mixed.red[10]);
}

TEST_F(PresentTest, FrontImageIsBlackBeforeThePresentAndKeepsTheLastOne) {
  // Without a window nothing waits for a display: the caller paces its frames.
  EXPECT_FALSE(PresentWaitsForVerticalBlank(device_));
  EXPECT_EQ(CountDifferent(ReadFront(device_), kSize, 0, 0, kSize, kSize, 0xFF000000u), 0u);
  device_->Clear(0, nullptr, clear::kTarget, 0xFF00FF00u, 1.0f, 0);
  ASSERT_EQ(device_->Present(), kOk);
  device_->Clear(0, nullptr, clear::kTarget, 0xFFFF0000u, 1.0f, 0);
  EXPECT_EQ(CountDifferent(ReadFront(device_), kSize, 0, 0, kSize, kSize, 0xFF00FF00u), 0u);
  Ref<ISurface> small;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(8, 8, Format::A8R8G8B8, Pool::SystemMem, small.Out()), kOk);
  EXPECT_EQ(device_->GetFrontBufferData(small.Get()), kErrInvalidCall);
}

using QueryTest = GlDeviceTest;

// Polls until the answer comes (the GPU finishes), without a time limit of its own.
HResult Poll(IQuery* query, uint32_t* value) {
  for (int attempt = 0; attempt < 100000; ++attempt) {
    const HResult result = query->GetData(value, sizeof *value, kGetDataFlush);
    if (result != kFalse) return result;
    std::this_thread::yield();
  }
  return kFalse;
}

TEST_F(QueryTest, EventSignalsAfterTheWorkBeforeIt) {
  Ref<IQuery> event;
  ASSERT_EQ(device_->CreateQuery(QueryType::Event, event.Out()), kOk);
  uint32_t value = 0;
  // Never issued: signalled, as on the null device; bad sizes and flags are refused.
  EXPECT_EQ(event->GetData(&value, 4, 0), kOk);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(event->GetData(&value, 2, 0), kErrInvalidCall);
  EXPECT_EQ(event->GetData(nullptr, 4, 0), kErrInvalidCall);
  EXPECT_EQ(event->GetData(&value, 4, 0x80), kErrInvalidCall);
  EXPECT_EQ(event->Issue(issue::kBegin), kErrInvalidCall);
  device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
  ASSERT_EQ(event->Issue(issue::kEnd), kOk);
  EXPECT_EQ(Poll(event.Get(), &value), kOk);
  EXPECT_EQ(value, 1u);
}

TEST_F(QueryTest, OcclusionCountsThePixelsThatPassed) {
  struct Case {
    const char* name;
    float z;
    uint32_t pixels;
  };
  // A 16 x 8 pixel quad, in front of the cleared depth or behind it.
  const Case cases[] = {{"visible", 0.25f, 16 * 8}, {"hidden", 0.75f, 0}};
  device_->SetRenderState(RenderState::ZEnable, 1);
  device_->SetRenderState(RenderState::ZFunc, cmp::kLess);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    device_->Clear(0, nullptr, clear::kTarget | clear::kZBuffer, 0xFF000000u, 0.5f, 0);
    Ref<IQuery> query;
    ASSERT_EQ(device_->CreateQuery(QueryType::Occlusion, query.Out()), kOk);
    Ref<IQuery> second;
    ASSERT_EQ(device_->CreateQuery(QueryType::Occlusion, second.Out()), kOk);
    uint32_t value = 0xFFFFFFFFu;
    EXPECT_EQ(query->GetData(&value, 4, 0), kOk);  // never issued: nothing counted
    EXPECT_EQ(value, 0u);
    ASSERT_EQ(query->Issue(issue::kBegin), kOk);
    EXPECT_EQ(query->GetData(&value, 4, 0), kFalse);  // still building
    EXPECT_EQ(second->Issue(issue::kBegin), kErrInvalidCall);  // one builds at a time
    UseSolid(0xFFFFFFFFu);
    const float x0 = -1.0f - 1.0f / kSize;
    const float y0 = 1.0f + 1.0f / kSize;
    DrawQuad(x0, y0, x0 + 16.0f * 2 / kSize, y0 - 8.0f * 2 / kSize, c.z);
    ASSERT_EQ(query->Issue(issue::kEnd), kOk);
    value = 0xFFFFFFFFu;
    EXPECT_EQ(Poll(query.Get(), &value), kOk);
    EXPECT_EQ(value, c.pixels);
  }
}

}  // namespace
}  // namespace devicekit::gl::test
