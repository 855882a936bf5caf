// The null device's resource creation, with the checks the design's device makes.
#include <algorithm>
#include <cstring>
#include <string>

#include "kits/device/core/FormatInfo.h"
#include "kits/device/core/LockRules.h"
#include "kits/device/core/PixelEncoding.h"
#include "kits/device/core/VertexDeclarationRules.h"
#include "kits/device/null/NullAdapters.h"
#include "kits/device/null/NullDeviceObject.h"
#include "kits/device/null/NullQuery.h"

namespace devicekit::null {

namespace {

constexpr uint32_t kTextureUsages =
    usage::kRenderTarget | usage::kDepthStencil | usage::kDynamic | usage::kAutoGenMipmap;
constexpr uint32_t kBufferUsages = usage::kWriteOnly | usage::kDynamic;
// Stand-alone surfaces larger than this are refused (the null device keeps them in memory).
constexpr uint32_t kMaxSurfaceExtent = 16384;

// Subtracting one and masking clears the lowest set bit, so only a single-bit value gives zero: 64
// & 63 is 0, but 96 & 95 is 64. Zero has no set bit and is excluded by the first test.
bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

// Only Default-pool objects keep Reset from succeeding. For the other pools the empty optional
// means the object is not counted as a blocker.
std::optional<ResetBlockerKind> BlockerOf(Pool pool) {
  return pool == Pool::Default ? std::optional<ResetBlockerKind>(ResetBlockerKind::DefaultResource)
                               : std::nullopt;
}

}  // namespace

bool NullDevice::TakeCreation() { return Control().TakeResourceCreation(); }

HResult NullDevice::CheckTextureArguments(uint32_t usage, Format format, Pool pool) const {
  // Refuses unknown usage bits, and depth-stencil usage for every texture shape; depth surfaces
  // come from CreateDepthStencilSurface.
  if ((usage & ~kTextureUsages) != 0 || (usage & usage::kDepthStencil) != 0) return kErrInvalidCall;
  if (!IsTextureFormat(format)) return kErrInvalidCall;
  if (pool != Pool::Default && pool != Pool::Managed && pool != Pool::SystemMem && pool != Pool::Scratch) {
    return kErrInvalidCall;
  }
  // Targets live in device memory; dynamic textures are never Managed.
  if ((usage & usage::kRenderTarget) != 0 && (pool != Pool::Default || !IsRenderTargetFormat(format))) {
    return kErrInvalidCall;
  }
  if ((usage & usage::kDynamic) != 0 && pool == Pool::Managed) return kErrInvalidCall;
  return kOk;
}

// Checks run in order: arguments, adapter caps, memory, and last the scripted creation count. A
// request refused by an earlier check therefore uses up no scripted creation and leaves no log
// entry. The output is nulled first and filled only at the end, so a failure past the first line
// leaves the caller with null.
template <class Texture, class Interface>
HResult NullDevice::MakeTexture(TextureShape shape, uint32_t width, uint32_t height, uint32_t depth,
                                uint32_t levels, uint32_t usage, Format format, Pool pool, ResourceType type,
                                Interface** out) {
  if (out == nullptr) return kErrInvalidCall;
  *out = nullptr;
  HResult result = CheckTextureArguments(usage, format, pool);
  if (Failed(result)) return result;
  // Read from the script for each creation, so a test can change the caps between two calls.
  const DeviceCaps caps = CurrentAdapter().caps;
  if (shape == TextureShape::Volume) {
    // Volumes are held to one limit on all three sides and cannot be render targets. Plain and
    // cube textures are held to the separate width and height limits in the other branch.
    if ((caps.textureCaps & caps::kTextureCapsVolumeMap) == 0 || (usage & usage::kRenderTarget) != 0 ||
        width > caps.maxVolumeExtent || height > caps.maxVolumeExtent || depth > caps.maxVolumeExtent) {
      return kErrInvalidCall;
    }
  } else if (width > caps.maxTextureWidth || height > caps.maxTextureHeight) {
    return kErrInvalidCall;
  }
  // Plain and cube textures pass a depth of 1, which counts as a power of two, so the one test
  // serves all three shapes.
  if ((caps.textureCaps & caps::kTextureCapsPow2) != 0 &&
      !(IsPowerOfTwo(width) && IsPowerOfTwo(height) && IsPowerOfTwo(depth))) {
    return kErrInvalidCall;
  }
  if (shape == TextureShape::Cube) {
    if ((caps.textureCaps & caps::kTextureCapsCubeMap) == 0) return kErrInvalidCall;
    // Without mipmapped cubes a cube has its top level only.
    if ((caps.textureCaps & caps::kTextureCapsMipCubeMap) == 0) {
      if (levels > 1) return kErrInvalidCall;
      // A level count of 0 passes the test above and becomes 1 here, so Init is asked for the top
      // level alone.
      levels = 1;
    }
  }
  // An auto-generated chain shows one level; the device makes the rest.
  if ((usage & usage::kAutoGenMipmap) != 0) {
    // Requests for 0 or 1 levels both end as one level; a longer chain is refused rather than
    // shortened.
    if (levels > 1) return kErrInvalidCall;
    levels = 1;
  }
  auto memory = std::make_unique<TextureMemory>();
  // Init can still refuse the shape, format or size. The memory is owned by the unique_ptr, so
  // every early return from here on frees it.
  result = memory->Init(shape, format, width, height, depth, levels);
  if (Failed(result)) return result;
  // Comes after everything that can fail on its own, because a successful call uses up one of the
  // script's allowed creations. With resourceCreatesAllowed 2, the third valid request is the
  // first to answer kErrOutOfVideoMemory.
  if (!TakeCreation()) return kErrOutOfVideoMemory;
  // The texture takes over the memory.
  auto* texture = new Texture(Setup(BlockerOf(pool)), pool, usage, std::move(memory));
  // The entry's six slots are all taken, so the depth of a volume and the level count are not
  // logged.
  Control().Log(CallKind::CreateResource, texture->TextureLogName(),
                {static_cast<uint32_t>(type), static_cast<uint32_t>(pool), usage,
                 static_cast<uint32_t>(format), width, height});
  *out = texture;
  return kOk;
}

HResult NullDevice::CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                  Format format, Pool pool, ITexture** texture) {
  return MakeTexture<NullTexture>(TextureShape::Plain, width, height, 1, levels, usage, format, pool,
                                  ResourceType::Texture, texture);
}

