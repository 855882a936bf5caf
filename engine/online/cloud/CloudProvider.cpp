/*
 * Keeps one process-wide provider pointer without owning it; the release store and acquire load
 * make the provider's earlier setup visible to readers.
 */
#include <atomic>

#include "engine/online/cloud/CloudStorage.h"

namespace qv {

namespace {
std::atomic<ICloudStorageProvider*> g_provider{nullptr};
}  // namespace

void SetCloudStorageProvider(ICloudStorageProvider* provider) {
  g_provider.store(provider, std::memory_order_release);
}

ICloudStorageProvider* GetCloudStorageProvider() { return g_provider.load(std::memory_order_acquire); }

}  // namespace qv
