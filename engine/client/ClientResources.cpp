#include "engine/client/ClientResources.h"

#include "engine/animation/engineanim/AnixResourceType.h"
#include "engine/animation/resource/AnimResource.h"
#include "engine/model/file/ModelFileCache.h"
#include "engine/model/file/ModelResourceLoader.h"
#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/resource/bundles/BundleLoader.h"
#include "engine/resource/core/ResourceLoader.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "engine/resource/objres/ObjectResources.h"
#include "engine/server/ServerVars.h"
#include "engine/world/volume/db/VolumeDb.h"

namespace qv {

void CClientResources::RegisterLoaders() {
  CResourceLoaderRegistry& loaders = GetResourceLoaderRegistry();
  loaders.Add("mdl", GetModelResourceLoader());
  for (const char* extension : {"anim", "objres", "anix"}) loaders.Add(extension, GetDefaultResourceLoader());
  loaders.Add("bndl", GetBundleLoader());
  // Nothing can be locked before the loaders exist, so the loader thread starts here.
  GetResourceMgr().StartLoader();
}

void CClientResources::RegisterResourceTypes() {
  // The UI kit's allocator needs no set-up: the kit allocates through the engine's global
  // operator new, so its memory is already the engine's.
  CObjResMgr::RegisterType();
  RegisterObjPropsType();
  RegisterObjListType();
  // World collision loads number their element names in the renderer's table, so a world model
  // and its render instance agree on the index.
  SetWorldPhysicsNameRegistry(&GetNamedInstanceTable());
  RegisterWorldPhysicsType();
  RegisterVolumeDBType();
  // Animation files, and the loader through which the animation engine's sets reach their data.
  RegisterAnimResourceType();
  // Property-track animation data, served through the engine animation interface.
  RegisterAnixResourceType();
}

void CClientResources::FinalizePending() {
  GetResourceMgr().FinalizePendingResources(kFinalizeQueueMain, MaxFinalizeTimeVar().Get());
}

void CClientResources::FreeUnusedObjectResources() { GetObjectMgrRegistry().FreeUnused(); }

void CClientResources::UpdateObjectResources() { GetObjectMgrRegistry().Update(); }

void CClientResources::PurgeUnusedModels() { GetModelFileCache().PurgeUnused(); }

void CClientResources::StopAcceptingRequests() { GetResourceMgr().SetAcceptRequests(false); }

void CClientResources::PurgeUnused() {
  PurgeUnusedModels();
  GetResourceMgr().UnlockQueued();
}

void CClientResources::UnregisterResourceTypes() {
  // The animation engine keeps its loader, as it lives as long as the process.
  GetResourceTypeRegistry().Remove(kAnimResourceTypeName);
  UnregisterAnixResourceType();
  UnregisterVolumeDBType();
  UnregisterWorldPhysicsType();
  SetWorldPhysicsNameRegistry(nullptr);
  UnregisterObjPropsType();
  UnregisterObjListType();
  CObjResMgr::UnregisterType();
}

void CClientResources::RemoveLoaders() {
  CResourceLoaderRegistry& loaders = GetResourceLoaderRegistry();
  loaders.Remove("mdl");
  loaders.Remove("objres");
}

void CClientResources::Shutdown() { GetResourceMgr().Shutdown(); }

}  // namespace qv
