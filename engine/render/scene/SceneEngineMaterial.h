// The engine materials the scene objects name (the lights' deferred passes, the occlusion query's
// draw) sit in the engine's own materials folder, where the system resources load them pinned to
// their own effects. A scene object holds the resource of that path.
//
// Threads: any (the handle table locks for itself).
#pragma once

#include "engine/resource/core/ResourceHandle.h"

namespace qv {

// The resource of the engine material of that file name into the slot; the slot is emptied when
// the path does not fit.
void FindSceneEngineMaterial(const char* fileName, ResourceHandleRef& slot);

}  // namespace qv
