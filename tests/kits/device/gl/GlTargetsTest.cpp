// Render targets and the copies between surfaces: four targets at once, rendering into a texture
// and sampling it with Direct3D's coordinates, StretchRect, UpdateSurface, ColorFill,
// GetRenderTargetData and automatic mipmaps.
#include <cstring>

#include "GlTestSupport.h"

namespace devicekit::gl::test {
namespace {

// Adds two helpers with opposite ownership rules: MakeTarget hands its reference to the caller,
// who should put it in a Ref, while Level returns a borrowed pointer that must not be released.
class TargetsTest : public GlDeviceTest {
 protected:
  ITexture* MakeTarget(Format format = Format::A8R8G8B8, uint32_t size = kSize, uint32_t usage = usage::kRenderTarget,
                       uint32_t levels = 1) {
    ITexture* texture = nullptr;
    EXPECT_EQ(device_->CreateTexture(size, size, levels, usage, format, Pool::Default, &texture), kOk);
    return texture;
  }

  ISurface* Level(ITexture* texture, uint32_t level = 0) {
    ISurface* surface = nullptr;
    EXPECT_EQ(texture->GetSurfaceLevel(level, &surface), kOk);
    // The texture keeps the level alive; the tests hold the texture.
    surface->Release();
    return surface;
  }

  // Writes `pixels` into a render target through a SystemMem surface and UpdateSurface.
  void Upload(ISurface* target, const std::vector<uint32_t>& pixels, uint32_t width, uint32_t height) {
    Ref<ISurface> staging;
    // A failed ASSERT ends this helper only; the calling test carries on.
    ASSERT_EQ(device_->CreateOffscreenPlainSurface(width, height, Format::A8R8G8B8, Pool::SystemMem, staging.Out()),
              kOk);
    LockedRect locked;
    ASSERT_EQ(staging->LockRect(&locked, nullptr, 0), kOk);
    // Rows are copied one at a time because the locked pitch may be larger than width * 4, while
    // `pixels` is tightly packed.
    for (uint32_t y = 0; y < height; ++y) {
      std::memcpy(static_cast<uint8_t*>(locked.bits) + static_cast<size_t>(y) * locked.pitch,
                  pixels.data() + static_cast<size_t>(y) * width, width * 4);
    }
    ASSERT_EQ(staging->UnlockRect(), kOk);
    ASSERT_EQ(device_->UpdateSurface(staging.Get(), nullptr, target, nullptr), kOk);
  }
};

// Red encodes the column and green the row, so a shifted or flipped copy shows up as different
// pixels. Pixel (4, 8) has red 12, green 24 and blue 4 ^ 8 = 12, giving 0xFF0C180C. Keep each side
// at 86 pixels or less: from 86 on, the coordinate times 3 passes 255 and spills into the next
// channel.
std::vector<uint32_t> Pattern(uint32_t width, uint32_t height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) pixels[y * width + x] = 0xFF000000u | (x * 3) << 16 | (y * 3) << 8 | ((x ^ y) & 0xFF);
  }
  return pixels;
}

// Four targets, four outputs: with explicit locations, and in declaration order without them.
TEST_F(TargetsTest, FourTargetsTakeTheirOutputs) {
  // The outputs are declared in location order 2, 0, 3, 1, so if the locations were ignored target
  // 0 would get blue instead of red.
  const char* withLocations = R"(
layout(location = 2) out vec4 third;
layout(location = 0) out vec4 first;
layout(location = 3) out vec4 fourth;
layout(location = 1) out vec4 second;
void main() {
  first = vec4(1.0, 0.0, 0.0, 1.0);
  second = vec4(0.0, 1.0, 0.0, 1.0);
  third = vec4(0.0, 0.0, 1.0, 1.0);
  fourth = vec4(1.0, 1.0, 1.0, 0.0);
}
)";
  // With no locations given, the expected colours come out only if the first declared output goes
  // to target 0, the second to target 1 and so on.
  const char* inOrder = R"(
