// A render side that writes one line per call with every argument it received, in order, so a
// test compares what a posted command carried with what the caller gave. Installed for the life of
// the object.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "engine/render/renderer/RendererRenderSide.h"
#include "engine/render/targets/RenderTargetSet.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv::test {

// Each override formats its arguments with the short static helpers and passes the text to Add,
// which appends it under a mutex and answers true. The caller therefore sees success from the bool
// calls, except that a present answers with presentFindsLoss. The mutex lets a test read the lines
// on one thread while commands run on another. The helpers are public, so a test can build the
// lines it expects with the same rounding.
class RecordingRenderSide final : public IRendererRenderSide {
 public:
  // Registers this object's address, so it must stay in place while commands can reach it, and a
  // second instance would take over from the first.
  RecordingRenderSide() { SetRendererRenderSide(this); }
  // Leaves no render side installed rather than putting back an earlier one. Commands still queued
  // must have run before this point.
  ~RecordingRenderSide() override { SetRendererRenderSide(nullptr); }

  // Returns a copy made under the lock, so the caller can walk it while further calls are being
  // recorded.
  std::vector<std::string> Lines() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lines_;
  }
  // Forgets the recorded lines; the overload with flags and a colour is a render call and is
  // itself recorded.
  void Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.clear();
  }

  bool BeginFrame(double seconds) override { return Add("BeginFrame " + F(seconds)); }
  bool EndFrame() override { return Add("EndFrame"); }
  bool SetTarget(CRenderTargetSet* set, int32_t layout, uint32_t flags, const IntPair& origin,
                 uint8_t extra) override {
    // The set's address varies from run to run, so only its presence is written: a null set with
    // layout 0, flags 1, origin 0,0 and extra 0 gives "SetTarget back 0 1 (0,0) 0".
    return Add("SetTarget " + std::string(set != nullptr ? "set" : "back") + " " + I(layout) + " " + I(flags) +
               " (" + I(origin.x) + "," + I(origin.y) + ") " + I(extra));
  }
  bool EndTarget(uint32_t flags) override { return Add("EndTarget " + I(flags)); }
  bool CopyViewToLastFrame() override { return Add("CopyViewToLastFrame"); }
  bool SetPerspectiveView(const RigidTransform& camera, float fovX, float fovY, const NormalisedRect& rect,
                          float nearZ, float farZ) override {
    return Add("Perspective " + T(camera) + " " + F(fovX) + " " + F(fovY) + " " + R(rect) + " " + F(nearZ) + " " +
               F(farZ));
  }
  bool SetOrthoView(const RigidTransform& camera, const ViewPair& halfSize, const NormalisedRect& rect, float nearZ,
                    float farZ) override {
    return Add("Ortho " + T(camera) + " " + F(halfSize.x) + " " + F(halfSize.y) + " " + R(rect) + " " + F(nearZ) +
               " " + F(farZ));
  }
  bool SetScreenView(const NormalisedRect& rect) override { return Add("Screen " + R(rect)); }
  bool EndView() override { return Add("EndView"); }
  // Returns nothing, so Add's answer is dropped. The colour is written in decimal: 0xff000000
  // appears as 4278190080.
  void Clear(uint32_t flags, uint32_t colour) override { Add("Clear " + I(flags) + " " + I(colour)); }
  bool PresentFindsDeviceLost(uint8_t flags) override {
    // Recorded before answering, so a present that reports a loss leaves its line too.
    Add("Present " + I(flags));
    return presentFindsLoss;
  }

  bool RenderSceneView(CSceneObject* const* objects, uint32_t count, const float* viewPoint,
                       const RenderSceneParams& params) override {
    // Shows which pointers were null without their addresses: three objects with a null in the
    // middle start the line as "Scene 3 [o-o]". With a count of 0 the array is not touched and the
    // brackets stay empty.
    std::string line = "Scene " + I(count) + " [";
    for (uint32_t i = 0; i < count; ++i) line += objects[i] != nullptr ? "o" : "-";
    line += "] ";
    // The view point is optional; when given it must point to three floats, which are read during
    // the call.
    line += viewPoint != nullptr ? V(Vec3{viewPoint[0], viewPoint[1], viewPoint[2]}) : std::string("none");
    return Add(line + " " + P(params));
  }
  bool CaptureCubeMapToFile(double time, const Vec3& position, uint32_t faceSize, float nearZ, float farZ,
                            const RenderSceneParams& params, const char* fileName) override {
    // The file name is appended as a C string here and in the other captures, so it must not be
    // null.
    return Add("Cube " + F(time) + " " + V(position) + " " + I(faceSize) + " " + F(nearZ) + " " + F(farZ) + " " +
               P(params) + " " + fileName);
  }
  bool CaptureSphereMapToFile(double time, const Vec3& position, const Vec3& axisX, const Vec3& axisY,
                              const Vec3& axisZ, uint32_t faceSize, uint32_t size, uint32_t samplesPerAxis,
                              float nearZ, float farZ, const RenderSceneParams& params,
                              const char* fileName) override {
    return Add("Sphere " + F(time) + " " + V(position) + " " + V(axisX) + " " + V(axisY) + " " + V(axisZ) + " " +
               I(faceSize) + " " + I(size) + " " + I(samplesPerAxis) + " " + F(nearZ) + " " + F(farZ) + " " +
               P(params) + " " + fileName);
  }
  bool CaptureTiledViewToFile(double time, const RigidTransform& camera, float fovX, float fovY, float nearZ,
                              float farZ, const RenderSceneParams& params, uint32_t supersampling,
                              uint32_t guardBorder, uint32_t width, uint32_t height, const char* fileName) override {
    return Add("Tiled " + F(time) + " " + T(camera) + " " + F(fovX) + " " + F(fovY) + " " + F(nearZ) + " " +
               F(farZ) + " " + P(params) + " " + I(supersampling) + " " + I(guardBorder) + " " + I(width) + " " +
               I(height) + " " + fileName);
  }
  bool CaptureOrthoViewToFile(double time, const RigidTransform& camera, float nearZ, float farZ,
                              const RenderSceneParams& params, float halfWidth, float halfHeight, uint32_t width,
                              uint32_t height, const char* fileName) override {
    return Add("OrthoCapture " + F(time) + " " + T(camera) + " " + F(nearZ) + " " + F(farZ) + " " + P(params) + " " +
               F(halfWidth) + " " + F(halfHeight) + " " + I(width) + " " + I(height) + " " + fileName);
  }
  bool SaveTargetSetToFile(const char* fileName, CRenderTargetSet* set) override {
    // The leading std::string makes the plus signs join text; two character pointers cannot be
    // added.
    return Add(std::string("SaveTargetSet ") + fileName + (set != nullptr ? " set" : " null"));
  }
  bool SaveFrontBufferToFile(const char* fileName) override { return Add(std::string("SaveFrontBuffer ") + fileName); }
  bool BakeStaticLightVolume(const RigidTransform& volume, const Vec3& halfExtents, uint32_t gridX, uint32_t gridY,
                             uint32_t gridZ, uint32_t faceSize, float nearZ, float farZ,
                             const RenderSceneParams& params, const char* fileName) override {
    return Add("Bake " + T(volume) + " " + V(halfExtents) + " " + I(gridX) + " " + I(gridY) + " " + I(gridZ) + " " +
               I(faceSize) + " " + F(nearZ) + " " + F(farZ) + " " + P(params) + " " + fileName);
  }
  bool UpdateGammaRamp(float gamma, float scale, float offset) override {
    return Add("Gamma " + F(gamma) + " " + F(scale) + " " + F(offset));
  }

  // Not guarded by the mutex, so set it before posting the present that is to read it.
  bool presentFindsLoss = false;

  static std::string F(double v) {
    char text[32];
    // Six significant digits hide the noise of widening a float, so 0.1f is written as 0.1. Values
    // that differ only beyond that look equal: 1234567 becomes 1.23457e+06. The longest result is
    // well under 32 characters.
    std::snprintf(text, sizeof text, "%g", v);
    return text;
  }
  // 64 bits hold both signed and unsigned 32-bit arguments: -1 stays -1 and 0xFFFFFFFF becomes
  // 4294967295. A uint8_t prints as a number, not as a character.
  static std::string I(int64_t v) { return std::to_string(v); }
  static std::string V(const Vec3& v) { return "(" + F(v.x) + "," + F(v.y) + "," + F(v.z) + ")"; }
  static std::string T(const RigidTransform& t) {
    // Position first, then the quaternion with w last: an unrotated transform at the origin gives
    // "[(0,0,0),0,0,0,1]".
    return "[" + V(t.position) + "," + F(t.rotation.x) + "," + F(t.rotation.y) + "," + F(t.rotation.z) + "," +
           F(t.rotation.w) + "]";
  }
  static std::string R(const NormalisedRect& r) {
    return "{" + F(r.left) + "," + F(r.top) + "," + F(r.right) + "," + F(r.bottom) + "}";
  }
  // The parameters by two fields a test sets apart from the defaults.
  static std::string P(const RenderSceneParams& p) { return "p" + I(p.lightDetail) + "/" + F(p.values[0]); }

 private:
  // The constant true lets an override record and return in one statement.
  bool Add(std::string line) {
    std::lock_guard<std::mutex> lock(mutex_);
    lines_.push_back(std::move(line));
    return true;
  }

  // Mutable because Lines is const and still has to lock.
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace qv::test
