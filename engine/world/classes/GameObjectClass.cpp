#include <cstring>

#include "engine/core/string/NameHash.h"
#include "engine/world/classes/ObjectClasses.h"
#include "engine/world/classes/RefusedClass.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

bool GameObjectClass::CanBuild(const GameObjectClassDescriptor* descriptor) {
  if (descriptor == nullptr) return false;
  // The engine writes the object and listener words of every instance, and calls it through its
  // interface: an element smaller than that header, or one nobody constructs, cannot be used.
  return descriptor->name != nullptr && descriptor->construct != nullptr &&
         descriptor->instanceSize >= sizeof(GameInstanceBase);
}

void ReportRefusedClass(const GameObjectClassDescriptor* descriptor) {
  if (descriptor == nullptr) return;
  GetConsoleRepository().Print(kConsoleColourWarning, 0,
                               "Object class \"%s\" refused: instance size %u (at least %u)%s",
                               descriptor->name != nullptr ? descriptor->name : "(no name)",
                               descriptor->instanceSize, static_cast<unsigned>(sizeof(GameInstanceBase)),
                               descriptor->construct != nullptr ? "" : ", no construct callback");
}

GameObjectClass::~GameObjectClass() { Destroy(); }

bool GameObjectClass::Build(const GameObjectClassDescriptor* descriptor) {
  Destroy();
  if (!CanBuild(descriptor)) {
    ReportRefusedClass(descriptor);
    return false;
  }
  descriptor_ = descriptor;
  name_ = descriptor->name;
  hash_ = ComputeNameHash(name_);
  // One element per chunk: most classes have few instances, and a whole chunk of a large
  // instance size would be wasted on them.
  pool_.Create(descriptor->instanceSize, 1);
  return true;
}

void GameObjectClass::Destroy() {
  ListNode<GameObjectClass>::Unlink();
  pool_.Destroy();
  descriptor_ = nullptr;
  name_ = nullptr;
  hash_ = 0;
  live_ = 0;
}

IGameInstance* GameObjectClass::CreateInstance(void* listener) {
  if (descriptor_ == nullptr) return nullptr;
  void* element = pool_.Alloc();
  if (element == nullptr) return nullptr;
  // Clears the object word (and whatever an earlier instance left in the element).
  std::memset(element, 0, descriptor_->instanceSize);
  // The module's classes derive from GameInstanceBase first, so the interface sits at the
  // element's start and the module constructs its object in place there.
  auto* instance = static_cast<IGameInstance*>(element);
  descriptor_->construct(instance);
  static_cast<GameInstanceBase*>(instance)->listener = listener;
  ++live_;
  return instance;
}

void GameObjectClass::DestroyInstance(IGameInstance* instance) {
  if (instance == nullptr || descriptor_ == nullptr) return;
  // Read before the destructor ends the instance's life.
  void* listener = static_cast<GameInstanceBase*>(instance)->listener;
  if (descriptor_->destruct != nullptr) descriptor_->destruct(instance);
  if (listener != nullptr && descriptor_->release != nullptr) descriptor_->release(listener);
  pool_.Free(static_cast<void*>(instance));
  if (live_ > 0) --live_;
}

GameListenerCallback GameObjectClass::GetClassObject() const {
  return descriptor_ != nullptr ? descriptor_->listener : nullptr;
}

bool GameObjectClass::IsKindOf(const GameObjectClass* base) const {
  if (base == nullptr || base->descriptor_ == nullptr) return false;
  for (const GameObjectClassDescriptor* d = descriptor_; d != nullptr; d = d->parent) {
    if (d == base->descriptor_) return true;
  }
  return false;
}

bool GameObjectClass::HasFlags(uint32_t mask) const {
  for (const GameObjectClassDescriptor* d = descriptor_; d != nullptr; d = d->parent) {
    if ((d->flags & mask) != 0) return true;
  }
  return false;
}

}  // namespace qv
