// The registry root of this module and the registry functions over it. Every module has its own
// copy of these variables (hidden visibility), so each has its own root until the hand-over.
#include "engine/core/registry/InterfaceRegistry.h"

#include <cstdio>

#include "engine/core/registry/InterfaceDatabase.h"

namespace qv {

namespace {

// Constant-initialised, so they are valid before any start-up initialiser of any file runs.
CInterfaceRegistry* g_root = nullptr;
int32_t g_refCount = 0;

// The registry's exit handler. It is built when the first root is made, so it runs after the exit
// handlers of every registration and holder (they are all built later). References still held
// then belong to objects that are never destroyed; the root lets go of its databases anyway, so
// that nothing of this module stays linked into another module's database once this module's
// code is gone.
struct RegistryExitHandler {
  ~RegistryExitHandler() {
    CInterfaceRegistry::DestroyIfUnused();
    if (g_root == nullptr) return;
    std::fprintf(stderr, "Interface registry: %d references still held at exit; releasing the registry\n",
                 static_cast<int>(g_refCount));
    g_refCount = 0;
    CInterfaceRegistry::DestroyIfUnused();
  }
};

}  // namespace

void CInterfaceRegistry::AddRef() {
  ++g_refCount;
  GetRoot();
}

void CInterfaceRegistry::Release() {
  --g_refCount;
  DestroyIfUnused();
}

void CInterfaceRegistry::DestroyIfUnused() {
  if (g_root == nullptr || g_refCount > 0) return;
  CInterfaceRegistry* root = g_root;
  g_root = nullptr;
  // A local database that never received anything (made only to be handed to a module that
  // registered nothing either) has no registration whose removal would destroy it: free it here.
  if (CInterfaceDatabase* local = root->GetLocal(); local != nullptr && local->IsEmpty()) local->Destroy();
  root->ResetReferences();
  delete root;
}

CInterfaceRegistry* CInterfaceRegistry::GetRoot() {
  if (g_root == nullptr) {
    static RegistryExitHandler exitHandler;
    g_root = new CInterfaceRegistry;
  }
  return g_root;
}

CInterfaceRegistry* CInterfaceRegistry::PeekRoot() { return g_root; }

int32_t CInterfaceRegistry::GetRefCount() { return g_refCount; }

void CInterfaceRegistry::ResetReferences() {
  current_.Reset();
  master_.Reset();
  local_.Reset();
}

CInterfaceDatabase* CInterfaceRegistry::CurrentOrNewLocal() {
  if (CInterfaceDatabase* current = current_.Get()) return current;
  auto* database = new CInterfaceDatabase;
  local_.Set(database);
  current_.Set(database);
  return database;
}

void CInterfaceRegistry::DestroyCurrentIfEmpty() {
  CInterfaceDatabase* current = current_.Get();
  if (current == nullptr || !current->IsEmpty()) return;
  current_.Reset();
  // Also resets this module's local or master reference, and every other module's, to it.
  current->Destroy();
}

void CInterfaceRegistry::Register(IBaseInterface* implementation, const char* name) {
  if (implementation == nullptr) return;
  CurrentOrNewLocal()->AddImplementation(implementation, name);
}

void CInterfaceRegistry::RegisterHolder(CInterfaceHolderBase* holder) {
  if (holder == nullptr) return;
  CurrentOrNewLocal()->AddHolder(holder);
}

void CInterfaceRegistry::Unregister(IBaseInterface* implementation, const char* name) {
  CInterfaceDatabase* current = current_.Get();
  if (implementation == nullptr || current == nullptr) return;
  current->RemoveImplementation(implementation, name);
  DestroyCurrentIfEmpty();
}

void CInterfaceRegistry::UnregisterHolder(CInterfaceHolderBase* holder) {
  CInterfaceDatabase* current = current_.Get();
  if (holder == nullptr || current == nullptr) return;
  current->RemoveHolder(holder);
  DestroyCurrentIfEmpty();
}

CInterfaceDatabase* CInterfaceRegistry::GetDatabase() {
  if (CInterfaceDatabase* master = master_.Get()) return master;
  CurrentOrNewLocal();
  return local_.Get();
}

void CInterfaceRegistry::SetMaster(CInterfaceDatabase* database) {
  if (database == nullptr || database == local_.Get() || master_.Get() != nullptr) return;
  master_.Set(database);
  if (CInterfaceDatabase* local = local_.Get()) {
    // The master's own code moves everything in; the emptied local database goes.
    database->MergeFrom(local);
    local->Destroy();
    local_.Reset();
  }
  current_.Set(database);
}

// ---- Registry functions ----

void InterfaceRegistryAddRef() { CInterfaceRegistry::AddRef(); }
void InterfaceRegistryRelease() { CInterfaceRegistry::Release(); }

void RegisterInterface(IBaseInterface* implementation, const char* name) {
  if (CInterfaceRegistry* root = CInterfaceRegistry::PeekRoot()) root->Register(implementation, name);
}

void RegisterInterfaceHolder(CInterfaceHolderBase* holder) {
  if (CInterfaceRegistry* root = CInterfaceRegistry::PeekRoot()) root->RegisterHolder(holder);
}

void UnregisterInterface(IBaseInterface* implementation, const char* name) {
  if (CInterfaceRegistry* root = CInterfaceRegistry::PeekRoot()) root->Unregister(implementation, name);
}

void UnregisterInterfaceHolder(CInterfaceHolderBase* holder) {
  if (CInterfaceRegistry* root = CInterfaceRegistry::PeekRoot()) root->UnregisterHolder(holder);
}

CInterfaceDatabase* GetInterfaceDatabase() { return CInterfaceRegistry::GetRoot()->GetDatabase(); }

void SetMasterDatabase(CInterfaceDatabase* database) {
  if (database == nullptr) return;
  CInterfaceRegistry::GetRoot()->SetMaster(database);
}

}  // namespace qv
