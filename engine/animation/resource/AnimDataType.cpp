/*
 * Turns the bytes of an animation resource into a playable set and takes it apart again. Load
 * parses the stream into a fresh AnimationData, Finalize creates a set in the engine and fills it
 * from that data, and Discard and Destroy both end in FreeAnimationData. The set hangs on a slot
 * of the data and is given the address of the data's skeleton, so the set has to go first and the
 * data last.
 */
#include <new>

#include "engine/animation/data/AnimationData.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/resource/AnimResource.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// Unregisters and destroys the data's set, then frees the data.
void FreeAnimationData(AnimationData* data) {
  if (data == nullptr) return;
  if (auto* set = static_cast<AnimationSet*>(data->AnimationSetSlot())) {
    // Emptied before the delete, so that the data no longer leads to a set that is being
    // destroyed.
    data->SetAnimationSetSlot(nullptr);
    delete set;  // its unloading unregisters it from the engine first
  }
  delete data;
}

}  // namespace

IAnimationEngine* CAnimDataType::Engine() const { return engine_ != nullptr ? engine_ : GetAnimationEngine(); }

void* CAnimDataType::Load(IStreamIn& stream) {
  auto* data = new (std::nothrow) AnimationData();
  if (data == nullptr) return nullptr;
  if (!data->Load(stream)) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0, "animation: file refused: %s\n", data->Error());
    delete data;
    return nullptr;
  }
  return data;
}

void* CAnimDataType::Finalize(void* loaded, const char* name) {
  auto* data = static_cast<AnimationData*>(loaded);
  if (data == nullptr) return nullptr;
  IAnimationEngine* engine = Engine();
  AnimationSet* set = engine != nullptr ? engine->CreateAnimationSet(name) : nullptr;
  if (set == nullptr) {
    // Another set holds the handle of this name (or no memory): this resource cannot be played.
    GetConsoleRepository().Print(kConsoleColourWarning, 0, "animation: no set can be made for \"%s\"\n",
                                 name != nullptr ? name : "");
    FreeAnimationData(data);
    return nullptr;
  }
  // Filled before the animations are added, so that FreeAnimationData below finds the set and
  // destroys it with the data.
  data->SetAnimationSetSlot(set);
  set->SetSkeleton(&data->GetSkeleton());
  AnimationInfo* infos = data->MutableAnimations();
  bool added = true;
  // A refused animation does not stop the loop, but a single refusal fails the whole resource.
  for (uint32_t i = 0; i < data->AnimationCount(); ++i) added &= set->AddAnimation(infos[i]);
  if (!added) {
    FreeAnimationData(data);
    return nullptr;
  }
  set->Rebuild();
  set->OpenLoaderHandle();
  return data;
}

void CAnimDataType::Discard(void* data) { FreeAnimationData(static_cast<AnimationData*>(data)); }

void CAnimDataType::Destroy(void* data) { FreeAnimationData(static_cast<AnimationData*>(data)); }

uint32_t CAnimDataType::GetSize(void* data) {
  if (data == nullptr) return 0;
  const size_t size = static_cast<const AnimationData*>(data)->ResourceSize();
  // A larger size is capped instead of wrapped: 4 GiB plus 1 byte would otherwise be reported as
  // 1.
  return size > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(size);
}

}  // namespace qv
