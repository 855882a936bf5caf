// The "tex" resource type's real path on a memory stream: load (header, drop bytes, the DDS image),
// then finalisation into a device texture on the null device (first-mip choice, level writes),
// then destruction. Any input must either be refused or make a texture whose levels fit.
#include <cstddef>
#include <cstdint>

#include "engine/core/stream/Stream.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/texture/TextureLoadReport.h"
#include "engine/render/texture/TextureResourceType.h"
#include "engine/render/thread/RendererRequest.h"
#include "engine/resource/core/ResourceType.h"

namespace {

qv::CResourceType* Setup() {
  devicekit::null::NullScript script;
  script.adapters[0].caps.maxTextureWidth = 1024;
  script.adapters[0].caps.maxTextureHeight = 1024;
  qv::UseNullDeviceBackend(script);
  qv::RendererRequest request;
  request.settings.width = 64;
  request.settings.height = 64;
  qv::DeviceSettings result;
  if (!qv::GetRenderDevice().Create(request, true, result)) __builtin_trap();
  if (devicekit::null::INullControl* control = qv::GetNullDeviceControl()) control->SetLogging(false);
  return qv::CreateTextureResourceType();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::CResourceType* type = Setup();
  if (size > 0xFFFFFFFFu) return 0;
  qv::IStreamIn* stream = qv::CreateMemoryStreamIn(data, static_cast<uint32_t>(size));
  if (stream == nullptr) return 0;
  void* loaded = type->Load(*stream);
  stream->Release();
  if (loaded == nullptr) return 0;
  void* texture = type->Finalize(loaded, "fuzz.tex");
  if (texture != nullptr) {
    type->GetSize(texture);
    type->Destroy(texture);
  }
  qv::ClearTextureLoads();
  return 0;
}
