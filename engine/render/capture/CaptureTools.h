// The capture tools: write images of the screen or of the scene to files in the user folder. A
// screenshot of the front buffer, the colour of a render-target set, an orthographic view, a large
// perspective view drawn in supersampled tiles, a cube map and a sphere map taken at a point.
//
// Who calls them: the renderer's render side runs them as the bodies of the renderer's capture
// commands (RendererRenderSide.cpp), with the device's render step; tests pass their own step.
//
// Contract
// - Names: a name whose extension is not BMP, JPG, TGA, PNG or DDS (any case) is refused by the
//   tools that write the name's type (the two screen savers and the orthographic capture); the
//   tiled, cube and sphere captures always write DDS. A name that leaves the user folder (a ".."
//   component, a drive prefix, a network path) is refused by all. Refused names draw nothing.
// - The four scene captures need the step in state 1 (device ready, outside any frame); they run
//   their own frames (CaptureViews.h) and refuse, drawing nothing, in any other state or for
//   sizes they cannot draw (tiles n < 1 or t < 2e + 2, faces under 2 texels, sub-samples c < 1,
//   a width, height or size of 0).
// - The front buffer is the back buffer's image as of the last present. Headless (no display)
//   counts as full screen; in a window the window must lie inside its display's bounds.
// - Every failure answers false after ending the frame state the tool opened and releasing what it
//   made; the image writers leave no file behind (ImageFiles.h).
//
// Threads: render thread only; each tool blocks it for its whole duration.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/math/Transform.h"
#include "engine/render/capture/CaptureRenderStep.h"
#include "engine/render/imagefiles/ImageFiles.h"
#include "engine/render/renderer/RenderSceneParams.h"

namespace qv {

class CRenderTargetSet;

// False for a name that leaves the user folder; with `type`, also for one whose extension is not
// in the type table (the type is written otherwise).
bool CheckCaptureFileName(const char* fileName, ImageFileType* type);

bool SaveFrontBufferToFile(const char* fileName);
// The read part of SaveFrontBufferToFile: the last presented image, back-buffer sized, copied into a
// system-memory surface and handed to `use` locked (rows of B, G, R, A bytes top first, `pitch`
// apart) for the call's duration. False without a device, on a device failure, or when `use`
// answers false.
using FrontBufferUse =
    std::function<bool(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t pitch)>;
bool UseFrontBufferPixels(const FrontBufferUse& use);
bool SaveTargetSetToFile(const char* fileName, CRenderTargetSet* set);

bool CaptureOrthoViewToFile(ICaptureRenderStep& step, double time, const RigidTransform& camera, float nearZ,
                            float farZ, const RenderSceneParams& params, float halfWidth, float halfHeight,
                            uint32_t width, uint32_t height, const char* fileName);
bool CaptureTiledViewToFile(ICaptureRenderStep& step, double time, const RigidTransform& camera, float fovX,
                            float fovY, float nearZ, float farZ, const RenderSceneParams& params,
                            uint32_t supersampling, uint32_t guardBorder, uint32_t width, uint32_t height,
                            const char* fileName);
bool CaptureCubeMapToFile(ICaptureRenderStep& step, double time, const Vec3& position, uint32_t faceSize,
                          float nearZ, float farZ, const RenderSceneParams& params, const char* fileName);
bool CaptureSphereMapToFile(ICaptureRenderStep& step, double time, const Vec3& position, const Vec3& axisX,
                            const Vec3& axisY, const Vec3& axisZ, uint32_t faceSize, uint32_t size,
                            uint32_t samplesPerAxis, float nearZ, float farZ, const RenderSceneParams& params,
                            const char* fileName);

}  // namespace qv
