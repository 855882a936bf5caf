/*
 * Keeps the constants in a doubly linked list under one recursive lock and moves their values into
 * the active effect. Construction links a constant and destruction unlinks it, so finding and
 * visiting are walks from the newest to the oldest. On the value side, a constant's handle index
 * and the active target together decide whether a commit pushes the bytes or only notes them as
 * pending. Binding sets the handle index and pushes the whole value, and unbinding resets both
 * fields.
 */
#include "engine/render/shader/GlobalShaderConstant.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/core/string/NameHash.h"
#include "engine/render/shader/GlobalConstantTarget.h"

namespace qv {

namespace {

struct Registry {
  // Recursive: FindOrCreate holds it across the construction, which links under it again.
  std::recursive_mutex lock;
  CGlobalShaderConstant* head = nullptr;  // newest first
};

Registry& GetRegistry() {
  // Built by the first constant (a start-up initialiser) and never destroyed, so exit handlers
  // that unlink constants in any order still find it.
  static Registry* const registry = new Registry();
  return *registry;
}

// Null for a null name or a failed allocation. The constructor then leaves the constant unlinked,
// and a null name_ is what marks it as unregistered.
char* CopyName(const char* name) {
  if (name == nullptr) return nullptr;
  const size_t size = std::strlen(name) + 1;
  char* copy = new (std::nothrow) char[size];
  if (copy != nullptr) std::memcpy(copy, name, size);
  return copy;
}

// The value type is a template argument, so each type code gets its own instantiation, all with
// one signature. Null when the allocation fails.
template <GlobalConstantType Type>
CGlobalShaderConstant* MakeConstant(const char* name) {
  return new (std::nothrow) CGlobalShaderConstantOf<Type>(name);
}

}  // namespace

// The registry's walk over the constants' private links.
struct GlobalConstantRegistryAccess {
  static void Link(CGlobalShaderConstant& constant) {
    Registry& registry = GetRegistry();
    std::lock_guard guard(registry.lock);
    constant.prev_ = nullptr;
    constant.next_ = registry.head;
    if (registry.head != nullptr) registry.head->prev_ = &constant;
    registry.head = &constant;
  }

  static void Unlink(CGlobalShaderConstant& constant) {
    Registry& registry = GetRegistry();
    std::lock_guard guard(registry.lock);
    // A constant without a predecessor is normally the head; the test against head keeps the list
    // start intact if it is not.
    if (constant.prev_ != nullptr) {
      constant.prev_->next_ = constant.next_;
    } else if (registry.head == &constant) {
      registry.head = constant.next_;
    }
    if (constant.next_ != nullptr) constant.next_->prev_ = constant.prev_;
    constant.next_ = constant.prev_ = nullptr;
  }

  // Under the registry lock. With takeReference a match must also take one more reference: a
  // run-time constant whose count reached 0 is about to unlink itself and is passed over.
  static CGlobalShaderConstant* Find(Registry& registry, uint32_t typeCode, uint32_t nameHash,
                                     bool takeReference) {
    // A match is decided by type code and name hash; the name's text is not compared. The same
    // name may therefore exist once for each type.
    for (CGlobalShaderConstant* constant = registry.head; constant != nullptr; constant = constant->next_) {
      if (static_cast<uint32_t>(constant->type_) != typeCode || constant->nameHash_ != nameHash) continue;
      if (!takeReference) return constant;
      // A static constant is never deleted by its count, so a plain increment is enough here.
      if (constant->static_) {
        constant->AddRef();
        return constant;
      }
      int32_t count = constant->refCount_.load(std::memory_order_relaxed);
      // The count may only rise from a positive value. If it is 1 and another thread's Release
      // takes it to 0 first, the exchange fails and reloads count as 0, the loop ends and the walk
      // goes on to older constants. A plain increment would hand out an object already being
      // deleted.
      while (count > 0) {
        if (constant->refCount_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed))
          return constant;
      }
    }
    return nullptr;
  }

  // The callback runs with the lock held. It may look constants up on this thread, but must not
  // wait for another thread that needs the registry.
  static void Visit(const std::function<void(const CGlobalShaderConstant&)>& visit) {
    Registry& registry = GetRegistry();
    std::lock_guard guard(registry.lock);
    for (const CGlobalShaderConstant* constant = registry.head; constant != nullptr;
         constant = constant->next_) {
      visit(*constant);
    }
  }
};

// The size is clamped before it is narrowed to 16 bits; 65536 would otherwise wrap to 0 and read
// as nothing pending.
CGlobalShaderConstant::CGlobalShaderConstant(const char* name, GlobalConstantType type, uint32_t valueSize,
                                             void* value, bool isStatic)
    : pendingSize_(static_cast<uint16_t>(std::min<uint32_t>(valueSize, kGlobalConstantUnbound))),
      valueSize_(valueSize),
      value_(value),
      name_(isStatic ? name : CopyName(name)),
      nameHash_(ComputeNameHash(name, 0)),
      static_(isStatic),
      type_(type) {
  // Linking comes last, once the fields above are set, because other threads can find the constant
  // from here on.
  if (name_ != nullptr) GlobalConstantRegistryAccess::Link(*this);
}

