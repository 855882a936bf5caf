/*
 * Draws scene views through a capture step, reads the pixels back and arranges them as a flat
 * picture, a tiled picture, cube faces or a sphere map. A drawing function first checks its
 * arguments, then takes a target hold, creates the target and its output, and nests its calls as
 * frame, target, view. A failure inside a frame goes through Fail, which closes what is open
 * before the hold gives the target back. The sphere map needs no step: it reads a finished cube
 * through SampleCube.
 */
#include "engine/render/capture/CaptureViews.h"

#include <algorithm>
#include <cmath>

#include "engine/render/capture/AxesRotation.h"
#include "engine/render/capture/CubeSampling.h"
#include "engine/render/capture/TilePlan.h"
#include "engine/render/image/TextureImage.h"

namespace qv {

namespace {

// Gives the step's target back however the capture ends.
class CTargetHold {
 public:
  // The hold is made before CreateTarget is called, so ReleaseTarget also runs when the creation
  // fails, and a step has to accept that.
  explicit CTargetHold(ICaptureRenderStep& step) : step_(step) {}
  ~CTargetHold() { step_.ReleaseTarget(); }
  CTargetHold(const CTargetHold&) = delete;
  // A copy would release the same target twice.
  CTargetHold& operator=(const CTargetHold&) = delete;

 private:
  ICaptureRenderStep& step_;
};

// Ends what the failed capture left open; always false.
bool Fail(ICaptureRenderStep& step) {
  // This runs while the caller's CTargetHold is still alive, so the brackets are closed before the
  // target is released.
  CloseCaptureBrackets(step);
  return false;
}

bool IsReady(const ICaptureRenderStep& step) { return step.GetState() == RenderMachineState::kDeviceReady; }

PixelRect WholeTarget(uint32_t width, uint32_t height) {
  return PixelRect{0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height)};
}

// One view drawn into the bound target: view, scene, end of the view.
bool DrawView(ICaptureRenderStep& step, const CaptureView& view, const RenderSceneParams& params) {
  // The chain stops at the first failure and may leave the view open, so callers must follow a
  // false answer with Fail.
  return step.SetView(view) && step.DrawScene(params) && step.EndView();
}

// Averages the n x n target pixels of each output pixel of the tile's inner block into the image.
void AccumulateTile(const std::vector<uint8_t>& target, const TilePlan& plan, uint32_t x0, uint32_t y0,
                    uint32_t columns, uint32_t rows, uint8_t* image, uint32_t imageRowBytes) {
  // The plan's border counts output pixels, so it is scaled by n to reach target pixels. With n =
  // 4 and a border of 8, output column 0 of the block averages target columns 32 to 35. Nothing
  // here checks the image's bounds: the caller's rows and columns must already be cut to what is
  // left of the image.
  const uint32_t n = plan.supersampling;
  const size_t targetRowBytes = size_t{plan.targetEdge} * 4;
  const uint32_t area = n * n;
  for (uint32_t row = 0; row < rows; ++row) {
    uint8_t* out = image + size_t{y0 + row} * imageRowBytes + size_t{x0} * 4;
    const size_t sourceRow = size_t{plan.border + row} * n;
    for (uint32_t column = 0; column < columns; ++column, out += 4) {
      const size_t sourceColumn = size_t{plan.border + column} * n;
      // 32 bits hold a channel's sum for n up to 4104, since 4104 x 4104 x 255 is still below
      // 2^32.
      uint32_t sums[3] = {0, 0, 0};
      for (uint32_t l = 0; l < n; ++l) {
        const uint8_t* source = target.data() + (sourceRow + l) * targetRowBytes + sourceColumn * 4;
        for (uint32_t k = 0; k < n; ++k, source += 4) {
          sums[0] += source[0];
          sums[1] += source[1];
          sums[2] += source[2];
        }
      }
      // An average of bytes never exceeds 255.
      for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(sums[c] / area);
      // The target's own alpha is ignored and the output is made opaque.
      out[3] = 255;
    }
  }
}

}  // namespace

bool CaptureOrthoView(ICaptureRenderStep& step, double time, const RigidTransform& camera, float nearZ,
                      float farZ, const RenderSceneParams& params, float halfWidth, float halfHeight,
                      uint32_t width, uint32_t height, std::vector<uint8_t>& pixels) {
  // This test stands before the hold, so a refused call does not even release a target.
  if (!IsReady(step) || width == 0 || height == 0) return false;
  CTargetHold hold(step);
  if (!step.CreateTarget(width, height, kCaptureTargetFlags)) return false;
  // Widening to size_t before multiplying keeps a large picture's byte count from wrapping in 32
  // bits.
  pixels.assign(size_t{width} * height * 4, 0);
  CaptureView view;
  view.camera = camera;
  view.size = ViewPair{halfWidth, halfHeight};
  view.rect = WholeTarget(width, height);
  view.mode = ViewMode::kOrthographic;
  view.nearZ = nearZ;
  view.farZ = farZ;
  if (!step.BeginFrame(time) || !step.BindTarget() || !DrawView(step, view, params) || !step.EndTarget() ||
      !step.EndFrame()) {
    return Fail(step);
  }
  // The frame is already closed, so a failed read needs no Fail; the hold releases the target
  // after this call has run.
  return step.ReadBack(pixels.data(), width * 4);
}

