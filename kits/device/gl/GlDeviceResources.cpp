// Resource creation: every resource starts as a descriptor with CPU-side state; GL objects are
// made when the context's holder first uses them, so any thread may create resources.
#include "kits/device/core/VertexDeclarationRules.h"
#include "kits/device/gl/GlDeclarationAndQuery.h"
#include "kits/device/gl/GlDeviceImpl.h"
#include "kits/device/gl/GlResources.h"

namespace devicekit::gl {

namespace {

// Checks each creation request first, then builds the CPU-side object and wraps it in the
// interface the caller receives. Images are initialised before they are wrapped, while buffers are
// initialised inside their wrapper, so the two clean up differently on failure. Except in
// CreateQuery, the out-pointer is set to null before the other checks, so a refused call leaves
// null behind. CreateVertexDeclaration and CreateShaderProgram take the device lock themselves,
// and only CreateShaderProgram asks for the GL context.
constexpr uint32_t kTextureUsages = usage::kRenderTarget | usage::kDynamic | usage::kAutoGenMipmap;
constexpr uint32_t kBufferUsages = usage::kWriteOnly | usage::kDynamic;

// Rests on Scratch being the highest Pool value. The enum may hold any number a caller cast into
// it, so the range is tested before a pool is used.
bool ValidPool(Pool pool) { return static_cast<uint32_t>(pool) <= static_cast<uint32_t>(Pool::Scratch); }

// The pool and usage combinations the design's device accepts for textures.
HResult CheckTextureRequest(uint32_t usage, Pool pool) {
  // A usage bit outside the mask refuses the whole request; it is not dropped silently.
  if (!ValidPool(pool) || (usage & ~kTextureUsages) != 0) return kErrInvalidCall;
  if ((usage & usage::kRenderTarget) != 0 && pool != Pool::Default) return kErrInvalidCall;
  // Dynamic textures may live in any pool but Managed, so Dynamic with Default or SystemMem passes
  // here.
  if ((usage & usage::kDynamic) != 0 && pool == Pool::Managed) return kErrInvalidCall;
  if ((usage & usage::kAutoGenMipmap) != 0 && (pool == Pool::SystemMem || pool == Pool::Scratch)) {
    return kErrInvalidCall;
  }
  return kOk;
}

}  // namespace

HResult CGlDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, Format format,
                                 Pool pool, ITexture** texture) {
  if (texture == nullptr) return kErrInvalidCall;
  *texture = nullptr;
  const HResult request = CheckTextureRequest(usage, pool);
  if (Failed(request)) return request;
  auto image = std::make_unique<CGlImage>();
  // The unique_ptr still owns the image here, so an early return on failure frees it; ownership
  // moves to the texture only after Init succeeds.
  const HResult result = image->Init(ImageKind::Texture2D, format, width, height, 1, levels, usage, pool,
                                     features_.srgbDecode, static_cast<uint32_t>(features_.maxTextureSize));
  if (Failed(result)) return result;
  *texture = new CGlTexture(this, std::move(image));
  return kOk;
}

HResult CGlDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format, Pool pool,
                                     ICubeTexture** texture) {
  if (texture == nullptr) return kErrInvalidCall;
  *texture = nullptr;
  const HResult request = CheckTextureRequest(usage, pool);
  if (Failed(request)) return request;
  auto image = std::make_unique<CGlImage>();
  // The edge serves as both width and height, so a cube request cannot have faces that are not
  // square.
  const HResult result = image->Init(ImageKind::Cube, format, edge, edge, 1, levels, usage, pool,
                                     features_.srgbDecode, static_cast<uint32_t>(features_.maxTextureSize));
  if (Failed(result)) return result;
  *texture = new CGlCubeTexture(this, std::move(image));
  return kOk;
}

HResult CGlDevice::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                       uint32_t usage, Format format, Pool pool, IVolumeTexture** texture) {
  if (texture == nullptr) return kErrInvalidCall;
  *texture = nullptr;
  const HResult request = CheckTextureRequest(usage, pool);
  // Volumes pass the shared texture rules but may not be render targets, not even in the Default
  // pool.
  if (Failed(request) || (usage & usage::kRenderTarget) != 0) return kErrInvalidCall;
  auto image = std::make_unique<CGlImage>();
  // The size limit is GL's separate one for 3D textures, not the 2D limit the other images use.
  const HResult result = image->Init(ImageKind::Volume, format, width, height, depth, levels, usage, pool,
                                     features_.srgbDecode, static_cast<uint32_t>(features_.max3dTextureSize));
  if (Failed(result)) return result;
  *texture = new CGlVolumeTexture(this, std::move(image));
  return kOk;
}

HResult CGlDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                             uint32_t multiSampleType, uint32_t multiSampleQuality, bool discard,
                                             ISurface** surface) {
  if (surface == nullptr) return kErrInvalidCall;
  *surface = nullptr;
  // The back-end renders without multisampling.
  if (multiSampleType != 0) return kErrNotAvailable;
  auto image = std::make_unique<CGlImage>();
  // Pool and usage are fixed because the caller has no say in them, and the sRGB decode argument
  // is false, as for the device's own depth surface in CreateBackBuffers.
  const HResult result = image->Init(ImageKind::DepthStencil, format, width, height, 1, 1, usage::kDepthStencil,
                                     Pool::Default, false, static_cast<uint32_t>(features_.maxTextureSize));
  if (Failed(result)) return result;
  *surface = new CGlSurface(this, std::move(image), false);
  return kOk;
}

