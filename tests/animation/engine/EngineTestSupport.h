// Small fixtures for the animation engine tests: animation records that only carry a name.
#pragma once

#include <deque>
#include <string>

#include "engine/animation/data/AnimationInfo.h"
#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/core/string/NameHash.h"

namespace qv::test {

// Keeps its records at stable addresses for the life of the test.
class InfoPool {
 public:
  AnimationInfo& Make(const char* name) {
    names_.emplace_back(name);
    AnimationInfo& info = infos_.emplace_back();
    info.name = names_.back().c_str();
    info.nameHash = ComputeNameHash(info.name);
    info.keyCount = 1;
    return info;
  }

 private:
  std::deque<std::string> names_;
  std::deque<AnimationInfo> infos_;
};

// Sets belong to their makers, not to the engine: a test deletes what it left registered.
inline void DeleteAllSets(AnimationEngineImpl& engine) {
  while (engine.GetSetCount() != 0) engine.DeleteAnimationSet(engine.Sets()[0].key);
}

}  // namespace qv::test
