/*
 * Keeps loaded object lists, which it does not own, in a fixed table searched by key, and serves
 * as the default manager: its two spawn methods answer false and create nothing, so spawning needs
 * a subclass installed with SetObjListMgr.
 */
#include "engine/resource/objres/ObjList.h"

namespace qv {

CObjList* CObjListMgr::FindList(uint32_t key) {
  for (uint32_t i = 0; i < count_; ++i) {
    if (lists_[i]->key == key) return lists_[i];
  }
  return nullptr;
}

bool CObjListMgr::SpawnList(uint32_t /*key*/, uint32_t /*groupId*/, CWorld* /*world*/, uint32_t /*flag*/,
                            ISideServices* /*owner*/) {
  return false;
}

bool CObjListMgr::SpawnNamed(uint32_t /*key*/, uint32_t /*groupId*/, const RigidTransform& /*base*/,
                             const char* /*objectName*/, const char* /*nameBuffer*/, ISideServices* /*owner*/,
                             ObjectCreateParams* /*params*/) {
  return false;
}

bool CObjListMgr::AddList(CObjList* list) {
  if (list == nullptr || count_ == kMaxLists) return false;
  lists_[count_++] = list;
  return true;
}

void CObjListMgr::RemoveList(CObjList* list) {
  for (uint32_t i = 0; i < count_; ++i) {
    if (lists_[i] == list) {
      // The last list fills the gap, so order is not kept: removing A from A, B, C leaves C, B.
      // When keys repeat, this can change which list FindList meets first.
      lists_[i] = lists_[--count_];
      lists_[count_] = nullptr;
      return;
    }
  }
}

namespace {
CObjListMgr* gInstalledListMgr = nullptr;
}

CObjListMgr& GetObjListMgr() {
  static CObjListMgr defaultManager;
  return gInstalledListMgr != nullptr ? *gInstalledListMgr : defaultManager;
}

void SetObjListMgr(CObjListMgr* manager) { gInstalledListMgr = manager; }

}  // namespace qv
