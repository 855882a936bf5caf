// The animation database lock: serialises every lock and unlock of a loader handle, because the
// resource loader thread may load or release animation data while pose evaluation reads it.
// Created on first use, kept until exit. Not re-entered: nothing called under it takes it again.
#pragma once

#include <mutex>

namespace qv {

std::mutex& GetAnimationDatabaseLock();

}  // namespace qv
