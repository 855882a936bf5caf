// World models: the engine objects of kind 2, the movable and static pieces of a world's own
// geometry. For now a world model is a plain engine object of its kind; its collision element,
// rigid body and render object come later.
//
// Threads: main thread only.
#pragma once

#include "engine/world/object/EngineObject.h"

namespace qv {

class CWorldModel : public CEngineObject {
 public:
  CWorldModel() : CEngineObject(kObjectKindWorldModel) {}
  ~CWorldModel() override = default;
};

}  // namespace qv
