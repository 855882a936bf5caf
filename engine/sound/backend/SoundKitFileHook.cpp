/*
 * Adapts the kit's file hook to the sound file device by keeping a heap-allocated description
 * behind each file's handle. Open hands that description over, Read borrows it, and Close takes it
 * back, so each successful Open needs one Close.
 */
#include "engine/sound/backend/SoundKitFileHook.h"

#include <memory>

namespace qv {

bool CSoundKitFileHook::Open(uint32_t mediaId, SFile& file) {
  file = {};
  for (const bool languageSpecific : {true, false}) {
    auto desc = std::make_unique<SoundFileDesc>();
    bool syncOpen = true;  // the tick reads at once: no deferred opens
    const SoundFileRequest request{kSoundCompanyOwn, kSoundMediaCodec, languageSpecific};
    if (device_.OpenById(mediaId, SoundOpenMode::kRead, request, syncOpen, *desc) != SoundIoResult::kSuccess) {
      continue;
    }
    if (desc->file == nullptr) continue;  // a deferred open gives nothing to read
    file.size = desc->fileSize;
    // From here the handle alone owns the description; a failed pass frees its own when the loop
    // moves on.
    file.handle = desc.release();
    return true;
  }
  return false;
}

bool CSoundKitFileHook::Read(SFile& file, uint64_t position, void* buffer, uint32_t size, uint32_t& bytesRead) {
  bytesRead = 0;
  auto* desc = static_cast<SoundFileDesc*>(file.handle);
  if (desc == nullptr) return false;
  return device_.Read(*desc, position, buffer, size, size, bytesRead) == SoundIoResult::kSuccess;
}

void CSoundKitFileHook::Close(SFile& file) {
  // Closing an empty or already closed file does nothing, because its handle is null.
  std::unique_ptr<SoundFileDesc> desc(static_cast<SoundFileDesc*>(file.handle));
  file = {};
  if (desc != nullptr) device_.Close(*desc);
}

}  // namespace qv
