// CRenderProxy: the game-side handle of one CParameterBlock that lives on the render thread. The
// renderer makes it; the engine and the game module fill the block through it with shader
// parameter values and textures and hand the block on to draws, overlays and parameter overrides.
//
// Contract
// - Game thread: the proxy is used by the process ring's producer (a thread that does not own the
//   ring borrows it for each post). Its own count is plain, changed on that thread only.
// - Every setter posts one command on the process ring whose routine is the block's setter, and
//   kicks it; the block is only touched on the render thread. Ids are stored as their low 28 bits
//   under the setter's type, so one id set with two types makes two entries.
// - Counted arguments (texture references, dynamic textures, target sets, render-texture handles)
//   travel with a reference of their own, given back on the render thread after their command.
// - A name (SetTextureName) travels inline in its command. A post the ring refuses (a name longer
//   than the ring's largest piece) is dropped whole: the block does not change, references taken
//   for it are given back.
// - The final Release posts the block's release and deletes the proxy at once; every command
//   posted before it runs on the block first.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"

namespace qv {

class CParameterBlock;
class CTextureRef;
class IDynamicTexture;
class IRenderTargetSet;
class IRenderTextureHandle;

class CRenderProxy {
 protected:
  // Only through Release.
  virtual ~CRenderProxy();

 public:
  // Count 1, with a new empty block (count 1) that the proxy's reference holds.
  CRenderProxy();
  CRenderProxy(const CRenderProxy&) = delete;
  CRenderProxy& operator=(const CRenderProxy&) = delete;

  virtual void AddRef();
  // At 0: posts the block's release and deletes the proxy.
  virtual void Release();
  virtual void SetFloat(uint32_t id, float value);
  // Stored as a 32-bit word holding the byte.
  virtual void SetBool(uint32_t id, uint8_t value);
  virtual void SetFloat3(uint32_t id, const Vec3& value);
  virtual void SetFloat4(uint32_t id, float x, float y, float z, float w);
  // Twelve and sixteen floats; a null array posts nothing.
  virtual void SetFloat4x3(uint32_t id, const float* values);
  virtual void SetFloat4x4(uint32_t id, const float* values);
  // A texture entry from the reference: kind 1, or 2 for a texture animation; null clears it.
  virtual void SetTexture(uint32_t id, CTextureRef* texture);
  // A texture entry holding the dynamic texture (kind 6).
  virtual void SetTextureObject(uint32_t id, IDynamicTexture* texture);
  // A texture entry set by name ("tex", "txanm" or "vid").
  virtual void SetTextureName(uint32_t id, const char* name);
  // A texture entry holding the set's target of kind 0 (kind 4).
  virtual void SetTargetSet(uint32_t id, IRenderTargetSet* set);
  // A texture entry holding the render-texture handle (kind 5).
  virtual void SetTextureSource(uint32_t id, IRenderTextureHandle* handle);
  virtual void SetInt(uint32_t id, uint32_t value);
  // Removes the first entry, of any type, whose id is the name's; a null name does nothing.
  virtual void Remove(const char* name);
  // Removes every entry (texture entries release what they hold).
  virtual void Clear();

  // The block, for handing on (the proxy keeps its reference); the handle's second word.
  CParameterBlock* GetBlock() const { return block_; }
  int32_t GetRefCount() const { return refs_; }

 private:
  CParameterBlock* block_;
  int32_t refs_ = 1;
};

}  // namespace qv
