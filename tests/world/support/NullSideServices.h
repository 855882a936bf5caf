// A side that does nothing: every operation answers null, false or -1. Test fakes derive from it
// and override only what they record.
#pragma once

#include "engine/world/side/SideServices.h"

namespace qv::test {

// Gives a derived fake a complete, stateless implementation of the side interface, so it can be
// instantiated with few or no overrides. Calls that report a change, a binding or a removal are
// dropped, while lookups and creation calls report that nothing is there.
class NullSideServices : public ISideServices {
 public:
  void OnRenderVariantChanged(CEngineObject*) override {}
  CQuadTree* GetQuadTree() override { return nullptr; }
  void NotifyObjectChanged(CEngineObject*, uint32_t) override {}
  CPhysicsSimulation* GetPhysicsSimulation() override { return nullptr; }
  CObjectMgr* GetObjectMgr() override { return nullptr; }
  CObjectClassTable* GetClassTable() override { return nullptr; }
  // No handle is ever handed out, and the two handle calls below ignore their argument, so passing
  // this -1 back to them is harmless.
  int32_t AllocStateHandle(CEngineObject*) override { return -1; }
  void ReleaseStateHandle(int32_t) override {}
  void MarkStateHandleDirty(int32_t, uint32_t) override {}
  void UpdateAttachments(CEngineObject*) override {}
  void NotifyNewObjects(CWorld*, uint32_t) override {}
  void OnWorldBound(CWorld*) override {}
  void OnWorldUnbound(CWorld*) override {}
  IGameInstance* CreateInstance(GameObjectClass*) override { return nullptr; }
  bool DestroyInstance(IGameInstance*, GameObjectClass*) override { return false; }
  // The output pointer is left unwritten, so a caller has to go by the returned false.
  bool CreateObject(IGameInstance*, GameObjectClass*, const ObjectCreateParams*, uint32_t,
                    CEngineObject**) override {
    return false;
  }
  void RemoveObject(CEngineObject*) override {}
};

}  // namespace qv::test
