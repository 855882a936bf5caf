// The render-side object of a model instance or a world model, as the world code sees it: a
// counted handle whose operations each post one command to the render thread and answer nothing.
// The renderer creates these; an engine object holds one reference and releases it when it goes
// away. Placement, visibility, colour and the world model's switches are pushed through here
// whenever the engine object changes them.
//
// Threads: main thread only (the handle posts the work to the render thread itself).
#pragma once

#include <cstdint>

#include "engine/core/math/Math.h"

namespace qv {

class IRenderObject {
 public:
  // Drops one reference; at zero the render-thread object is destroyed on the render thread.
  virtual void Release() = 0;
  virtual void AddRef() = 0;
  // The placement of the model origin.
  virtual void SetPlacement(const RigidTransform& placement) = 0;
  // Engine flag 0x1 of the object.
  virtual void SetVisible(bool visible) = 0;
  // 0xAARRGGBB.
  virtual void SetColor(uint32_t argb) = 0;
  // World models: engine flag 0x4, inverted.
  virtual void SetSecondSwitch(bool on) = 0;
  // 1, 2 or 3 (see the side services' render mode).
  virtual void SetRenderMode(uint32_t mode) = 0;
  virtual void SetRenderVariant(uint16_t variant) = 0;
  // A model's render string (index below the model's render-string count; the text is copied).
  // Objects without render strings ignore it.
  virtual void SetRenderString(uint32_t /*index*/, const char* /*text*/) {}

 protected:
  // Only Release ends a render object.
  ~IRenderObject() = default;
};

}  // namespace qv
