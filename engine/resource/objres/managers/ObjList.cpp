/*
 * Holds borrowed pointers to object lists and answers lookups by linear scans, first by list key,
 * then by group id or object name hash. Lists that share a key are kept in the order they were
 * added, and the first match wins.
 */
#include "engine/resource/objres/managers/ObjList.h"

#include <algorithm>

namespace qv {

namespace {

const CObjListGroup* GroupOf(const CObjList& list, uint32_t groupId) {
  for (uint32_t g = 0; g < list.groupCount; ++g) {
    if (list.groups[g].groupId == groupId) return &list.groups[g];
  }
  return nullptr;
}

}  // namespace

CObjList* CObjListMgr::FindList(uint32_t key) const {
  for (CObjList* list : lists_) {
    if (list->key == key) return list;
  }
  return nullptr;
}

const CObjListGroup* CObjListMgr::FindGroup(uint32_t key, uint32_t groupId) const {
  const CObjList* list = FindList(key);
  return list != nullptr ? GroupOf(*list, groupId) : nullptr;
}

const CObjListEntry* CObjListMgr::FindEntry(uint32_t key, uint32_t objectNameHash) const {
  const CObjList* list = FindList(key);
  if (list == nullptr) return nullptr;
  // Scans the entries of the whole list, so no group id is needed; of duplicate hashes the lowest
  // index wins.
  for (uint32_t e = 0; e < list->entryCount; ++e) {
    if (list->entries[e].objectNameHash == objectNameHash) return &list->entries[e];
  }
  return nullptr;
}

void CObjListMgr::AddList(CObjList* list) {
  if (list == nullptr || std::find(lists_.begin(), lists_.end(), list) != lists_.end()) return;
  lists_.push_back(list);
}

void CObjListMgr::RemoveList(CObjList* list) { std::erase(lists_, list); }

CObjListMgr& GetObjListMgr() {
  static CObjListMgr manager;
  return manager;
}

}  // namespace qv
