// Object lifetimes: the caller's references, the device's bindings, texture levels, and a clean
// teardown leaving nothing alive.
#include <gtest/gtest.h>

#include "tests/kits/device/null/NullDeviceFixture.h"

namespace devicekit::null {
namespace {

using NullLifetime = NullDeviceTest;

// Creates ten objects of different kinds, binds seven of them, gives up the caller's references
// and follows the live count from 10 through 7 and 1 to 0. The two references taken later, to a
// texture level and the back buffer, show which objects keep others alive.
TEST_F(NullLifetime, NothingLivesAfterEverythingIsReleased) {
  ITexture* texture = nullptr;
  ICubeTexture* cube = nullptr;
  IVolumeTexture* volume = nullptr;
  ISurface* depth = nullptr;
  ISurface* plain = nullptr;
  IVertexBuffer* vertices = nullptr;
  IIndexBuffer* indices = nullptr;
  IVertexDeclaration* declaration = nullptr;
  IQuery* query = nullptr;
  IShaderProgram* program = nullptr;
  // A level count of 0 asks for the full mip chain, so level 1 exists when it is fetched below.
  ASSERT_EQ(
      device_->CreateTexture(32, 32, 0, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, &texture),
      kOk);
  ASSERT_EQ(device_->CreateCubeTexture(16, 0, 0, Format::Dxt5, Pool::Managed, &cube), kOk);
  ASSERT_EQ(device_->CreateVolumeTexture(8, 8, 8, 0, 0, Format::L8, Pool::Managed, &volume), kOk);
  ASSERT_EQ(device_->CreateDepthStencilSurface(32, 32, Format::D24S8, 0, 0, false, &depth), kOk);
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(32, 32, Format::A8R8G8B8, Pool::SystemMem, &plain), kOk);
  ASSERT_EQ(device_->CreateVertexBuffer(1024, usage::kWriteOnly, 0, Pool::Managed, &vertices), kOk);
  ASSERT_EQ(device_->CreateIndexBuffer(1024, 0, Format::Index16, Pool::Managed, &indices), kOk);
  const VertexElement elements[] = {{0, 0, decltype_::kFloat3, 0, declusage::kPosition, 0}, kDeclEnd};
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), kOk);
  ASSERT_EQ(device_->CreateQuery(QueryType::Occlusion, &query), kOk);
  ShaderProgramDesc desc;
  desc.vertexSource = "void main() {}";
  desc.fragmentSource = "void main() {}";
  ASSERT_EQ(device_->CreateShaderProgram(desc, &program, nullptr, 0), kOk);
  // These are the ten objects created above; the device's own back buffer and depth surface are
  // not in the count.
  EXPECT_EQ(control_->CountLiveObjects(), 10u);

  // Bind some, hold a level and a back-buffer reference, then release in no particular order.
  ISurface* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(1, &level), kOk);
  ASSERT_EQ(device_->SetRenderTarget(0, level), kOk);
  ASSERT_EQ(device_->SetDepthStencilSurface(depth), kOk);
  ASSERT_EQ(device_->SetStreamSource(0, vertices, 0, 12), kOk);
  ASSERT_EQ(device_->SetIndices(indices), kOk);
  ASSERT_EQ(device_->SetVertexDeclaration(declaration), kOk);
  ASSERT_EQ(device_->SetShaderProgram(program), kOk);
  ASSERT_EQ(device_->SetTexture(0, cube), kOk);
  ISurface* backBuffer = nullptr;
  ASSERT_EQ(device_->GetBackBuffer(&backBuffer), kOk);
  // Ten references go but only three objects die: the volume texture, the plain surface and the
  // query, which are bound nowhere. Ten less three leaves seven.
  for (IObject* object : std::initializer_list<IObject*>{texture, cube, volume, depth, plain, vertices,
                                                         indices, declaration, query, program}) {
    object->Release();
  }
  EXPECT_EQ(control_->CountLiveObjects(), 7u);  // the bound ones (the level keeps its texture)
  level->Release();
  EXPECT_EQ(control_->CountLiveObjects(), 7u);  // still the device's first target
  // Releasing the device drops its bindings, and with them the last hold on the seven bound
  // objects.
  device_->Release();
  device_ = nullptr;
  // The back buffer the caller still holds outlives the device.
  EXPECT_EQ(control_->CountLiveObjects(), 1u);
  SurfaceDesc desc2;
  // The surface must still describe itself without a device; 64 is the width of the back buffer
  // the fixture made.
  ASSERT_EQ(backBuffer->GetDesc(&desc2), kOk);
  EXPECT_EQ(desc2.width, 64u);
  backBuffer->Release();
  EXPECT_EQ(control_->CountLiveObjects(), 0u);
}

