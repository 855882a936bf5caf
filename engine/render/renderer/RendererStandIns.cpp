/*
 * Answers the capture, save and bake operations without rendering or writing a file. Each of them
 * adds one to its own counter, prints its main arguments to the console and returns true, so a
 * caller carries on as after a success. The counters live in one shared object, which the getter
 * hands out for reading. The functions keep no other record of a request and may be called in any
 * order.
 */
#include "engine/render/renderer/RendererStandIns.h"

#include "engine/render/renderer/Renderer.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

constexpr uint32_t kStandInColour = 0xff7f7f7fu;

// The format must agree with the arguments in number and type. File names are passed as arguments,
// never as the format.
template <typename... Args>
void Note(const char* format, Args... args) {
  GetConsoleRepository().Print(kStandInColour, 0, format, args...);
}

// Keeps a null pointer away from %s; a null name shows as empty quotes in the line.
const char* Name(const char* fileName) { return fileName != nullptr ? fileName : ""; }

}  // namespace

// Made on the first call and kept until the program ends. It is returned by reference, so that
// increments and readers work on the same object.
RendererStandInCounts& GetRendererStandInCounts() {
  static RendererStandInCounts counts;
  return counts;
}

// Hands out the same object on every call. It is static, so the caller must not delete it.
CStaticLightVolumeBaker* GetStandInLightBakeTool() {
  static CStaticLightVolumeBaker tool;
  return &tool;
}

bool StandInCaptureCubeMapToFile(double time, const Vec3& position, uint32_t faceSize, float nearZ,
                                 float farZ, const RenderSceneParams& /*params*/, const char* fileName) {
  // The addition is atomic, so no count is lost between threads. Relaxed order is enough because
  // the counter guards no other data.
  GetRendererStandInCounts().cubeMapCaptures.fetch_add(1, std::memory_order_relaxed);
  Note("[render] stand-in: cube map capture at %.3f (%g %g %g), faces %u, depth %g..%g to \"%s\"\n", time,
       position.x, position.y, position.z, faceSize, nearZ, farZ, Name(fileName));
  return true;
}

// The axes and scene parameters are left out of the line, so two captures that differ only in
// those print alike.
bool StandInCaptureSphereMapToFile(double time, const Vec3& position, const Vec3& /*axisX*/,
                                   const Vec3& /*axisY*/, const Vec3& /*axisZ*/, uint32_t faceSize,
                                   uint32_t size, uint32_t samplesPerAxis, float nearZ, float farZ,
                                   const RenderSceneParams& /*params*/, const char* fileName) {
  GetRendererStandInCounts().sphereMapCaptures.fetch_add(1, std::memory_order_relaxed);
  Note(
      "[render] stand-in: sphere map capture at %.3f (%g %g %g), faces %u, size %u, samples %u, depth %g..%g "
      "to \"%s\"\n",
      time, position.x, position.y, position.z, faceSize, size, samplesPerAxis, nearZ, farZ, Name(fileName));
  return true;
}

bool StandInCaptureTiledViewToFile(double time, const RigidTransform& /*camera*/, float fovX, float fovY,
                                   float nearZ, float farZ, const RenderSceneParams& /*params*/,
                                   uint32_t supersampling, uint32_t guardBorder, uint32_t width,
                                   uint32_t height, const char* fileName) {
  GetRendererStandInCounts().tiledViewCaptures.fetch_add(1, std::memory_order_relaxed);
  Note(
      "[render] stand-in: tiled view capture at %.3f, fov %g x %g, depth %g..%g, %ux supersampling, border "
      "%u, "
      "%u x %u to \"%s\"\n",
      time, fovX, fovY, nearZ, farZ, supersampling, guardBorder, width, height, Name(fileName));
  return true;
}

bool StandInCaptureOrthoViewToFile(double time, const RigidTransform& /*camera*/, float nearZ, float farZ,
                                   const RenderSceneParams& /*params*/, float halfWidth, float halfHeight,
                                   uint32_t width, uint32_t height, const char* fileName) {
  GetRendererStandInCounts().orthoViewCaptures.fetch_add(1, std::memory_order_relaxed);
  Note("[render] stand-in: ortho view capture at %.3f, depth %g..%g, half size %g x %g, %u x %u to \"%s\"\n",
       time, nearZ, farZ, halfWidth, halfHeight, width, height, Name(fileName));
  return true;
}

// The set is never touched, so the line cannot tell which one was asked for.
bool StandInSaveTargetSetToFile(const char* fileName, CRenderTargetSet* /*set*/) {
  GetRendererStandInCounts().targetSetSaves.fetch_add(1, std::memory_order_relaxed);
  Note("[render] stand-in: target set saved to \"%s\"\n", Name(fileName));
  return true;
}

bool StandInSaveFrontBufferToFile(const char* fileName) {
  GetRendererStandInCounts().frontBufferSaves.fetch_add(1, std::memory_order_relaxed);
  Note("[render] stand-in: front buffer saved to \"%s\"\n", Name(fileName));
  return true;
}

// The sizes are printed as half extents: a box 10 units wide shows as 5. The volume's transform is
// not printed.
bool StandInBakeStaticLightVolume(const RigidTransform& /*volume*/, const Vec3& halfExtents, uint32_t gridX,
                                  uint32_t gridY, uint32_t gridZ, uint32_t faceSize, float nearZ, float farZ,
                                  const RenderSceneParams& /*params*/, const char* fileName) {
  GetRendererStandInCounts().bakes.fetch_add(1, std::memory_order_relaxed);
  Note(
      "[render] stand-in: light volume bake, half extents (%g %g %g), grid %u x %u x %u, faces %u, depth "
      "%g..%g "
      "to \"%s\"\n",
      halfExtents.x, halfExtents.y, halfExtents.z, gridX, gridY, gridZ, faceSize, nearZ, farZ,
      Name(fileName));
  return true;
}

}  // namespace qv
