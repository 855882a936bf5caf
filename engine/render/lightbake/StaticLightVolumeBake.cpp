// CStaticLightVolumeBaker::Bake: six views per grid point, each texel's light split over the six
// directions by its face texel record, the averages written as one record per point.
#include <array>
#include <exception>
#include <memory>
#include <vector>

#include "engine/render/capture/AxesRotation.h"
#include "engine/render/lightbake/BakeFaces.h"
#include "engine/render/lightbake/BakeMath.h"
#include "engine/render/lightbake/LightBake.h"
#include "engine/render/lightbake/SlvdFile.h"
#include "engine/render/post/PostSettings.h"
#include "engine/resource/gamenames/GameNames.h"

namespace qv {

namespace {

// One view direction of the bake. Both parts depend only on the face and its size, so they are
// built once and reused at each grid point.
struct FaceSetup {
  Quaternion rotation;
  FaceTexels texels;
};

// Everything made for one bake, given back on every path.
class CBakeRun {
 public:
  CBakeRun(ICaptureRenderStep& step, std::unique_ptr<CFileStreamAdapter> file)
      : step_(step), file_(std::move(file)) {}
  // Closes the step's open brackets before releasing the target they may be using, then drops the
  // file unless Finish was reached.
  ~CBakeRun() {
    CloseCaptureBrackets(step_);
    step_.ReleaseTarget();
    if (file_ != nullptr && !finished_) file_->Abandon();
  }
  CBakeRun(const CBakeRun&) = delete;
  CBakeRun& operator=(const CBakeRun&) = delete;

  CFileStreamAdapter& File() { return *file_; }
  // The flag is set before Close, so the destructor does not abandon a file that was already
  // closed, even when Close answers false.
  bool Finish() {
    finished_ = true;
    return file_->Close();
  }