out vec4 first;
out vec4 second;
out vec4 third;
out vec4 fourth;
void main() {
  first = vec4(1.0, 0.0, 0.0, 1.0);
  second = vec4(0.0, 1.0, 0.0, 1.0);
  third = vec4(0.0, 0.0, 1.0, 1.0);
  fourth = vec4(1.0, 1.0, 1.0, 0.0);
}
)";
  // The fourth colour has alpha 0, so it also shows that alpha is stored as the shader wrote it.
  const uint32_t expected[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0x00FFFFFFu};
  Ref<ITexture> targets[4];
  // Ref has no assignment, so the new texture is written straight into the slot that Out returns.
  for (Ref<ITexture>& target : targets) *target.Out() = MakeTarget();
  for (const char* source : {withLocations, inOrder}) {
    Ref<IShaderProgram> program(MakeProgram(kPassThroughVertexShader, source));
    ASSERT_TRUE(program);
    for (uint32_t i = 0; i < 4; ++i) ASSERT_EQ(device_->SetRenderTarget(i, Level(targets[i].Get())), kOk);
    // Grey matches none of the expected colours. The second round reuses the targets of the first,
    // which already hold the right answers, so without this clear an output that went nowhere
    // could still pass.
    device_->Clear(0, nullptr, clear::kTarget, 0xFF808080u, 1.0f, 0);
    device_->SetShaderProgram(program.Get());
    device_->SetVertexDeclaration(quadDeclaration_);
    DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f);
    for (uint32_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(testing::Message() << "target " << i);
      EXPECT_EQ(CountDifferent(ReadTarget(Level(targets[i].Get())), kSize, 0, 0, kSize, kSize, expected[i]), 0u);
    }
    // Slots 1 to 3 are emptied so that later drawing has one target again. Slot 0 gets the back
    // buffer instead, since Direct3D 9 does not allow it to be null.
    for (uint32_t i = 1; i < 4; ++i) device_->SetRenderTarget(i, nullptr);
    Ref<ISurface> back;
    device_->GetBackBuffer(back.Out());
    device_->SetRenderTarget(0, back.Get());
    // Unbound here because `program` gives up its reference at the end of this round.
    device_->SetShaderProgram(nullptr);
  }
}

// What is drawn at the top of a target is what Direct3D's v = 0 samples.
TEST_F(TargetsTest, RenderedTextureSamplesInDirect3DOrientation) {
  Ref<ITexture> target(MakeTarget());
  Ref<ISurface> back;
  device_->GetBackBuffer(back.Out());
  ASSERT_EQ(device_->SetRenderTarget(0, Level(target.Get())), kOk);
  device_->Clear(0, nullptr, clear::kTarget, 0xFF0000FFu, 1.0f, 0);
  UseSolid(0xFFFF0000u);
  DrawQuad(-1.0f, 1.0f, 1.0f, 0.0f);  // the top half
  // The texture must stop being the render target before it is sampled; reading and writing one
  // image in the same draw has no defined result in GL.
  ASSERT_EQ(device_->SetRenderTarget(0, back.Get()), kOk);
  // Point filtering returns a single texel unmixed, so the exact comparisons below can hold at the
  // red and blue border.
  device_->SetSamplerState(0, SamplerState::MinFilter, static_cast<uint32_t>(TextureFilter::Point));
  device_->SetSamplerState(0, SamplerState::MagFilter, static_cast<uint32_t>(TextureFilter::Point));
  device_->SetTexture(0, target.Get());
  UseTextured();
  // Half a texel, 1/128. Direct3D 9 puts pixel centres on whole coordinates, so pixel i samples u
  // = i/64 + 1/128, the middle of texel i. Without the shift it would sample i/64, the border
  // between two texels.
  const float h = 0.5f / kSize;
  DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f, 0.5f, h, h, 1.0f + h, 1.0f + h);
  device_->SetTexture(0, nullptr);
  const std::vector<uint32_t> image = ReadBackBuffer();
  // A vertical flip anywhere on the way would swap the red and blue halves.
  EXPECT_EQ(CountDifferent(image, kSize, 0, 0, kSize, kSize / 2, 0xFFFF0000u), 0u);
  EXPECT_EQ(CountDifferent(image, kSize, 0, kSize / 2, kSize, kSize, 0xFF0000FFu), 0u);
}

