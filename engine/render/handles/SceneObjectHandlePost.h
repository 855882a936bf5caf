// The posting template of the scene-object handles (SceneObjectHandle.h).
#pragma once

#include <utility>

#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {

template <typename Base, typename... Params, typename... Args>
void CSceneObjectHandle::Post(void (Base::*executor)(Params...), Args&&... args) {
  CRenderCommandQueue& queue = GetRenderCommandQueue();
  queue.PostCall(static_cast<Base*>(scene_), executor, std::forward<Args>(args)...);
  queue.Kick();
}

}  // namespace qv
