// CRendererHandle: scene renders, captures, screenshots and the static-light-volume bake
// (RendererHandle.h). Each capture and the bake post one command: the leading values in the
// record, then their inline data in a fixed order and the file name last; the routine reads them
// back in the same order.
#include <cstring>
#include <vector>

#include "engine/render/handles/SceneObjectHandle.h"
#include "engine/render/params/RenderRef.h"
#include "engine/render/renderer/RendererEngineObjects.h"
#include "engine/render/renderer/RendererHandle.h"
#include "engine/render/renderer/RendererPost.h"
#include "engine/render/renderer/RendererRenderSide.h"
#include "engine/render/targets/RenderTargetSet.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

constexpr uint32_t kRefusedColour = 0xffff7f00u;

// The game module's file names stay inside the user folder.
bool AcceptFileName(const char* what, const char* fileName) {
  if (IsUserFileName(fileName)) return true;
  // A null name ends up here as well, and %s must not be given a null pointer, so a placeholder
  // word is printed for it.
  GetConsoleRepository().Print(kRefusedColour, 0,
                               "[render] %s refused: \"%s\" is not a file in the user folder\n", what,
                               fileName != nullptr ? fileName : "(null)");
  return false;
}

// A bare array cannot be passed by value as a function argument, so the three floats travel inside
// a struct.
struct ViewPoint {
  float xyz[3];
};

// The flag, not the values, says whether there is a view point: a point at (0, 0, 0) is a valid
// one and must not be taken for none. The pointer handed on is to this routine's own parameter, so
// it is good only until the call returns.
void RunSceneView(RenderSceneParams params, bool hasViewPoint, ViewPoint point) {
  GetRendererRenderSide().RenderSceneView(nullptr, 0, hasViewPoint ? point.xyz : nullptr, params);
}

// Reads exactly count pointers, so the poster must have appended one per object. An entry may be
// null, as the poster keeps the place of an object that has no render handle. The vector owns the
// list only for the length of the render call.
void RunObjectSceneView(CRenderCommandQueue& ring, uint32_t count, RenderSceneParams params) {
  std::vector<CSceneObject*> objects(count);
  for (uint32_t i = 0; i < count; ++i) objects[i] = ReadInline<CSceneObject*>(ring);
  GetRendererRenderSide().RenderSceneView(objects.data(), count, nullptr, params);
}

// Posts the object-list render with one inline word per object. A list too long for one command
// is refused whole by the ring; the game hears of it here, as nothing else would tell it.
template <typename Source, typename SceneOf>
void PostObjectSceneView(Source const* items, uint32_t count, const RenderSceneParams& params,
                         SceneOf sceneOf) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  bool built = ring.PostCall(&RunObjectSceneView, count, params);
  // Stops at the first append that fails. The record already promises count words, so a shorter
  // list must not be read as a complete one, and built carries the failure to the check below.
  for (uint32_t i = 0; i < count && built; ++i) {
    // A null answer is appended like any other. Skipping it would leave fewer words than count,
    // and the routine would read past the end of the list.
    CSceneObject* object = sceneOf(items[i]);
    built = ring.AppendBytes(&object, sizeof object) != nullptr;
  }
  // Kick stands first in the condition so that it is called even after a failed append; with the
  // operands swapped, a false built would skip it.
  if (!ring.Kick() || !built) {
    GetConsoleRepository().Print(
        kRefusedColour, 0, "[render] object list render refused: %u objects do not fit one render command\n",
        count);
  }
}

// The inline values are read in separate statements because C++ does not fix the order in which a
// call's arguments are evaluated. Read inside the call below, nearZ and farZ could change places.
void RunCubeMapCapture(CRenderCommandQueue& ring, double time, Vec3 position, uint32_t faceSize) {
  const float nearZ = ReadInline<float>(ring);
  const float farZ = ReadInline<float>(ring);
  const RenderSceneParams params = ReadInline<RenderSceneParams>(ring);
  const char* name = ring.ReadString();
  GetRendererRenderSide().CaptureCubeMapToFile(time, position, faceSize, nearZ, farZ, params, name);
}

