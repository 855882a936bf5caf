// The client side services: the client's ISideServices (GetClientSideServices, SideServices.h),
// the owner of every client engine object and world. They reach the client's quadtree, object
// manager and class table through the active CClientWorld; while none is active they answer
// null and do nothing.
//
// - Change notification: the physics simulation is not built, so the keyframing of bodies whose
//   object left the world box is not done; no replication node exists yet to take change flags.
// - World bound / unbound: a world with a resource name adds (bound) or drops (unbound) a
//   reference on its render sections through the current client's renderer
//   (IRenderer::SetSectionReference): the world id is ComputeNameHash (seed 0) of its section
//   key, the world's resource name with its extension replaced by "wldclnt", which is the name
//   the world's "wldclnt" resource is loaded under and the id its finalise hands the render world.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/world/side/SideServices.h"

namespace qv {

class CClientWorld;

// The active client world (null to detach).
void AttachClientSideWorld(CClientWorld* world);
CClientWorld* GetClientSideWorld();

// The world's resource name with its extension replaced by "wldclnt" (appended when it has
// none); "" for an empty name.
std::string MakeWorldSectionKey(const char* resourceName);

// The draw mode of a model instance or world model: 1 when engine flag 0x200 is clear and the
// alpha is 255, else 2 with engine flag 0x2000, else 3.
uint32_t ClientRenderMode(uint32_t engineFlags, uint32_t argb);

}  // namespace qv