HResult NullDevice::CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, Format format,
                                      Pool pool, ICubeTexture** texture) {
  // The edge is passed as both width and height, so a cube is tested against both of the adapter's
  // texture limits.
  return MakeTexture<NullCubeTexture>(TextureShape::Cube, edge, edge, 1, levels, usage, format, pool,
                                      ResourceType::CubeTexture, texture);
}

HResult NullDevice::CreateVolumeTexture(uint32_t width, uint32_t height, uint32_t depth, uint32_t levels,
                                        uint32_t usage, Format format, Pool pool, IVolumeTexture** texture) {
  return MakeTexture<NullVolumeTexture>(TextureShape::Volume, width, height, depth, levels, usage, format,
                                        pool, ResourceType::VolumeTexture, texture);
}

HResult NullDevice::CreateDepthStencilSurface(uint32_t width, uint32_t height, Format format,
                                              uint32_t multiSampleType, uint32_t multiSampleQuality,
                                              bool discard, ISurface** surface) {
  if (surface == nullptr) return kErrInvalidCall;
  *surface = nullptr;
  // Only single-sample surfaces are made: any multisample type or quality other than 0 is refused.
  // The size is held to the fixed kMaxSurfaceExtent, not to the adapter's texture limits.
  if (!IsClearableDepthFormat(format) || multiSampleType != 0 || multiSampleQuality != 0 ||
      width > kMaxSurfaceExtent || height > kMaxSurfaceExtent) {
    return kErrInvalidCall;
  }
  auto memory = std::make_unique<TextureMemory>();
  const HResult result = memory->Init(TextureShape::Plain, format, width, height, 1, 1);
  if (Failed(result)) return result;
  if (!TakeCreation()) return kErrOutOfVideoMemory;
  // The pool is always Default, so the surface blocks Reset until it is released. Whether it can
  // be locked depends on its format.
  auto* made =
      new NullPlainSurface(Setup(ResetBlockerKind::DefaultResource), SurfaceKind::DepthStencil, Pool::Default,
                           usage::kDepthStencil, IsLockableDepthFormat(format), std::move(memory));
  Control().Log(CallKind::CreateResource, made->LogName(),
                {static_cast<uint32_t>(ResourceType::Surface), static_cast<uint32_t>(Pool::Default),
                 usage::kDepthStencil, static_cast<uint32_t>(format), width, height});
  *surface = made;
  return kOk;
}

