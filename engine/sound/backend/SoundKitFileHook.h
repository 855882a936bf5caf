// The kit's file hook over the sound file device: streamed media are opened by media id, first as
// a language-specific file (the current language's package entry, else the language folder's
// loose file), then as a file shared by every language. Called on the kit's tick thread, and by
// the kit's Term, which closes what is still open once the back-end has joined that thread.
#pragma once

#include <cstdint>

#include "engine/sound/fileio/SoundFileIO.h"
#include "kits/audio/AudioKit.h"

namespace qv {

// The codec id our streamed media (Ogg Vorbis) are asked for with.
inline constexpr uint32_t kSoundMediaCodec = 4;

class CSoundKitFileHook final : public audiokit::IKitFileHook {
 public:
  explicit CSoundKitFileHook(ISoundFileDevice& device) : device_(device) {}

  bool Open(uint32_t mediaId, SFile& file) override;
  bool Read(SFile& file, uint64_t position, void* buffer, uint32_t size, uint32_t& bytesRead) override;
  void Close(SFile& file) override;

 private:
  ISoundFileDevice& device_;
};

}  // namespace qv
