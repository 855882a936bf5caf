// The sample arena drawn through the real renderer on GL (llvmpipe, EGL surfaceless) at 192 x 108
// with 256-texel shadow maps, and the back buffer read back after each frame for pixel probes.
//
// A probe compares colours at chosen pixels, found by projecting world points through the view
// with plain pinhole maths written here (not the renderer's matrices), and averages a few pixels
// around each one so that a rasteriser's small differences cannot flip a comparison.
//
// Tests build their own lights and objects through the renderer interface on the test's thread
// (the ring's producer); frames are drawn by the render thread and synced before a test reads.
// Setting QV_PIXELS_DUMP to a folder writes each read-back frame there as a PPM image.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/material/MaterialReference.h"
#include "kits/device/gl/GlDevice.h"
#include "tests/render/renderer/ArenaSceneFixture.h"

namespace qv::test {

// A read-back frame: 0xAARRGGBB, rows top first.
struct PixelImage {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint32_t> argb;
  bool read = false;
  uint64_t glErrors = 0;  // the device's count of GL errors when it was read

  uint32_t At(int x, int y) const { return argb[size_t(y) * width + size_t(x)]; }
  // Mean of red, green and blue (0..255) over the (2r+1)^2 pixels around the pixel nearest to
  // (x, y), cut to the image.
  Vec3 Mean(float fx, float fy, int r = 1) const {
    const int cx = static_cast<int>(std::lround(fx));
    const int cy = static_cast<int>(std::lround(fy));
    Vec3 sum{0.0f, 0.0f, 0.0f};
    int n = 0;
    for (int y = cy - r; y <= cy + r; ++y) {
      for (int x = cx - r; x <= cx + r; ++x) {
        if (x < 0 || y < 0 || x >= int(width) || y >= int(height)) continue;
        const uint32_t p = At(x, y);
        sum.x += float((p >> 16) & 0xFF);
        sum.y += float((p >> 8) & 0xFF);
        sum.z += float(p & 0xFF);
        ++n;
      }
    }
    if (n == 0) return sum;
    return Vec3{sum.x / float(n), sum.y / float(n), sum.z / float(n)};
  }
  float Luma(float fx, float fy, int r = 1) const {
    const Vec3 c = Mean(fx, fy, r);
    return (c.x + c.y + c.z) / 3.0f;
  }
};

// A perspective view as the tests post it: the camera and the full fields of view (radians).
struct ProbeView {
  RigidTransform camera;
  float fovX = 1.4f;
  float fovY = 2.0f * std::atan(std::tan(0.7f) * 108.0f / 192.0f);  // square pixels at 192 x 108
};

// Rotation about +x by `pitch` radians then about +y by `yaw` (the camera's +z looks along
// (sin yaw cos pitch, -sin pitch, cos yaw cos pitch)).
inline Quaternion YawPitch(float yaw, float pitch) {
  const Quaternion q_yaw{0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)};
  const Quaternion q_pitch{std::sin(pitch * 0.5f), 0.0f, 0.0f, std::cos(pitch * 0.5f)};
  // Hamilton product q_yaw * q_pitch, written out.
  return Quaternion{q_yaw.w * q_pitch.x + q_yaw.x * q_pitch.w + q_yaw.y * q_pitch.z - q_yaw.z * q_pitch.y,
                    q_yaw.w * q_pitch.y - q_yaw.x * q_pitch.z + q_yaw.y * q_pitch.w + q_yaw.z * q_pitch.x,
                    q_yaw.w * q_pitch.z + q_yaw.x * q_pitch.y - q_yaw.y * q_pitch.x + q_yaw.z * q_pitch.w,
                    q_yaw.w * q_pitch.w - q_yaw.x * q_pitch.x - q_yaw.y * q_pitch.y - q_yaw.z * q_pitch.z};
}

class ScenePixelsTest : public ArenaSceneTest {
 protected:
  static constexpr uint32_t kImageWidth = 192;
  static constexpr uint32_t kImageHeight = 108;

  void SetUp() override {
    if (!StartRenderer(DeviceBackendKind::kGl, kImageWidth, kImageHeight)) {
      GTEST_SKIP() << "no GL device here (no EGL surfaceless display, or a build without the GL back-end)";
    }
    LoadArena();
  }

  void TearDown() override {
    for (CMaterialReference* material : materials) material->Release();
    materials.clear();
    ArenaSceneTest::TearDown();
  }

  // The engine material of a light kind, asked for by name; it loads as the frames go by.
  ResourceHandle* LightMaterial(const char* name) {
    CMaterialReference* material = static_cast<IRenderer&>(renderer).LoadMaterial(name);
    EXPECT_NE(material, nullptr) << name;
    if (material == nullptr) return nullptr;
    materials.push_back(material);
    return material->GetResource();
  }

