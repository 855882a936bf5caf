// The occlusion-query pool of the current scene context, and its place in the device's reset
// lists.
#include "engine/render/device/DeviceResourceLists.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/world/OcclusionQueryPool.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

COcclusionQueryPool& GetOcclusionQueryPool() { return GetSceneContext().GetOcclusionQueryPool(); }

namespace {

// Both handlers look the pool up at each call, so they act on the scene context that is current at
// the reset, not the one at installation.
void ReleaseOcclusionQueries() { GetOcclusionQueryPool().ReleaseDeviceQueries(); }
bool RestoreOcclusionQueries() {
  if (GetOcclusionQueryPool().RecreateDeviceQueries()) return true;
  // A failure here is not final for a slot: Begin tries again to make a missing query when its
  // mesh is next drawn.
  GetConsoleRepository().Print(kConsoleColourWarning, 0,
                               "[render] occlusion queries could not be made again after a device reset; "
                               "their meshes report fully visible\n");
  return false;
}

}  // namespace

void InstallOcclusionQueryResetHandlers() {
  SetDeviceResourceHandlers(DeviceResourceList::kOcclusionQueries,
                            DeviceResourceHandlers{&ReleaseOcclusionQueries, &RestoreOcclusionQueries});
}

}  // namespace qv
