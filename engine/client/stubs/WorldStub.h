#pragma once
#include "engine/client/ClientServices.h"
namespace qv {
// No worlds or objects exist yet: the object manager, quadtree and class table stay empty.
class CWorldStub final : public IClientWorld {
 public:
  void ResetWorldLists() override {}
  void BuildQuadTree(float, uint32_t) override {}
  void CreateMainWorld(uint32_t) override {}
  void BuildClassTable(const GameObjectClassDescriptor*, uint32_t) override {}
  void UpdateObjectManager() override {}
  void ReportMovedObjects() override {}
  void ReleaseMainWorld() override {}
  void FreeQuadTree() override {}
  void DestroyClasses() override {}
  void ClearMovedObjects() override {}
  void MakeClientCurrentSide() override {}
};
}  // namespace qv
