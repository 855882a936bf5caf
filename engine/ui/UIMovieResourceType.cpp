#include "engine/ui/UIMovieResourceType.h"

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/stream/Stream.h"
#include "engine/resource/core/ResourceType.h"

namespace qv {

namespace {

void FreeMovieFile(UIMovieFileResource* file) {
  if (file == nullptr) return;
  MemFree(file->data);
  delete file;
}

class CUIMovieResourceType final : public CResourceType {
 public:
  void* Load(IStreamIn& stream) override {
    const uint64_t size = stream.Size();
    // The block is one byte longer than the file, and both sizes must fit 32 bits.
    if (size >= UINT32_MAX) return nullptr;
    auto* file = new UIMovieFileResource();
    file->size = static_cast<uint32_t>(size);
    // One byte more, so an empty file still owns a block.
    file->data = static_cast<uint8_t*>(MemAlloc(file->size + 1u));
    if (file->data == nullptr || (file->size > 0 && stream.Read(file->data, file->size) != 0)) {
      FreeMovieFile(file);
      return nullptr;
    }
    return file;
  }
  void* Finalize(void* data, const char* /*name*/) override { return data; }
  void Discard(void* data) override { FreeMovieFile(static_cast<UIMovieFileResource*>(data)); }
  void Destroy(void* data) override { FreeMovieFile(static_cast<UIMovieFileResource*>(data)); }
  uint32_t GetSize(void* data) override {
    return data != nullptr ? static_cast<const UIMovieFileResource*>(data)->size : 0;
  }
};

}  // namespace

CResourceType* CreateUIMovieResourceType() { return new CUIMovieResourceType(); }

}  // namespace qv