 private:
  ICaptureRenderStep& step_;
  std::unique_ptr<CFileStreamAdapter> file_;
  bool finished_ = false;
};

// Adds one read-back face to the six accumulators.
void AccumulateFace(const uint8_t* pixels, uint32_t faceSize, const FaceTexels& face, const float gamma[256],
                    float divisor, Vec3 accumulators[6]) {
  for (uint32_t row = 0; row < faceSize; ++row) {
    // Rows are packed without padding, matching the faceSize * 4 pitch that Bake passes to
    // ReadBack.
    const uint8_t* line = pixels + static_cast<size_t>(row) * faceSize * 4;
    for (uint32_t column = 0; column < faceSize; ++column) {
      const uint8_t* p = line + static_cast<size_t>(column) * 4;  // B, G, R, A
      const float r = gamma[p[2]];
      const float g = gamma[p[1]];
      const float b = gamma[p[0]];
      const float a = gamma[p[3]];
      const float scale = LuminanceScale(a, BakeLuminance(r, g, b, divisor));
      const Vec3 colour{r * scale, g * scale, b * scale};
      // The texel records are row-major like the pixels, so one index serves both.
      const FaceTexel& texel = face.texels[static_cast<size_t>(row) * faceSize + column];
      // A texel feeds three of the six directions, each with its own weight.
      for (int axis = 0; axis < 3; ++axis) {
        Vec3& sum = accumulators[texel.directions[axis]];
        sum = sum + texel.weights[axis] * colour;
      }
    }
  }
}

}  // namespace

bool CStaticLightVolumeBaker::Bake(const RigidTransform& volume, const Vec3& halfExtents,
                                   const BakeGridSize& grid, uint32_t faceSize, float nearZ, float farZ,
                                   const RenderSceneParams& params, const char* outputName) {
  CDeviceCaptureRenderStep step;
  return Bake(step, volume, halfExtents, grid, faceSize, nearZ, farZ, params, outputName);
}

// Renders six views per grid point and writes one record for each point. A 2 x 2 x 2 grid takes 48
// views and makes a file of 20 + 8 * 72 = 596 bytes. Any failing step ends the bake with false.
bool CStaticLightVolumeBaker::Bake(ICaptureRenderStep& step, const RigidTransform& volume,
                                   const Vec3& halfExtents, const BakeGridSize& grid, uint32_t faceSize,
                                   float nearZ, float farZ, const RenderSceneParams& params,
                                   const char* outputName) {
  // The argument and device checks all run before the file is opened, so a bake refused by them
  // creates no file.
  if (!IsBakeGridValid(grid.x, grid.y, grid.z) || faceSize < 2 || faceSize > kLightBakeMaxSide) return false;
  const BloomSettings bloom = ReadBloomSettings(params);
  float divisor = 0.0f;
  if (!GetLuminanceDivisor(bloom.exposure, bloom.luminanceWeight, &divisor)) return false;
  if (outputName == nullptr || outputName[0] == '\0' || CheckGameName(outputName) == nullptr) return false;

  if (step.GetState() != RenderMachineState::kDeviceReady) return false;
  std::unique_ptr<CFileStreamAdapter> file = WriteSlvdHeader(outputName, grid.x, grid.y, grid.z);
  if (file == nullptr) return false;
  // From here on a plain return is enough on failure: the destructor of run undoes the device
  // state and drops the file.
  CBakeRun run(step, std::move(file));
  // The target first: the texel records take 96 bytes per face pixel, so a face size the device
  // cannot render is refused before they are built.
  if (!step.CreateTarget(faceSize, faceSize, kLightBakeTargetFlags)) return false;

  // The faces' rotations and texel records, and the total weight that feeds each direction.
  const std::array<BakeFace, 6>& table = GetBakeFaceTable();
  std::array<FaceSetup, 6> faces;
  float totals[kBakeDirectionCount] = {};
  for (size_t f = 0; f < faces.size(); ++f) {
    faces[f].rotation = MakeRotationFromAxes(table[f].direction, table[f].up);
    if (!BuildFaceTexels(faceSize, faces[f].rotation, faces[f].texels)) return false;
    // The weights do not depend on the grid point, so these sums over the six faces serve as the
    // divisor for the whole bake.
    for (uint32_t d = 0; d < kBakeDirectionCount; ++d) totals[d] += faces[f].texels.sums[d];
  }

  float gamma[256];
  MakeGammaTable(gamma, kBakeGammaPower);
  std::vector<uint8_t> pixels;
  try {
    pixels.resize(static_cast<size_t>(faceSize) * faceSize * 4);
  } catch (const std::exception&) {
    return false;
  }
  const uint32_t counts[3] = {grid.x, grid.y, grid.z};

  // The loop order is the file order, x fastest. Records carry no index, so their position alone
  // tells which point they belong to.
  for (uint32_t z = 0; z < grid.z; ++z) {
    for (uint32_t y = 0; y < grid.y; ++y) {
      for (uint32_t x = 0; x < grid.x; ++x) {
        const uint32_t index[3] = {x, y, z};
        const Vec3 local = BakeGridPosition(halfExtents, counts, index);
        if (!step.BeginFrame(0.0) || !step.BindTarget()) return false;
        // Declared inside the loop so that each grid point starts from fresh sums.
        Vec3 accumulators[kBakeDirectionCount];
        for (size_t f = 0; f < faces.size(); ++f) {
          // The grid position and the face rotation are in the volume's own frame; composing them
          // with the volume's transform places the camera in the world.
          const RigidTransform camera =
              RigidTransform::Compose(volume, RigidTransform(local, faces[f].rotation));
          if (!step.SetView(MakeFaceView(camera, faceSize, nearZ, farZ))) return false;
          // The target was cleared when it was bound; later faces clear what the one before drew.
          if (f > 0 && !step.ClearView(0)) return false;
          if (!step.DrawScene(params) || !step.EndView()) return false;
          if (!step.ReadBack(pixels.data(), faceSize * 4)) return false;
          AccumulateFace(pixels.data(), faceSize, faces[f].texels, gamma, divisor, accumulators);
        }
        Vec3 colours[kBakeDirectionCount];
        for (uint32_t d = 0; d < kBakeDirectionCount; ++d) {
          // A direction that no texel feeds gets a default colour instead of a division by zero.
          colours[d] = totals[d] > 0.0f ? accumulators[d].Divide(totals[d]) : Vec3{};
        }
        WriteSlvdRecord(run.File(), colours);
        // Checked after each record, so a failed write stops the bake before the next point's six
        // views are rendered.
        if (run.File().Failed()) return false;
        // Target and frame are closed per point, pairing with the BeginFrame and BindTarget at the
        // top of the loop body.
        if (!step.EndTarget() || !step.EndFrame()) return false;
      }
    }
  }
  // The one path that keeps the file; its answer is whether Close succeeded.
  return run.Finish();
}

}  // namespace qv
