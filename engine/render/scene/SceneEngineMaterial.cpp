/*
 * Turns an engine material's file name into its path in the materials folder and puts that path's
 * resource handle in the caller's slot.
 */
#include "engine/render/scene/SceneEngineMaterial.h"

#include "engine/core/string/Strings.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/files/EngineResourcePath.h"

namespace qv {

void FindSceneEngineMaterial(const char* fileName, ResourceHandleRef& slot) {
  char path[kMaxPathSize];
  ResourceHandleRef found;
  if (FormatEngineResourcePath(kEngineResourceMaterials, fileName, path, sizeof(path)) >= 0) {
    GetResourceHandle(path, found);
  }
  slot = std::move(found);
}

}  // namespace qv
