// CMaterialReference: the game side's counted hold on a material resource (what the renderer's
// LoadMaterial hands out), and CMaterialInstance: a small pooled, counted object that holds one
// material reference and can be pointed at another (CreateMaterialInstance).
//
// Contract
// - A reference starts with count 1 and the resource of its name (made, unloaded, when the table
//   has none). AddRef and Release work on any thread (interlocked). The release that drops the
//   last reference deletes it at once on the render thread, else posts the deletion to the render
//   thread on the process ring, so it dies after every command already posted for it.
// - An instance starts with count 1, holding a reference on its material (or nothing). Its count
//   is plain: one thread uses an instance at a time. At 0 it releases its material and goes back
//   to its pool (16 instances per pool chunk).
#pragma once

#include <atomic>
#include <cstdint>

#include "engine/resource/core/ResourceHandle.h"

namespace qv {

// AddRef and Release are virtual: the game module holds references and gives them back through
// the object itself (it links none of the renderer's code).
class CMaterialReference {
 public:
  // A new reference (count 1) to the material resource of the name; null when memory ran out.
  static CMaterialReference* Create(const char* name);

  CMaterialReference(const CMaterialReference&) = delete;
  CMaterialReference& operator=(const CMaterialReference&) = delete;

  virtual void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
  virtual void Release();
  int32_t GetRefCount() const { return refs_.load(std::memory_order_acquire); }

  // The material's resource (null when the name was null).
  ResourceHandle* GetResource() const { return resource_.Get(); }

 private:
  CMaterialReference() = default;
  virtual ~CMaterialReference() = default;
  static void Destroy(CMaterialReference* reference);

  std::atomic<int32_t> refs_{1};
  ResourceHandleRef resource_;
};

class CMaterialInstance {
 public:
  // A new instance (count 1) holding the material (a reference is added; null holds nothing);
  // null when the pool is out of memory.
  static CMaterialInstance* Create(CMaterialReference* material);

  CMaterialInstance(const CMaterialInstance&) = delete;
  CMaterialInstance& operator=(const CMaterialInstance&) = delete;

  void AddRef() { ++refs_; }
  // At 0 the held material is released and the instance returns to its pool.
  void Release();
  int32_t GetRefCount() const { return refs_; }
  uint8_t GetFlags() const { return flags_; }
  // Releases the held material; the instance then holds nothing.
  void Clear();
  // Holds the new material (a reference added), releasing the old one. True.
  bool SetTarget(CMaterialReference* material);
  CMaterialReference* GetTarget() const { return target_; }

  // Instances taken from the pool and not given back (diagnostics and tests).
  static uint32_t CountLive();

 private:
  CMaterialInstance() = default;
  ~CMaterialInstance() { Clear(); }

  CMaterialReference* target_ = nullptr;
  uint8_t flags_ = 0;
  int32_t refs_ = 1;
};

}  // namespace qv
