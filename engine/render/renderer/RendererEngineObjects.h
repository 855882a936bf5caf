// The render handle of an engine object, as the renderer's object operations (object-list
// renders, depth-bias presets, parameter overrides) reach it: null when the object has none.
//
// Threads: the ring's producer (game thread).
#pragma once

namespace qv {

class CEngineObject;
class CSceneRenderableHandle;

CSceneRenderableHandle* GetEngineObjectRenderHandle(CEngineObject& object);

}  // namespace qv
