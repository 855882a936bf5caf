/*
 * Reads the rest of a stream into one allocation, a length header with the bytes behind it, and
 * exchanges that block for an effect at finalisation. The block belongs to the handler until
 * Finalize or Discard frees it; from then on the effect alone is the resource's data, and Destroy
 * hands it back to the same seam.
 */
#include "engine/render/thread/FxoResourceType.h"

#include <cstdint>
#include <limits>
#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/stream/Stream.h"
#include "engine/render/thread/RenderServiceSteps.h"
#include "engine/resource/core/ResourceType.h"

namespace qv {

namespace {

// The largest file whose block (header and bytes) still has a 32-bit size.
constexpr uint64_t kMaxFxoLength = std::numeric_limits<uint32_t>::max() - sizeof(FxoBlock);

class CFxoResourceType final : public CResourceType {
 public:
  void* Load(IStreamIn& stream) override {
    const uint64_t size = stream.Size();
    const uint64_t position = stream.Tell();
    // Counts from the current position: size 100 at position 20 leaves 80 bytes. A position past
    // the end gives 0 instead of wrapping to a huge unsigned length.
    const uint64_t length = size > position ? size - position : 0;
    if (length > kMaxFxoLength) return nullptr;
    void* memory = MemAlloc(sizeof(FxoBlock) + static_cast<size_t>(length));
    if (memory == nullptr) return nullptr;
    auto* block = new (memory) FxoBlock{static_cast<uint32_t>(length)};
    if (length != 0 && stream.Read(block + 1, static_cast<size_t>(length)) != 0) {
      MemFree(memory);
      return nullptr;
    }
    return block;
  }

  void* Finalize(void* data, const char* name) override {
    auto* block = static_cast<FxoBlock*>(data);
    if (block == nullptr) return nullptr;
    void* effect = GetRenderServiceSteps().CreateEffect(block->Bytes(), block->length, name);
    // Freed whether or not an effect was made, so CreateEffect must not keep the pointer.
    MemFree(block);
    return effect;
  }

  void Discard(void* data) override { MemFree(data); }

  void Destroy(void* data) override {
    if (data != nullptr) GetRenderServiceSteps().DestroyEffect(data);
  }

  uint32_t GetSize(void* /*data*/) override { return 0; }
};

}  // namespace

CResourceType* CreateFxoResourceType() { return new CFxoResourceType(); }

}  // namespace qv
