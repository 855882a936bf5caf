// Dynamic textures on the null device: the buffer count, what Lock answers around commits and
// uploads when the render side runs one command at a time, uploads without device textures, and
// re-creation and release while uploads are still posted (the sanitizers see a use after free).
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "engine/render/image/TextureImage.h"
#include "engine/render/texture/DynamicTexture.h"
#include "engine/render/texture/TextureRef.h"
#include "engine/render/texture/manager/TextureManager.h"
#include "tests/render/texture/DynamicTextureSupport.h"

namespace qv::test {
namespace {

// Drives dynamic textures through their cycle: Lock hands out a CPU image, Commit posts it to the
// ring, and the upload copies it into a device texture and frees the image. A SteppedRing holds
// posted commands back, so a test can look at the state between any two of them; without one,
// device-side work is done by the time the call returns. Under a stepped ring the first command is
// the device-side creation, which must run before Lock yields an image. The upload and commit
// counters belong to the class, so tests compare differences from a starting value. The small side
// keeps whole-image comparisons cheap.
constexpr uint32_t kSide = 8;

// The caller owns the returned reference and gives it back with Release. The result is null when
// the manager leaves the pointer unset.
CDynamicTexture* MakeDynamic(uint32_t side, uint32_t buffers) {
  IRenderDynamicTexture* texture = nullptr;
  GetTextureMgr().CreateDynamicTexture(&texture, side, side, GetDefaultPixelFormat(), buffers, false);
  return static_cast<CDynamicTexture*>(texture);
}

TEST(DynamicTextureTest, BufferCountIsClampedToOneOrTwoImages) {
  NullRenderDevice device;
  ASSERT_TRUE(device.Created());
  const struct {
    uint32_t asked;
    uint32_t images;
  } cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {5, 2}, {0xFFFFFFFFu, 2}};
  // Zero is raised to 1, and anything above 2, up to the largest 32-bit value, comes down to 2.
  for (const auto& c : cases) {
    CDynamicTexture* texture = MakeDynamic(kSide, c.asked);
    ASSERT_NE(texture, nullptr) << c.asked;
    EXPECT_EQ(texture->GetImageCount(), c.images) << c.asked;
    // Two device textures whatever the image count.
    EXPECT_EQ(texture->GetTextureCount(), 2u) << c.asked;
    texture->Release();
  }
}

TEST(DynamicTextureTest, LockTwiceWithoutCommitGivesTheSameZeroedPixels) {
  NullRenderDevice device;
  CDynamicTexture* texture = MakeDynamic(kSide, 2);
  ASSERT_NE(texture, nullptr);
  uint32_t row = 0;
  auto* first = static_cast<uint8_t*>(texture->Lock(&row));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(row, kSide * 4);
  // A row is 8 x 4 = 32 bytes, so this walks 8 x 32 = 256 bytes, the whole image.
  for (uint32_t i = 0; i < kSide * row; ++i) ASSERT_EQ(first[i], 0) << "byte " << i;
  // Marks the pixels, so that a second Lock which cleared them or moved to the other image would
  // be noticed.
  Fill(first, row, kSide, kSide, 0xA1B2C3D4u);
  uint32_t rowAgain = 0;
  EXPECT_EQ(texture->Lock(&rowAgain), first);
  EXPECT_EQ(rowAgain, row);
  EXPECT_EQ(reinterpret_cast<uint32_t*>(first)[kSide * kSide - 1], 0xA1B2C3D4u);
  texture->Release();
}

TEST(DynamicTextureTest, CommitsAlternateImagesAndAnImageReturnsOnlyAfterItsUpload) {
  NullRenderDevice device;
  const uint64_t uploadsBefore = CDynamicTexture::CountUploads();
  const uint64_t commitsBefore = CDynamicTexture::CountCommits();
  // Declared after the device so that it is destroyed first: its destructor runs the commands
  // still posted, including the texture's destruction, while the device exists.
  SteppedRing ring;
  CDynamicTexture* texture = MakeDynamic(kSide, 2);
  ASSERT_NE(texture, nullptr);
  uint32_t row = 0;
  // With nothing committed yet, a null here can only come from the creation command that is still
  // waiting.
  EXPECT_EQ(texture->Lock(&row), nullptr) << "the posted device-side creation still reads image A";
  ring.Step();
  ASSERT_EQ(texture->GetTextureCount(), 2u);

  void* a = texture->Lock(&row);
  ASSERT_NE(a, nullptr);
  Fill(a, row, kSide, kSide, 0x11111111u);
  texture->Commit();
  void* b = texture->Lock(&row);
  ASSERT_NE(b, nullptr);
  // Image A is pending now, so Lock moves on to the other image.
  EXPECT_NE(b, a);
  Fill(b, row, kSide, kSide, 0x22222222u);
  texture->Commit();
  EXPECT_EQ(texture->Lock(&row), nullptr) << "image A still waits for its upload";
  texture->Commit();  // nothing locked, nothing to hand over
  // Commit was called three times, but the one without a locked image does not count.
  EXPECT_EQ(CDynamicTexture::CountCommits() - commitsBefore, 2u);
  // Commits alone leave the current texture as it was; the index moves when an upload runs.
  EXPECT_EQ(texture->GetCurrentTextureIndex(), 0u);

  ring.Step();  // A's upload: into the texture after the current one, which becomes current
  EXPECT_EQ(texture->GetCurrentTextureIndex(), 1u);
  EXPECT_EQ(ReadTexels(texture->GetCurrentTexture(), kSide, kSide),
            std::vector<uint32_t>(kSide * kSide, 0x11111111u));
  // A is free again as soon as its own upload has run, even though B's is still waiting.
  EXPECT_EQ(texture->Lock(&row), a);
  Fill(a, row, kSide, kSide, 0x33333333u);
  // Two uploads are posted now, B's first and then A's second, and they run in that order.
  texture->Commit();
  EXPECT_EQ(texture->Lock(&row), nullptr) << "image B still waits for its upload";

  ring.Step();  // B's upload
  // With two device textures the index wraps: (1 + 1) % 2 = 0.
  EXPECT_EQ(texture->GetCurrentTextureIndex(), 0u);
  EXPECT_EQ(ReadTexels(texture->GetCurrentTexture(), kSide, kSide),
            std::vector<uint32_t>(kSide * kSide, 0x22222222u));
  // B can be locked while A waits. It is not committed again, so the total stays at three uploads.
  EXPECT_EQ(texture->Lock(&row), b);
  ring.Step();  // A's second upload
  EXPECT_EQ(ReadTexels(texture->GetCurrentTexture(), kSide, kSide),
            std::vector<uint32_t>(kSide * kSide, 0x33333333u));
  EXPECT_TRUE(ring.Idle());
  EXPECT_EQ(CDynamicTexture::CountUploads() - uploadsBefore, 3u);
  texture->Release();
}

TEST(DynamicTextureTest, OneImageIsLockedAgainAfterItsUpload) {
  NullRenderDevice device;
  SteppedRing ring;
  CDynamicTexture* texture = MakeDynamic(kSide, 1);
  ring.Step();
  uint32_t row = 0;
  void* only = texture->Lock(&row);
  ASSERT_NE(only, nullptr);
  texture->Commit();
  // With a single image there is no other to hand out while its upload waits.
  EXPECT_EQ(texture->Lock(&row), nullptr);
  ring.Step();
  EXPECT_EQ(texture->Lock(&row), only);
  texture->Release();
}

TEST(DynamicTextureTest, AnUploadWithoutDeviceTexturesStillFreesItsImage) {
  // A device whose textures are smaller than the image: no device texture can be made.
  NullRenderDevice device(LargestTexture(4));
  ASSERT_TRUE(device.Created());
  const uint64_t uploadsBefore = CDynamicTexture::CountUploads();
  SteppedRing ring;
  CDynamicTexture* texture = MakeDynamic(kSide, 1);
  ring.Step();
  EXPECT_EQ(texture->GetTextureCount(), 0u);
  uint32_t row = 0;
  // The CPU image does not depend on device textures, so the game can go on locking and filling
  // it.
  void* only = texture->Lock(&row);
  ASSERT_NE(only, nullptr);
  texture->Commit();
  // The upload has nowhere to copy to, but it must still clear the pending mark, or the only image
  // could not be locked again.
  ring.Step();
  EXPECT_EQ(texture->Lock(&row), only) << "the image stayed pending for good";
  // Only an upload that reaches a device texture is counted.
  EXPECT_EQ(CDynamicTexture::CountUploads(), uploadsBefore);
  EXPECT_EQ(texture->GetCurrentTexture(), nullptr);
  texture->Release();
}

TEST(DynamicTextureTest, ReCreationWhileAnUploadIsPostedKeepsItsImageAlive) {
  NullRenderDevice device;
  SteppedRing ring;
  CDynamicTexture* texture = MakeDynamic(kSide, 2);
  ring.Step();
  uint32_t row = 0;
  Fill(texture->Lock(&row), row, kSide, kSide, 0x44444444u);
  texture->Commit();
  // From the game thread: the posted upload still holds image A, which must outlive this.
  ASSERT_TRUE(texture->Create(2 * kSide, 2 * kSide, GetDefaultPixelFormat(), 2, false));
  // Runs the old upload first and the device-side re-creation after it, the order in which they
  // were posted.
  ring.RunAll();
  EXPECT_EQ(texture->GetTextureCount(), 2u);
  // Re-creation starts at texture 0 again, whatever the old upload did to the index.
  EXPECT_EQ(texture->GetCurrentTextureIndex(), 0u);
  EXPECT_NE(texture->Lock(&row), nullptr);
  // 16 x 4 = 64 bytes a row shows that Lock returns an image of the new size and not the old
  // 32-byte one.
  EXPECT_EQ(row, 2 * kSide * 4);
  texture->Release();
}

TEST(DynamicTextureTest, AnUploadPostedBeforeARenderThreadReCreationWritesNothing) {
  NullRenderDevice device;
  const uint64_t uploadsBefore = CDynamicTexture::CountUploads();
  SteppedRing ring;
  CDynamicTexture* texture = MakeDynamic(kSide, 2);
  ring.Step();
  uint32_t row = 0;
  Fill(texture->Lock(&row), row, kSide, kSide, 0x55555555u);
  texture->Commit();
  // On the render thread the new device textures exist at once, ahead of the posted upload of
  // an 8 x 8 image, which must not be written into a 16 x 16 texture.
  SteppedRing::AsRenderThread(
      [&] { ASSERT_TRUE(texture->Create(2 * kSide, 2 * kSide, GetDefaultPixelFormat(), 2, false)); });
  ring.RunAll();
  // The outdated upload is dropped without being counted, and the current index does not move
  // either.
  EXPECT_EQ(CDynamicTexture::CountUploads(), uploadsBefore);
  EXPECT_EQ(texture->GetCurrentTextureIndex(), 0u);
  // 4 x 8 x 8 = 256 texels cover the 16 x 16 texture; a single one holding 0x55555555 would mean
  // the old image was written.
  EXPECT_EQ(ReadTexels(texture->GetCurrentTexture(), 2 * kSide, 2 * kSide),
            std::vector<uint32_t>(4 * kSide * kSide, 0u));
  texture->Release();
}

TEST(DynamicTextureTest, ReleaseFromTheGameThreadWaitsForPostedUploads) {
  NullRenderDevice device;
  SteppedRing ring;
  CDynamicTexture* texture = MakeDynamic(kSide, 2);
  ring.Step();
  uint32_t row = 0;
  Fill(texture->Lock(&row), row, kSide, kSide, 0x66666666u);
  texture->Commit();
  // Gives up the test's reference, so the pointer must not be used from here on. The object itself
  // has to last until the ring has run the upload that reads its image.
  texture->Release();
  EXPECT_FALSE(ring.Idle()) << "the upload is still posted";
  ring.RunAll();  // the upload, then the destruction
}

TEST(DynamicTextureTest, ADynamicTextureFromAnImageHasOneDeviceTextureAndNoImages) {
  NullRenderDevice device;
  CTextureImage* image = GetTextureMgr().CreateImage();
  ASSERT_TRUE(image->Create2D(GetDefaultPixelFormat(), kSide, kSide, 1));
  void* pixels = nullptr;
  uint64_t bytes = 0;
  image->GetBuffer(&pixels, &bytes);
  // The pixels must be in place before the texture is made, because creation is the one step that
  // carries them to the device.
  Fill(pixels, kSide * 4, kSide, kSide, 0x77777777u);
  SteppedRing ring;
  IRenderDynamicTexture* made = nullptr;
  GetTextureMgr().CreateDynamicTextureFromImage(&made, image, true);
  auto* texture = static_cast<CDynamicTexture*>(made);
  ASSERT_NE(texture, nullptr);
  ring.Step();
  EXPECT_EQ(texture->GetTextureCount(), 1u);
  EXPECT_EQ(texture->GetImageCount(), 0u);
  uint32_t row = 0;
  // Having no images of its own, the texture has nothing to lock, so the Commit that follows posts
  // nothing.
  EXPECT_EQ(texture->Lock(&row), nullptr);
  texture->Commit();
  EXPECT_TRUE(ring.Idle()) << "nothing to upload";
  EXPECT_EQ(ReadTexels(texture->GetCurrentTexture(), kSide, kSide), std::vector<uint32_t>(kSide * kSide, 0x77777777u));
  texture->Release();
}

TEST(DynamicTextureTest, TheServiceFindsTexturesAndDestroysImagesOnTheRenderThread) {
  CTextureRef* found = nullptr;
  GetTextureMgr().FindTexture(&found, "textures\\spin.txanm");
  ASSERT_NE(found, nullptr);
  EXPECT_TRUE(found->IsAnimated());
  EXPECT_STREQ(found->GetHandle()->GetName(), "textures\\spin.txanm");
  CTextureRef* plain = nullptr;
  GetTextureMgr().FindTexture(&plain, "textures\\ground.tex");
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->IsAnimated());
  // Starts from a non-null dummy, so the check passes only if FindTexture itself writes null.
  CTextureRef* none = reinterpret_cast<CTextureRef*>(1);
  GetTextureMgr().FindTexture(&none, nullptr);
  EXPECT_EQ(none, nullptr);
  found->Release();
  plain->Release();
  // A reference's data is read as a texture (or, for "txanm", an animation) when drawn: a name
  // of any other type would have its data read as what it is not.
  for (const char* name : {"materials\\stone.mat", "movies\\intro.vid", "textures\\ground", "", "tex"}) {
    CTextureRef* other = reinterpret_cast<CTextureRef*>(1);
    GetTextureMgr().FindTexture(&other, name);
    EXPECT_EQ(other, nullptr) << "\"" << name << "\"";
    // Releases a reference returned by mistake, but not the dummy value, which points to no
    // object.
    if (other != nullptr && other != reinterpret_cast<CTextureRef*>(1)) other->Release();
  }

  // Begun only now, so the lookups above ran with the ring in single-thread mode and just the
  // image's destruction is held back.
  SteppedRing ring;
  CTextureImage* image = GetTextureMgr().CreateImage();
  ASSERT_TRUE(image->Create2D(GetDefaultPixelFormat(), kSide, kSide, 0));
  GetTextureMgr().DestroyImage(image);
  EXPECT_FALSE(ring.Idle()) << "posted, not freed on the calling thread";
  ring.RunAll();
}

}  // namespace
}  // namespace qv::test