HResult CGlDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format, Pool pool,
                                               ISurface** surface) {
  if (surface == nullptr) return kErrInvalidCall;
  *surface = nullptr;
  // Unlike textures, plain surfaces have no Managed form; the other three checks on usage fall
  // away because usage is always 0 here.
  if (!ValidPool(pool) || pool == Pool::Managed) return kErrInvalidCall;
  auto image = std::make_unique<CGlImage>();
  const HResult result = image->Init(ImageKind::Texture2D, format, width, height, 1, 1, 0, pool,
                                     features_.srgbDecode, static_cast<uint32_t>(features_.maxTextureSize));
  if (Failed(result)) return result;
  *surface = new CGlSurface(this, std::move(image), false);
  return kOk;
}

HResult CGlDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                      IVertexBuffer** buffer) {
  if (buffer == nullptr) return kErrInvalidCall;
  *buffer = nullptr;
  if (!ValidPool(pool) || (usage & ~kBufferUsages) != 0) return kErrInvalidCall;
  if ((usage & usage::kDynamic) != 0 && pool == Pool::Managed) return kErrInvalidCall;
  // The store lives inside the buffer object, so the wrapper has to exist before Init can judge
  // the length.
  auto* result = new CGlVertexBuffer(this, fvf, pool);
  const HResult init = result->Store().Init(length, usage, pool);
  if (Failed(init)) {
    // No unique_ptr guards this object: giving up the creation reference is what frees it, and
    // returning without that would leak it.
    result->Release();
    return init;
  }
  *buffer = result;
  return kOk;
}

HResult CGlDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                     IIndexBuffer** buffer) {
  if (buffer == nullptr) return kErrInvalidCall;
  *buffer = nullptr;
  if (!ValidPool(pool) || (usage & ~kBufferUsages) != 0) return kErrInvalidCall;
  // Only the two index formats are accepted, so a draw never meets an index buffer of another
  // element type.
  if (format != Format::Index16 && format != Format::Index32) return kErrInvalidCall;
  if ((usage & usage::kDynamic) != 0 && pool == Pool::Managed) return kErrInvalidCall;
  auto* result = new CGlIndexBuffer(this, format, pool);
  const HResult init = result->Store().Init(length, usage, pool);
  // Same clean-up as for vertex buffers: release the wrapper, then pass on the store's own error.
  if (Failed(init)) {
    result->Release();
    return init;
  }
  *buffer = result;
  return kOk;
}

HResult CGlDevice::CreateVertexDeclaration(const VertexElement* elements, IVertexDeclaration** declaration) {
  if (declaration == nullptr) return kErrInvalidCall;
  *declaration = nullptr;
  uint32_t count = 0;
  // Validation also counts the elements, and the declaration is built with that count. A refused
  // list uses up no id.
  const HResult valid = ValidateVertexElements(elements, &count);
  if (Failed(valid)) return valid;
  uint64_t id = 0;
  {
    // Creation may run on several threads, so the counter needs the lock; the declaration itself
    // is built outside it.
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Ids start at 1 and only go up: the first declaration gets 1, the next 2. The vertex array
    // cache forgets declarations by id, so a new one cannot be mistaken for a retired one, as
    // could happen with a reused address.
    id = nextDeclarationId_++;
  }
  *declaration = new CGlVertexDeclaration(this, elements, count, id);
  return kOk;
}

HResult CGlDevice::CreateQuery(QueryType type, IQuery** query) {
  // The type is checked before the pointer so that a null pointer works as a support probe:
  // Occlusion with null answers kOk and creates nothing, an unsupported type answers
  // kErrNotAvailable either way.
  if (type != QueryType::Event && type != QueryType::Occlusion) return kErrNotAvailable;
  if (query == nullptr) return kOk;
  *query = new CGlQuery(this, type);
  return kOk;
}

HResult CGlDevice::CreateShaderProgram(const ShaderProgramDesc& desc, IShaderProgram** program, char* log,
                                       size_t logSize) {
  if (program == nullptr) return kErrInvalidCall;
  *program = nullptr;
  // AcquireForGl expects the lock to be held, and it stays held through the build and the change
  // to boundProgram_.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (!AcquireForGl("CreateShaderProgram")) {
    // Nothing was compiled, so the log is emptied to keep the caller from printing stale text; the
    // size test protects a zero-length buffer.
    if (log != nullptr && logSize > 0) log[0] = '\0';
    return kErrInvalidCall;
  }
  CGlShaderProgram* result = nullptr;
  const HResult created = CGlShaderProgram::Create(this, desc, &result, log, logSize);
  if (Failed(created)) return created;
  // Linking reads uniforms through glUseProgram; the draw binds its own again.
  boundProgram_ = ~0u;
  *program = result;
  return kOk;
}

}  // namespace devicekit::gl