HResult NullDevice::CreateOffscreenPlainSurface(uint32_t width, uint32_t height, Format format, Pool pool,
                                                ISurface** surface) {
  if (surface == nullptr) return kErrInvalidCall;
  *surface = nullptr;
  // Managed is the one pool named here as refused. With a width of 16384 the size test passes,
  // with 16385 it fails.
  if (!IsTextureFormat(format) || pool == Pool::Managed || width > kMaxSurfaceExtent ||
      height > kMaxSurfaceExtent) {
    return kErrInvalidCall;
  }
  auto memory = std::make_unique<TextureMemory>();
  const HResult result = memory->Init(TextureShape::Plain, format, width, height, 1, 1);
  if (Failed(result)) return result;
  if (!TakeCreation()) return kErrOutOfVideoMemory;
  // The surface has no usage flags and is lockable whatever its format, unlike a depth surface. It
  // blocks Reset only in the Default pool.
  auto* made = new NullPlainSurface(Setup(BlockerOf(pool)), SurfaceKind::OffscreenPlain, pool, 0, true,
                                    std::move(memory));
  Control().Log(CallKind::CreateResource, made->LogName(),
                {static_cast<uint32_t>(ResourceType::Surface), static_cast<uint32_t>(pool), 0,
                 static_cast<uint32_t>(format), width, height});
  *surface = made;
  return kOk;
}

HResult NullDevice::CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, Pool pool,
                                       IVertexBuffer** buffer) {
  if (buffer == nullptr) return kErrInvalidCall;
  *buffer = nullptr;
  // An empty buffer, a usage bit other than write-only or dynamic, and the Scratch pool are
  // refused, as is a dynamic buffer in the Managed pool.
  if (length == 0 || (usage & ~kBufferUsages) != 0 || pool == Pool::Scratch ||
      ((usage & usage::kDynamic) != 0 && pool == Pool::Managed)) {
    return kErrInvalidCall;
  }
  auto memory = std::make_unique<BufferMemory>();
  const HResult result = memory->Init(length);
  if (Failed(result)) return result;
  // As for textures, the creation is counted only once the memory exists, so a failed Init does
  // not use one up.
  if (!TakeCreation()) return kErrOutOfVideoMemory;
  auto* made = new NullVertexBuffer(Setup(BlockerOf(pool)), ResourceType::VertexBuffer, pool, usage,
                                    Format::Unknown, fvf, std::move(memory));
  // A buffer has no pixel size: its length goes in the width slot and the height slot is 0. The
  // format slot is 0 as well, since a vertex buffer has none to report.
  Control().Log(
      CallKind::CreateResource, made->LogName(),
      {static_cast<uint32_t>(ResourceType::VertexBuffer), static_cast<uint32_t>(pool), usage, 0, length, 0});
  *buffer = made;
  return kOk;
}

