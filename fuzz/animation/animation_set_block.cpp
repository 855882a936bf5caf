// A model file's animation-set block read by the animation engine, over arbitrary bytes framed
// as: the seven header counts (u32 each: name size, keys, animations, bones, unused, sockets,
// masks), string block size T u32, the T bytes, key-string count S u32, S offsets u32 (each kept
// only when inside the block), then the block's stream. Beyond never crashing or reading out of
// bounds: a refused block leaves no set and no record behind; an accepted one is registered under
// its name's handle, shows every animation under its qualified id, and deleting it leaves the
// engine empty.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/animation/engine/AnimationLoader.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

uint32_t Word(const uint8_t* data) {
  return uint32_t{data[0]} | uint32_t{data[1]} << 8 | uint32_t{data[2]} << 16 | uint32_t{data[3]} << 24;
}

class NullLoader final : public qv::IAnimationLoader {
 public:
  void AddRef() override {}
  void Release() override {}
  qv::IAnimationLoaderHandle* Load(const char*) override { return nullptr; }
  void Destroy(qv::IAnimationLoaderHandle*) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  auto take = [&](uint32_t* value) {
    if (size - at < 4) return false;
    *value = Word(data + at);
    at += 4;
    return true;
  };
  uint32_t c[7];
  for (uint32_t& v : c) {
    if (!take(&v)) return 0;
  }
  uint32_t blockSize = 0;
  if (!take(&blockSize) || blockSize > size - at) return 0;
  const std::vector<char> block(data + at, data + at + blockSize);
  at += blockSize;
  uint32_t stringCount = 0;
  if (!take(&stringCount) || stringCount > (size - at) / 4) return 0;
  std::vector<const char*> table;
  for (uint32_t i = 0; i < stringCount; ++i) {
    uint32_t offset = 0;
    take(&offset);
    if (offset < blockSize) table.push_back(block.data() + offset);
  }
  const qv::AnimationStrings strings =
      qv::MakeAnimationStrings(block.data(), blockSize, table.data(), static_cast<uint32_t>(table.size()));
  const qv::AnimationSetBlockCounts counts{c[0], c[1], c[2], c[3], c[4], c[5], c[6]};

  // One engine for the run: its per-frame layer store is half a megabyte, too much to make per input.
  static NullLoader loader;
  static qv::AnimationEngineImpl engine;
  engine.SetLoader(&loader);
  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(data + at, static_cast<uint32_t>(size - at)));
  const char* name = "fuzzed";
  const uint32_t handle = engine.CreateAnimationSetFromData(*stream, counts, strings, name);
  if (handle == 0) {
    Check(engine.GetSetCount() == 0 && engine.QualifiedAnimations().Count() == 0);
    return 0;
  }
  Check(handle == qv::ComputeNameHash(name));
  qv::AnimationSet* set = engine.GetAnimationSet(handle);
  Check(set != nullptr && set->GetSkeleton() != nullptr && set->GetSkeleton()->BoneCount() == counts.boneCount);
  for (const auto& visible : set->VisibleAnimations()) {
    const uint32_t id = set->GetAnimationId(visible.key);
    Check(id == qv::ComputeNameHash((std::string(name) + visible.value->name).c_str()));
    qv::QualifiedAnimation* record = engine.FindQualifiedAnimation(id);
    Check(record != nullptr && record->Info() == visible.value);
  }
  for (uint32_t i = 0; i < set->MaskCount(); ++i) {
    int32_t index = -1;
    Check(set->GetMaskIndex(static_cast<uint32_t>(set->GetMaskHash(static_cast<int32_t>(i))), &index));
  }
  Check(engine.DeleteAnimationSet(handle));
  Check(engine.GetSetCount() == 0 && engine.QualifiedAnimations().Count() == 0);
  return 0;
}
