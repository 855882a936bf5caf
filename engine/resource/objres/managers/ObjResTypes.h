// The resource types of object resources and their sub-resources, registered with finalisation
// queue 0 (see ObjectResources.h): "objres" (CObjResMgr::RegisterType), "ObjRes.ObjList",
// "ObjRes.ObjProps" and "ObjRes.WorldPhysics". Each routine answers the type registry's answer.
#pragma once

namespace qv {

class ICollisionNameRegistry;

bool RegisterObjListType();
bool UnregisterObjListType();
bool RegisterObjPropsType();
bool UnregisterObjPropsType();
bool RegisterWorldPhysicsType();
bool UnregisterWorldPhysicsType();

// The registry through which "ObjRes.WorldPhysics" loads give their element names render indices
// (the renderer's named-instance table, which this library cannot name). Null, the default,
// leaves every render index 0. The client sets it when it registers its resource types, on the
// main thread; the loader thread reads it at each load, so a change reaches the next load.
void SetWorldPhysicsNameRegistry(ICollisionNameRegistry* registry);
ICollisionNameRegistry* GetWorldPhysicsNameRegistry();

}  // namespace qv