  CScenePointLightHandle* AddPointLight(const Vec3& at, float range, uint8_t shadowReceiver = 0) {
    ScenePointLightDescription point;
    point.shadowReceiver = shadowReceiver;
    point.transform.position = at;
    point.placed = true;
    point.listSelector = 1;
    point.range = range;
    point.specularColour = 0;
    CScenePointLightHandle* handle = nullptr;
    renderer.handle.CreatePointLight(point, handle);
    EXPECT_NE(handle, nullptr);
    if (handle == nullptr) return nullptr;
    lights.push_back(handle);
    handle->SetMaterial(LightMaterial("materials\\0dev\\engine\\deferred_pointlight.mat"));
    return handle;
  }

  // Where a world point lands on the screen, in pixels (x right, y down; the device samples pixel
  // (i, j) at whole coordinates, as the screen-space convention the engine draws for does),
  // by the pinhole model of the view: view axes from the camera's rotation, then the tangents of
  // the half fields of view. The answer's z is the point's distance along the view axis.
  static Vec3 Project(const ProbeView& view, const Vec3& world) {
    const Quaternion& q = view.camera.rotation;
    const Vec3 d{world.x - view.camera.position.x, world.y - view.camera.position.y,
                 world.z - view.camera.position.z};
    // Rotate d by the inverse (conjugate) of q: v = q* d q.
    const Vec3 u{-q.x, -q.y, -q.z};
    const float s = q.w;
    const float ud = u.x * d.x + u.y * d.y + u.z * d.z;
    const float uu = u.x * u.x + u.y * u.y + u.z * u.z;
    const Vec3 c{u.y * d.z - u.z * d.y, u.z * d.x - u.x * d.z, u.x * d.y - u.y * d.x};
    const Vec3 v{2.0f * ud * u.x + (s * s - uu) * d.x + 2.0f * s * c.x,
                 2.0f * ud * u.y + (s * s - uu) * d.y + 2.0f * s * c.y,
                 2.0f * ud * u.z + (s * s - uu) * d.z + 2.0f * s * c.z};
    const float tx = std::tan(view.fovX * 0.5f);
    const float ty = std::tan(view.fovY * 0.5f);
    return Vec3{(0.5f + 0.5f * v.x / (v.z * tx)) * float(kImageWidth),
                (0.5f - 0.5f * v.y / (v.z * ty)) * float(kImageHeight), v.z};
  }

  // The world point on the plane y = `height` that pixel (px, py) samples: the ray through the
  // pixel's whole coordinates built from the view's tangents and the camera's rotation, cut with
  // the plane.
  static Vec3 PointOnFloorAt(const ProbeView& view, float px, float py, float height = 0.0f) {
    const float tx = std::tan(view.fovX * 0.5f);
    const float ty = std::tan(view.fovY * 0.5f);
    const Vec3 local{(px / float(kImageWidth) * 2.0f - 1.0f) * tx,
                     (1.0f - py / float(kImageHeight) * 2.0f) * ty, 1.0f};
    const Quaternion& q = view.camera.rotation;
    const Vec3 u{q.x, q.y, q.z};
    const float s = q.w;
    const float ud = u.x * local.x + u.y * local.y + u.z * local.z;
    const float uu = u.x * u.x + u.y * u.y + u.z * u.z;
    const Vec3 c{u.y * local.z - u.z * local.y, u.z * local.x - u.x * local.z, u.x * local.y - u.y * local.x};
    const Vec3 ray{2.0f * ud * u.x + (s * s - uu) * local.x + 2.0f * s * c.x,
                   2.0f * ud * u.y + (s * s - uu) * local.y + 2.0f * s * c.y,
                   2.0f * ud * u.z + (s * s - uu) * local.z + 2.0f * s * c.z};
    const float t = (height - view.camera.position.y) / ray.y;
    return Vec3{view.camera.position.x + ray.x * t, height, view.camera.position.z + ray.z * t};
  }

  // Frames of this view until the rooms' meshes and at least `lightCount` lights draw.
  void DrawViewUntilLoaded(const ProbeView& view, const RenderSceneParams& params, uint32_t lightCount) {
    for (int i = 0; i < kMostLoadFrames; ++i) {
      DrawView(view, params, nullptr);
      if (stats.counts.gbufferDrawn > 0 && stats.counts.lightsDrawn >= lightCount) return;
    }
    FAIL() << "the arena's rooms or lights never drew";
  }

