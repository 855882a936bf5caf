/*
 * Adapts the model file cache to the resource layer, with void pointers standing for CModelFile
 * objects. Loading takes a reference through the cache and releasing gives it back on the file
 * itself.
 */
#include "engine/model/file/ModelResourceLoader.h"

#include "engine/model/file/ModelFile.h"
#include "engine/model/file/ModelFileCache.h"

namespace qv {

void* CModelResourceLoader::Load(const char* name) { return cache_.FindOrLoad(name); }

void CModelResourceLoader::Release(void* item) {
  // Release works on the file directly, so the thread check is made here.
  if (item == nullptr || !cache_.CheckThread("the mdl loader's release")) return;
  static_cast<CModelFile*>(item)->Release();
}

bool CModelResourceLoader::IsLoaded(void*) { return true; }

bool CModelResourceLoader::GetSize(void* item, uint32_t* size) {
  const auto* file = static_cast<const CModelFile*>(item);
  // The first child-list node lives inside the file object.
  const uint64_t bytes = file == nullptr ? 0
                                         : sizeof(CModelFile) + uint64_t{file->BlockSize()} +
                                               uint64_t{file->ChildListLength() - 1u} * sizeof(ModelChildNode);
  // Clamped because the 64-bit sum could wrap in 32 bits.
  if (size != nullptr) *size = bytes > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(bytes);
  return true;
}

CModelResourceLoader* GetModelResourceLoader() {
  static CModelResourceLoader loader(GetModelFileCache());
  return &loader;
}

}  // namespace qv
