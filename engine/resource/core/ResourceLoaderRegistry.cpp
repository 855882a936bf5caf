/*
 * Maps file extensions to loaders through a small array searched linearly by name hash. Add,
 * Remove and Find hash the extension first and share IndexOf, which answers the entry count for an
 * absent key. The array holds plain pointers, so a loader must stay alive until its entry is
 * removed.
 */
#include "engine/core/string/NameHash.h"
#include "engine/core/string/Strings.h"
#include "engine/resource/core/ResourceLoader.h"

namespace qv {

bool CResourceLoaderRegistry::Add(const char* extension, IResourceLoader* loader) {
  if (extension == nullptr || loader == nullptr) return false;
  const uint32_t key = ComputeNameHash(extension);
  // Entries keep the hash and not the text, so two extensions with equal hashes count as the same
  // one.
  if (IndexOf(key) != entries_.Count()) return false;
  return entries_.PushBack(Entry{key, loader});
}

bool CResourceLoaderRegistry::Remove(const char* extension) {
  if (extension == nullptr) return false;
  const size_t index = IndexOf(ComputeNameHash(extension));
  if (index == entries_.Count()) return false;
  return entries_.RemoveRange(index, 1);
}

IResourceLoader* CResourceLoaderRegistry::Find(const char* extension) const {
  if (extension == nullptr) return nullptr;
  const size_t index = IndexOf(ComputeNameHash(extension));
  return index == entries_.Count() ? nullptr : entries_[index].loader;
}

size_t CResourceLoaderRegistry::IndexOf(uint32_t key) const {
  for (size_t i = 0; i < entries_.Count(); ++i) {
    if (entries_[i].key == key) return i;
  }
  return entries_.Count();
}

CResourceLoaderRegistry& GetResourceLoaderRegistry() {
  static CResourceLoaderRegistry registry;
  return registry;
}

const char* LoaderExtensionOf(const char* memberName) {
  const int extension = FindExtension(memberName);
  return extension < 0 ? "" : memberName + extension;
}

}  // namespace qv
