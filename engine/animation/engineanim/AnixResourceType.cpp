/*
 * Carries a data file from the loader's stream to the engine animation table by way of a small
 * AnixResource record. Load fills the record's pending block, and Finalize passes that block to
 * the table and keeps the entry and generation it gets back. From then on the bytes belong to the
 * table, so Destroy goes through the table, while Discard frees a block that never got there.
 */
#include "engine/animation/engineanim/AnixResourceType.h"

#include <new>

#include "engine/animation/engineanim/EngineAnimationImpl.h"
#include "engine/core/memory/EngineMemory.h"
#include "engine/core/stream/Stream.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// One resource's data: the loaded block until it is accepted, then the entry and the generation
// its accept gave the entry's data (the data is this resource's while the entry keeps it).
struct AnixResource {
  // Set only between Load and Finalize; the record owns the block during that time.
  uint8_t* pending = nullptr;
  uint32_t size = 0;
  CAnimationData* entry = nullptr;
  uint32_t generation = 0;
};

// Larger files are refused rather than read.
constexpr uint64_t kMaxAnixBytes = uint64_t{1} << 30;

}  // namespace

// The default implementation is looked up at each use, not in the constructor.
CEngineAnimationImpl& CAnixResourceType::Impl() const {
  return impl_ != nullptr ? *impl_ : GetEngineAnimationImpl();
}

void* CAnixResourceType::Load(IStreamIn& stream) {
  // An empty stream is refused here too, and the upper limit keeps the later cast to 32 bits
  // lossless.
  const uint64_t size = StreamBytesLeft(stream);
  if (size == 0 || size > kMaxAnixBytes) return nullptr;
  auto* resource = new (std::nothrow) AnixResource();
  if (resource == nullptr) return nullptr;
  resource->pending = static_cast<uint8_t*>(MemAlloc(static_cast<size_t>(size)));
  resource->size = static_cast<uint32_t>(size);
  if (resource->pending == nullptr || stream.Read(resource->pending, resource->size) < 0 || stream.HasError()) {
    MemFree(resource->pending);
    delete resource;
    return nullptr;
  }
  return resource;
}

void* CAnixResourceType::Finalize(void* data, const char* name) {
  auto* resource = static_cast<AnixResource*>(data);
  if (resource == nullptr) return nullptr;
  const char* why = nullptr;
  // Accept takes the block over whether it succeeds or refuses, so this function must not free it
  // on either path.
  resource->entry = Impl().Table().Accept(resource->pending, resource->size, &why);
  resource->pending = nullptr;  // the table owns or freed it
  if (resource->entry == nullptr) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0, "anix: \"%s\" refused: %s\n", name != nullptr ? name : "",
                                 why != nullptr ? why : "unreadable");
    delete resource;
    return nullptr;
  }
  // A later file of the same id can change the entry's generation; this copy is how Destroy and
  // GetSize tell whose data the entry holds.
  resource->generation = resource->entry->Generation();
  return resource;
}

// Frees the block but gives nothing back to the table, so it suits only a record that Finalize has
// not accepted.
void CAnixResourceType::Discard(void* data) {
  auto* resource = static_cast<AnixResource*>(data);
  if (resource == nullptr) return;
  MemFree(resource->pending);
  delete resource;
}

void CAnixResourceType::Destroy(void* data) {
  auto* resource = static_cast<AnixResource*>(data);
  if (resource == nullptr) return;
  Impl().Table().ReleaseAccepted(resource->entry, resource->generation);
  delete resource;
}

// Before Finalize, or once the entry holds another generation, the answer is the byte count Load
// read.
uint32_t CAnixResourceType::GetSize(void* data) {
  const auto* resource = static_cast<const AnixResource*>(data);
  if (resource == nullptr) return 0;
  return resource->entry != nullptr && resource->entry->HasData() &&
                 resource->entry->Generation() == resource->generation
             ? resource->entry->DataSize()
             : resource->size;
}

bool RegisterAnixResourceType(CEngineAnimationImpl* impl) {
  auto* type = new CAnixResourceType(impl);
  const bool added = GetResourceTypeRegistry().Add(kAnixResourceTypeName, type, kFinalizeQueueMain);
  type->Release();  // the registry keeps its own reference when it took the type
  return added;
}

bool UnregisterAnixResourceType() { return GetResourceTypeRegistry().Remove(kAnixResourceTypeName); }

}  // namespace qv
