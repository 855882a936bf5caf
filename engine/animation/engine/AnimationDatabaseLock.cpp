/*
 * Hands out one process-wide mutex; concurrent first calls construct it once.
 */
#include "engine/animation/engine/AnimationDatabaseLock.h"

namespace qv {

std::mutex& GetAnimationDatabaseLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace qv
