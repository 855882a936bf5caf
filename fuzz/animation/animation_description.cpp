// Animation descriptions (the text qv-anim build reads) over arbitrary bytes. Beyond never
// crashing: a refused description says why; a built one is a file the engine's loader takes, with
// the description's bones, clips in order (name, key times and key strings), so nothing the tool
// accepts is cut to fit the stored form or refused later.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/animation/data/AnimationData.h"
#include "engine/core/stream/Stream.h"
#include "fuzz/common/FuzzCheck.h"
#include "tools/anim/AnimationDescription.h"

namespace {

using qv::fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::tools::AnimationFileDesc desc;
  std::string error;
  if (!qv::tools::BuildAnimationFileDesc(text, desc, error)) {
    Check(!error.empty());
    return 0;
  }
  const qv::tools::AnimationFileBytes bytes = qv::tools::WriteAnimationFile(desc, &error);
  if (bytes.file.empty()) {
    Check(!error.empty());
    return 0;
  }
  Check(bytes.file.size() <= UINT32_MAX);
  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(bytes.file.data(), static_cast<uint32_t>(bytes.file.size())));
  qv::AnimationData anim;
  Check(anim.Load(*stream));
  Check(anim.GetSkeleton().BoneCount() == desc.skeleton.bones.size());
  Check(anim.AnimationCount() == desc.clips.size());
  for (uint32_t a = 0; a < anim.AnimationCount(); ++a) {
    const qv::AnimationInfo& info = anim.Animations()[a];
    const qv::tools::AnimationClipDesc& clip = desc.clips[a];
    Check(info.name == clip.name && info.keyCount == clip.keys.size());
    Check(info.transitionLength == clip.transitionLength && info.delta == (clip.delta ? 1 : 0));
    for (uint32_t k = 0; k < info.keyCount; ++k) {
      Check(qv::KeyTime(info.keys[k]) == clip.keys[k].time);
      const char* keyString = info.KeyString(k);
      Check(keyString == nullptr ? clip.keys[k].keyString.empty() : clip.keys[k].keyString == keyString);
    }
  }
  return 0;
}
