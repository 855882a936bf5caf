#include "engine/render/thread/RenderStandInSteps.h"

#include <cstring>

#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/resource/core/ResourceType.h"

namespace qv {

namespace {

// Stands in for the renderer kinds whose loaders come with later subsystems: a file of such a
// kind fails to load instead of yielding data that nothing can use.
class CRefusingResourceType final : public CResourceType {
 public:
  void* Load(IStreamIn& /*stream*/) override { return nullptr; }
  void* Finalize(void* /*data*/, const char* /*name*/) override { return nullptr; }
  void Discard(void* /*data*/) override {}
  void Destroy(void* /*data*/) override {}
  uint32_t GetSize(void* /*data*/) override { return 0; }
};

}  // namespace

CResourceType* CreateRefusingResourceType() { return new CRefusingResourceType(); }

void CStandInRenderServiceSteps::RecordDevice(const RendererRequest& request, bool windowed,
                                              DeviceSettings& out) {
  device_.lastRequest = request;
  device_.lastWindowed = windowed;
  device_.exists = true;
  out.SetDefaults();
  std::memcpy(out.deviceName, request.settings.deviceName, DeviceSettings::kNameSize - 1);
  out.deviceName[DeviceSettings::kNameSize - 1] = '\0';
  out.width = request.settings.width;
  out.height = request.settings.height;
  out.vsync = request.settings.vsync;
}

bool CStandInRenderServiceSteps::CreateDevice(const RendererRequest& request, bool windowed,
                                              DeviceSettings& out) {
  ++device_.creates;
  RecordDevice(request, windowed, out);
  return true;
}

bool CStandInRenderServiceSteps::ResetDevice(const RendererRequest& request, bool windowed,
                                             DeviceSettings& out) {
  ++device_.resets;
  RecordDevice(request, windowed, out);
  return true;
}

void CStandInRenderServiceSteps::ReleaseDevice() {
  ++device_.releases;
  device_.exists = false;
}

CResourceType* CStandInRenderServiceSteps::CreateResourceType(const char* /*typeName*/) {
  return CreateRefusingResourceType();
}

CStandInRenderServiceSteps& GetStandInRenderServiceSteps() {
  static CStandInRenderServiceSteps steps;
  return steps;
}

void CStandInRenderServiceSteps::ClearNamedInstances() { GetNamedInstanceTable().Clear(); }

}  // namespace qv