HResult NullDevice::CreateIndexBuffer(uint32_t length, uint32_t usage, Format format, Pool pool,
                                      IIndexBuffer** buffer) {
  if (buffer == nullptr) return kErrInvalidCall;
  *buffer = nullptr;
  // The rules of CreateVertexBuffer, plus a format that must be one of the two index sizes. The
  // length is not checked against the index size.
  if (length == 0 || (usage & ~kBufferUsages) != 0 || pool == Pool::Scratch ||
      (format != Format::Index16 && format != Format::Index32) ||
      ((usage & usage::kDynamic) != 0 && pool == Pool::Managed)) {
    return kErrInvalidCall;
  }
  auto memory = std::make_unique<BufferMemory>();
  const HResult result = memory->Init(length);
  if (Failed(result)) return result;
  if (!TakeCreation()) return kErrOutOfVideoMemory;
  // The 0 stands where a vertex buffer passes its fvf; an index buffer has none.
  auto* made = new NullIndexBuffer(Setup(BlockerOf(pool)), ResourceType::IndexBuffer, pool, usage, format, 0,
                                   std::move(memory));
  Control().Log(CallKind::CreateResource, made->LogName(),
                {static_cast<uint32_t>(ResourceType::IndexBuffer), static_cast<uint32_t>(pool), usage,
                 static_cast<uint32_t>(format), length, 0});
  *buffer = made;
  return kOk;
}

// Declarations, like queries and shader programs, do not go through TakeCreation, so
// resourceCreatesAllowed does not limit them. No CreateResource entry is written here either.
HResult NullDevice::CreateVertexDeclaration(const VertexElement* elements, IVertexDeclaration** declaration) {
  if (declaration == nullptr) return kErrInvalidCall;
  *declaration = nullptr;
  uint32_t count = 0;
  // Validation also yields the element count, which the declaration needs because the caller
  // passes only a pointer.
  const HResult result = ValidateVertexElements(elements, &count);
  if (Failed(result)) return result;
  *declaration = new NullVertexDeclaration(Setup(std::nullopt), elements, count);
  return kOk;
}

HResult NullDevice::CreateQuery(QueryType type, IQuery** query) {
  if (type != QueryType::Event && type != QueryType::Occlusion) return kErrNotAvailable;
  // The script is asked before the output pointer is looked at, so a caller that only probes with
  // a null pointer gets the scripted refusal too.
  const bool refused = Control().ReadScript([type](const NullScript& script) {
    return type == QueryType::Event ? script.refuseEventQueries : script.refuseOcclusionQueries;
  });
  if (refused) return kErrNotAvailable;
  if (query == nullptr) return kOk;  // only asked whether the kind exists
  *query = new NullQuery(Setup(ResetBlockerKind::Query), type);
  return kOk;
}

HResult NullDevice::CreateShaderProgram(const ShaderProgramDesc& desc, IShaderProgram** program, char* log,
                                        size_t logSize) {
  // Copies as much of the message as fits and always ends it: with logSize 8, seven characters and
  // the terminator are written. The test for a size of 0 is needed because logSize - 1 would wrap
  // to a huge value. It returns the error so that callers can report and leave in one statement.
  auto fail = [log, logSize](const std::string& message) {
    if (log != nullptr && logSize > 0) {
      const size_t length = std::min(message.size(), logSize - 1);
      std::memcpy(log, message.data(), length);
      log[length] = '\0';
    }
    return kErrInvalidCall;
  };
  if (program == nullptr) return kErrInvalidCall;
  *program = nullptr;
  if (desc.vertexSource == nullptr || desc.fragmentSource == nullptr)
    return fail("a shader source is missing");
  // A null sampler array is fine when the count is 0, as the loop below then reads nothing.
  if (desc.samplerCount != 0 && desc.samplers == nullptr) return fail("sampler bindings are missing");
  for (uint32_t i = 0; i < desc.samplerCount; ++i) {
    // Units run from 0 to kSamplerCount - 1. The number in the message is the binding's zero-based
    // place in the array, not its unit.
    if (desc.samplers[i].name == nullptr || desc.samplers[i].unit >= kSamplerCount) {
      return fail("sampler binding " + std::to_string(i) + " has no name or a unit past 15");
    }
  }
  std::vector<UniformDeclaration> uniforms;
  std::string message;
  // The declarations are read before the program is made, so a source that fails here leaves the
  // caller's pointer null and its message goes to the caller's log. On success the log buffer is
  // not written.
  if (!NullShaderProgram::ReadDeclarations(desc, &uniforms, &message)) return fail(message);
  *program = new NullShaderProgram(Setup(std::nullopt), desc, std::move(uniforms));
  return kOk;
}

}  // namespace devicekit::null
