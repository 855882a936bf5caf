/*
 * Checks a capture's file name, has the picture drawn into memory, and only then hands it to an
 * image writer, so a refused name costs no rendering and a failed drawing writes no file. The
 * orthographic capture passes a byte buffer and the image type to its writer, while the tiled,
 * cube and sphere captures pass a texture image. The sphere capture adds a step in between: it
 * draws a cube first and resamples the sphere from it.
 */
#include "engine/render/capture/CaptureTools.h"

#include <vector>

#include "engine/render/capture/CaptureViews.h"
#include "engine/render/image/TextureImage.h"
#include "engine/resource/gamenames/GameNames.h"

namespace qv {

bool CheckCaptureFileName(const char* fileName, ImageFileType* type) {
  const char* checked = CheckGameName(fileName);
  // An empty result is refused like a null one, so later code has a name to write to.
  if (checked == nullptr || checked[0] == '\0') return false;
  // Without a type the extension is not looked at, and the name check alone decides.
  return type == nullptr || GetImageFileType(fileName, type);
}

bool CaptureOrthoViewToFile(ICaptureRenderStep& step, double time, const RigidTransform& camera, float nearZ,
                            float farZ, const RenderSceneParams& params, float halfWidth, float halfHeight,
                            uint32_t width, uint32_t height, const char* fileName) {
  ImageFileType type;
  if (!CheckCaptureFileName(fileName, &type)) return false;
  std::vector<uint8_t> pixels;
  if (!CaptureOrthoView(step, time, camera, nearZ, farZ, params, halfWidth, halfHeight, width, height,
                        pixels)) {
    return false;
  }
  // The buffer's rows are packed without padding, so the row step is four bytes a pixel: 640
  // pixels give 2560 bytes.
  return SaveBgraPixelsToFile(fileName, type, pixels.data(), width, height, width * 4);
}

bool CaptureTiledViewToFile(ICaptureRenderStep& step, double time, const RigidTransform& camera, float fovX,
                            float fovY, float nearZ, float farZ, const RenderSceneParams& params,
                            uint32_t supersampling, uint32_t guardBorder, uint32_t width, uint32_t height,
                            const char* fileName) {
  if (!CheckCaptureFileName(fileName, nullptr)) return false;
  CTextureImage image;
  if (!CaptureTiledView(step, time, camera, fovX, fovY, nearZ, farZ, params, supersampling, guardBorder,
                        width, height, image)) {
    return false;
  }
  return SaveImageToFile(image, false, fileName);
}

bool CaptureCubeMapToFile(ICaptureRenderStep& step, double time, const Vec3& position, uint32_t faceSize,
                          float nearZ, float farZ, const RenderSceneParams& params, const char* fileName) {
  if (!CheckCaptureFileName(fileName, nullptr)) return false;
  CTextureImage cube;
  if (!CaptureCubeFaces(step, time, position, faceSize, nearZ, farZ, params, 0, cube)) return false;
  return SaveImageToFile(cube, true, fileName);
}

bool CaptureSphereMapToFile(ICaptureRenderStep& step, double time, const Vec3& position, const Vec3& axisX,
                            const Vec3& axisY, const Vec3& axisZ, uint32_t faceSize, uint32_t size,
                            uint32_t samplesPerAxis, float nearZ, float farZ, const RenderSceneParams& params,
                            const char* fileName) {
  // Checked before the cube is drawn, so a sphere that cannot be made draws nothing.
  if (!CheckCaptureFileName(fileName, nullptr) || size == 0 || samplesPerAxis < 1) return false;
  CTextureImage cube;
  // One level is enough here, because SampleCube reads level 0 only.
  if (!CaptureCubeFaces(step, time, position, faceSize, nearZ, farZ, params, 1, cube)) return false;
  CTextureImage sphere;
  if (!MakeSphereMap(cube, axisX, axisY, axisZ, size, samplesPerAxis, sphere)) return false;
  // The sphere holds its own pixels by now, so the six faces need not stay in memory while the
  // file is written.
  cube.Destroy();
  return SaveImageToFile(sphere, true, fileName);
}

}  // namespace qv
