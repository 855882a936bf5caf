// The resource types of object resources and their sub-resources, registered with finalisation
// queue 0 (see ObjectResources.h): "objres" (CObjResMgr::RegisterType), "ObjRes.ObjList" and
// "ObjRes.ObjProps". Each routine answers the type registry's answer.
#pragma once

namespace qv {

bool RegisterObjListType();
bool UnregisterObjListType();
bool RegisterObjPropsType();
bool UnregisterObjPropsType();

}  // namespace qv
