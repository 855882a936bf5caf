/*
 * Turns engine vertex elements into a device declaration plus one stride per stream.
 * BuildDeviceElements does the checks and the offset arithmetic into a caller's array, and Create
 * passes that array to the device and keeps the declaration until Release.
 */
#include "engine/render/vertex/VertexDeclaration.h"

#include "engine/render/device/RenderDevice.h"

namespace qv {

bool BuildDeviceElements(uint32_t count, const EngineVertexElement* elements, devicekit::VertexElement* out,
                         uint16_t strides[kEngineVertexStreamCount]) {
  // Zeroed before the checks, so a rejected list still yields zero strides.
  strides[0] = 0;
  strides[1] = 0;
  if (count < 1 || count > kMaxEngineVertexElements || elements == nullptr) return false;
  // 16 elements of at most 16 bytes keep every offset and stride far below 65536.
  uint32_t running[kEngineVertexStreamCount] = {0, 0};
  for (uint32_t i = 0; i < count; ++i) {
    const EngineVertexElement& e = elements[i];
    if (e.stream >= kEngineVertexStreamCount) return false;
    devicekit::VertexElement& d = out[i];
    d.stream = e.stream;
    // The stream's total so far is this element's offset. Float3 then float2 on stream 0 land at 0
    // and 12 and give stride 20, while a colour on stream 1 starts again at 0.
    d.offset = static_cast<uint16_t>(running[e.stream]);
    d.type = DeviceTypeOfEngineVertexType(e.type);
    d.method = devicekit::kDeclMethodDefault;
    d.usage = DeviceUsageOfEngineVertexUsage(e.usage);
    d.usageIndex = e.usageIndex;
    running[e.stream] += BytesOfEngineVertexType(e.type);
  }
  out[count] = devicekit::kDeclEnd;
  strides[0] = static_cast<uint16_t>(running[0]);
  strides[1] = static_cast<uint16_t>(running[1]);
  return true;
}

bool CVertexDeclaration::Create(uint32_t count, const EngineVertexElement* elements) {
  Release();
  // One entry more than the element limit, for the end marker.
  devicekit::VertexElement deviceElements[kMaxEngineVertexElements + 1];
  uint16_t strides[kEngineVertexStreamCount];
  if (!BuildDeviceElements(count, elements, deviceElements, strides)) return false;
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr) return false;
  devicekit::IVertexDeclaration* declaration = nullptr;
  if (devicekit::Failed(device->CreateVertexDeclaration(deviceElements, &declaration)) ||
      declaration == nullptr) {
    return false;
  }
  // Takes over the reference the device returned; Release gives it back.
  declaration_ = declaration;
  strides_[0] = strides[0];
  strides_[1] = strides[1];
  return true;
}

void CVertexDeclaration::Release() {
  if (declaration_ != nullptr) {
    declaration_->Release();
    declaration_ = nullptr;
  }
  strides_[0] = 0;
  strides_[1] = 0;
}

}  // namespace qv
