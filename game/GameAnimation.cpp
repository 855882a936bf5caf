/*
 * Requests one animation file and prints a console line on how that went. Start makes the request,
 * Frame polls until the file is loaded and then calls Report, and End speaks up for a file that
 * never got that far. They share reported_: once it is set, Frame and End print nothing more.
 */
#include "game/GameAnimation.h"

#include <cstdio>
#include <string>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/engine/QualifiedAnimation.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "modules/console/ConsoleRepository.h"

namespace game {

namespace {

constexpr uint32_t kAnimationColour = 0xffffffffu;

qv::TInterfaceHolder<qv::IAnimationEngine> g_animation(qv::kAnimationEngineInterfaceName);

}  // namespace

void CGameAnimationSet::Start(qv::IResourceMgr* resources, const char* side) {
  side_ = side;
  file_ = std::make_unique<CGameResourceFile>(resources, kFileName);
  if (!file_->Request()) {
    qv::GetConsoleRepository().Print(kAnimationColour, 0, "Game: animation set %s on the %s: cannot be asked for\n",
                                     kFileName, side_);
    // A refused request counts as the report, so End does not add a "not loaded" line for the same
    // file.
    reported_ = true;
  }
}

void CGameAnimationSet::Frame() {
  if (reported_ || !file_ || !file_->IsLoaded()) return;
  // Set before the outcome is known: if Report finds no engine or no set, that line is final and
  // later frames do not retry.
  reported_ = true;
  Report();
}

void CGameAnimationSet::Report() {
  qv::IAnimationEngine* engine = g_animation ? g_animation.GetInterface() : nullptr;
  // Set and skeleton are both looked up under this one hash of the file name; the 0 is never
  // looked up, as it only stands in when there is no engine.
  const uint32_t handle = engine != nullptr ? engine->HashName(kFileName) : 0;
  qv::AnimationSet* set = engine != nullptr ? engine->GetAnimationSet(handle) : nullptr;
  const qv::Skeleton* skeleton = engine != nullptr ? engine->GetSkeleton(handle) : nullptr;
  if (set == nullptr || skeleton == nullptr) {
    qv::GetConsoleRepository().Print(kAnimationColour, 0,
                                     "Game: animation set %s on the %s: loaded, but the animation engine %s\n",
                                     kFileName, side_, engine == nullptr ? "is missing" : "holds no set of it");
    return;
  }
  std::string bones;
  for (uint32_t i = 0; i < skeleton->BoneCount(); ++i) {
    const char* name = skeleton->BoneName(i);
    // The std::string on the right makes this + a concatenation, since the conditional gives a
    // plain char pointer: "root" followed by ", pelvis" becomes "root, pelvis".
    bones += (i == 0 ? "" : ", ") + std::string(name != nullptr ? name : "?");
  }
  // Each visible animation by the id trackers store: the set's name continued over the animation's.
  std::string ids;
  for (const auto& entry : set->VisibleAnimations()) {
    const qv::AnimationInfo* info = entry.value;
    const uint32_t id = qv::QualifiedAnimationId(set->Name(), info->name);
    // Finding a record is not enough: it must point back to this same set, or the id is printed as
    // not in the engine.
    const qv::QualifiedAnimation* record = engine->FindQualifiedAnimation(id);
    char text[96];
    std::snprintf(text, sizeof text, " %s 0x%08x%s", info->name != nullptr ? info->name : "?", id,
                  record != nullptr && record->UsingSet() == set ? "" : " (not in the engine)");
    ids += text;
  }
  const uint32_t sets = engine->GetSetCount();
  qv::GetConsoleRepository().Print(
      kAnimationColour, 0,
      "Game: animation set %s on the %s: %u bones (%s), %zu animations, qualified ids%s; the engine holds %u "
      "animation set%s\n",
      set->Name(), side_, skeleton->BoneCount(), bones.c_str(), set->VisibleAnimations().Count(), ids.c_str(), sets,
      sets == 1 ? "" : "s");
}

void CGameAnimationSet::End() {
  // Without a Start there is no file_, so End stays silent.
  if (file_ && !reported_) {
    qv::GetConsoleRepository().Print(kAnimationColour, 0, "Game: animation set %s on the %s: not loaded\n",
                                     kFileName, side_);
  }
  reported_ = true;
  file_.reset();
}

}  // namespace game
