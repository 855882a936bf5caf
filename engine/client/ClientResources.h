// The engine client's resource service over the resource core (engine/resource/core): the loaders
// it registers, the loader thread it starts, the per-frame finalisation of queue 0 within
// "Net.MaxFinalizeTime" milliseconds, and the steps of termination.
//
// The resource types of object resources, their property databases and object lists register at
// start-up and go at termination; each frame frees the unused object resources, then publishes
// the finalised ones (the object-resource manager, engine/resource/objres).
//
// "bndl" members load through the bundle loader. Animation files ("anim") register with the
// animation engine's loader (engine/animation/resource); property-track data ("anix") with the
// engine animation interface's table (engine/animation/engineanim). Not yet here, because their
// subsystem does not exist yet: the "mdl" (model) loader and the model cache's purge. Each of
// those operations says where its part goes.
//
// Threads: main thread only, like the client.
#pragma once

#include "engine/client/ClientServices.h"

namespace qv {

class CClientResources final : public IClientResources {
 public:
  // "anim", "objres" and "anix" with the generic loader; then the loader thread starts.
  void RegisterLoaders() override;
  void RegisterResourceTypes() override;
  // Queue 0 within "Net.MaxFinalizeTime" milliseconds (negative: no limit).
  void FinalizePending() override;
  void FreeUnusedObjectResources() override;
  void UpdateObjectResources() override;
  void PurgeUnusedModels() override;
  void StopAcceptingRequests() override;
  // Gives back the locks the manager took for callers of unloaded data.
  void PurgeUnused() override;
  void UnregisterResourceTypes() override;
  // "mdl" and "objres".
  void RemoveLoaders() override;
  void Shutdown() override;
};

}  // namespace qv
