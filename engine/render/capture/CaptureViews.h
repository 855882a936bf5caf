// The pixel work of the capture tools, apart from their files: an orthographic view, a tiled
// supersampled perspective view, the six faces of a cube taken at a point and a sphere map
// resampled from them. Each drawing function runs its own frames through a capture render step
// (CaptureRenderStep.h) and needs it in state 1 (device ready, outside any frame).
//
// Contract
// - A refused call (state not 1, a size of 0, tiles n < 1 or t < 2e + 2, faces under 2 texels,
//   sub-samples c < 1) answers false before the step is called: nothing is drawn.
// - Any step that fails ends the view, target and frame the function opened, gives the step's
//   target back and answers false; the output is then unspecified but owns no more than before.
// - Outputs are A8R8G8B8: bytes blue, green, red, alpha, rows top first.
//
// Threads: render thread (the step's thread); MakeSphereMap on any.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/math/Transform.h"
#include "engine/render/capture/CaptureRenderStep.h"
#include "engine/render/renderer/RenderSceneParams.h"

namespace qv {

class CTextureImage;

// Target-set flags of the captures: depth, scene buffers, resolvable colour, linear depth and
// ambient occlusion; the tiled capture adds the read-back copies.
inline constexpr uint32_t kCaptureTargetFlags = 595;
inline constexpr uint32_t kTiledCaptureTargetFlags = 603;

// One frame of an orthographic view (half sizes in world units) into a width x height target;
// `pixels` is resized to width x height x 4 bytes.
bool CaptureOrthoView(ICaptureRenderStep& step, double time, const RigidTransform& camera, float nearZ,
                      float farZ, const RenderSceneParams& params, float halfWidth, float halfHeight,
                      uint32_t width, uint32_t height, std::vector<uint8_t>& pixels);

// A width x height perspective view with the field-of-view angles (radians), drawn in tiles of the
// tile plan for supersampling n and guard border e (TilePlan.h), one frame per tile, into a
// one-level image. Each output pixel is the truncated average of its n x n target pixels, alpha
// 255.
bool CaptureTiledView(ICaptureRenderStep& step, double time, const RigidTransform& camera, float fovX,
                      float fovY, float nearZ, float farZ, const RenderSceneParams& params,
                      uint32_t supersampling, uint32_t guardBorder, uint32_t width, uint32_t height,
                      CTextureImage& image);

// The six 90-degree faces at a point, in one frame, into a cube image of the face size with
// `mipCount` levels (0: the full chain; only level 0 is drawn).
bool CaptureCubeFaces(ICaptureRenderStep& step, double time, const Vec3& position, uint32_t faceSize,
                      float nearZ, float farZ, const RenderSceneParams& params, uint32_t mipCount,
                      CTextureImage& cube);

// The view direction and up vector of cube face i (+X, -X, +Y, -Y, +Z, -Z).
void GetCubeFaceAxes(uint32_t face, Vec3* direction, Vec3* up);

// A size x size sphere map (full mip chain, only level 0 filled) of a cube image: output pixel
// (row, column) averages c x c samples of the cube in the directions X x + Y y + Z z (normalised)
// with x = 2 (column c + k) / (size c) - 1, y = 2 (row c + l) / (size c) - 1 and
// z = sqrt(max(0, 1 - x^2 - y^2)), stored as bytes (clamped, x 255 + 0.5). False for size 0,
// c < 1 or a cube SampleCube cannot read.
bool MakeSphereMap(const CTextureImage& cube, const Vec3& axisX, const Vec3& axisY, const Vec3& axisZ,
                   uint32_t size, uint32_t samplesPerAxis, CTextureImage& sphere);

}  // namespace qv