// A texture and its level surfaces live and die together: a reference to a level counts on the
// texture, so either one keeps both usable.
TEST_F(NullLifetime, LevelSurfacesShareTheirTexturesCounts) {
  ITexture* texture = nullptr;
  ASSERT_EQ(device_->CreateTexture(16, 8, 0, 0, Format::A8R8G8B8, Pool::Managed, &texture), kOk);
  // The chain for 16x8 is 16x8, 8x4, 4x2, 2x1 and 1x1, so valid levels are 0 to 4.
  EXPECT_EQ(texture->GetLevelCount(), 5u);
  ISurface* level = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(2, &level), kOk);
  EXPECT_EQ(texture->AddRef(), 3u);  // the caller's, the level's, this one
  EXPECT_EQ(texture->Release(), 2u);
  // Asking again returns the same pointer but adds a reference, which has to be released
  // separately.
  ISurface* same = nullptr;
  ASSERT_EQ(texture->GetSurfaceLevel(2, &same), kOk);
  EXPECT_EQ(same, level);
  same->Release();
  IBaseTexture* container = nullptr;
  // GetContainer adds a reference as well, hence the Release after the comparison.
  ASSERT_EQ(level->GetContainer(&container), kOk);
  EXPECT_EQ(container, texture);
  container->Release();
  SurfaceDesc desc;
  ASSERT_EQ(level->GetDesc(&desc), kOk);
  // Each level halves both sides: 16 and 8 halved twice give 4 and 2.
  EXPECT_EQ(desc.width, 4u);
  EXPECT_EQ(desc.height, 2u);
  EXPECT_EQ(desc.pool, Pool::Managed);
  // A lock through the level is the texture's lock of that level.
  LockedRect locked;
  ASSERT_EQ(level->LockRect(&locked, nullptr, 0), kOk);
  EXPECT_EQ(texture->LockRect(2, &locked, nullptr, 0), kErrInvalidCall);
  // The lock taken through the surface is ended through the texture, so the surface's own unlock
  // then finds nothing locked.
  ASSERT_EQ(texture->UnlockRect(2), kOk);
  EXPECT_EQ(level->UnlockRect(), kErrInvalidCall);
  EXPECT_EQ(texture->GetSurfaceLevel(5, &same), kErrInvalidCall);
  // The caller's texture reference is gone, yet the level still holds the object, so one stays
  // alive until the level is released.
  texture->Release();
  EXPECT_EQ(control_->CountLiveObjects(), 1u);
  EXPECT_EQ(level->Release(), 0u);
  EXPECT_EQ(control_->CountLiveObjects(), 0u);
  ISurface* plain = nullptr;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(4, 4, Format::A8R8G8B8, Pool::SystemMem, &plain), kOk);
  // A surface created on its own has no container. The variable still held the texture's address,
  // so the null below shows that the failed call clears it.
  EXPECT_EQ(plain->GetContainer(&container), kErrInvalidCall);
  EXPECT_EQ(container, nullptr);
  plain->Release();
}

}  // namespace
}  // namespace devicekit::null
