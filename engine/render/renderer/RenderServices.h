// The renderer's further services as the engine client hands them to the game module, each
// registered under its own name beside "IRenderer.Default". Until a service's implementation is
// linked and registered, the client's getter answers null.
//
// Threads: main thread only, except where an operation says otherwise.
#pragma once

#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/render/drawprim/DrawPrimVertex.h"
#include "engine/render/movie/RenderMovieMgr.h"
#include "engine/render/params/TextureSources.h"

namespace devicekit {
class IVertexBuffer;
class IIndexBuffer;
}  // namespace devicekit

namespace qv {

class CMaterialReference;
class CRenderProxy;
class CTextureImage;
class CTextureRef;
class CVertexLayout;
struct TexturePixelFormat;
struct EngineVertexElement;

// Fill callbacks of the custom-draw interface's static buffers: called once, on the creating
// thread, with the whole buffer locked.
using CustomVertexFill = void (*)(uint32_t byteCount, void* vertices, void* user);
using CustomIndexFill = void (*)(uint32_t indexCount, uint16_t* indices, void* user);

inline constexpr char kRenderCustomDrawName[] = "IRenderCustomDraw.Default";
inline constexpr char kRenderTextureMgrName[] = "IRenderTextureMgr.Default";
inline constexpr char kRenderDrawPrimName[] = "IRenderDrawPrim.Default";

// Custom draw: geometry drawn by code outside the renderer ("IRenderCustomDraw.Default",
// engine/render/dynamic/RenderCustomDraw.h). The operations keep their order.
// - Reserve/Release*Bytes post to the render thread: the reservation lowers (or raises again) the
//   room that the frame's dynamic buffers offer other users; it lasts until the next frame start.
// - GetDynamicBufferSizes answers the dynamic buffers' sizes now (0 while they are not made).
// - GetVertexLayout answers a shared layout for the elements with a reference (release it with
//   the layout's own Release), or null.
// - Create*Buffer makes a static (managed, write-only) buffer on the calling thread and fills it
//   through the callback (none: left as the device made it); null when the device refuses, the
//   size is 0 or too large. The buffer comes with one reference; the Release and AddRef forms take
//   null. Index buffers hold 16-bit indices.
// Threads: any thread (the game thread as a rule).
class IRenderCustomDraw : public IBaseInterface {
 public:
  virtual void ReserveVertexBytes(uint32_t bytes) = 0;
  virtual void ReserveIndexBytes(uint32_t bytes) = 0;
  virtual void ReleaseVertexBytes(uint32_t bytes) = 0;
  virtual void ReleaseIndexBytes(uint32_t bytes) = 0;
  virtual void GetDynamicBufferSizes(uint32_t* vertexBytes, uint32_t* indexBytes) = 0;
  virtual CVertexLayout* GetVertexLayout(uint32_t count, const EngineVertexElement* elements) = 0;
  virtual devicekit::IIndexBuffer* CreateIndexBuffer(uint32_t indexCount, CustomIndexFill fill, void* user) = 0;
  virtual void ReleaseIndexBuffer(devicekit::IIndexBuffer* buffer) = 0;
  virtual void AddRefBuffer(devicekit::IIndexBuffer* buffer) = 0;
  virtual devicekit::IVertexBuffer* CreateVertexBuffer(uint32_t byteCount, CustomVertexFill fill, void* user) = 0;
  virtual void ReleaseVertexBuffer(devicekit::IVertexBuffer* buffer) = 0;
  virtual void AddRefVertexBuffer(devicekit::IVertexBuffer* buffer) = 0;
};

// A texture the game writes at run time (engine/render/texture/DynamicTexture.h): Lock answers the
// pixels of the image to fill (with its row size), or null while none is free (every image still
// waits for its upload); Commit hands the filled image to the renderer, which draws it from the
// frame its upload ran in. Counted: AddRef and Release on any thread; the game thread locks and
// commits.
class IRenderDynamicTexture : public IDynamicTexture {
 public:
  virtual void* Lock(uint32_t* rowBytes) = 0;
  virtual void Commit() = 0;

