/*
 * Selects the job engine for poses and feeds property tracks to the character's animation set.
 * Start requests the track file, and Frame polls until both the file and the set exist, then
 * imports. problem_ keeps the latest failure for End to print, while reported_ records that the
 * outcome has been told. End takes the data out of the set before dropping the file.
 */
#include "game/CharacterAnimation.h"

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/animation/engineanim/EngineAnimation.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "game/Characters.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kGameColour = 0xffffffffu;

qv::TInterfaceHolder<qv::IAnimationEngine> g_animationEngine(qv::kAnimationEngineInterfaceName);

}  // namespace

void CCharacterAnimation::Start(qv::IResourceMgr* resources, qv::IEngineAnimation* animation) {
  qv::IAnimationEngine* engine = g_animationEngine ? g_animationEngine.GetInterface() : nullptr;
  // Registration comes first because SelectJobEngine finds the engine by name.
  if (animation != nullptr) animation->RegisterJobEngines();
  if (engine != nullptr && engine->SelectJobEngine(kJobEngine)) {
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: pose jobs run on the job engine %s\n", kJobEngine);
  } else {
    qv::GetConsoleRepository().Print(kGameColour, 0,
                                     "Game: the job engine %s cannot be selected (%s); pose jobs stay on the "
                                     "animation engine's default\n",
                                     kJobEngine, engine == nullptr ? "no animation engine" : "not registered");
  }
  file_ = std::make_unique<CGameResourceFile>(resources, kTrackFile);
  if (!file_->Request()) problem_ = "cannot be asked for";
}

void CCharacterAnimation::Frame() {
  if (!file_ || !file_->IsLoaded()) return;
  qv::IAnimationEngine* engine = g_animationEngine ? g_animationEngine.GetInterface() : nullptr;
  if (engine == nullptr) return;
  qv::AnimationSet* set = engine->GetAnimationSet(engine->HashName(kCharacterModel));
  // The same pointer alone does not prove the data is still there: a new set may occupy the old
  // one's address, so an import count of zero also leads to an import.
  if (set == nullptr || (set == importedInto_ && set->ImportCount() != 0)) return;
  // Kept only for comparison and never dereferenced, as the set may be gone by the next frame.
  importedInto_ = set;
  if (!set->ImportEngineAnimation(engine->HashName(kDataSetName))) {
    // The engine says why on its console.
    problem_ = "refused by the character's animation set";
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: property tracks %s could not be imported into %s\n",
                                     kTrackFile, kCharacterModel);
    return;
  }
  problem_.clear();
  // The list of bound animations is printed for the first successful import only; imports into
  // later sets are silent.
  if (reported_) return;
  reported_ = true;
  std::string bound;
  for (const auto& entry : set->VisibleAnimations()) {
    const qv::AnimationInfo* info = entry.value;
    const qv::QualifiedAnimation* record =
        engine->FindQualifiedAnimation(qv::QualifiedAnimationId(set->Name(), info->name));
    if (record == nullptr || record->Binding(0) == nullptr) continue;
    // The first name brings its own leading space, so walk and idle give ": walk, idle bound" in
    // the line below, and an empty list gives ": nothing bound".
    bound += (bound.empty() ? " " : ", ") + std::string(info->name != nullptr ? info->name : "?");
  }
  qv::GetConsoleRepository().Print(kGameColour, 0, "Game: property tracks %s imported into %s:%s bound\n",
                                   kTrackFile, kCharacterModel, bound.empty() ? " nothing" : bound.c_str());
}

void CCharacterAnimation::End() {
  if (file_ && !reported_) {
    // The most specific reason wins: a recorded problem, then a file that is not loaded. With
    // neither, Frame had the data but never found a set to import into.
    const char* why = !problem_.empty()           ? problem_.c_str()
                      : !file_->IsLoaded()        ? "the file did not load"
                                                  : "no character model was loaded";
    qv::GetConsoleRepository().Print(kGameColour, 0, "Game: property tracks %s: not imported (%s)\n", kTrackFile, why);
  }
  reported_ = true;
  // The set lets go of the data before the data goes.
  if (qv::IAnimationEngine* engine = g_animationEngine ? g_animationEngine.GetInterface() : nullptr) {
    // The set is looked up again by name instead of through importedInto_, which could point to a
    // set that no longer exists.
    if (qv::AnimationSet* set = engine->GetAnimationSet(engine->HashName(kCharacterModel)))
      set->RemoveEngineAnimation(engine->HashName(kDataSetName));
  }
  importedInto_ = nullptr;
  file_.reset();
}

}  // namespace game
