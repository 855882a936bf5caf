/*
 * Reads the field here so callers need only a forward-declared CEngineObject.
 */
#include "engine/render/renderer/RendererEngineObjects.h"

#include "engine/world/object/EngineObject.h"

namespace qv {

// Adds no reference for the caller.
CSceneRenderableHandle* GetEngineObjectRenderHandle(CEngineObject& object) { return object.renderObject; }

}  // namespace qv