// Only axisX comes in the record; axisY and axisZ are the first two inline values. The three
// uint32_t reads after them look alike to the compiler, so only their order tells faceSize, size
// and samples apart.
void RunSphereMapCapture(CRenderCommandQueue& ring, double time, Vec3 position, Vec3 axisX) {
  const Vec3 axisY = ReadInline<Vec3>(ring);
  const Vec3 axisZ = ReadInline<Vec3>(ring);
  const uint32_t faceSize = ReadInline<uint32_t>(ring);
  const uint32_t size = ReadInline<uint32_t>(ring);
  const uint32_t samples = ReadInline<uint32_t>(ring);
  const float nearZ = ReadInline<float>(ring);
  const float farZ = ReadInline<float>(ring);
  const RenderSceneParams params = ReadInline<RenderSceneParams>(ring);
  const char* name = ring.ReadString();
  GetRendererRenderSide().CaptureSphereMapToFile(time, position, axisX, axisY, axisZ, faceSize, size, samples,
                                                 nearZ, farZ, params, name);
}

// Both field of view angles come in the record, so the inline part starts at nearZ. The scene
// parameters sit between farZ and supersampling, not at the end as in the two captures above.
void RunTiledViewCapture(CRenderCommandQueue& ring, double time, RigidTransform camera, float fovX,
                         float fovY) {
  const float nearZ = ReadInline<float>(ring);
  const float farZ = ReadInline<float>(ring);
  const RenderSceneParams params = ReadInline<RenderSceneParams>(ring);
  const uint32_t supersampling = ReadInline<uint32_t>(ring);
  const uint32_t guardBorder = ReadInline<uint32_t>(ring);
  const uint32_t width = ReadInline<uint32_t>(ring);
  const uint32_t height = ReadInline<uint32_t>(ring);
  const char* name = ring.ReadString();
  GetRendererRenderSide().CaptureTiledViewToFile(time, camera, fovX, fovY, nearZ, farZ, params, supersampling,
                                                 guardBorder, width, height, name);
}

// The record ends with nearZ, so its partner farZ is the first inline value. The half sizes follow
// the scene parameters and come before the pixel sizes, in the order SaveViewCapture appends them.
void RunOrthoViewCapture(CRenderCommandQueue& ring, double time, RigidTransform camera, float nearZ) {
  const float farZ = ReadInline<float>(ring);
  const RenderSceneParams params = ReadInline<RenderSceneParams>(ring);
  const float halfWidth = ReadInline<float>(ring);
  const float halfHeight = ReadInline<float>(ring);
  const uint32_t width = ReadInline<uint32_t>(ring);
  const uint32_t height = ReadInline<uint32_t>(ring);
  const char* name = ring.ReadString();
  GetRendererRenderSide().CaptureOrthoViewToFile(time, camera, nearZ, farZ, params, halfWidth, halfHeight,
                                                 width, height, name);
}

// Packs the three grid counts into one argument of the bake's record.
struct GridSize {
  uint32_t x, y, z;
};

// The grid is taken apart again here, as the render side wants three separate counts. A field
// added to the bake has to be read at the same place where CRendererHandle::BakeStaticLightVolume
// appends it.
void RunBake(CRenderCommandQueue& ring, RigidTransform volume, Vec3 halfExtents, GridSize grid) {
  const uint32_t faceSize = ReadInline<uint32_t>(ring);
  const float nearZ = ReadInline<float>(ring);
  const float farZ = ReadInline<float>(ring);
  const RenderSceneParams params = ReadInline<RenderSceneParams>(ring);
  const char* name = ring.ReadString();
  GetRendererRenderSide().BakeStaticLightVolume(volume, halfExtents, grid.x, grid.y, grid.z, faceSize, nearZ,
                                                farZ, params, name);
}

// The set arrives in a TRenderRef and is unwrapped just for the save; the file name is the only
// inline item.
void RunSaveTargetSet(CRenderCommandQueue& ring, TRenderRef<CRenderTargetSet> set) {
  GetRendererRenderSide().SaveTargetSetToFile(ring.ReadString(), set.Get());
}

void RunSaveFrontBuffer(CRenderCommandQueue& ring) {
  GetRendererRenderSide().SaveFrontBufferToFile(ring.ReadString());
}

}  // namespace