bool CaptureTiledView(ICaptureRenderStep& step, double time, const RigidTransform& camera, float fovX,
                      float fovY, float nearZ, float farZ, const RenderSceneParams& params,
                      uint32_t supersampling, uint32_t guardBorder, uint32_t width, uint32_t height,
                      CTextureImage& image) {
  TilePlan plan;
  if (!IsReady(step) || width == 0 || height == 0 || !MakeTilePlan(supersampling, guardBorder, &plan))
    return false;
  CTargetHold hold(step);
  if (!step.CreateTarget(plan.targetEdge, plan.targetEdge, kTiledCaptureTargetFlags)) return false;
  if (!image.Create2D(GetDefaultPixelFormat(), width, height, 1)) return false;
  uint32_t imageWidth = 0;
  uint32_t imageHeight = 0;
  uint32_t imageRowBytes = 0;
  void* imagePixels = nullptr;
  if (!image.GetLevel(0, 0, &imageWidth, &imageHeight, &imageRowBytes, &imagePixels)) return false;
  // One buffer serves each tile in turn; its contents are averaged into the image before the next
  // read overwrites them.
  std::vector<uint8_t> target(size_t{plan.targetEdge} * plan.targetEdge * 4);

  // Per output pixel the view plane at distance 1 advances sx across and sy down; a tile's view is
  // the t x t output pixels around its inner block, shifted off the centre to that block.
  const double tx = std::tan(static_cast<double>(fovX) / 2.0);
  const double ty = std::tan(static_cast<double>(fovY) / 2.0);
  // A 90 degree fovX gives tx = 1, so 1000 output pixels across make sx = 0.002.
  const double sx = 2.0 * tx / width;
  const double sy = 2.0 * ty / height;
  // Dividing by 2.0 keeps the half pixel when the inner edge is odd.
  const double halfInner = plan.inner / 2.0;
  CaptureView view;
  view.camera = camera;
  // The view spans the whole tile with its guard border, not just the inner block that is kept, so
  // the scale per pixel matches the full picture. With sx = 0.002, a tile of 256 pixels has a half
  // width of 0.256.
  view.size = ViewPair{static_cast<float>(plan.tile * sx / 2.0), static_cast<float>(plan.tile * sy / 2.0)};
  view.rect = WholeTarget(plan.targetEdge, plan.targetEdge);
  view.mode = ViewMode::kPerspective;
  view.nearZ = nearZ;
  view.farZ = farZ;

  // Starts advance by the inner edge, so the kept blocks meet without overlap while the borders
  // around them overlap. The last tile in a row is drawn at full size even if few of its columns
  // are used: for width 1000 and inner 240 the starts are 0, 240, 480, 720 and 960, and the last
  // has 40 columns left.
  for (uint32_t y0 = 0; y0 < height; y0 += plan.inner) {
    for (uint32_t x0 = 0; x0 < width; x0 += plan.inner) {
      // The offset is the centre of the inner block on the view plane. With tx = 1, sx = 0.002 and
      // inner 240, the first tile sits at -1 + 0.002 x 120 = -0.76 and the second at -0.28. The
      // vertical sign is reversed because rows run down while the plane's y runs up.
      view.offset = ViewPair{static_cast<float>(-tx + sx * (x0 + halfInner)),
                             static_cast<float>(ty - sy * (y0 + halfInner))};
      // Each tile is a frame of its own, but all are given the same time, so that moving things
      // line up across tile edges.
      if (!step.BeginFrame(time) || !step.BindTarget() || !DrawView(step, view, params) ||
          !step.EndTarget() || !step.EndFrame()) {
        return Fail(step);
      }
      if (!step.ReadBack(target.data(), plan.targetEdge * 4)) return false;
      AccumulateTile(target, plan, x0, y0, TileSpan(width, plan.inner, x0), TileSpan(height, plan.inner, y0),
                     static_cast<uint8_t*>(imagePixels), imageRowBytes);
      // If the image is narrower than a block, the unsigned difference wraps to a huge number and
      // the break is not taken; the loop condition then ends the row after its single tile.
      if (x0 > width - plan.inner) break;  // the next start would wrap around
    }
    if (y0 > height - plan.inner) break;
  }
  return true;
}

