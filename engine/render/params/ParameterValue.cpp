/*
 * Turns a texture parameter's source into a tagged, counted pointer and resolves it to a device
 * texture when a draw asks. The setters take or receive a reference and pass it to Replace, which
 * stores the new content and then drops the old. The kind tag decides how the untyped pointer is
 * cast back, both on release and in GetTexture. Failed name lookups release the old content, so a
 * stale texture does not remain.
 */
#include "engine/render/params/ParameterValue.h"

#include <cstring>

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/core/string/Strings.h"
#include "engine/render/renderer/RenderServices.h"
#include "engine/render/texture/TextureRef.h"
#include "engine/resource/core/HandleTable.h"

namespace qv {
namespace {

// The movie manager that the engine client hands out as its render movie manager; null while
// none is registered. Built at start-up, on the main thread, as holders must be.
TInterfaceHolder<IRenderMovieMgr> g_movieMgr(kRenderMovieMgrName);

ResourceHandle* AsHandle(void* object) { return static_cast<ResourceHandle*>(object); }

// Loaded data of a texture resource; requests the load while there is none and none finished.
void* LoadedDataOrRequest(ResourceHandle* handle) {
  void* data = handle->PeekData();
  // The data was read before the request, so this call still answers null. A load that finished
  // without data is not requested again.
  if (data == nullptr && !handle->IsLoaded()) handle->RequestLoad();
  return data;
}

}  // namespace

void CParameterValue::Clear() { *this = CParameterValue(); }

void CParameterValue::Release() {
  void* object = object_;
  const uint16_t kind = kind_;
  // Cleared before the object's release runs, so the value no longer points at something that may
  // die in that call.
  Clear();
  if (object == nullptr) return;
  switch (kind) {
    case kTextureResource:
    case kAnimatedTexture: AsHandle(object)->Release(); break;
    case kMoviePlane: static_cast<IRenderMovie*>(object)->Release(); break;
    case kTargetTexture: static_cast<IRenderTargetSet*>(object)->Release(); break;
    case kRenderTexture: static_cast<IRenderTextureHandle*>(object)->Release(); break;
    case kDynamicTexture: static_cast<IDynamicTexture*>(object)->Release(); break;
    default: break;
  }
}

// Takes over the caller's reference. The plain copy keeps the old pointer while Clear empties the
// fields without releasing. Setting a dynamic texture already held with count 1 goes 1, 2, 1;
// releasing first would reach 0 and could destroy it. A null object leaves kind 0, whatever kind
// was passed.
void CParameterValue::Replace(uint16_t kind, uint16_t index, uint32_t extra, void* object) {
  CParameterValue old = *this;
  Clear();
  if (object != nullptr) {
    kind_ = kind;
    index_ = index;
    extra_ = extra;
    object_ = object;
  }
  old.Release();
}

bool CParameterValue::SetTextureResource(const CTextureRef* texture) {
  ResourceHandle* handle = texture != nullptr ? texture->GetHandle() : nullptr;
  if (handle != nullptr) handle->AddRef();
  Replace(texture != nullptr && texture->IsAnimated() ? kAnimatedTexture : kTextureResource, 0, 0, handle);
  return true;
}

void CParameterValue::SetMovie(IRenderMovie* movie, uint16_t plane) {
  if (movie != nullptr) movie->AddRef();
  Replace(kMoviePlane, plane, 0, movie);
}

void CParameterValue::SetTargetTexture(IRenderTargetSet* set, uint32_t targetKind) {
  if (set != nullptr) set->AddRef();
  Replace(kTargetTexture, 0, targetKind, set);
}

void CParameterValue::SetRenderTexture(IRenderTextureHandle* handle) {
  if (handle != nullptr) handle->AddRef();
  Replace(kRenderTexture, 0, 0, handle);
}

void CParameterValue::SetDynamicTexture(IDynamicTexture* texture) {
  if (texture != nullptr) texture->AddRef();
  Replace(kDynamicTexture, 0, 0, texture);
}

bool CParameterValue::SetTextureName(const char* name, uint16_t plane) {
  if (name == nullptr || name[0] == '\0') {
    Release();
    return false;
  }
  const bool animated = HasExtension(name, "txanm");
  if (animated || HasExtension(name, "tex")) {
    ResourceHandleRef handle;
    if (!GetResourceHandle(name, handle)) {
      Release();
      return false;
    }
    // Detach gives up the local handle's reference to the value, so no AddRef is needed.
    Replace(animated ? kAnimatedTexture : kTextureResource, 0, 0, handle.Detach());
    return true;
  }
  if (HasExtension(name, "vid")) {
    IRenderMovieMgr* movies = g_movieMgr.GetInterface();
    IRenderMovie* movie = movies != nullptr ? movies->OpenMovie(name, kParameterMovieOpenFlags) : nullptr;
    if (movie == nullptr) {
      Release();
      return false;
    }
    SetMovie(movie, plane);
    movie->Release();  // the opener's reference
    return true;
  }
  Release();
  return false;
}

// The cases use object_ unchecked because Replace stores a nonzero kind only together with an
// object; a cleared value falls to the default and gives null.
IDeviceTexture* CParameterValue::GetTexture(const ParameterDrawContext& context,
                                            const IRenderObjectTime* renderObject) const {
  switch (kind_) {
    case kTextureResource: {
      void* data = LoadedDataOrRequest(AsHandle(object_));
      return data != nullptr ? static_cast<ILoadedTexture*>(data)->GetDeviceTexture() : nullptr;
    }
    case kAnimatedTexture: {
      // Requested like a plain texture: nothing else loads an animation named only here.
      void* data = LoadedDataOrRequest(AsHandle(object_));
      if (data == nullptr) return nullptr;
      const uint32_t base = renderObject != nullptr ? renderObject->GetTimeBaseMs() : 0;
      // Unsigned subtraction stays right across a clock wrap: time 100 with base 4294967290 gives
      // 106 ms.
      return static_cast<ILoadedTextureAnimation*>(data)->GetFrameTexture(context.timeMs - base);
    }
    case kMoviePlane: return static_cast<IRenderMovie*>(object_)->GetPlaneTexture(index_);
    case kTargetTexture:
      return static_cast<IRenderTargetSet*>(object_)->GetTextureOrLastFrame(context.renderedSet, extra_);
    case kRenderTexture: {
      auto* handle = static_cast<IRenderTextureHandle*>(object_);
      // Marked before the set is fetched, so a handle without a set counts as used too.
      handle->MarkUsed();
      IRenderTargetSet* set = handle->GetTargetSet();
      return set != nullptr ? set->GetTextureOrLastFrame(context.renderedSet, 0) : nullptr;
    }
    case kDynamicTexture: return static_cast<IDynamicTexture*>(object_)->GetCurrentTexture();
    default: return nullptr;
  }
}

// memcpy is needed because a packed entry may not meet the pointer's alignment. The copy shares
// the entry's single reference, so releasing both would drop it twice.
CParameterValue CParameterValue::Load(const void* bytes) {
  CParameterValue value;
  std::memcpy(static_cast<void*>(&value), bytes, sizeof(value));
  return value;
}

void CParameterValue::Store(void* bytes) const { std::memcpy(bytes, static_cast<const void*>(this), sizeof(*this)); }

}  // namespace qv
