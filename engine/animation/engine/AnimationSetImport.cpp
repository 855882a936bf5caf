// AnimationSet::ImportEngineAnimation / RemoveEngineAnimation: property-track data sets of the
// engine animation interface played as animations of a set.
//
// The data's header block holds the embedded set block (read here through a memory stream as a
// set block of the clip count's animations, the header's key count, one bone, no masks and no
// sockets) and the string block its names point into, which starts with the data set's name. The
// strings are copied into the import, so the sub-set's records never point into data that may be
// replaced; the string block runs up to the embedded set block.
#include <cstring>
#include <new>
#include <string>

#include "engine/animation/data/AnimationRecords.h"
#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/EngineAnimationAccess.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/memory/LinearArena.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

constexpr size_t kMaxSubSetName = 1023;

uint32_t LoadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Refusal(const char* set, uint32_t dataSetId, const char* why) {
  GetConsoleRepository().Print(kConsoleColourWarning, 0, "animation: set \"%s\" cannot import data set 0x%08x: %s\n",
                               set != nullptr ? set : "", dataSetId, why);
}

// Reads the embedded set block into the import's records; null or why not.
const char* ReadEmbeddedSet(const uint8_t* header, uint32_t clipCount, EngineAnimationImport& import) {
  const uint32_t setOffset = LoadWord(header);
  const uint32_t keyCount = LoadWord(header + 4);
  const uint32_t stringCount = LoadWord(header + 8);
  const uint32_t firstString = LoadWord(header + 12);
  const uint32_t setSize = LoadWord(header + 16);
  const char* base = reinterpret_cast<const char*>(header + 20);
  import.strings.assign(base, base + setOffset);
  if (import.strings.empty() || import.strings.back() != '\0') return "its strings are not terminated";
  // The M key strings follow each other from the first one.
  size_t at = firstString;
  for (uint32_t s = 0; s < stringCount; ++s) {
    if (at >= import.strings.size()) return "a key string lies outside the strings";
    import.keyStrings.push_back(import.strings.data() + at);
    at += std::strlen(import.strings.data() + at) + 1;
  }
  if (keyCount > setSize / 4) return "more keys than the set block holds";
  import.keys.resize(keyCount);
  import.infos.resize(clipCount);

  StreamInPtr stream(CreateMemoryStreamIn(header + 20 + setOffset, setSize));
  if (!stream) return "out of memory";
  const AnimationStrings strings =
      MakeAnimationStrings(import.strings.data(), static_cast<uint32_t>(import.strings.size()),
                           import.keyStrings.data(), static_cast<uint32_t>(import.keyStrings.size()));
  // The one stored bone keeps the stream in step; the sub-set plays on the importing set's skeleton.
  Skeleton bone;
  std::vector<uint8_t> arenaBytes(Skeleton::BoneArenaBytes(1) + Skeleton::SocketArenaBytes(0) + 16);
  LinearArena arena(arenaBytes.data(), arenaBytes.size());
  const SkeletonStrings skeletonStrings{strings.block, strings.blockSize};
  if (!bone.ReadBones(*stream, 1, skeletonStrings, arena)) return bone.Error();
  ReadF32LE(*stream);  // the set scalar: the sub-set has none of its own
  const char* why = nullptr;
  if (!ReadAnimationRecords(*stream, clipCount, strings, import.keys.data(), keyCount, import.infos.data(), &why)) {
    return why != nullptr ? why : "an animation record is refused";
  }
  if (ReadU32LE(*stream) != 0 || stream->HasError()) return "the embedded set has bone masks";
  if (!bone.ReadSockets(*stream, 0, skeletonStrings, arena)) return bone.Error();
  return nullptr;
}

// Requests of one binding: per bone its positions and rotations, or the "Null" track's key strings.
struct BindingRequest {
  std::vector<TrackRequest> tracks;
  std::vector<PropertyRequest> properties;
};

BindingRequest BoneRequest(const Skeleton& skeleton) {
  BindingRequest r;
  for (uint32_t b = 0; b < skeleton.BoneCount(); ++b) {
    r.tracks.push_back({skeleton.GetBoneHash(b), 2});
    r.properties.push_back({ComputeNameHash("Pos"), 0, 32 * b});
    r.properties.push_back({ComputeNameHash("Rotation"), 1, 32 * b + 16});
  }
  return r;
}

BindingRequest KeyStringRequest() {
  BindingRequest r;
  r.tracks.push_back({ComputeNameHash("Null"), 1});
  r.properties.push_back({ComputeNameHash("Key-Strings"), 2, 0});
  return r;
}

}  // namespace

EngineAnimationImport* AnimationSet::FindImport(uint32_t dataSetId) const {
  for (EngineAnimationImport& import : imports_) {
    if (import.dataSetId == dataSetId) return &import;
  }
  return nullptr;
}

