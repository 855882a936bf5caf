// CModelRenderObject: the render object of a drawn model instance on the client: a renderable
// scene-object handle (engine/render/handles) embedding the render-thread CSceneModelInstance.
// Every operation posts one command addressed to the embedded scene object and kicks the process
// ring; the last release posts the deletion, after every command posted before it.
//
// Who calls it: the model instance (CModelInstance::CreateRenderObject and its setters) and the
// renderer's typed factory (IRenderer::CreateModelRenderObject), on the game thread. Render
// strings are copied inline up to kMaxRenderStringLength characters (longer texts are cut), so a
// ring record stays bounded.
//
// Threads: the ring's producer (game thread).
#pragma once

#include <cstdint>

#include "engine/render/handles/SceneObjectHandle.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneModelInstance.h"

namespace qv {

class CPoseBufferHandle;

inline constexpr uint32_t kMaxRenderStringLength = 260;

// Not final: the game module calls these setters through the virtual table (it links none of the
// engine's code), which a final class would let its compiler bypass.
class CModelRenderObject : public CSceneRenderableHandle {
 public:
  explicit CModelRenderObject(const SceneModelInstanceDescription& description);

  virtual void SetRenderScalar(float scalar);
  // Model space {centre, radius}.
  virtual void SetBoundingSphere(const Vec3& centre, float radius);
  virtual void ClearRenderStrings();
  virtual void SetRenderString(uint32_t index, const char* text);
  virtual void RequestMesh(const char* unused);
  virtual void LoadMesh(const char* path);
  virtual void SetDistanceRange(float start, float end);
  // The scene object's pose buffer with a reference added (null when it has none); no command.
  virtual CPoseBufferHandle* GetPoseBuffer();

  CSceneModelInstance& GetModelScene() { return scene_; }

 private:
  ~CModelRenderObject() override = default;

  alignas(16) CSceneModelInstance scene_;
};

// Allocates the object with the scene context's current creation stamp and assigns it to the
// holder (RefPtrAssignScene).
void CreateModelRenderObject(const SceneModelInstanceDescription& description, CSceneRenderableHandle*& holder);

}  // namespace qv
