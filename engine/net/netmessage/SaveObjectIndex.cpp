#include "engine/net/netmessage/SaveObjectIndex.h"

namespace qv {
namespace {

ISaveObjectIndex* g_installed = nullptr;

}  // namespace

ISaveObjectIndex* GetSaveObjectIndex() { return g_installed; }

CSaveObjectIndexScope::CSaveObjectIndexScope(ISaveObjectIndex* index) : index_(index), previous_(g_installed) {
  g_installed = index;
}

CSaveObjectIndexScope::~CSaveObjectIndexScope() {
  // Scopes end in the reverse order of their start; one that ends out of turn leaves the later
  // scope's index alone.
  if (g_installed == index_) g_installed = previous_;
}

}  // namespace qv
