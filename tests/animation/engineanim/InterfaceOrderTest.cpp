// The game module calls the engine animation interface by position, so each operation must sit in
// its slot. Under the Itanium ABI a virtual member pointer holds 1 + the byte offset of its vtable
// entry, and the destructor takes two entries: operation n sits in entry n + 1.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "engine/animation/engineanim/EngineAnimation.h"

namespace qv {
namespace {

template <class F>
size_t EntryOf(F member) {
  static_assert(sizeof(F) == 2 * sizeof(ptrdiff_t));
  ptrdiff_t words[2];
  std::memcpy(words, &member, sizeof(words));
  EXPECT_EQ(words[0] % static_cast<ptrdiff_t>(sizeof(void*)), 1) << "not a virtual member";
  return static_cast<size_t>(words[0] - 1) / sizeof(void*);
}

TEST(EngineAnimationInterface, OperationsSitInTheirSlots) {
  const struct {
    size_t entry;
    int slot;
  } slots[] = {
      {EntryOf(&IEngineAnimation::GetClassName), 1},
      {EntryOf(&IEngineAnimation::RegisterJobEngines), 2},
      {EntryOf(&IEngineAnimation::Reserved3), 3},
      {EntryOf(&IEngineAnimation::IsDataMissing), 4},
      {EntryOf(&IEngineAnimation::AddDataListener), 5},
      {EntryOf(&IEngineAnimation::RemoveDataListener), 6},
      {EntryOf(&IEngineAnimation::GetClipCount), 7},
      {EntryOf(&IEngineAnimation::GetClipName), 8},
      {EntryOf(&IEngineAnimation::HasClip), 9},
      {EntryOf(&IEngineAnimation::GetHeaderBlock), 10},
      {EntryOf(&IEngineAnimation::GetPlanSize), 11},
      {EntryOf(&IEngineAnimation::BuildPlan), 12},
      {EntryOf(&IEngineAnimation::ReleasePlan), 13},
      {EntryOf(&IEngineAnimation::EvaluatePlayback), 14},
      {EntryOf(&IEngineAnimation::EvaluateRange), 15},
      {EntryOf(&IEngineAnimation::CreatePlayback), 16},
      {EntryOf(&IEngineAnimation::DestroyPlayback), 17},
      {EntryOf(&IEngineAnimation::SetPlaybackMode), 18},
      {EntryOf(&IEngineAnimation::GetPlaybackMode), 19},
      {EntryOf(&IEngineAnimation::SetPlaybackTime), 20},
      {EntryOf(&IEngineAnimation::GetPlaybackTime), 21},
      {EntryOf(&IEngineAnimation::AdvancePlaybacks), 22},
      {EntryOf(&IEngineAnimation::LoadAnimationResource), 23},
      {EntryOf(&IEngineAnimation::DestroyObject), 24},
  };
  for (const auto& s : slots) EXPECT_EQ(s.entry, static_cast<size_t>(s.slot) + 1) << "operation " << s.slot;
}

}  // namespace
}  // namespace qv
