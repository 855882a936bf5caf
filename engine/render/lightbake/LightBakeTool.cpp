// The light-bake tool's slots: a lightmap grid and a render target per state, an orthographic view
// onto each sampled polygon splatted into the grid, and the grid written as a DDS user file.
#include <exception>
#include <memory>
#include <new>
#include <vector>

#include "engine/render/capture/AxesRotation.h"
#include "engine/render/image/TextureImage.h"
#include "engine/render/imagefiles/ImageFiles.h"
#include "engine/render/lightbake/BakeMath.h"
#include "engine/render/lightbake/LightBake.h"
#include "engine/resource/gamenames/GameNames.h"

namespace qv {

// Everything one lightmap needs between Create and Destroy. Sample reuses the pixels buffer, which
// Create sizes for renderSize x renderSize texels of 4 bytes, and adds to the grid, which Write
// empties.
struct LightBakeState {
  std::unique_ptr<ICaptureRenderStep> step;
  float table[256] = {};
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t renderSize = 0;
  LightMapGrid grid;
  std::vector<uint8_t> pixels;
};

CStaticLightVolumeBaker::CStaticLightVolumeBaker(CaptureStepMaker makeStep) : makeStep_(std::move(makeStep)) {
  // With the default put in here, Create can call makeStep_ without testing it.
  if (!makeStep_) makeStep_ = [] { return std::make_unique<CDeviceCaptureRenderStep>(); };
}

LightBakeState* CStaticLightVolumeBaker::Create(uint32_t width, uint32_t height, uint32_t renderSize) {
  if (width < 2 || height < 2 || renderSize < 2) return nullptr;
  if (width > kLightBakeMaxSide || height > kLightBakeMaxSide || renderSize > kLightBakeMaxSide)
    return nullptr;
  // The unique_ptr owns the state until the release at the end, so every early return frees
  // whatever was made so far.
  std::unique_ptr<LightBakeState> state(new (std::nothrow) LightBakeState);
  if (state == nullptr) return nullptr;
  MakeGammaTable(state->table, kLightMapInputPower);
  state->width = width;
  state->height = height;
  state->renderSize = renderSize;
  if (!state->grid.Create(width, height)) return nullptr;
  try {
    // The product is taken in size_t; at the largest side, 16384, the buffer is 1 GiB.
    state->pixels.resize(static_cast<size_t>(renderSize) * renderSize * 4);
  } catch (const std::exception&) {
    return nullptr;
  }
  // Each state gets a step of its own, and with it a target of its own render size.
  state->step = makeStep_();
  if (state->step == nullptr || !state->step->CreateTarget(renderSize, renderSize, kLightBakeTargetFlags)) {
    return nullptr;
  }
  return state.release();
}

void CStaticLightVolumeBaker::Sample(LightBakeState* state, const RenderSceneParams& params, float distance,
                                     float nearZ, float farZ, uint32_t vertexCount,
                                     const LightBakeVertex* vertices) {
  if (state == nullptr || vertices == nullptr || vertexCount < 3) return;
  // Inside a frame the brackets are someone else's: drawing would fail, and closing them on the
  // way out would end that frame.
  if (state->step->GetState() != RenderMachineState::kDeviceReady) return;
  // The polygon's plane fixes the view: looking direction, up vector, position and the half
  // extents that frame the polygon. The same camera and extents serve the drawing and the splat
  // below.
  const PolygonPlane plane = ComputeNewellPlane(vertices, vertexCount);
  const PolygonView polygon = ComputePolygonView(vertices, vertexCount, plane, distance);
  const RigidTransform camera(polygon.position, MakeRotationFromAxes(polygon.lookDirection, polygon.up));

  // The caller's parameters are const, so motion blur is switched off in a copy.
  RenderSceneParams sceneParams = params;
  sceneParams.cameraMotionBlur = 0;
  CaptureView view;
  view.camera = camera;
  view.size = ViewPair{polygon.halfExtent1, polygon.halfExtent2};
  view.rect =
      PixelRect{0, 0, static_cast<int32_t>(state->renderSize), static_cast<int32_t>(state->renderSize)};
  view.mode = ViewMode::kOrthographic;
  // Both planes move by the same distance, so the depth range keeps its length: 0.5 and 100 with
  // distance 10 become -9.5 and 90. A negative near plane is possible because the view is
  // orthographic; a perspective one could not take it.
  view.nearZ = nearZ - distance;
  view.farZ = farZ - distance;

  ICaptureRenderStep& step = *state->step;
  // The && chain stops at the first step that fails, and its order matters: the view closes before
  // the target, and the pixels are read after the target ends but before the frame does.
  const bool drawn = step.BeginFrame(0.0) && step.BindTarget() && step.SetView(view) &&
                     step.DrawScene(sceneParams) && step.EndView() && step.EndTarget() &&
                     step.ReadBack(state->pixels.data(), state->renderSize * 4) && step.EndFrame();
  if (!drawn) {
    // This closes whatever the broken chain left open. Returning here also keeps half-drawn pixels
    // out of the grid.
    CloseCaptureBrackets(step);
    return;
  }
  // The splat must describe exactly the view that was drawn, or lightmap points would pick up the
  // wrong pixels. Hence the axes come from the camera's rotation, and size and rowBytes repeat
  // those of the read-back.
  SplatSource source;
  source.origin = camera.position;
  source.right = camera.rotation.GetAxisX();
  source.up = camera.rotation.GetAxisY();
  source.halfRight = polygon.halfExtent1;
  source.halfUp = polygon.halfExtent2;
  source.pixels = state->pixels.data();
  source.size = state->renderSize;
  source.rowBytes = state->renderSize * 4;
  // The table raises the bytes read to the power 2.2. The grid is not cleared here, so several
  // polygons can be sampled into one lightmap before Write.
  SplatReadBack(state->grid, source, vertices, vertexCount, state->table);
}

bool CStaticLightVolumeBaker::Write(LightBakeState* state, uint32_t dilationPasses, bool makeMips,
                                    const char* fileName) {
  // The name is checked before the dilation, so a refused name leaves the grid untouched.
  if (state == nullptr || fileName == nullptr || fileName[0] == '\0' || CheckGameName(fileName) == nullptr) {
    return false;
  }
  // The count is the caller's: once a pass fills nothing, the rest would change nothing either.
  uint32_t pass = 0;
  while (pass < dilationPasses && DilateLightMap(state->grid)) ++pass;
  CTextureImage image;
  const bool made = image.Create2D(GetDefaultPixelFormat(), state->width, state->height, makeMips ? 0 : 1);
  if (made) {
    uint32_t width = 0, height = 0, rowBytes = 0;
    void* data = nullptr;
    // Only level 0 is filled here. Its rows are stepped by the rowBytes the image reports, which
    // need not equal width * 4.
    image.GetLevel(0, 0, &width, &height, &rowBytes, &data);
    for (uint32_t y = 0; y < height; ++y) {
      uint8_t* row = static_cast<uint8_t*>(data) + static_cast<size_t>(y) * rowBytes;
      for (uint32_t x = 0; x < width; ++x) {
        // The output power is about 1 / 2.2, which undoes the power applied by the table in
        // Sample.
        const uint32_t pixel = LightMapPixel(state->grid.At(x, y), kLightMapOutputPower);
        // The lowest byte goes first whatever the machine's byte order: 0x80402010 is stored as
        // 10, 20, 40, 80 in hexadecimal.
        for (int b = 0; b < 4; ++b) row[x * 4 + b] = static_cast<uint8_t>(pixel >> (8 * b));
      }
    }
  }
  // A lightmap that could not be stored keeps its grid, so a later Write can try again.
  if (!made || !SaveImageToFile(image, makeMips, fileName)) return false;
  // The state stays usable after a successful Write, and the next lightmap starts from an empty
  // grid.
  state->grid.Clear();
  return true;
}

// The delete has to stand in this file, where LightBakeState is a complete type; elsewhere its
// members would not be destroyed. Deleting null does nothing.
void CStaticLightVolumeBaker::Destroy(LightBakeState* state) { delete state; }

}  // namespace qv
