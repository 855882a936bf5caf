// The seam between global shader constants and the effect that is active on the render thread.
// A global constant pushes its value into whichever effect is active and uses it; the effect code
// implements IGlobalConstantTarget, installs itself as the active target when it begins a
// technique (before it binds its constants, CGlobalShaderConstant::BindForEffect) and removes
// itself when it ends (after CGlobalShaderConstant::UnbindFromEffect on each constant it bound).
//
// Threads: render thread only; one target is active at a time.
#pragma once

#include <cstdint>

namespace qv {

class IGlobalConstantTarget {
 public:
  // Sets the effect's parameter behind its global-constant binding bindingIndex to size bytes of
  // value (a texture constant's bytes are a device texture pointer).
  virtual void SetGlobalValue(uint16_t bindingIndex, const void* value, uint32_t size) = 0;

 protected:
  ~IGlobalConstantTarget() = default;
};

// Null: no effect is active.
void SetActiveGlobalConstantTarget(IGlobalConstantTarget* target);
IGlobalConstantTarget* GetActiveGlobalConstantTarget();

}  // namespace qv