// Judges the text alone and never asks the file system, so a name that passes need not exist.
// "shots/a.tga" passes; "/a.tga", "C:a.tga" and "shots/../a.tga" do not.
bool IsUserFileName(const char* name) {
  // The null test has to come first, as the second test reads the first character.
  if (name == nullptr || name[0] == '\0') return false;
  // Longer than any path the file system takes: the ring would refuse the name after the caller
  // was told the capture was on its way.
  if (std::strlen(name) >= kMaxUserFileNameLength) return false;
  if (name[0] == '/' || name[0] == '\\') return false;
  // A drive prefix ("C:") or any other colon has no place in a name inside the user folder.
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c == ':') return false;
  }
  // No ".." component, whichever separator delimits it.
  const char* start = name;
  // The loop has no end condition because the terminator closes a component too: in "a/.." the
  // last two dots are checked when c stands on the final zero, and only then does the loop break.
  for (const char* c = name;; ++c) {
    if (*c == '/' || *c == '\\' || *c == '\0') {
      // Refuses only a component made of exactly two dots. In "a/../b" the second slash is at
      // index 4 and start is at 2, so the length is 2 and the name is refused; "a..b" is one
      // component of length 4 and passes.
      if (c - start == 2 && start[0] == '.' && start[1] == '.') return false;
      if (*c == '\0') break;
      // The next component begins after the separator. Two separators in a row give an empty
      // component of length 0, which the check lets through.
      start = c + 1;
    }
  }
  return true;
}

// Copies the view point before posting, so the caller's array need not outlive this call. The
// answer is true whatever the render side returns, since that result is not brought back.
bool CRendererHandle::CRenderScene(const RenderSceneParams& params, const float* viewPoint) {
  ViewPoint point{};
  if (viewPoint != nullptr) point = ViewPoint{{viewPoint[0], viewPoint[1], viewPoint[2]}};
  PostToRenderer(&RunSceneView, params, viewPoint != nullptr, point);
  return true;
}

bool CRendererHandle::RenderObjectList(CEngineObject* const* objects, uint32_t count,
                                       const RenderSceneParams& params) {
  // An empty list must not be posted: an empty vector may give a null pointer, and null with a
  // count of 0 asks the render side for the whole scene.
  if (objects == nullptr || count == 0) return false;
  // This function runs while the command is being built, on the posting thread, so the engine
  // objects are looked up here and only scene object pointers cross to the render thread.
  PostObjectSceneView(objects, count, params, [](CEngineObject* object) -> CSceneObject* {
    CSceneRenderableHandle* handle = object != nullptr ? GetEngineObjectRenderHandle(*object) : nullptr;
    return handle != nullptr ? &handle->GetSceneObject() : nullptr;
  });
  // The render was posted; the answer has always been false.
  return false;
}

// The same render as RenderObjectList for a caller that already has the handles, so the lookup
// from engine objects falls away. A null handle keeps its place in the list as a null scene
// object.
bool CRendererHandle::RenderObjectArray(CSceneRenderableHandle* const* handles, uint32_t count,
                                        const RenderSceneParams& params) {
  if (handles == nullptr || count == 0) return false;
  PostObjectSceneView(handles, count, params, [](CSceneRenderableHandle* handle) -> CSceneObject* {
    return handle != nullptr ? &handle->GetSceneObject() : nullptr;
  });
  // False after posting as well, as in RenderObjectList, so the answer does not tell a posted list
  // from an empty one.
  return false;
}

// False means the file name was refused and nothing was posted. True does not mean that a file was
// written: the render side's own answer stays in RunCubeMapCapture.
bool CRendererHandle::SaveCubeMapCapture(double time, const Vec3& position, uint32_t faceSize, float nearZ,
                                         float farZ, const RenderSceneParams& params, const char* fileName) {
  if (!AcceptFileName("cube map capture", fileName)) return false;
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  // These arguments must match the routine's parameters after the ring, and the appended values
  // its reads, in type as well as order: AppendInline takes its type from the argument, while
  // ReadInline is told its type by hand.
  ring.PostCall(&RunCubeMapCapture, time, position, faceSize);
  AppendInline(ring, nearZ);
  AppendInline(ring, farZ);
  AppendInline(ring, params);
  ring.QueueString(fileName);
  ring.Kick();
  return true;
}

