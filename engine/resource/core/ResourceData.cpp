/*
 * Builds, fills and tears down the pooled records that pair a data object with its handler. Create
 * takes a reference on the handler, and Load, Finalize, Discard and Destroy forward to it.
 * DropType gives that reference back exactly once, so Free works whether or not an earlier step
 * has already dropped it.
 */
#include "engine/resource/core/ResourceData.h"

#include <new>

#include "engine/core/memory/FixedPool.h"
#include "engine/resource/core/ResourceType.h"

namespace qv {

namespace {

CFixedPool& DataPool() {
  static CFixedPool pool(sizeof(ResourceData), 64);
  return pool;
}

}  // namespace

// Built before anything that may outlive it at exit (the resource manager touches it first).
void TouchResourceDataPool() { DataPool(); }

ResourceData* ResourceData::Create(CResourceType* type) {
  if (type == nullptr) return nullptr;
  // The pool hands out raw storage, so the record is constructed in place here, and Free runs the
  // destructor by hand before returning the storage.
  void* storage = DataPool().Alloc();
  if (storage == nullptr) return nullptr;
  auto* record = new (storage) ResourceData();
  type->AddRef();
  record->type = type;
  return record;
}

void ResourceData::Free(ResourceData* record) {
  if (record == nullptr) return;
  record->DropType();
  record->~ResourceData();
  DataPool().Free(record);
}

bool ResourceData::Load(IStreamIn& stream) {
  if (type == nullptr) return false;
  data = type->Load(stream);
  return data != nullptr;
}

bool ResourceData::Finalize(const char* name) {
  if (type == nullptr) return false;
  data = type->Finalize(data, name);
  if (data != nullptr) return true;
  DropType();
  return false;
}

void ResourceData::Discard() {
  if (type != nullptr && data != nullptr) type->Discard(data);
  data = nullptr;
  DropType();
}

void ResourceData::Destroy() {
  if (type != nullptr) type->Destroy(data);
  data = nullptr;
  DropType();
}

bool ResourceData::CanRelease() { return type == nullptr || type->CanRelease(data); }

int ResourceData::GetFinalizeQueue() const {
  return type != nullptr ? type->GetFinalizeQueue() : kFinalizeQueueMain;
}

void ResourceData::DropType() {
  if (type == nullptr) return;
  CResourceType* old = type;
  // Cleared before Release, so code run by the release finds the record without a handler, and a
  // second DropType returns early.
  type = nullptr;
  old->Release();
}

}  // namespace qv
