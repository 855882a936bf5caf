// A capture render step without a device: each drawn view fills its pixels with a function of the
// view ray through the pixel's centre, the brackets are tracked as the render state machine keeps
// them, and any one call can be made to fail. Tests of the capture tools and the light-volume bake
// use it to check the tools' arithmetic, their call order and that every failure closes what it
// opened.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/render/capture/CaptureRenderStep.h"

namespace qv::test {

struct ViewRay {
  Vec3 origin;
  Vec3 direction;  // unit length, world space
};

// A8R8G8B8 (0xAARRGGBB) of a ray.
using RayColourFunction = std::function<uint32_t(const ViewRay&)>;

// The ray a view sends through the centre of target pixel (column, row): perspective views from
// the camera through (offset + size x ndc, 1) in view space; orthographic ones along the view's
// +z (sheared by the offset) from the camera's plane at (size x ndc).
inline ViewRay RayThroughPixel(const CaptureView& view, double column, double row) {
  const double width = view.rect.right - view.rect.left;
  const double height = view.rect.bottom - view.rect.top;
  const double ndcX = (column + 0.5 - view.rect.left) / width * 2.0 - 1.0;
  const double ndcY = 1.0 - (row + 0.5 - view.rect.top) / height * 2.0;
  Vec3 local;
  Vec3 start;
  if (view.mode == ViewMode::kOrthographic) {
    start = Vec3{static_cast<float>(view.size.x * ndcX), static_cast<float>(view.size.y * ndcY), 0.0f};
    local = Vec3{view.offset.x, view.offset.y, 1.0f};
  } else {
    local = Vec3{static_cast<float>(view.offset.x + view.size.x * ndcX),
                 static_cast<float>(view.offset.y + view.size.y * ndcY), 1.0f};
  }
  local.Normalize();
  ViewRay ray;
  ray.origin = view.camera.TransformPoint(start);
  ray.direction = view.camera.rotation.RotateVector(local);
  return ray;
}

class CRayFunctionStep final : public ICaptureRenderStep {
 public:
  explicit CRayFunctionStep(RayColourFunction colour) : colour_(std::move(colour)) {}
  ~CRayFunctionStep() override { ReleaseTarget(); }

  // The n-th call from now (1 = the next) answers false, changing nothing; 0 fails none.
  void FailCall(uint32_t n) { failAt_ = n == 0 ? 0 : calls_ + n; }
  uint32_t GetCallCount() const { return calls_; }
  // Targets made and not given back.
  int32_t GetTargetsHeld() const { return targetsHeld_; }
  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  uint32_t GetFlags() const { return flags_; }
  // Each call by name with its outcome ("BindTarget", "DrawScene", "ReadBack!" for a failed one).
  const std::vector<std::string>& GetLog() const { return log_; }
  std::vector<CaptureView> views;  // every view set, in order
  // Starts in state 1 (device ready); a test may put it elsewhere.
  RenderMachineState state = RenderMachineState::kDeviceReady;

  RenderMachineState GetState() const override { return state; }

