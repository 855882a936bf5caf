// The render state machine: the one render-thread object that brackets all drawing. A device
// must be ready before a frame begins, a render-target set bound before a view is set, and a
// view set before anything draws into it. States: 0 idle, 1 device ready, 2 in a frame, 3 target
// bound, 4 view set. Every operation answers false, changing nothing, in the wrong state; device
// failures (scene begin or end, bind, resolve, viewport) answer false and leave the state as it
// was (SetTarget keeps the set's reference it took before binding).
//
// The view record (CViewState) holds the camera, the projection's size and offset pairs, near
// and far, and the matrices. Matrices act on column vectors (clip = P x point), rows written left
// to right; depth runs 0..1 as the design's device had it (the device converts at the end of each
// vertex shader, so CPU code uses these matrices as they are):
// - perspective (infinite far plane): rows (1/sx,0,0,0), (0,1/sy,0,0), (0,0,1,-n), (0,0,1,0), so
//   clip depth over w is 1 - n/z;
// - orthographic: rows (1/sx,0,0,0), (0,1/sy,0,0), (0,0,1/(f-n),-n/(f-n)), (0,0,0,1);
// - screen: the pixel-to-clip matrix;
// - each multiplied on the right by the offset shear (1,0,-ox,0), (0,1,-oy,0), (0,0,1,0);
// - clip-to-pixel (hw,0,0,left+hw), (0,-hh,0,top+hh), (0,0,1,0); pixel-to-clip (1/hw,0,0,-1),
//   (0,-1/hh,0,1), (0,0,1,0), with hw, hh half the pixel rectangle's width and height.
// A view whose size pair has a component that is not finite or not above 0 is refused (false),
// like an empty rectangle: the matrices would be infinite. For the same reason so is a view whose
// offset, near value or camera is not finite, whose camera rotation has no length, or (mode 1)
// whose depth range far - near is not above 0 (near = far would divide by zero). A rectangle whose
// width or height does not fit in 32 bits signed (corners far apart) is refused too: no viewport
// holds it.
//
// Pixels: a screen view's pixels (what pixel-to-clip takes, and what screen draws are written
// in) count from the view rectangle's top-left corner; world-to-pixel and clip-to-pixel answer
// pixels of the bound target (the rectangle's left and top added).
//
// A refused SetView changes nothing (the viewport is set before the record and the constants
// change). EndTarget gives the whole bound record up. A view bind (BindViewTarget, -Rect,
// -Record) replaces the bound record only when its bind succeeds: a refused one answers false and
// keeps the record that was bound, so EndTarget can still resolve it. BindViewTargetRect binds
// the set's colour layout (0) without a clear. The `extra` byte of the binds is kept by the callers' interface
// only: nothing reads it.
//
// It publishes k_mViewToWorld, k_mWorldToView, k_vWorldSpaceCameraDir, k_vPerspOrthoMask,
// k_vFullViewPlane, k_vScene_ZRange (views) and k_fTime, tNoiseMap3D (frames). "Render.Ortho"
// (render-thread float, default 0, help "Testing") above 0 turns perspective views into
// orthographic ones of that half size.
//
// Threads: render thread only (GetRenderStateMachine's object is the process's one).
#pragma once

#include <cstdint>

#include "engine/core/console/RenderConsoleVars.h"
#include "engine/core/math/Matrix3x4.h"
#include "engine/core/math/Matrix4.h"
#include "engine/core/math/Transform.h"
#include "engine/render/targets/TargetBinding.h"

namespace devicekit {
class IBaseTexture;
}

namespace qv {

class CGlobalShaderConstant;

enum class ViewMode : uint32_t { kPerspective = 0, kOrthographic = 1, kScreen = 2 };

enum class RenderMachineState : uint32_t {
  kIdle = 0,
  kDeviceReady = 1,
  kInFrame = 2,
  kTargetBound = 3,
  kViewSet = 4,
};

struct ViewPair {
  float x = 0.0f;
  float y = 0.0f;
};

// A rectangle in fractions of the bound target (0..1).
struct NormalisedRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 1.0f;
  float bottom = 1.0f;
};

struct CViewState {
  ViewMode mode = ViewMode::kPerspective;
  PixelRect rect;
  RigidTransform camera;  // view to world, rotation normalised
  ViewPair size;
  ViewPair offset;
  float nearZ = 0.0f;
  float farZ = 0.0f;
  Matrix3x4 worldToView;
  Matrix3x4 viewToWorld;
  Matrix4 projection;
  Matrix4 worldToClip;
  Matrix4 worldToPixel;
  Matrix3x4 pixelToClip;

