// Object resources: a world's static content. One "objres" file is a container whose records are
// sub-resources of other registered types, each loaded by its own type; every sub-resource is
// finalised under the object resource's name, and the managers index them by that name's hash,
// which is how a world (whose id is that hash) finds its object list, property records and
// collision data.
//
// Contract
// - Format readers (this folder): ObjResContainer.h (the container), ObjListFormat.h (object
//   lists); property databases are modules/propdb. They check everything: files are outside input.
// - Resource types (managers/, registered with finalisation queue 0 by the engine client at
//   start-up and removed at termination): "objres" (CObjResMgr::RegisterType), "ObjRes.ObjList"
//   (RegisterObjListType), "ObjRes.ObjProps" (RegisterObjPropsType) and "ObjRes.WorldPhysics"
//   (RegisterWorldPhysicsType); the world's volume databases, "ObjRes.VolumeDB", are
//   engine/world/volume/db/VolumeDb.h's (RegisterVolumeDBType). "objres" loads each record
//   with the type its key names, through a window of exactly the record's bytes; empty records,
//   keys without a registered type and nested object resources are skipped. A damaged container
//   fails the load.
// - Sub-resources belong to their object resource. Their types' Finalize runs when the object
//   resource is published, in record order (a list needs its resource's property database, so
//   databases come first); its answer replaces the object when not null, and null only means the
//   object was not entered in its manager (an object list without a published database is kept
//   but never found). They are destroyed when the object resource is freed, or discarded when it
//   is freed without ever having been published.
// - CObjResMgr (GetObjectMgrRegistry): "objres" finalisation puts a resource on the pending list;
//   Update publishes it (unless its old version, same name hash, is still on the released list),
//   finalises its sub-resources and tells the listeners (the object managers of both sides);
//   "objres" destruction Releases it (listeners told, marked released: worlds bound to it let go
//   of it); FreeUnused frees released resources no world uses (use count 0). The engine client
//   runs FreeUnused then Update once per client frame; an in-process server shares these
//   process-wide managers.
// - CObjListMgr (GetObjListMgr): the entered object lists; FindList, FindGroup, FindEntry;
//   SpawnList creates a group's objects through a world's side, SpawnNamed fills a creation record
//   for one named entry. Property records are always reached through bounds-checked lookups: an
//   index past the records gives no record.
// - CObjPropsMgr (GetObjPropsMgr): the published property databases and their "ObjectDB"
//   category.
// - World collision data (WorldPhysicsData.h): the finalised "ObjRes.WorldPhysics" records, found
//   with FindWorldPhysicsData.
//
// Threads: loading runs on the resource loader thread; finalisation, the managers, lookups and
// spawning run on the main thread. The managers are not locked.
#pragma once

#include "engine/resource/objres/WorldPhysicsData.h"
#include "engine/resource/objres/managers/ObjList.h"
#include "engine/resource/objres/managers/ObjProps.h"
#include "engine/resource/objres/managers/ObjRes.h"
#include "engine/resource/objres/managers/ObjResTypes.h"
