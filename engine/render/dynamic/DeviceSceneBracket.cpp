/*
 * Turns the dynamic buffers over before the scene begins, so even a refused begin has switched
 * buffers.
 */
#include "engine/render/dynamic/DeviceSceneBracket.h"

#include "engine/render/device/RenderDevice.h"
#include "engine/render/dynamic/DynamicBufferManager.h"

namespace qv {

bool BeginDeviceScene() {
  GetDynamicBufferManager().BeginFrame();
  return GetRenderDevice().BeginScene();
}

bool EndDeviceScene() { return GetRenderDevice().EndScene(); }

}  // namespace qv
