/*
 * Registers the renderer's resource kinds and loaders and remembers which registrations succeeded.
 * Two flag arrays, one for types and one for loaders, share the index that KindIndex finds in
 * kRendererLoaderOrder. Removal walks its own order, looks each name up again and skips those
 * whose flag is not set, so repeating a removal does nothing.
 */
#include "engine/render/thread/RendererKindRegistry.h"

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "engine/render/thread/RenderStepLog.h"
#include "engine/render/thread/RendererResourceKinds.h"
#include "engine/resource/core/ResourceLoader.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// Indexed like kRendererLoaderOrder, which names every renderer kind once.
std::array<bool, kRendererLoaderOrder.size()> g_typeAdded{};
std::array<bool, kRendererLoaderOrder.size()> g_loaderAdded{};

size_t KindIndex(const char* name) {
  for (size_t i = 0; i < kRendererLoaderOrder.size(); ++i) {
    if (std::strcmp(kRendererLoaderOrder[i], name) == 0) return i;
  }
  // An unknown name yields the array size, one past the last valid index.
  return kRendererLoaderOrder.size();
}

}  // namespace

void AddRendererType(const char* name, CResourceType* type) {
  const size_t index = KindIndex(name);
  if (type == nullptr) {
    char step[64];
    std::snprintf(step, sizeof step, "the \"%s\" resource type", name);
    ReportFailedRenderStep(step);
    return;
  }
  const bool added = GetResourceTypeRegistry().Add(name, type, kFinalizeQueueRender);
  // Released whether or not the registry took the handler, so the caller must not use it
  // afterwards.
  type->Release();  // the registry holds its own reference
  if (!added) {
    GetConsoleRepository().Print(
        kConsoleColourWarning, 0,
        "[render] the \"%s\" resource type is registered already; keeping that one\n", name);
    return;
  }
  // A name outside kRendererLoaderOrder is registered but not remembered, so RemoveRendererTypes
  // would leave it in place.
  if (index < g_typeAdded.size()) g_typeAdded[index] = true;
}

void RemoveRendererTypes(std::span<const char* const> names) {
  for (const char* name : names) {
    const size_t index = KindIndex(name);
    if (index >= g_typeAdded.size() || !g_typeAdded[index]) continue;
    GetResourceTypeRegistry().Remove(name);
    g_typeAdded[index] = false;
  }
}

void AddRendererLoaders() {
  for (size_t i = 0; i < kRendererLoaderOrder.size(); ++i) {
    if (GetResourceLoaderRegistry().Add(kRendererLoaderOrder[i], GetDefaultResourceLoader()))
      g_loaderAdded[i] = true;
  }
}

void RemoveRendererLoaders() {
  for (const char* name : kRendererLoaderRemovalOrder) {
    // The position in the removal order is not the flag's index: "mat" stands at 4 there but at 6
    // in kRendererLoaderOrder. The index is used unchecked, so each name in the removal order must
    // also be in kRendererLoaderOrder.
    const size_t index = KindIndex(name);
    if (!g_loaderAdded[index]) continue;
    GetResourceLoaderRegistry().Remove(name);
    g_loaderAdded[index] = false;
  }
}

}  // namespace qv