TEST_F(TargetsTest, StretchRectAndReadbackPreserveAPattern) {
  const std::vector<uint32_t> pattern = Pattern(kSize, kSize);
  Ref<ITexture> source(MakeTarget());
  Ref<ITexture> destination(MakeTarget());
  Upload(Level(source.Get()), pattern, kSize, kSize);
  // Checking upload and readback alone first means that a later mismatch points at StretchRect.
  EXPECT_EQ(ReadTarget(Level(source.Get())), pattern);

  // Whole surfaces, then the back buffer as source (a resolve) and as destination.
  ASSERT_EQ(device_->StretchRect(Level(source.Get()), nullptr, Level(destination.Get()), nullptr, TextureFilter::None),
            kOk);
  EXPECT_EQ(ReadTarget(Level(destination.Get())), pattern);
  Ref<ISurface> back;
  device_->GetBackBuffer(back.Out());
  ASSERT_EQ(device_->StretchRect(Level(destination.Get()), nullptr, back.Get(), nullptr, TextureFilter::None), kOk);
  EXPECT_EQ(ReadBackBuffer(), pattern);

  // A rectangle moved, and a half-size copy taking the source pixel under each centre.
  device_->ColorFill(Level(destination.Get()), nullptr, 0xFF000000u);
  // Right and bottom edges are exclusive, so both rectangles are 16 x 16 and the copy moves pixels
  // without scaling: source (4, 8) lands on (40, 32).
  const Rect from{4, 8, 20, 24};
  const Rect to{40, 32, 56, 48};
  ASSERT_EQ(device_->StretchRect(Level(source.Get()), &from, Level(destination.Get()), &to, TextureFilter::None), kOk);
  const Rect half{0, 0, 32, 32};
  ASSERT_EQ(device_->StretchRect(Level(source.Get()), nullptr, Level(destination.Get()), &half, TextureFilter::Point),
            kOk);
  const std::vector<uint32_t> image = ReadTarget(Level(destination.Get()));
  // Mismatches are counted so that a bad copy gives one failure with a total, not up to 4096
  // messages.
  uint32_t wrong = 0;
  for (uint32_t y = 0; y < kSize; ++y) {
    for (uint32_t x = 0; x < kSize; ++x) {
      uint32_t expected = 0xFF000000u;
      // The centre of destination pixel x is x + 0.5, which doubles to 2x + 1. Destination (3, 5)
      // therefore takes source (7, 11), index 11 * 64 + 7 = 711.
      if (x < 32 && y < 32) expected = pattern[(2 * y + 1) * kSize + 2 * x + 1];
      // Undoes the move: destination (40, 32) looks up source (4, 8). This block starts at x = 40
      // and the half-size copy ends at 32, so the two never overlap.
      if (x >= 40 && x < 56 && y >= 32 && y < 48) expected = pattern[(y - 32 + 8) * kSize + (x - 40 + 4)];
      wrong += image[y * kSize + x] != expected ? 1 : 0;
    }
  }
  EXPECT_EQ(wrong, 0u);
}

TEST_F(TargetsTest, CopiesRefuseMismatchedSurfaces) {
  Ref<ITexture> target(MakeTarget());
  Ref<ISurface> small;
  Ref<ISurface> otherFormat;
  Ref<ISurface> managedPlain;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(32, 32, Format::A8R8G8B8, Pool::SystemMem, small.Out()), kOk);
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(kSize, kSize, Format::R5G6B5, Pool::SystemMem, otherFormat.Out()),
            kOk);
  EXPECT_EQ(device_->GetRenderTargetData(Level(target.Get()), small.Get()), kErrInvalidCall);
  // The size matches this time, leaving the format as the difference.
  EXPECT_EQ(device_->GetRenderTargetData(Level(target.Get()), otherFormat.Get()), kErrInvalidCall);
  // Starts inside the 64 x 64 surface but runs past its edge: columns and rows 64 to 69 do not
  // exist.
  const Rect outside{60, 60, 70, 70};
  EXPECT_EQ(device_->StretchRect(Level(target.Get()), &outside, Level(target.Get()), nullptr, TextureFilter::None),
            kErrInvalidCall);
  // Both rectangles are inside the surface and equal in size, but they share pixels 8 to 15 on
  // each axis.
  const Rect a{0, 0, 16, 16};
  const Rect b{8, 8, 24, 24};
  EXPECT_EQ(device_->StretchRect(Level(target.Get()), &a, Level(target.Get()), &b, TextureFilter::None),
            kErrInvalidCall);
  // The destination is in system memory, whereas the copies that succeed in these tests write to
  // render targets.
  EXPECT_EQ(device_->StretchRect(Level(target.Get()), nullptr, small.Get(), nullptr, TextureFilter::None),
            kErrInvalidCall);
}

