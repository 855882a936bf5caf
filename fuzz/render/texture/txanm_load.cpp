// A texture animation file from arbitrary bytes, loaded as the loader thread loads a "txanm"
// resource and finalised and destroyed as the render thread does: a file the reader takes gives
// an animation whose size and frames agree with its frame count, whose frame at any time is one
// of its frames, and which gives back every handle reference it took; a refused file leaves no
// handle behind.

#include <cstdint>

#include "engine/core/stream/Stream.h"
#include "engine/render/params/TextureSources.h"
#include "engine/render/texture/TextureAnimation.h"
#include "engine/render/texture/TextureAnimationType.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceType.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

constexpr char kName[] = "textures\\fuzzed.txanm";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  qv::CResourceType* type = qv::CreateTextureAnimationResourceType();
  static const uint8_t kNothing = 0;  // an empty input may come without a buffer
  qv::IStreamIn* stream = qv::CreateMemoryStreamIn(size != 0 ? data : &kNothing, static_cast<uint32_t>(size));
  Check(stream != nullptr);
  void* loaded = type->Load(*stream);
  stream->Release();
  if (loaded != nullptr) {
    void* finished = type->Finalize(loaded, kName);
    Check(finished == loaded);
    const auto* animation =
        static_cast<const qv::CTextureAnimation*>(static_cast<qv::ILoadedTextureAnimation*>(finished));
    const uint32_t frames = animation->GetFrameCount();
    Check(type->GetSize(finished) == 4 * frames + 16);
    Check(frames <= size / 4);
    for (uint32_t i = 0; i < frames; ++i) Check(animation->GetFrame(i) != nullptr);
    Check(animation->GetFrame(frames) == nullptr);
    for (uint32_t ms : {0u, 250u, 400u, 0x80000000u, 0xFFFFFFFFu}) {
      qv::ResourceHandle* frame = animation->GetFrameAtTime(ms);
      bool found = frame == nullptr && frames == 0;
      for (uint32_t i = 0; i < frames && !found; ++i) found = animation->GetFrame(i) == frame;
      Check(found);
    }
    type->Destroy(finished);
  }
  Check(qv::CountResourceHandles() == 0);
  type->Release();
  return 0;
}