bool AnimationSet::ImportEngineAnimation(uint32_t dataSetId) {
  IEngineAnimation* animation = EngineAnimationOfLibrary();
  const char* why = nullptr;
  uint32_t clipCount = 0;
  const void* header = nullptr;
  if (animation == nullptr) why = "no engine animation interface";
  else if (FindImport(dataSetId) != nullptr) why = "it is imported already";
  else if (skeleton_ == nullptr) why = "the set has no skeleton";
  else if (animation->GetClipCount(dataSetId, &clipCount) != 0) why = "the data is not loaded";
  else if (animation->GetHeaderBlock(dataSetId, &header) != 0 || header == nullptr) why = "the data has no header block";
  if (why != nullptr) {
    Refusal(name_, dataSetId, why);
    return false;
  }

  auto* import = new (std::nothrow) EngineAnimationImport();
  if (import == nullptr) return false;
  import->dataSetId = dataSetId;
  imports_.PushBack(*import);
  why = ReadEmbeddedSet(static_cast<const uint8_t*>(header), clipCount, *import);
  std::string subName = std::string(name_ != nullptr ? name_ : "") + ":" + import->strings.data();
  if (subName.size() > kMaxSubSetName) subName.resize(kMaxSubSetName);
  AnimationSet* subSet = why == nullptr ? engine_.CreateAnimationSet(subName.c_str()) : nullptr;
  if (why == nullptr && subSet == nullptr) why = "its sub-set cannot be made";
  if (why != nullptr) {
    Refusal(name_, dataSetId, why);
    UndoImport(import);
    return false;
  }
  import->subSetHandle = subSet->Handle();
  subSet->SetSkeleton(skeleton_);
  for (AnimationInfo& info : import->infos) subSet->AddAnimation(info);
  subSet->Rebuild();
  engine_.AttachAnimationSet(handle_, subSet->Handle());

  // The qualified animations of the clips that have no bindings yet get two, sized first and then
  // built into one block.
  const BindingRequest requests[2] = {BoneRequest(*skeleton_), KeyStringRequest()};
  struct Pending {
    QualifiedAnimation* record;
    uint32_t clipId;
  };
  std::vector<Pending> pending;
  uint64_t bytes = 0;
  for (uint32_t c = 0; c < clipCount; ++c) {
    const char* clipName = nullptr;
    if (animation->GetClipName(dataSetId, c, &clipName) != 0) continue;
    QualifiedAnimation* record = engine_.FindQualifiedAnimation(QualifiedAnimationId(name_, clipName));
    if (record == nullptr || record->Binding(0) != nullptr || record->Binding(1) != nullptr) continue;
    const uint32_t clipId = ComputeNameHash(clipName);
    for (const BindingRequest& r : requests) {
      bytes += animation->GetPlanSize(dataSetId, clipId, static_cast<uint32_t>(r.tracks.size()), r.tracks.data(),
                                      r.properties.data()) + 3ull;
    }
    pending.push_back({record, clipId});
  }
  if (bytes > UINT32_MAX) bytes = 0;
  import->plans.resize(static_cast<size_t>(bytes));
  PlanBlockAllocator allocator{import->plans.data(), static_cast<uint32_t>(import->plans.size()), 0};
  for (const Pending& p : pending) {
    for (int which = 0; which < 2; ++which) {
      const BindingRequest& r = requests[which];
      p.record->SetBinding(which, animation->BuildPlan(dataSetId, p.clipId, static_cast<uint32_t>(r.tracks.size()),
                                                       r.tracks.data(), r.properties.data(), &allocator));
    }
    import->boundIds.push_back(p.record->Id());
  }
  return true;
}

void AnimationSet::UndoImport(EngineAnimationImport* import) {
  // Bindings of records still alive that lie in this import's bytes go before the bytes do.
  const uint8_t* begin = import->plans.data();
  const uint8_t* end = begin + import->plans.size();
  for (const uint32_t id : import->boundIds) {
    QualifiedAnimation* record = engine_.FindQualifiedAnimation(id);
    if (record == nullptr) continue;
    const auto* plan = reinterpret_cast<const uint8_t*>(record->Binding(0));
    const auto* keys = reinterpret_cast<const uint8_t*>(record->Binding(1));
    if ((plan >= begin && plan < end) || (keys >= begin && keys < end)) record->ReleaseBindings();
  }
  if (import->subSetHandle != 0) engine_.DeleteAnimationSet(import->subSetHandle);
  imports_.Remove(*import);
  delete import;
}

void AnimationSet::RemoveEngineAnimation(uint32_t dataSetId) {
  if (EngineAnimationImport* import = FindImport(dataSetId)) UndoImport(import);
}

}  // namespace qv