// ColorFill writes a rectangle of a target on the GPU and of a plain Default surface in its CPU
// copy; both read back the fill.
TEST_F(TargetsTest, ColorFillFillsTheRectangle) {
  Ref<ITexture> target(MakeTarget());
  Ref<ISurface> plain;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(kSize, kSize, Format::A8R8G8B8, Pool::Default, plain.Out()), kOk);
  const Rect rect{10, 20, 30, 25};
  // The whole fill has to come first, or it would wipe out the rectangle.
  for (ISurface* surface : {Level(target.Get()), plain.Get()}) {
    ASSERT_EQ(device_->ColorFill(surface, nullptr, 0xFF102030u), kOk);
    ASSERT_EQ(device_->ColorFill(surface, &rect, 0x80FFEEDDu), kOk);
  }
  // The plain surface reaches a target through StretchRect.
  Ref<ITexture> copy(MakeTarget());
  ASSERT_EQ(device_->StretchRect(plain.Get(), nullptr, Level(copy.Get()), nullptr, TextureFilter::None), kOk);
  for (ISurface* surface : {Level(target.Get()), Level(copy.Get())}) {
    const std::vector<uint32_t> image = ReadTarget(surface);
    // The fill's alpha of 0x80 must come back as given: ColorFill stores the value and does not
    // blend it.
    EXPECT_EQ(CountDifferent(image, kSize, 10, 20, 30, 25, 0x80FFEEDDu), 0u);
    // Rows 0 to 19 and 25 to 63 must keep the first fill; row 25 belongs here because the bottom
    // edge is exclusive.
    EXPECT_EQ(CountDifferent(image, kSize, 0, 0, kSize, 20, 0xFF102030u), 0u);
    EXPECT_EQ(CountDifferent(image, kSize, 0, 25, kSize, kSize, 0xFF102030u), 0u);
  }
}

// An auto-mipmapped target rebuilds its small levels before it is next sampled.
TEST_F(TargetsTest, AutoGeneratedMipmapsFollowWhatWasRendered) {
  Ref<ITexture> target(MakeTarget(Format::A8R8G8B8, kSize, usage::kRenderTarget | usage::kAutoGenMipmap, 0));
  // Direct3D 9 reports one level for an auto-mipmapped texture; the smaller levels are the
  // device's own and cannot be locked or fetched.
  EXPECT_EQ(target->GetLevelCount(), 1u);
  Ref<ISurface> back;
  device_->GetBackBuffer(back.Out());
  // The second colour is the real check: levels built once and never refreshed would still show
  // green in the magenta round.
  for (uint32_t colour : {0xFF00FF00u, 0xFFFF00FFu}) {
    ASSERT_EQ(device_->SetRenderTarget(0, Level(target.Get())), kOk);
    device_->Clear(0, nullptr, clear::kTarget, colour, 1.0f, 0);
    ASSERT_EQ(device_->SetRenderTarget(0, back.Get()), kOk);
    // Black differs from both colours, so a quad that failed to draw cannot pass.
    device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
    device_->SetSamplerState(0, SamplerState::MinFilter, static_cast<uint32_t>(TextureFilter::Point));
    // Without a mip filter sampling would stay on level 0, which was cleared directly and says
    // nothing about the generated levels.
    device_->SetSamplerState(0, SamplerState::MipFilter, static_cast<uint32_t>(TextureFilter::Point));
    device_->SetTexture(0, target.Get());
    UseTextured();
    // An 8 x 8 quad shows the 64 x 64 texture: level 3 is sampled.
    DrawQuad(-1.0f, 1.0f, -0.75f, 0.75f);
    device_->SetTexture(0, nullptr);
    // Clip x from -1 to -0.75 is 0.25 of a span of 2, hence 8 of the 64 pixels, and likewise for
    // y.
    EXPECT_EQ(CountDifferent(ReadBackBuffer(), kSize, 0, 0, 8, 8, colour), 0u);
  }
}

}  // namespace
}  // namespace devicekit::gl::test