 protected:
  ~IRenderDynamicTexture() = default;
};

// The texture service ("IRenderTextureMgr.Default", engine/render/texture/TextureManager.h). The
// operations keep their order.
// - FindTexture: a new reference (count 1) to the resource handle of the name, found or added in
//   the handle table, animated for a "txanm" name; null for a name that is neither "tex" nor
//   "txanm" (its data would be drawn as a texture) and when no handle can be had (whether the
//   file exists shows when it loads).
// - CreateDynamicTextureFromImage: a new dynamic texture (count 1) whose one device texture is
//   made from the image on the render thread (posted); with `takeOwnership` the image (from
//   CreateImage) is freed there.
// - CreateDynamicTexture: a new dynamic texture (count 1) with `bufferCount` images (clamped to
//   1..2) of the size and format, 2D with one mip, zero-filled; its device textures are made on
//   the render thread. Null when no image can be made.
// - CreateImage: a new empty system-memory image; DestroyImage frees one on the render thread
//   (posted), after every command already posted that may read it.
// - GetDynamicTextureCounts (an addition after the original operations): commits that handed an
//   image over and uploads that rewrote a device texture, over every dynamic texture since start.
// Threads: any.
class IRenderTextureMgr : public IBaseInterface {
 public:
  virtual void FindTexture(CTextureRef** out, const char* name) = 0;
  virtual void CreateDynamicTextureFromImage(IRenderDynamicTexture** out, CTextureImage* image,
                                             bool takeOwnership) = 0;
  virtual void CreateDynamicTexture(IRenderDynamicTexture** out, uint32_t width, uint32_t height,
                                    const TexturePixelFormat& format, uint32_t bufferCount, bool blur) = 0;
  virtual CTextureImage* CreateImage() = 0;
  virtual void DestroyImage(CTextureImage* image) = 0;
  virtual void GetDynamicTextureCounts(uint64_t* commits, uint64_t* uploads) = 0;
};
// Draw primitives ("IRenderDrawPrim.Default", engine/render/drawprim/DrawPrimHandle.h): lines,
// triangles and quads of coloured, optionally textured vertices in screen pixels or world space,
// material-drawn triangles and quads, and full-screen material passes, drawn inside the current
// view. The operations keep their order.
// - Every setter and draw posts a command to the render thread; the getters answer the render
//   thread's current byte now (what was posted last has run only after a sync).
// - Modes: SetEffect 0 modulate without blending, 1 modulate additive, 2 modulate translucent,
//   3 video (three planes); SetSpace 0 pixels of the view (from its top-left corner), 1 world;
//   SetDepthMode 0 no test and no write, 1 write only, 2 test only, 3 both (others change
//   nothing).
// - Textures: SetTexture, SetInterfaceTexture and SetTargetTexture (the set's colour target) make
//   one plane, SetVideoTexture the movie's three; the textured draws sample them. PopState of the
//   outermost push clears the planes, so a texture is set again before the next push.
// - PushState / PopState bracket primitive draws (each draw also brackets itself), Begin / End
//   material draws; both nest, neither opens while the other is open, and nothing opens outside
//   a view. Unbalanced leaves do nothing.
// - Draws take a count of primitives over an array of their vertices: 2 a line, 3 a triangle, 4
//   a quad. A call draws at most 4096 quads (the rest are cut); long arrays are split into
//   several commands as they are posted. The material forms do nothing for a null material; the
//   block may be null.
// Threads: the thread that owns the render command ring's producer side (others borrow it).
class IRenderDrawPrim : public IBaseInterface {
 public:
  virtual void PushState() = 0;
  virtual void PopState() = 0;
  virtual void SetDepthMode(uint32_t mode) = 0;
  virtual uint32_t GetDepthMode() = 0;
  virtual void SetTexture(CTextureRef* texture) = 0;
  virtual void SetInterfaceTexture(IDynamicTexture* texture) = 0;
  virtual void SetVideoTexture(IRenderMovie* movie) = 0;
  virtual void SetTargetTexture(IRenderTargetSet* set) = 0;
  virtual void ClearTexture() = 0;
  virtual void SetEffect(uint32_t effect) = 0;
  virtual uint32_t GetEffect() = 0;
  virtual void SetSpace(uint32_t space) = 0;
  virtual uint32_t GetSpace() = 0;
  virtual void DrawLines(const DrawPrimVertex* vertices, uint32_t lineCount) = 0;
  virtual void DrawQuads(const DrawPrimVertex* vertices, uint32_t quadCount) = 0;
  virtual void DrawTexturedQuads(const DrawPrimVertex* vertices, uint32_t quadCount) = 0;
  virtual void DrawTriangles(const DrawPrimVertex* vertices, uint32_t triangleCount) = 0;
  virtual void DrawTexturedTriangles(const DrawPrimVertex* vertices, uint32_t triangleCount) = 0;
  virtual void Begin() = 0;
  virtual void End() = 0;
  virtual void DrawMaterialTriangles(const DrawPrimMaterialVertex* vertices, uint32_t triangleCount,
                                     CMaterialReference* material, CRenderProxy* block) = 0;
  virtual void DrawMaterialQuads(const DrawPrimMaterialVertex* vertices, uint32_t quadCount,
                                 CMaterialReference* material, CRenderProxy* block) = 0;
  virtual void DrawScreenPass(CMaterialReference* material, CRenderProxy* block) = 0;
};

}  // namespace qv
