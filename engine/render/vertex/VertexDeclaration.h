// CVertexDeclaration: the device's vertex declaration made from a list of engine elements
// (VertexElement.h), with the strides of streams 0 and 1.
//
// Contract
// - Create (count, elements): releases any old declaration and zeroes the strides; 1 to 16
//   elements, each on stream 0 or 1, else false. Each element lands at its stream's running
//   offset (the stride so far), which then grows by the type's bytes, so streams 0 and 1 count
//   their offsets independently; the list gets the end marker and goes to the device's
//   CreateVertexDeclaration (the render device's, RenderDevice.h). False (nothing held, strides
//   zero) when there is no device or it refuses.
// - BuildDeviceElements is the same arithmetic without the device.
// - Threads: any thread (the device is made multi-threaded and a declaration needs no GL
//   context); one object is used by one thread at a time.
#pragma once

#include <cstdint>

#include "engine/render/vertex/VertexElement.h"
#include "kits/device/Device.h"

namespace qv {

// Fills `out` (room for count + 1 entries: the elements and the end marker) and the two strides.
// False for a count outside 1-16 or an element on a stream above 1.
bool BuildDeviceElements(uint32_t count, const EngineVertexElement* elements, devicekit::VertexElement* out,
                         uint16_t strides[kEngineVertexStreamCount]);

class CVertexDeclaration {
 public:
  CVertexDeclaration() = default;
  ~CVertexDeclaration() { Release(); }
  CVertexDeclaration(const CVertexDeclaration&) = delete;
  CVertexDeclaration& operator=(const CVertexDeclaration&) = delete;

  bool Create(uint32_t count, const EngineVertexElement* elements);
  // Releases the declaration and zeroes both strides.
  void Release();

  // Null when none is held.
  devicekit::IVertexDeclaration* GetDeclaration() const { return declaration_; }
  // 0 for a stream other than 0 and 1.
  uint16_t GetStride(uint32_t stream) const {
    return stream < kEngineVertexStreamCount ? strides_[stream] : 0;
  }

 private:
  devicekit::IVertexDeclaration* declaration_ = nullptr;
  uint16_t strides_[kEngineVertexStreamCount] = {0, 0};
};

}  // namespace qv
