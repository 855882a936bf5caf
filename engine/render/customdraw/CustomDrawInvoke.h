// Drawing a custom-draw object on the render thread: once (InvokeCustomDraw), or twice around two
// occlusion queries (DrawCustomObjectTwoPass) for objects that ask how much of them is visible.
//
// - InvokeCustomDraw: the object's draw callback gets the dynamic buffers, the eye position and
//   the draw data its update left for the render thread's current frame; then the object is
//   stamped with that frame number (what the next collections read as its last draw).
// - DrawCustomObjectTwoPass, through the object's occlusion-query slot: Flip; Begin(0); draw;
//   End(0); the depth function saved and set to ALWAYS; Begin(1); draw; End(1); ClearPending;
//   the depth function restored. Query 0 counts the visible pixels, query 1 all of them. Nothing
//   happens without a device.
//
// Threads: render thread.
#pragma once

#include <cstdint>

#include "engine/render/customdraw/CustomDrawMemory.h"
#include "engine/render/customdraw/CustomDrawObject.h"

namespace qv {

class IDynamicBuffers;

// The occlusion-query slot an object draws through in two passes. The batch queue's slot (a
// double-buffered pair of occlusion queries per frame parity) implements it.
class IOcclusionQuerySlot {
 public:
  // Switches to the other frame parity and marks a result pending.
  virtual void Flip() = 0;
  // Begins / ends query `index` (0 or 1) of the current parity.
  virtual void Begin(uint32_t index) = 0;
  virtual void End(uint32_t index) = 0;
  virtual void ClearPending() = 0;

 protected:
  ~IOcclusionQuerySlot() = default;
};

void InvokeCustomDraw(const CCustomDrawMemory& memory, IDynamicBuffers& buffers, const Vec3& eye,
                      CustomDrawObject& object);

void DrawCustomObjectTwoPass(const CCustomDrawMemory& memory, IDynamicBuffers& buffers, const Vec3& eye,
                             CustomDrawObject& object, IOcclusionQuerySlot& slot);

}  // namespace qv