  bool CreateTarget(uint32_t width, uint32_t height, uint32_t flags) override {
    if (!Count("CreateTarget")) return false;
    ReleaseTarget();
    if (width == 0 || height == 0) return Refuse();
    pixels_.assign(size_t{width} * height, 0u);
    width_ = width;
    height_ = height;
    flags_ = flags;
    ++targetsHeld_;
    return true;
  }
  void ReleaseTarget() override {
    if (width_ == 0) return;
    log_.push_back("ReleaseTarget");
    pixels_.clear();
    width_ = height_ = 0;
    --targetsHeld_;
  }
  bool BeginFrame(double) override {
    return Move("BeginFrame", RenderMachineState::kDeviceReady, RenderMachineState::kInFrame);
  }
  bool EndFrame() override {
    return Move("EndFrame", RenderMachineState::kInFrame, RenderMachineState::kDeviceReady);
  }
  bool BindTarget() override {
    if (width_ == 0) return Count("BindTarget") && Refuse();
    if (!Move("BindTarget", RenderMachineState::kInFrame, RenderMachineState::kTargetBound)) return false;
    std::fill(pixels_.begin(), pixels_.end(), 0u);
    return true;
  }
  bool EndTarget() override {
    return Move("EndTarget", RenderMachineState::kTargetBound, RenderMachineState::kInFrame);
  }
  bool SetView(const CaptureView& view) override {
    if (!Move("SetView", RenderMachineState::kTargetBound, RenderMachineState::kViewSet)) return false;
    views.push_back(view);
    return true;
  }
  bool ClearView(uint32_t colour) override {
    if (!Count("ClearView")) return false;
    if (state != RenderMachineState::kViewSet) return Refuse();
    ForEachViewPixel([&](uint32_t, uint32_t) { return colour; });
    return true;
  }
  bool DrawScene(const RenderSceneParams&) override {
    if (!Count("DrawScene")) return false;
    if (state != RenderMachineState::kViewSet) return Refuse();
    const CaptureView& view = views.back();
    ForEachViewPixel(
        [&](uint32_t column, uint32_t row) { return colour_(RayThroughPixel(view, column, row)); });
    ++drawnViews_;
    return true;
  }
  bool EndView() override {
    return Move("EndView", RenderMachineState::kViewSet, RenderMachineState::kTargetBound);
  }
  bool ReadBack(uint8_t* pixels, uint32_t rowBytes) override {
    if (!Count("ReadBack")) return false;
    if (state == RenderMachineState::kIdle || state == RenderMachineState::kViewSet) return Refuse();
    if (width_ == 0 || rowBytes < width_ * 4) return Refuse();
    for (uint32_t row = 0; row < height_; ++row) {
      for (uint32_t column = 0; column < width_; ++column) {
        const uint32_t c = pixels_[size_t{row} * width_ + column];
        uint8_t* out = pixels + size_t{row} * rowBytes + size_t{column} * 4;
        out[0] = static_cast<uint8_t>(c);
        out[1] = static_cast<uint8_t>(c >> 8);
        out[2] = static_cast<uint8_t>(c >> 16);
        out[3] = static_cast<uint8_t>(c >> 24);
      }
    }
    return true;
  }

  uint32_t GetDrawnViewCount() const { return drawnViews_; }

 private:
  // Counts the call; false when it is the one set to fail.
  bool Count(const char* name) {
    ++calls_;
    if (calls_ == failAt_) {
      log_.push_back(std::string(name) + "!");
      return false;
    }
    log_.push_back(name);
    return true;
  }
  bool Refuse() {
    log_.back() += "!";
    return false;
  }
  bool Move(const char* name, RenderMachineState from, RenderMachineState to) {
    if (!Count(name)) return false;
    if (state != from) return Refuse();
    state = to;
    return true;
  }
  template <typename F>
  void ForEachViewPixel(F&& colourOf) {
    const CaptureView& view = views.back();
    const int32_t top = std::max(view.rect.top, 0);
    const int32_t left = std::max(view.rect.left, 0);
    const int32_t bottom = std::min<int32_t>(view.rect.bottom, static_cast<int32_t>(height_));
    const int32_t right = std::min<int32_t>(view.rect.right, static_cast<int32_t>(width_));
    for (int32_t row = top; row < bottom; ++row) {
      for (int32_t column = left; column < right; ++column) {
        pixels_[size_t(row) * width_ + size_t(column)] = colourOf(uint32_t(column), uint32_t(row));
      }
    }
  }

  RayColourFunction colour_;
  std::vector<uint32_t> pixels_;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t flags_ = 0;
  int32_t targetsHeld_ = 0;
  uint32_t calls_ = 0;
  uint32_t failAt_ = 0;
  uint32_t drawnViews_ = 0;
  std::vector<std::string> log_;
};

}  // namespace qv::test
