// CRendererHandle: materials, render proxies and parameter overrides (RendererHandle.h).
#include "engine/core/string/NameHash.h"
#include "engine/render/handles/SceneObjectHandle.h"
#include "engine/render/material/Material.h"
#include "engine/render/material/MaterialReference.h"
#include "engine/render/params/ParameterBlock.h"
#include "engine/render/params/RenderRef.h"
#include "engine/render/proxy/RenderProxy.h"
#include "engine/render/renderer/RendererEngineObjects.h"
#include "engine/render/renderer/RendererHandle.h"
#include "engine/render/renderer/RendererPost.h"

namespace qv {

namespace {

// The command carries the parameter block itself, so nothing here reads the proxy it came from.
void RunAddOverride(uint32_t materialKey, TRenderRef<CParameterBlock> block) {
  GetMaterialRegistry().PostedAddOverride(materialKey, block);
}

void RunRemoveOverride(uint32_t materialKey, TRenderRef<CParameterBlock> block) {
  GetMaterialRegistry().PostedRemoveOverride(materialKey, block);
}

void RunPin(uint32_t materialKey) { GetMaterialRegistry().Pin(materialKey); }

// The renderable handle of an engine object; null when it has none or it is not renderable.
CSceneRenderableHandle* RenderableOf(CEngineObject* object) {
  // A null object skips the lookup and ends in the same null result as an object without a handle.
  CSceneRenderableHandle* handle = object != nullptr ? GetEngineObjectRenderHandle(*object) : nullptr;
  if (handle == nullptr || handle->GetKind() != kSceneHandleKindRenderable) return nullptr;
  return handle;
}

}  // namespace

CMaterialInstance* CRendererHandle::CreateMaterialInstance(CMaterialReference* material) {
  return CMaterialInstance::Create(material);
}

CMaterialReference* CRendererHandle::LoadMaterial(const char* name) { return CMaterialReference::Create(name); }

CRenderProxy* CRendererHandle::CreateRenderProxy() { return new CRenderProxy(); }

void CRendererHandle::AddMaterialOverride(uint32_t materialKey, CRenderProxy* block) {
  // A proxy without a block has nothing to override with, so no command is posted.
  if (block == nullptr || block->GetBlock() == nullptr) return;
  // The block is read from the proxy now, on the calling thread. If the proxy is given another
  // block before the command runs, the one held at this call is still used.
  PostToRenderer(&RunAddOverride, materialKey, TRenderRef<CParameterBlock>(block->GetBlock()));
}

void CRendererHandle::RemoveMaterialOverride(uint32_t materialKey, CRenderProxy* block) {
  if (block == nullptr || block->GetBlock() == nullptr) return;
  // Removal names the block as well as the key, and again takes the one the proxy holds at this
  // call.
  PostToRenderer(&RunRemoveOverride, materialKey, TRenderRef<CParameterBlock>(block->GetBlock()));
}

void CRendererHandle::AddObjectParameterOverride(CEngineObject* object, uint32_t key, CRenderProxy* block) {
  CSceneRenderableHandle* handle = RenderableOf(object);
  if (handle == nullptr) return;
  // The extra reference keeps the handle alive until the call below returns, even if other
  // references are dropped meanwhile.
  handle->AddRef();
  handle->AddParameterOverride(key, block);
  handle->Release();
}

void CRendererHandle::AddObjectParameterBlock(CEngineObject* object, CRenderProxy* block) {
  // A plain parameter block is an override under key 0, so it shares that key with direct
  // AddObjectParameterOverride calls that pass 0.
  AddObjectParameterOverride(object, 0, block);
}

void CRendererHandle::RemoveObjectParameterOverride(CEngineObject* object, uint32_t key, CRenderProxy* block) {
  CSceneRenderableHandle* handle = RenderableOf(object);
  if (handle == nullptr) return;
  handle->AddRef();
  handle->RemoveParameterOverride(key, block);
  handle->Release();
}

void CRendererHandle::RemoveObjectParameterBlock(CEngineObject* object, CRenderProxy* block) {
  // Must use the same key 0 as AddObjectParameterBlock to match what that call added.
  RemoveObjectParameterOverride(object, 0, block);
}

void CRendererHandle::TrackMaterialObject(const char* materialName) {
  if (materialName == nullptr) return;
  // The name is hashed before posting, so the command carries just a number and the caller's
  // string need not outlive this call.
  PostToRenderer(&RunPin, ComputeNameHash(materialName));
}

}  // namespace qv
