// Streamed media: the decoder's byte source over the kit's file hook.
#include <algorithm>
#include <limits>

#include "kits/audio/KitState.h"

namespace audiokit {
namespace {

// Lets a decoder read a hooked file as a seekable byte stream. OpenHookedMedia opens the file and
// hands it over; from then on the source owns it and closes it when destroyed. Reads advance a
// position kept here, and a failed read returns 0 just as the end of the file does.
class CHookedMediaSource final : public IMediaSource {
 public:
  CHookedMediaSource(IKitFileHook& hook, const IKitFileHook::SFile& file) : hook_(hook), file_(file) {}
  ~CHookedMediaSource() override { hook_.Close(file_); }
  CHookedMediaSource(const CHookedMediaSource&) = delete;
  CHookedMediaSource& operator=(const CHookedMediaSource&) = delete;

  size_t Read(void* dst, size_t bytes) override {
    if (position_ >= file_.size) return 0;
    // With 100 bytes in the file, position 90 and 64 asked for, this gives 10. The last bound
    // keeps the cast to the hook's 32-bit size lossless.
    const uint64_t want = std::min<uint64_t>({bytes, file_.size - position_, std::numeric_limits<uint32_t>::max()});
    uint32_t got = 0;
    if (!hook_.Read(file_, position_, dst, static_cast<uint32_t>(want), got)) return 0;
    got = static_cast<uint32_t>(std::min<uint64_t>(got, want));  // a hook never gives more than asked
    position_ += got;
    return got;
  }
  bool Seek(uint64_t offset) override {
    if (offset > file_.size) return false;
    position_ = offset;
    return true;
  }
  uint64_t Size() const override { return file_.size; }

 private:
  IKitFileHook& hook_;
  IKitFileHook::SFile file_;
  uint64_t position_ = 0;
};

}  // namespace

std::unique_ptr<IMediaSource> OpenHookedMedia(IKitFileHook& hook, uint32_t mediaId) {
  IKitFileHook::SFile file;
  if (!hook.Open(mediaId, file)) return nullptr;
  return std::make_unique<CHookedMediaSource>(hook, file);
}

}  // namespace audiokit