  // One frame of the scene in this view, then the present; with `image` the back buffer is read
  // back after the frame's end.
  void DrawView(const ProbeView& view, const RenderSceneParams& params, PixelImage* image) {
    IRenderer& r = renderer;
    ASSERT_TRUE(r.BeginFrame());
    PostStatsTarget(&stats);
    r.BeginTarget(nullptr, 0, 0, nullptr, 0);
    r.BeginPerspectiveView(view.camera, view.fovX, view.fovY, NormalisedRect{}, 1.0f, 5000.0f);
    r.Clear(devicekit::clear::kTarget | devicekit::clear::kZBuffer, 0xff000000u);
    r.CRenderScene(params, nullptr);
    r.EndView();
    r.EndTarget(0);
    r.EndFrame();
    if (image != nullptr) {
      GetRenderCommandQueue().PostCall(&ReadBackBuffer, image);
      GetRenderCommandQueue().Kick();
    }
    renderer.Present(0);
    renderer.Sync();
    if (image != nullptr) {
      ASSERT_TRUE(image->read) << "the back buffer could not be read back";
      EXPECT_EQ(image->glErrors, 0u) << "GL reported errors (see the log)";
      Dump(*image);
    }
  }

  PixelImage Draw(const ProbeView& view, const RenderSceneParams& params) {
    PixelImage image;
    DrawView(view, params, &image);
    return image;
  }

  // Render thread: the device's back buffer copied through GetRenderTargetData into system memory
  // and locked (A8R8G8B8: bytes B, G, R, A).
  static void ReadBackBuffer(PixelImage* out) {
    devicekit::IDevice* device = GetRenderDevice().GetDevice();
    if (device == nullptr) return;
    devicekit::ISurface* back = nullptr;
    devicekit::ISurface* copy = nullptr;
    devicekit::SurfaceDesc desc;
    if (device->GetBackBuffer(&back) == devicekit::kOk && back != nullptr &&
        back->GetDesc(&desc) == devicekit::kOk && desc.format == devicekit::Format::A8R8G8B8 &&
        device->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, devicekit::Pool::SystemMem,
                                            &copy) == devicekit::kOk &&
        device->GetRenderTargetData(back, copy) == devicekit::kOk) {
      devicekit::LockedRect locked;
      if (copy->LockRect(&locked, nullptr, devicekit::lock::kReadOnly) == devicekit::kOk) {
        out->width = desc.width;
        out->height = desc.height;
        out->argb.resize(size_t{desc.width} * desc.height);
        for (uint32_t y = 0; y < desc.height; ++y) {
          const uint8_t* row = static_cast<const uint8_t*>(locked.bits) + size_t{y} * locked.pitch;
          for (uint32_t x = 0; x < desc.width; ++x) {
            const uint8_t* p = row + x * 4;
            out->argb[size_t{y} * desc.width + x] =
                uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
          }
        }
        copy->UnlockRect();
        out->read = true;
      }
    }
    if (copy != nullptr) copy->Release();
    if (back != nullptr) back->Release();
    out->glErrors = devicekit::gl::GetGlErrorCount(device);
  }

  // With QV_PIXELS_DUMP set, the image as "<folder>/<test>_<n>.ppm" for a person to look at.
  void Dump(const PixelImage& image) {
    const char* folder = std::getenv("QV_PIXELS_DUMP");
    if (folder == nullptr || *folder == '\0') return;
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(folder) + "/" + info->test_suite_name() + "." + info->name() + "_" +
                             std::to_string(dumps++) + ".ppm";
    FILE* out = std::fopen(name.c_str(), "wb");
    if (out == nullptr) return;
    std::fprintf(out, "P6\n%u %u\n255\n", image.width, image.height);
    for (uint32_t p : image.argb) {
      const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                    static_cast<unsigned char>(p)};
      std::fwrite(rgb, 1, 3, out);
    }
    std::fclose(out);
  }

  std::vector<CMaterialReference*> materials;
  int dumps = 0;
};

// The sRGB transfer functions (IEC 61966-2-1): the lit pipeline reads surface colours as sRGB,
// adds light in linear values and writes the sum back as sRGB.
inline float SrgbToLinear(float c) {
  return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f);
}
inline float LinearToSrgb(float v) {
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  return v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f;
}
// The byte a surface of sRGB colour `surface` shows under `light` (linear, 1 = full).
inline Vec3 LitBytes(const Vec3& surface, float light) {
  return Vec3{255.0f * LinearToSrgb(SrgbToLinear(surface.x) * light),
              255.0f * LinearToSrgb(SrgbToLinear(surface.y) * light),
              255.0f * LinearToSrgb(SrgbToLinear(surface.z) * light)};
}

// The arena's ground colour (game/materials/arena/floor.matdesc).
inline constexpr Vec3 kFloorColour{0.35f, 0.3f, 0.25f};

// Scene parameters with no light at all: no ambient colour, no outdoor light.
inline RenderSceneParams DarkSceneParams() {
  RenderSceneParams params;
  params.ambientColour = Vec3{0.0f, 0.0f, 0.0f};
  params.outdoorLight.enable = 0;
  return params;
}

}  // namespace qv::test
