#include "engine/render/renderer/RendererEngineObjects.h"

namespace qv {

// Engine objects still hold the world code's render objects, which embed no scene object: until
// they hold renderable scene handles, no engine object has one.
CSceneRenderableHandle* GetEngineObjectRenderHandle(CEngineObject& /*object*/) { return nullptr; }

}  // namespace qv
