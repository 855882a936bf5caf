// CVertexLayout: a counted vertex format: the engine elements it was made from and the device
// declaration made of them (VertexDeclaration.h). Custom-draw clients get shared ones from the
// custom-draw interface's layout cache; the system resources and meshes make their own.
//
// Contract
// - Constructed with count 1, no elements and an empty declaration (new CVertexLayout); Create
//   replaces what it held; false leaves it with no elements and no declaration.
// - AddRef and Release on any thread (the count is atomic; the operations are virtual so the game
//   module calls them through the object). The release that takes the count to 0 destroys the
//   layout at once on the render thread (or inside a command a Kick runs inline in single-thread
//   mode); on any other thread the destruction is posted on the process ring and published, so it
//   follows every command already posted with the layout. Without a process ring (nothing ever
//   made one) it is destroyed at once.
// - Create, the elements and the declaration: one thread at a time; once made, a layout is read by
//   the render thread and not changed.
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/render/vertex/VertexDeclaration.h"
#include "engine/render/vertex/VertexElement.h"

namespace qv {

class CVertexLayout {
 protected:
  // Only through Release.
  virtual ~CVertexLayout() = default;

 public:
  CVertexLayout() = default;
  CVertexLayout(const CVertexLayout&) = delete;
  CVertexLayout& operator=(const CVertexLayout&) = delete;

  virtual void AddRef();
  virtual void Release();

  bool Create(uint32_t count, const EngineVertexElement* elements);

  uint32_t GetElementCount() const { return count_; }
  const EngineVertexElement* GetElements() const { return elements_; }
  const CVertexDeclaration& GetDeclaration() const { return declaration_; }
  int32_t GetRefCount() const { return refs_.load(std::memory_order_acquire); }

 private:
  static void Destroy(CVertexLayout* layout);

  std::atomic<int32_t> refs_{1};
  uint32_t count_ = 0;
  EngineVertexElement elements_[kMaxEngineVertexElements] = {};
  CVertexDeclaration declaration_;
};

}  // namespace qv