  // Fills the record (no state machine involved); false, leaving it unchanged, for an empty
  // rectangle or one wider or higher than INT32_MAX, a size component that is not finite or
  // not above 0, or numbers that would leave a matrix, the depth range (an infinite far plane
  // included) or the published view plane not finite.
  bool Build(const RigidTransform& camera, const ViewPair& size, const ViewPair& offset, const PixelRect& rect,
             ViewMode mode, float nearZ, float farZ);
  // The same with two field-of-view angles (radians, each clamped to 0..3.1241393, the tangent
  // of its half taken) in place of the size pair.
  bool BuildFromFieldOfView(const RigidTransform& camera, float fovX, float fovY, const ViewPair& offset,
                            const PixelRect& rect, ViewMode mode, float nearZ, float farZ);
};

class CRenderStateMachine {
 public:
  bool BeginDevice(uint8_t flags);
  bool EndDevice();
  // Device release and renderer stop: whatever is still open (a view, a target, a frame that its
  // maker never ended) is closed without drawing or resolving (the view-end hook does not run,
  // the bound target is dropped unresolved, the noise volume is unbound and the device scene
  // ended), then the device ends. The machine is idle afterwards in every case, so the next
  // BeginDevice (after a restore or a restart) is accepted.
  void EndDeviceFromAnyState();
  bool BeginFrame(double seconds);
  bool EndFrame();
  bool SetTarget(CRenderTargetSet* set, int32_t layout, uint32_t flags, const IntPair& origin, uint8_t extra);
  bool EndTarget(uint32_t flags);
  bool SetView(const RigidTransform& camera, const ViewPair& size, const ViewPair& offset, const PixelRect& rect,
               ViewMode mode, float nearZ, float farZ);
  // Sets a view record taken earlier from GetView (state 3 to 4), as it stands: rebuilding it
  // through SetView would normalise the camera rotation again, which may move its last bits.
  bool RestoreView(const CViewState& view);
  bool SetPerspectiveView(const RigidTransform& camera, float fovX, float fovY, const NormalisedRect& rect,
                          float nearZ, float farZ);
  bool SetOrthoView(const RigidTransform& camera, const ViewPair& halfSize, const NormalisedRect& rect, float nearZ,
                    float farZ);
  bool SetScreenView(const NormalisedRect& rect);
  bool EndView();
  bool CopyViewToLastFrame();
  bool BindViewTarget(CRenderTargetSet* set, int32_t layout, uint32_t flags, const IntPair& origin, uint8_t extra);
  bool BindViewTargetRect(CRenderTargetSet* set, const PixelRect& rect, const IntPair& origin);
  bool BindViewTargetRecord(const BoundTargetRecord& record, int32_t layout, uint32_t flags, uint8_t extra);
  bool ResolveViewTarget(uint32_t flags);
  bool ForgetViewTargetBinding(uint32_t a, uint32_t b, uint32_t c);

  RenderMachineState GetState() const { return state_; }
  const BoundTargetRecord& GetTarget() const { return target_; }
  uint32_t GetFrameTimeMs() const { return frameTimeMs_; }
  uint8_t GetDeviceFlags() const { return deviceFlags_; }
  const CViewState& GetView() const { return view_; }

  // Called by EndView while the view is still set (state 4), before it ends: the draw primitives
  // flush a partly filled debug line batch there, so lines are drawn in the view they were added
  // for. Null removes it.
  using ViewEndHook = void (*)();
  void SetViewEndHook(ViewEndHook hook) { viewEndHook_ = hook; }

  // The pixel rectangle of a normalised one in the bound target (clamp, scale, + 0.5, truncate,
  // plus the origin of a back-buffer set).
  PixelRect ToPixels(const NormalisedRect& rect) const;

 private:
  RenderMachineState state_ = RenderMachineState::kIdle;
  BoundTargetRecord target_;
  uint32_t frameTimeMs_ = 0;
  uint8_t deviceFlags_ = 0;
  CViewState view_;
  ViewEndHook viewEndHook_ = nullptr;
};

CRenderStateMachine& GetRenderStateMachine();

// Stores the texture (the renderer's default texture when null) in a texture-typed constant and
// commits it.
void SetGlobalTextureConstant(devicekit::IBaseTexture* texture, CGlobalShaderConstant& constant);

// "Render.Ortho": render-thread float, default 0, help "Testing".
CRenderConsoleVarFloat& GetRenderOrthoConsoleVar();

// Matrix helpers used across the renderer.
// a x (b extended by the row 0, 0, 0, 1).
Matrix4 MultiplyAffine(const Matrix4& a, const Matrix3x4& b);
// (a extended by the row 0, 0, 0, 1) x b.
Matrix4 MultiplyByAffineLeft(const Matrix3x4& a, const Matrix4& b);
// The 12 floats of a as the first three rows, then 0, 0, 0, 1.
Matrix4 WidenToMatrix4(const Matrix3x4& a);
// x^2 + y^2 + z^2 + w^2.
float QuaternionLengthSquared(const Quaternion& q);
// Each component divided by the length (a zero quaternion gives NaNs: callers check first).
Quaternion NormalizeQuaternion(const Quaternion& q);

}  // namespace qv
