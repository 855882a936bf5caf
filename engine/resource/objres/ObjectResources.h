// Object resources as the world code sees them: the loaded object resources a world binds to,
// the object lists that spawn a world's objects and the world collision data found by a
// resource's name hash.
//
// These are the smallest forms the object manager and worlds need; the loaders fill them. Each
// manager starts empty, so a program without loaded resources finds nothing and spawns nothing.
// - CObjResMgr (GetObjResMgr): published object resources by name hash, their release, and the
//   listeners told of both (the object managers of the two sides).
// - CObjListMgr (GetObjListMgr): the loaded object lists (key table, key count, string block) and
//   the spawning of a list's group or one named entry. SpawnList and SpawnNamed answer false
//   until object lists can be spawned; tests install their own manager with SetObjListMgr.
// - World collision data (FindWorldPhysicsData): the loaded "ObjRes.WorldPhysics" records.
//
// Threads: main thread only.
#pragma once

#include "engine/resource/objres/ObjList.h"
#include "engine/resource/objres/ObjRes.h"
#include "engine/resource/objres/WorldPhysicsData.h"