CGlobalShaderConstant::~CGlobalShaderConstant() {
  if (name_ == nullptr) return;
  // Unlinking comes before the name is freed, so a visitor holding the lock cannot read a freed
  // name.
  GlobalConstantRegistryAccess::Unlink(*this);
  if (!static_) delete[] name_;
}

// fetch_sub returns the count before the decrement, so 1 means this call dropped the last
// reference. The acquire-release order makes what other threads did before their own releases
// visible ahead of the delete.
void CGlobalShaderConstant::Release() {
  const int32_t before = refCount_.fetch_sub(1, std::memory_order_acq_rel);
  // A static constant lives in static storage until exit: an extra release must not free it.
  if (before == 1 && !static_) delete this;
}

// For a 16-byte constant, Commit(64) is cut to 16: a bound one pushes 16 bytes and has 0 pending,
// an unbound one has 16 pending.
void CGlobalShaderConstant::Commit(uint32_t size) {
  size = std::min(size, valueSize_);
  IGlobalConstantTarget* target = GetActiveGlobalConstantTarget();
  if (handleIndex_ != kGlobalConstantUnbound && target != nullptr) {
    target->SetGlobalValue(handleIndex_, value_, size);
    pendingSize_ = 0;
  } else {
    pendingSize_ = static_cast<uint16_t>(std::min<uint32_t>(size, kGlobalConstantUnbound));
  }
}

// The type and size check comes before the copy because value_ is untyped, and eight bytes would
// overrun a smaller constant.
bool CGlobalShaderConstant::SetFloat2(float x, float y) {
  if (type_ != GlobalConstantType::kFloat2 || valueSize_ < 2 * sizeof(float)) return false;
  const float value[2] = {x, y};
  std::memcpy(value_, value, sizeof(value));
  Commit(valueSize_);
  return true;
}

// Without an active target the handle index is still set and the pending size stays as it was, so
// nothing is pushed until a Commit finds a target.
bool CGlobalShaderConstant::BindForEffect(uint16_t bindingIndex) {
  if (bindingIndex == kGlobalConstantUnbound) return false;
  handleIndex_ = bindingIndex;
  // The whole value, whatever is pending: this effect's parameter may never have received it.
  if (IGlobalConstantTarget* target = GetActiveGlobalConstantTarget()) {
    target->SetGlobalValue(bindingIndex, value_, valueSize_);
    pendingSize_ = 0;
  }
  return true;
}

void CGlobalShaderConstant::UnbindFromEffect() {
  handleIndex_ = kGlobalConstantUnbound;
  // The typed constants are all smaller than 0xFFFF bytes, so this mark cannot be mistaken for one
  // of their sizes.
  pendingSize_ = kGlobalConstantUnbound;
}

// The lock ends on return, so the result stays valid only while someone holds a reference to it or
// it is static.
CGlobalShaderConstant* FindGlobalShaderConstant(uint32_t typeCode, const char* name) {
  if (name == nullptr) return nullptr;
  Registry& registry = GetRegistry();
  std::lock_guard guard(registry.lock);
  return GlobalConstantRegistryAccess::Find(registry, typeCode, ComputeNameHash(name, 0), false);
}

CGlobalShaderConstant* CreateGlobalShaderConstant(uint32_t typeCode, const char* name) {
  if (name == nullptr) return nullptr;
  CGlobalShaderConstant* constant = nullptr;
  switch (typeCode) {
    case 1:
      constant = MakeConstant<GlobalConstantType::kTexture>(name);
      break;
    case 2:
      constant = MakeConstant<GlobalConstantType::kFloat3>(name);
      break;
    case 3:
      constant = MakeConstant<GlobalConstantType::kFloat4>(name);
      break;
    case 4:
      constant = MakeConstant<GlobalConstantType::kInt>(name);
      break;
    case 5:
      constant = MakeConstant<GlobalConstantType::kFloat>(name);
      break;
    case 6:
      constant = MakeConstant<GlobalConstantType::kBool>(name);
      break;
    case 9:
      constant = MakeConstant<GlobalConstantType::kFloat4x4>(name);
      break;
    case 10:
      constant = MakeConstant<GlobalConstantType::kFloat4x3>(name);
      break;
    case 11:
      constant = MakeConstant<GlobalConstantType::kFloat2>(name);
      break;
    default:
      return nullptr;
  }
  if (constant != nullptr && !constant->IsRegistered()) {
    // With a null name_ it was never linked, so the destructor has nothing to undo.
    delete constant;  // its name could not be copied
    return nullptr;
  }
  return constant;
}

// Takes the name first, unlike the two functions above. Codes without a value size are turned away
// before the lock is taken.
CGlobalShaderConstant* FindOrCreateGlobalShaderConstant(const char* name, uint32_t typeCode) {
  if (name == nullptr || GlobalConstantValueSize(typeCode) == 0) return nullptr;
  Registry& registry = GetRegistry();
  std::lock_guard guard(registry.lock);
  if (CGlobalShaderConstant* found =
          GlobalConstantRegistryAccess::Find(registry, typeCode, ComputeNameHash(name, 0), true)) {
    return found;
  }
  return CreateGlobalShaderConstant(typeCode, name);
}

void VisitGlobalShaderConstants(const std::function<void(const CGlobalShaderConstant&)>& visit) {
  GlobalConstantRegistryAccess::Visit(visit);
}

}  // namespace qv
