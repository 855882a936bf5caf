/*
 * Carries a sound bank from a stream into the sound manager and back out. Load reads the bytes
 * into an aligned block, and Finalize offers the bank to the manager. Discard frees without
 * unloading, so it suits a bank the manager has not loaded, while Destroy unloads first.
 */
#include "engine/sound/manager/SoundBankType.h"

#include <cstdint>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/stream/Stream.h"
#include "engine/resource/core/ResourceType.h"
#include "engine/sound/manager/SoundMgr.h"

namespace qv {

namespace {

constexpr size_t kBankAlignment = 16;

void FreeBank(SoundBankResource* bank) {
  if (bank == nullptr) return;
  EngineFreeAligned(bank->data);
  delete bank;
}

class CSoundBankType final : public CResourceType {
 public:
  explicit CSoundBankType(CSoundMgr& manager) : manager_(manager) {}

  void* Load(IStreamIn& stream) override {
    if (!manager_.IsEnabled()) return nullptr;
    const uint64_t size = stream.Size();
    // The size is stored in 32 bits, so a larger stream would be truncated by the cast below.
    if (size == 0 || size > UINT32_MAX) return nullptr;
    auto* bank = new SoundBankResource();
    bank->dataSize = static_cast<uint32_t>(size);
    bank->data = EngineAllocAligned(bank->dataSize, kBankAlignment);
    if (bank->data == nullptr || stream.Read(bank->data, bank->dataSize) != 0) {
      FreeBank(bank);
      return nullptr;
    }
    return bank;
  }

  void* Finalize(void* data, const char* /*name*/) override {
    auto* bank = static_cast<SoundBankResource*>(data);
    if (!manager_.LoadBank(bank)) {
      // A refused bank is freed here, so the caller must not discard the pointer it passed in.
      FreeBank(bank);
      return nullptr;
    }
    return bank;
  }

  void Discard(void* data) override { FreeBank(static_cast<SoundBankResource*>(data)); }

  void Destroy(void* data) override {
    auto* bank = static_cast<SoundBankResource*>(data);
    if (bank == nullptr) return;
    // Unloading comes before freeing, while the bank's block still exists.
    manager_.UnloadBank(bank);
    FreeBank(bank);
  }

  uint32_t GetSize(void* data) override {
    const auto* bank = static_cast<const SoundBankResource*>(data);
    if (bank == nullptr) return 0;
    // Added in 64 bits and clamped: a data size of 0xFFFFFFF8 plus 16 would otherwise wrap to 8.
    const uint64_t size = uint64_t{bank->dataSize} + kBankAlignment;
    return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
  }

 private:
  CSoundMgr& manager_;
};

}  // namespace

CResourceType* CreateSoundBankType(CSoundMgr& manager) { return new CSoundBankType(manager); }

}  // namespace qv
