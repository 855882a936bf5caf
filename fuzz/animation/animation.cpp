// The animation file loader over arbitrary bytes (an animation file). Beyond never crashing or
// reading out of bounds: a loaded file's every animation has keys whose strings lie in the string
// block, a validated key chain the walk finds every key in (fresh and resumed in ascending order),
// and every value the key decoder reads of the found block (rows b and its successor, sub-keys
// k[u] and k[u + 1], constants) is or decodes to finite numbers; a refused file leaves the object
// empty.
// A loaded file is then finished as the "anim" handler finishes it (its set made in the process
// engine, with a loader stand-in in place of the resource manager), and every key of every
// animation is decoded through the real pose path: the whole pose by an immediate job of a
// tracker standing on the key, the root by SampleNodeAtKey and the root cache. Every key-data lock
// taken is released again.
#include <cmath>
#include <cstdint>
#include <cstring>

#include <memory>

#include "engine/animation/data/AnimationData.h"
#include "engine/animation/data/KeyBlock.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/KeyLocation.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/animation/math/AnimationMath.h"
#include "engine/animation/resource/AnimResource.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "fuzz/common/FuzzCheck.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"

namespace {

using qv::fuzz::Check;

int16_t S16(const uint8_t* p, int i) { return static_cast<int16_t>(p[2 * i] | p[2 * i + 1] << 8); }

bool Finite(const qv::Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const qv::Quaternion& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

// What the decoder reads for one channel of one bone at row b: positions may be 12-byte floats
// (finite: the loader refuses others), rotations are 6-byte and always decode to finite values.
void TouchChannel(const qv::KeyBlockView& block, uint32_t b, uint32_t channel, bool rotation) {
  if (channel == qv::kNoKeyChannel) return;
  const qv::KeyChannelKind kind = block.Kind(channel);
  const bool six = kind == qv::KeyChannelKind::kAnimated6 || kind == qv::KeyChannelKind::kConstant6;
  Check(!rotation || six);
  const uint8_t* values[2] = {nullptr, nullptr};
  if (kind == qv::KeyChannelKind::kAnimated6 || kind == qv::KeyChannelKind::kAnimated12) {
    const uint32_t next = block.IsLast() && b >= block.R() ? b : b + 1;
    Check(next <= block.R());
    const qv::KeyRow row = block.Row(b, channel);
    volatile uint8_t sink = block.Row(next, channel).f;
    (void)sink;
    values[0] = block.SubKey(channel, row.u);
    values[1] = block.SubKey(channel, row.u + 1u);
  } else {
    values[0] = block.Constant(channel);
  }
  for (const uint8_t* p : values) {
    if (p == nullptr) continue;
    Check(p >= block.Bytes() && p + (six ? 6 : 12) <= block.Bytes() + block.BlockSize());
    if (rotation) {
      Check(Finite(qv::DecodeKeyRotation6(S16(p, 0), S16(p, 1), S16(p, 2))));
    } else if (six) {
      Check(Finite(qv::DecodeKeyPosition6(S16(p, 0), S16(p, 1), S16(p, 2))));
    } else {
      float f[3];
      std::memcpy(f, p, sizeof f);
      Check(std::isfinite(f[0]) && std::isfinite(f[1]) && std::isfinite(f[2]));
    }
  }
}

constexpr char kSetName[] = "fuzzed";

// Finishes the data into a set and decodes every key of every animation; frees the data.
void FinishAndDecode(std::unique_ptr<qv::AnimationData> owned) {
  // Hands the set the data being fuzzed and counts the locks it holds.
  static qv::tools::MemoryAnimationLoader loader;
  qv::IAnimationEngine* engine = qv::GetAnimationEngine();
  Check(engine != nullptr);
  engine->SetLoader(&loader);
  loader.Serve(owned.get());
  qv::CAnimDataType type(engine);
  void* finished = type.Finalize(owned.release(), kSetName);
  Check(finished != nullptr);
  auto* data = static_cast<qv::AnimationData*>(finished);
  qv::AnimationSet* set = engine->GetAnimationSet(qv::ComputeNameHash(kSetName));
  Check(set != nullptr);
  const uint32_t bones = data->GetSkeleton().BoneCount();
  static qv::RigidTransform pose[qv::AnimationTracker::kMaxPoseNodes];
  for (uint32_t a = 0; a < data->AnimationCount(); ++a) {
    const qv::AnimationInfo& info = data->Animations()[a];
    const uint32_t id = set->GetAnimationId(info.nameHash);
    qv::QualifiedAnimation* record = engine->FindQualifiedAnimation(id);
    Check(record != nullptr);
    if (record->Info() != &info) continue;  // a name that hashes like an earlier one
    qv::AnimationTracker tracker;
    tracker.Init(id);
    for (uint32_t k = 0; k < info.keyCount; ++k) {
      tracker.SetKey(k);
      Check(tracker.SamplePose(pose, true));
      qv::RigidTransform root;
      Check(qv::SampleNodeAtKey(info, root, 0, k, *record, 0.5f));
      Check(qv::SampleNodeAtKey(info, root, bones - 1, k, *record, 1.0f));
      Check(record->SampleRootCached(k, k + 1, 0.25f, root));
    }
  }
  Check(loader.OutstandingLocks() == 0);
  type.Destroy(data);
  Check(engine->GetAnimationSet(qv::ComputeNameHash(kSetName)) == nullptr);
  loader.Serve(nullptr);
  engine->SetLoader(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  qv::StreamInPtr stream(qv::CreateMemoryStreamIn(size > 0 ? data : nullptr, static_cast<uint32_t>(size)));
  auto owned = std::make_unique<qv::AnimationData>();
  qv::AnimationData& anim = *owned;
  if (!anim.Load(*stream)) {
    Check(!anim.IsLoaded() && anim.AnimationCount() == 0 && anim.KeyAllocation() == nullptr);
    Check(std::strlen(anim.Error()) > 0);
    return 0;
  }
  Check(stream->Tell() <= stream->Size());
  const uint32_t bones = anim.GetSkeleton().BoneCount();
  const uint32_t keySize = anim.KeyDataSize();
  Check(bones >= 1 && bones <= 255);
  Check(anim.KeyAllocationSize() >= 8 && anim.KeyAllocationSize() == (keySize + 4 < 8 ? 8 : keySize + 4ull));
  uint32_t storedK;
  std::memcpy(&storedK, anim.KeyAllocation(), 4);
  Check(storedK == keySize);

  const char* strings = anim.StringBlock();
  for (uint32_t a = 0; a < anim.AnimationCount(); ++a) {
    const qv::AnimationInfo& info = anim.Animations()[a];
    Check(info.keyCount > 0 && info.keyDataOffset < keySize);
    Check(anim.HasValidatedChain(info.keyDataOffset, info.keyCount, bones));
    Check(info.name >= strings && info.name < strings + anim.StringBlockSize());
    for (uint32_t k = 0; k < info.keyCount; ++k) {
      const char* text = info.KeyString(k);
      Check((text != nullptr) == qv::KeyHasString(info.keys[k]));
      if (text != nullptr) {
        Check(text >= strings && text < strings + anim.StringBlockSize());
        Check(std::strlen(text) < anim.StringBlockSize());
      }
    }

    // Every key, walked on from the previous one, lands where a fresh walk does.
    qv::KeyChainCursor cursor = qv::StartKeyChain(info.keyDataOffset);
    for (uint32_t k = 0; k < info.keyCount; ++k) {
      uint32_t row = 0, freshRow = 0;
      qv::KeyChainCursor fresh = qv::StartKeyChain(info.keyDataOffset);
      Check(qv::FindKey(anim.KeyBytes(), keySize, bones, &cursor, k, &row));
      Check(qv::FindKey(anim.KeyBytes(), keySize, bones, &fresh, k, &freshRow));
      Check(fresh.blockOffset == cursor.blockOffset && freshRow == row && cursor.firstKey + row == k);
      const qv::KeyBlockView block(anim.KeyBytes() + cursor.blockOffset, bones);
      Check(row <= block.R());
      Check(cursor.blockOffset + uint64_t{block.BlockSize()} <= keySize);
      for (uint32_t m = 0; m < bones; ++m) {
        TouchChannel(block, row, block.PositionChannel(m), false);
        TouchChannel(block, row, block.RotationChannel(m), true);
      }
    }
  }
  Check(anim.ResourceSize() >= sizeof(qv::AnimationData) + anim.KeyAllocationSize() + anim.ArenaSize());
  FinishAndDecode(std::move(owned));
  return 0;
}