bool CRendererHandle::SaveFilteredCubeMapCapture(double time, const Vec3& position, const Vec3& axisX,
                                                 const Vec3& axisY, const Vec3& axisZ, uint32_t faceSize,
                                                 uint32_t size, uint32_t samplesPerAxis, float nearZ,
                                                 float farZ, const RenderSceneParams& params,
                                                 const char* fileName) {
  if (!AcceptFileName("sphere map capture", fileName)) return false;
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  // The record holds the first axis only, so the other two have to be the first values appended.
  ring.PostCall(&RunSphereMapCapture, time, position, axisX);
  AppendInline(ring, axisY);
  AppendInline(ring, axisZ);
  AppendInline(ring, faceSize);
  AppendInline(ring, size);
  AppendInline(ring, samplesPerAxis);
  AppendInline(ring, nearZ);
  AppendInline(ring, farZ);
  AppendInline(ring, params);
  ring.QueueString(fileName);
  ring.Kick();
  return true;
}

bool CRendererHandle::SaveTiledViewCapture(double time, const RigidTransform& camera, float fovX, float fovY,
                                           float nearZ, float farZ, const RenderSceneParams& params,
                                           uint32_t supersampling, uint32_t guardBorder, uint32_t width,
                                           uint32_t height, const char* fileName) {
  if (!AcceptFileName("tiled view capture", fileName)) return false;
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  ring.PostCall(&RunTiledViewCapture, time, camera, fovX, fovY);
  AppendInline(ring, nearZ);
  AppendInline(ring, farZ);
  // Keeps the place that RunTiledViewCapture expects, ahead of the four integers; moving it on one
  // side alone would make every later read start at the wrong bytes.
  AppendInline(ring, params);
  AppendInline(ring, supersampling);
  AppendInline(ring, guardBorder);
  AppendInline(ring, width);
  AppendInline(ring, height);
  ring.QueueString(fileName);
  ring.Kick();
  return true;
}

bool CRendererHandle::SaveViewCapture(double time, const RigidTransform& camera, float nearZ, float farZ,
                                      const RenderSceneParams& params, float halfWidth, float halfHeight,
                                      uint32_t width, uint32_t height, const char* fileName) {
  if (!AcceptFileName("view capture", fileName)) return false;
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  // farZ is left out of the record and leads the inline values, unlike in the other captures,
  // where both depths are inline.
  ring.PostCall(&RunOrthoViewCapture, time, camera, nearZ);
  AppendInline(ring, farZ);
  AppendInline(ring, params);
  AppendInline(ring, halfWidth);
  AppendInline(ring, halfHeight);
  AppendInline(ring, width);
  AppendInline(ring, height);
  ring.QueueString(fileName);
  ring.Kick();
  return true;
}

bool CRendererHandle::SaveScreenshot(const char* fileName, CRenderTargetSet* set) {
  if (!AcceptFileName("screenshot", fileName)) return false;
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  // A set given by the caller is saved itself; null selects the front buffer. The two routines
  // take different records, but both read the name as their first inline item, so the lines after
  // the branch serve either one.
  if (set != nullptr) {
    ring.PostCall(&RunSaveTargetSet, TRenderRef<CRenderTargetSet>(set));
  } else {
    ring.PostCall(&RunSaveFrontBuffer);
  }
  ring.QueueString(fileName);
  ring.Kick();
  return true;
}

bool CRendererHandle::BakeStaticLightVolume(const RigidTransform& volume, const Vec3& halfExtents,
                                            uint32_t gridX, uint32_t gridY, uint32_t gridZ, uint32_t faceSize,
                                            float nearZ, float farZ, const RenderSceneParams& params,
                                            const char* fileName) {
  if (!AcceptFileName("light volume bake", fileName)) return false;
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  // The record takes the volume, its half extents and the packed grid; the face size, the depths
  // and the scene parameters follow inline.
  ring.PostCall(&RunBake, volume, halfExtents, GridSize{gridX, gridY, gridZ});
  AppendInline(ring, faceSize);
  AppendInline(ring, nearZ);
  AppendInline(ring, farZ);
  AppendInline(ring, params);
  ring.QueueString(fileName);
  ring.Kick();
  return true;
}

}  // namespace qv
