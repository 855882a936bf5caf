// Holders and registrations: the static objects through which users take part in the registry.
#include "engine/core/registry/InterfaceDatabase.h"
#include "engine/core/registry/InterfaceRegistry.h"

namespace qv {

CInterfaceHolderBase::CInterfaceHolderBase(const char* name) : name_(name) { CInterfaceRegistry::AddRef(); }

CInterfaceHolderBase::~CInterfaceHolderBase() { CInterfaceRegistry::Release(); }

CInterfaceHolder::CInterfaceHolder(const char* name, IBaseInterface** cached)
    : CInterfaceHolderBase(name), cached_(cached) {
  // Nulled before registering, because registration can call Set at once with the current
  // implementation, and a later clear would erase it.
  CInterfaceHolder::Clear();
  CInterfaceRegistry::AddRef();
  RegisterInterfaceHolder(this);
}

CInterfaceHolder::~CInterfaceHolder() {
  CInterfaceHolder::Clear();
  // Comes before the releases: for a lone holder the count goes from 2 to 1 here and to 0 in the
  // base destructor, which deletes the root.
  UnregisterInterfaceHolder(this);
  CInterfaceRegistry::Release();
}

void CInterfaceHolder::Clear() {
  if (cached_ != nullptr) *cached_ = nullptr;
}

void CInterfaceHolder::Set(IBaseInterface* implementation) {
  if (cached_ != nullptr) *cached_ = implementation;
}

IBaseInterface* CInterfaceHolder::Get() const { return cached_ != nullptr ? *cached_ : nullptr; }

CInterfaceRegistration::CInterfaceRegistration(IBaseInterface* implementation, const char* name)
    : implementation_(implementation), name_(name) {
  // RegisterInterface only peeks at the root and does nothing without one, so AddRef must create
  // it first.
  CInterfaceRegistry::AddRef();
  RegisterInterface(implementation_, name_);
}

CInterfaceRegistration::~CInterfaceRegistration() {
  UnregisterInterface(implementation_, name_);
  CInterfaceRegistry::Release();
}

}  // namespace qv
