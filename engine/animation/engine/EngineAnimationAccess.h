// How the animation library reaches the engine animation interface ("IEngineAnimation.Default",
// engine/animation/engineanim/EngineAnimation.h): through a holder of its own, so the library
// names the interface without linking its implementation. Null when no implementation is
// registered (a program without it, or after its exit-time unregistration).
//
// Threads: main thread (the holder's cache may be read from any thread).
#pragma once

#include "engine/animation/engineanim/EngineAnimation.h"

namespace qv {

IEngineAnimation* EngineAnimationOfLibrary();

}  // namespace qv
