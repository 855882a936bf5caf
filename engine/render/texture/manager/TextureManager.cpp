#include "engine/render/texture/manager/TextureManager.h"

#include <utility>

#include "engine/core/string/Strings.h"
#include "engine/render/image/TextureImage.h"
#include "engine/render/texture/DynamicTexture.h"
#include "engine/render/texture/RenderThreadDestroy.h"
#include "engine/render/texture/TextureRef.h"
#include "engine/resource/core/HandleTable.h"

namespace qv {

namespace {

void DeleteImage(CTextureImage* image) { delete image; }

// What CreateDynamicTextureFromImage posts: the texture (with a reference of its own for the
// command) and the image to make its device texture from.
struct PostedInit {
  CDynamicTexture* texture;
  CTextureImage* image;
  bool takeOwnership;

  void Run() {
    texture->InitFromImage(image, takeOwnership);
    texture->Release();
  }
};

void RunPostedInit(PostedInit* init) {
  init->Run();
  delete init;
}

}  // namespace

void CZTTextureMgr::FindTexture(CTextureRef** out, const char* name) {
  if (out == nullptr) return;
  *out = nullptr;
  if (name == nullptr) return;
  // The reference's data is drawn as a texture, or as an animation for "txanm": a handle of any
  // other type would have its data read as what it is not.
  const bool animated = HasExtension(name, "txanm");
  if (!animated && !HasExtension(name, "tex")) return;
  ResourceHandleRef handle;
  if (!GetResourceHandle(name, handle)) return;
  *out = new CTextureRef(std::move(handle), animated);
}

void CZTTextureMgr::CreateDynamicTextureFromImage(IRenderDynamicTexture** out, CTextureImage* image,
                                                  bool takeOwnership) {
  if (out == nullptr) return;
  auto* texture = new CDynamicTexture();
  texture->AddRef();  // the posted creation's
  // Runs at once on the render thread, else after every command already posted.
  DestroyOnRenderThread(new PostedInit{texture, image, takeOwnership}, &RunPostedInit);
  *out = texture;
}

void CZTTextureMgr::CreateDynamicTexture(IRenderDynamicTexture** out, uint32_t width, uint32_t height,
                                         const TexturePixelFormat& format, uint32_t bufferCount, bool blur) {
  if (out == nullptr) return;
  *out = nullptr;
  auto* texture = new CDynamicTexture();
  if (!texture->Create(width, height, format, bufferCount, blur)) {
    texture->Release();
    return;
  }
  *out = texture;
}

CTextureImage* CZTTextureMgr::CreateImage() { return new CTextureImage(); }

void CZTTextureMgr::DestroyImage(CTextureImage* image) {
  if (image != nullptr) DestroyOnRenderThread(image, &DeleteImage);
}

void CZTTextureMgr::GetDynamicTextureCounts(uint64_t* commits, uint64_t* uploads) {
  if (commits != nullptr) *commits = CDynamicTexture::CountCommits();
  if (uploads != nullptr) *uploads = CDynamicTexture::CountUploads();
}

namespace {
CZTTextureMgr g_textureMgr;
}  // namespace
QV_REGISTER_INTERFACE_OBJECT(g_textureMgr, kRenderTextureMgrName);

CZTTextureMgr& GetTextureMgr() { return g_textureMgr; }

}  // namespace qv
