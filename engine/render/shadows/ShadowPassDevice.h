// IShadowPassDevice: what the shadow passes ask of the renderer around them, in one seam: binding
// the view's target set in the shadow-map and mask layouts, clearing a slot, the depth bias, drawing
// the queued casters with a shadow matrix, the mask's constants, textures and full-screen pass, and
// the named markers of each stage. The scene renderer's implementation drives the target set,
// the batch queue and the draw-primitive renderer; tests record the calls.
//
// Threads: render thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Matrix4.h"
#include "engine/core/math/Vec.h"

namespace qv {

struct ShadowMaskConstants;

class IShadowPassDevice {
 public:
  // Binds the view's target set in the shadow-map layout (4) without clearing, clear colour white;
  // false when the set does not bind (the cascade or light is skipped).
  virtual bool BindShadowMapLayout() = 0;
  // Clears slot `slot` of the shadow map (depth, stencil and the colour to white) and sets the
  // viewport to it.
  virtual void ClearShadowSlot(uint32_t slot) = 0;
  virtual void SetDepthBias(float bias, float slopeScale) = 0;
  // Draws the queued casters with the shadow-map pass group and the shadow matrix as the
  // per-object transform.
  virtual void DrawCasters(const Matrix4& shadowMatrix) = 0;
  // Empties the caster queue (drawn or not).
  virtual void ClearCasters() = 0;
  // Forgets the binding (the set stays as the device has it).
  virtual void ForgetBinding() = 0;

  // Binds the view's target set in the mask layout (5) without clearing; false: no mask.
  virtual bool BindMaskLayout() = 0;
  // Opens and closes the bracket of the mask's full-screen draw. Opening it sets the draw
  // constants of screen passes, so the mask's own constants are set inside it.
  virtual void BeginMaskDraw() = 0;
  virtual void EndMaskDraw() = 0;
  // The mask's constants, and k_mObjectToClip / k_vObjectSpaceEyePos for its full-screen pass.
  virtual void SetMaskConstants(const ShadowMaskConstants& constants, const Matrix4& worldToClip,
                                const Vec3& eye) = 0;
  // Binds (or unbinds) the shadow map to the point and linear shadow-map textures.
  virtual void BindShadowMapTextures(bool bind) = 0;
  // One full-screen pass of the shadow-mask material with selector 0 and the single-cascade flag.
  virtual void DrawMask(bool singleCascade) = 0;

  // A named marker around a stage ("Shadows.Cascade0", ...).
  virtual void BeginMarker(const char* name) = 0;
  virtual void EndMarker() = 0;

 protected:
  ~IShadowPassDevice() = default;
};

}  // namespace qv
