/*
 * Turns a list of class descriptors into one array of class records, then links each record into a
 * hash bucket for lookup by name or hash. The bucket lists run through the records themselves, so
 * the array is sized once, filled in place and never moved while the table holds classes.
 */
#include <cstddef>
#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/classes/RefusedClass.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

void CObjectClassTable::Build(const GameObjectClassDescriptor* descriptors, uint32_t count) {
  DestroyClasses();
  if (descriptors == nullptr || count == 0) return;

  // Only the usable descriptors get a record, so GetClass indexes built classes only.
  uint32_t usable = 0;
  // Counting first gives the exact array size: with five descriptors of which two are refused,
  // three records are allocated and count_ ends at 3.
  for (uint32_t i = 0; i < count; ++i) {
    if (GameObjectClass::CanBuild(&descriptors[i])) ++usable;
  }
  if (usable > 0) {
    classes_ = static_cast<GameObjectClass*>(MemAlloc(static_cast<size_t>(usable) * sizeof(GameObjectClass)));
    if (classes_ == nullptr) {
      GetConsoleRepository().Print(kConsoleColourWarning, 0, "Object classes not built: out of memory");
      return;
    }
  }

  // In list order, so of two names that differ only in case the first one built is found.
  for (uint32_t i = 0; i < count; ++i) {
    if (!GameObjectClass::CanBuild(&descriptors[i])) {
      ReportRefusedClass(&descriptors[i]);
      continue;
    }
    GameObjectClass* record = new (&classes_[count_]) GameObjectClass();
    // Counted before Build, so DestroyClasses covers every record whose constructor has run.
    ++count_;
    record->Build(&descriptors[i]);
    buckets_[record->GetNameHash() % kBuckets].PushBack(*record);
  }
}

GameObjectClass* CObjectClassTable::FindByName(const char* name) const {
  if (name == nullptr) return nullptr;
  const uint32_t hash = ComputeNameHash(name);
  for (GameObjectClass& record : buckets_[hash % kBuckets]) {
    // The hash comparison spares a text comparison for bucket neighbours; the name then settles
    // two names with equal hashes.
    if (record.GetNameHash() == hash && StrICompare(record.GetName(), name) == 0) return &record;
  }
  return nullptr;
}

GameObjectClass* CObjectClassTable::FindByHash(uint32_t hash) const {
  // With no name to compare, the first record built wins when two share a hash.
  for (GameObjectClass& record : buckets_[hash % kBuckets]) {
    if (record.GetNameHash() == hash) return &record;
  }
  return nullptr;
}

void CObjectClassTable::DestroyClasses() {
  // Placement new needs explicit destructor calls, and they must come before MemFree because
  // unlinking works on nodes inside the array.
  for (uint32_t i = 0; i < count_; ++i) classes_[i].~GameObjectClass();  // pool freed, unlinked
  MemFree(classes_);
  classes_ = nullptr;
  count_ = 0;
}

// Indexes follow build order, not descriptor order: if descriptor 1 is refused, descriptor 2
// becomes class 1.
GameObjectClass* CObjectClassTable::GetClass(uint32_t index) const {
  return index < count_ ? &classes_[index] : nullptr;
}

}  // namespace qv
