// Scene-object handles: the game-thread owners of the render-thread scene objects
// (engine/render/scene). A handle embeds its scene object: both are built on the game thread, and
// from then on every change is one command posted on the process render command ring
// (GetRenderCommandQueue) whose body is the scene object's executor, so the scene object is only
// touched by the render thread, in posting order.
//
// Contract
// - Counted: a factory makes a handle with count 0 and stores it into the caller's holder with
//   RefPtrAssignScene, which adds the first reference. AddRef / Release are plain (not atomic):
//   handles belong to the thread that owns the ring's producer side (the game thread); debug
//   builds assert that the count is only touched there.
// - The last Release calls the class's final-release hook (OnFinalRelease; the mesh handle leaves
//   the custom-draw list), then posts the deletion: the scene object's destructor and the freeing
//   of the handle run on the render thread after every command posted before it.
// - Getters answer now on the game thread: the kind and type bytes never change after
//   construction; the occlusion result is read atomically.
// - The engine object of a model instance or a world model holds its render object as a
//   CSceneRenderableHandle (EngineObject::renderObject).
//
// Threads: the ring's producer (game thread) for everything; executors on the render thread.
#pragma once

#include <cstdint>
#include <thread>

#include "engine/core/math/Math.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/render/scene/SceneRenderable.h"

namespace qv {

class CRenderProxy;

// Handle kinds (GetKind): the embedded scene object's kind.
inline constexpr uint8_t kSceneHandleKindRenderable = 0;
inline constexpr uint8_t kSceneHandleKindLight = 1;
// Renderable types (GetType of a renderable handle).
inline constexpr uint8_t kRenderableTypeWorldModel = 0;
inline constexpr uint8_t kRenderableTypeModelInstance = 1;
inline constexpr uint8_t kRenderableTypeMesh = 2;

class CSceneObjectHandle {
 public:
  CSceneObjectHandle(const CSceneObjectHandle&) = delete;
  CSceneObjectHandle& operator=(const CSceneObjectHandle&) = delete;

  // The embedded scene object (render thread data: read on the game thread only what never
  // changes after construction).
  CSceneObject& GetSceneObject() const { return *scene_; }

  virtual uint8_t GetKind() const;
  // A new counted reference to the handle itself.
  virtual CSceneObjectHandle* GetRef();
  virtual void AddRef();
  virtual void Release();
  virtual void SetPosition(const Vec3& position);
  virtual void SetRotation(const Quaternion& rotation);
  virtual void SetTransform(const ScaledTransform& transform);
  virtual void SetRigidTransform(const RigidTransform& transform);
  virtual void SetScale(float scale);
  virtual void SetPlaced(uint8_t placed);
  // The whole colour word: bytes blue, green, red, alpha from low to high.
  virtual void SetTagWord(uint32_t colour);
  virtual void SetColor(uint8_t red, uint8_t green, uint8_t blue);
  virtual void SetAlpha(uint8_t alpha);
  virtual void SetDrawDistance(float distance);
  virtual void SetFadeRange(float start, float end);
  virtual void ClearDrawDistance();
  // Renderable: 0 world model, 1 model instance, 2 mesh; light: 0 point, 1 directional, 2 spot,
  // 3 cube, 4 static light volume.
  virtual uint8_t GetType() const = 0;

  int32_t GetRefCount() const { return references_; }

 protected:
  // `scene`: the embedded scene object (a member of the derived class, built before this base
  // is used).
  explicit CSceneObjectHandle(CSceneObject* scene) : scene_(scene) {}
  // Runs on the render thread (the posted deletion), or inline in single-thread mode.
  virtual ~CSceneObjectHandle();
  // Called on the game thread by the last Release, before the deletion is posted.
  virtual void OnFinalRelease() {}
  // Posts `executor` on the embedded object (cast to the executor's class) and kicks.
  template <typename Base, typename... Params, typename... Args>
  void Post(void (Base::*executor)(Params...), Args&&... args);
  // Debug builds: asserts the calling thread owns the ring's producer side.
  void AssertOwningThread() const;

 private:
  static void DeleteOnRenderThread(CSceneObjectHandle* handle);

  CSceneObject* scene_;
  int32_t references_ = 0;
  // The thread that made the handle: it may count the handle without owning the ring.
  std::thread::id creator_ = std::this_thread::get_id();
};

class CSceneRenderableHandle : public CSceneObjectHandle {
 public:
  uint8_t GetType() const override;
  // With the proxy's block (nothing when the proxy is null or holds none): posts
  // CSceneRenderable::AddParameterOverride / RemoveParameterOverride; a reference to the block
  // travels with the command.
  virtual void AddParameterOverride(uint32_t key, CRenderProxy* block);
  virtual void RemoveParameterOverride(uint32_t key, CRenderProxy* block);
  virtual void ClearParameterOverrides();
  virtual void SetDrawFlag(uint8_t value);       // flag bit 1 = bit 0 of the value
  virtual void SetFadeFlag(uint8_t value);       // flag bit 2 = bit 0 of the value
  virtual void SetSettingByte1(uint32_t value);  // the draw list
  virtual void SetFlagField7(uint32_t value);    // bits 7-8 (shadow level)
  virtual void SetDepthBiasPreset(uint8_t index);  // bits 9-11
  virtual void SetSettingByte2(uint8_t value);

  CSceneRenderable& GetRenderable() const { return static_cast<CSceneRenderable&>(GetSceneObject()); }

 protected:
  explicit CSceneRenderableHandle(CSceneRenderable* scene) : CSceneObjectHandle(scene) {}
};

// Stores `handle` into `holder`: nothing when it is the same; else AddRef of the new one, Release
// of the old one.
template <typename T>
void RefPtrAssignScene(T*& holder, T* handle) {
  if (holder == handle) return;
  if (handle != nullptr) handle->AddRef();
  T* old = holder;
  holder = handle;
  if (old != nullptr) old->Release();
}

}  // namespace qv

#include "engine/render/handles/SceneObjectHandlePost.h"
