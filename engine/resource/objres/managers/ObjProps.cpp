/*
 * Keeps borrowed pointers to the published property databases and finds one by a linear scan for
 * its key; the first added wins.
 */
#include "engine/resource/objres/managers/ObjProps.h"

#include <algorithm>

namespace qv {

bool CObjPropsMgr::Find(uint32_t key, CDatabase** database, const CDatabaseCategory** category) const {
  for (const CObjProps* props : props_) {
    if (props->key != key) continue;
    // Outputs are written only on a match, so callers set them to null beforehand.
    if (database != nullptr) *database = props->database;
    if (category != nullptr) *category = props->objectCategory;
    return true;
  }
  return false;
}

void CObjPropsMgr::Add(CObjProps* props) {
  if (props == nullptr || std::find(props_.begin(), props_.end(), props) != props_.end()) return;
  props_.push_back(props);
}

void CObjPropsMgr::Remove(CObjProps* props) { std::erase(props_, props); }

CObjPropsMgr& GetObjPropsMgr() {
  static CObjPropsMgr manager;
  return manager;
}

}  // namespace qv