void GetCubeFaceAxes(uint32_t face, Vec3* direction, Vec3* up) {
  // The two Y faces look along the Y axis, so they need an up vector from the Z axis instead. The
  // ups must agree with the v direction in FindCubeFacePoint, or sampled faces would come out
  // turned: on +Y, v grows with z, so up is -Z. Face numbers from 6 on wrap around.
  static const Vec3 kDirections[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  static const Vec3 kUps[6] = {{0, 1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  *direction = kDirections[face % 6];
  *up = kUps[face % 6];
}

bool CaptureCubeFaces(ICaptureRenderStep& step, double time, const Vec3& position, uint32_t faceSize,
                      float nearZ, float farZ, const RenderSceneParams& params, uint32_t mipCount,
                      CTextureImage& cube) {
  if (!IsReady(step) || faceSize < 2) return false;
  CTargetHold hold(step);
  if (!step.CreateTarget(faceSize, faceSize, kCaptureTargetFlags)) return false;
  // No frame is open yet, so a plain false is enough here; from BeginFrame on, failures go through
  // Fail.
  if (!cube.CreateCube(GetDefaultPixelFormat(), faceSize, mipCount)) return false;
  if (!step.BeginFrame(time)) return Fail(step);
  for (uint32_t face = 0; face < 6; ++face) {
    Vec3 direction;
    Vec3 up;
    GetCubeFaceAxes(face, &direction, &up);
    const RigidTransform camera(position, MakeRotationFromAxes(direction, up));
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowBytes = 0;
    void* pixels = nullptr;
    if (!cube.GetLevel(face, 0, &width, &height, &rowBytes, &pixels)) return Fail(step);
    // The faces share one target, so each must be read back before the next face is drawn over it,
    // which happens inside the still open frame.
    if (!step.BindTarget() || !DrawView(step, MakeFaceView(camera, faceSize, nearZ, farZ), params) ||
        !step.EndTarget() || !step.ReadBack(static_cast<uint8_t*>(pixels), rowBytes)) {
      return Fail(step);
    }
  }
  return step.EndFrame() || Fail(step);
}

bool MakeSphereMap(const CTextureImage& cube, const Vec3& axisX, const Vec3& axisY, const Vec3& axisZ,
                   uint32_t size, uint32_t samplesPerAxis, CTextureImage& sphere) {
  if (size == 0 || samplesPerAxis < 1 || cube.GetKind() != TextureImageKind::kCube) return false;
  if (!sphere.Create2D(GetDefaultPixelFormat(), size, size, 0)) return false;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t rowBytes = 0;
  void* data = nullptr;
  if (!sphere.GetLevel(0, 0, &width, &height, &rowBytes, &data)) return false;
  const uint32_t c = samplesPerAxis;
  // This is the spacing of the samples over -1 to 1. For size 256 and c = 2 it is 1/256, so x runs
  // from -1 to 0.99609375.
  const double step = 2.0 / (static_cast<double>(size) * c);
  // The 64-bit product keeps c x c from wrapping for c of 65536 and above.
  const float weight = 1.0f / static_cast<float>(uint64_t{c} * c);
  for (uint32_t row = 0; row < size; ++row) {
    uint8_t* out = static_cast<uint8_t*>(data) + size_t{row} * rowBytes;
    for (uint32_t column = 0; column < size; ++column, out += 4) {
      float sum[4] = {0, 0, 0, 0};
      for (uint32_t l = 0; l < c; ++l) {
        const float y = static_cast<float>(step * (static_cast<double>(row) * c + l) - 1.0);
        for (uint32_t k = 0; k < c; ++k) {
          const float x = static_cast<float>(step * (static_cast<double>(column) * c + k) - 1.0);
          // Outside the unit circle the root's argument is negative, so z is held at 0. The corner
          // at x = y = -1 then reads the cube along the normalised diagonal of the X and Y axes,
          // and the corners get colours rather than NaN.
          const float z = std::sqrt(std::max(0.0f, 1.0f - x * x - y * y));
          Vec3 direction = x * axisX + y * axisY + z * axisZ;
          direction.Normalize();
          float sample[4];
          if (!SampleCube(cube, direction, sample)) return false;
          for (int i = 0; i < 4; ++i) sum[i] += sample[i];
        }
      }
      for (int i = 0; i < 4; ++i) {
        // The weighted sum can land slightly above 1 through float rounding, and the clamp keeps
        // the byte conversion in range.
        const float value = std::clamp(sum[i] * weight, 0.0f, 1.0f);
        out[i] = static_cast<uint8_t>(value * 255.0f + 0.5f);
      }
    }
  }
  return true;
}

}  // namespace qv
