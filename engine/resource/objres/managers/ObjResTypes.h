// The resource types of object resources and their sub-resources, registered with finalisation
// queue 0 (see ObjectResources.h): "objres" (CObjResMgr::RegisterType), "ObjRes.ObjList",
// "ObjRes.ObjProps" and "ObjRes.WorldPhysics". Each routine answers the type registry's answer.
#pragma once

namespace qv {

bool RegisterObjListType();
bool UnregisterObjListType();
bool RegisterObjPropsType();
bool UnregisterObjPropsType();
bool RegisterWorldPhysicsType();
bool UnregisterWorldPhysicsType();

}  // namespace qv
