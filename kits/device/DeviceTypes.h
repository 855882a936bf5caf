// The device kit's values and records: result codes, pixel and vertex formats, render and
// sampler states with their values, usages, pools, lock and clear flags, primitive types, query
// types, capabilities, adapters, display modes and present parameters.
//
// Every number keeps the value the engine's Direct3D 9 design gave it: the engine stores formats
// in its files, sorts modes by format value, keeps state ids and values in its effects and tables,
// and tests compare logs against those numbers. Only the names are the kit's own.
#pragma once

#include <cstdint>
#include <cstring>

namespace devicekit {

// ---- Results ---------------------------------------------------------------------------------
// Negative values are failures.
using HResult = int32_t;

inline constexpr HResult kOk = 0;
inline constexpr HResult kFalse = 1;  // success without a result (a query not ready yet)
inline constexpr HResult kErrNotFound = static_cast<HResult>(0x88760866u);
inline constexpr HResult kErrDeviceLost = static_cast<HResult>(0x88760868u);
inline constexpr HResult kErrDeviceNotReset = static_cast<HResult>(0x88760869u);
inline constexpr HResult kErrNotAvailable = static_cast<HResult>(0x8876086Au);
inline constexpr HResult kErrInvalidCall = static_cast<HResult>(0x8876086Cu);
inline constexpr HResult kErrOutOfVideoMemory = static_cast<HResult>(0x8876017Cu);
inline constexpr HResult kErrWasStillDrawing = static_cast<HResult>(0x8876021Cu);
inline constexpr HResult kErrOutOfMemory = static_cast<HResult>(0x8007000Eu);

constexpr bool Succeeded(HResult result) { return result >= 0; }
constexpr bool Failed(HResult result) { return result < 0; }

// ---- Pixel formats ---------------------------------------------------------------------------
constexpr uint32_t MakeFourCC(char a, char b, char c, char d) {
  return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// Byte order inside a pixel follows the name from the most significant bit down, stored
// little-endian: A8R8G8B8 is the bytes B, G, R, A in memory.
enum class Format : uint32_t {
  Unknown = 0,
  R8G8B8 = 20,
  A8R8G8B8 = 21,
  X8R8G8B8 = 22,
  R5G6B5 = 23,
  X1R5G5B5 = 24,
  A1R5G5B5 = 25,
  A4R4G4B4 = 26,
  R3G3B2 = 27,
  A8 = 28,
  A8R3G3B2 = 29,
  X4R4G4B4 = 30,
  A2B10G10R10 = 31,
  A8B8G8R8 = 32,
  X8B8G8R8 = 33,
  G16R16 = 34,
  A2R10G10B10 = 35,
  A16B16G16R16 = 36,
  A8P8 = 40,
  P8 = 41,
  L8 = 50,
  A8L8 = 51,
  A4L4 = 52,
  V8U8 = 60,
  L6V5U5 = 61,
  X8L8V8U8 = 62,
  Q8W8V8U8 = 63,
  V16U16 = 64,
  A2W10V10U10 = 67,
  D16Lockable = 70,
  D32 = 71,
  D15S1 = 73,
  D24S8 = 75,
  D24X8 = 77,
  D24X4S4 = 79,
  D16 = 80,
  L16 = 81,
  D32FLockable = 82,
  D24FS8 = 83,
  Index16 = 101,
  Index32 = 102,
  Q16W16V16U16 = 110,
  R16F = 111,
  G16R16F = 112,
  A16B16G16R16F = 113,
  R32F = 114,
  G32R32F = 115,
  A32B32G32R32F = 116,
  Dxt1 = MakeFourCC('D', 'X', 'T', '1'),
  Dxt2 = MakeFourCC('D', 'X', 'T', '2'),
  Dxt3 = MakeFourCC('D', 'X', 'T', '3'),
  Dxt4 = MakeFourCC('D', 'X', 'T', '4'),
  Dxt5 = MakeFourCC('D', 'X', 'T', '5'),
  Ati2 = MakeFourCC('A', 'T', 'I', '2'),
};

// ---- Resources -------------------------------------------------------------------------------
enum class Pool : uint32_t { Default = 0, Managed = 1, SystemMem = 2, Scratch = 3 };

enum class ResourceType : uint32_t {
  Surface = 1,
  Volume = 2,
  Texture = 3,
  VolumeTexture = 4,
  CubeTexture = 5,
  VertexBuffer = 6,
  IndexBuffer = 7,
};

namespace usage {
inline constexpr uint32_t kRenderTarget = 0x1;
inline constexpr uint32_t kDepthStencil = 0x2;
inline constexpr uint32_t kWriteOnly = 0x8;
inline constexpr uint32_t kDynamic = 0x200;
inline constexpr uint32_t kAutoGenMipmap = 0x400;
}  // namespace usage

namespace lock {
inline constexpr uint32_t kReadOnly = 0x10;
inline constexpr uint32_t kNoSysLock = 0x800;
inline constexpr uint32_t kNoOverwrite = 0x1000;
inline constexpr uint32_t kDiscard = 0x2000;
inline constexpr uint32_t kDoNotWait = 0x4000;
inline constexpr uint32_t kNoDirtyUpdate = 0x8000;
}  // namespace lock

namespace clear {
inline constexpr uint32_t kTarget = 0x1;
inline constexpr uint32_t kZBuffer = 0x2;
inline constexpr uint32_t kStencil = 0x4;
}  // namespace clear

enum class CubeFace : uint32_t { PositiveX = 0, NegativeX = 1, PositiveY = 2, NegativeY = 3, PositiveZ = 4, NegativeZ = 5 };

enum class PrimitiveType : uint32_t {
  PointList = 1,
  LineList = 2,
  LineStrip = 3,
  TriangleList = 4,
  TriangleStrip = 5,
  TriangleFan = 6,
};

// StretchRect filters (and sampler filter values).
enum class TextureFilter : uint32_t { None = 0, Point = 1, Linear = 2, Anisotropic = 3 };

struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};

struct Box {
  uint32_t left = 0;
  uint32_t top = 0;
  uint32_t right = 0;
  uint32_t bottom = 0;
  uint32_t front = 0;
  uint32_t back = 0;
};

struct Viewport {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  float minZ = 0.0f;
  float maxZ = 1.0f;
};

struct LockedRect {
  int32_t pitch = 0;
  void* bits = nullptr;
};

struct LockedBox {
  int32_t rowPitch = 0;
  int32_t slicePitch = 0;
  void* bits = nullptr;
};

struct SurfaceDesc {
  Format format = Format::Unknown;
  ResourceType type = ResourceType::Surface;
  uint32_t usage = 0;
  Pool pool = Pool::Default;
  uint32_t multiSampleType = 0;
  uint32_t multiSampleQuality = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

struct VolumeDesc {
  Format format = Format::Unknown;
  ResourceType type = ResourceType::Volume;
  uint32_t usage = 0;
  Pool pool = Pool::Default;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t depth = 0;
};

struct BufferDesc {
  Format format = Format::Unknown;  // Index16 or Index32 for index buffers; Unknown for vertices
  ResourceType type = ResourceType::VertexBuffer;
  uint32_t usage = 0;
  Pool pool = Pool::Default;
  uint32_t size = 0;
  uint32_t fvf = 0;
};

// A 128-bit identifier (private data keys, adapter identities).
struct Guid {
  uint32_t data1 = 0;
  uint16_t data2 = 0;
  uint16_t data3 = 0;
  uint8_t data4[8] = {};

  friend bool operator==(const Guid& a, const Guid& b) {
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 && std::memcmp(a.data4, b.data4, 8) == 0;
  }
};

// ---- Render states ---------------------------------------------------------------------------
enum class RenderState : uint32_t {
  ZEnable = 7,
  FillMode = 8,
  ShadeMode = 9,
  ZWriteEnable = 14,
  AlphaTestEnable = 15,
  LastPixel = 16,
  SrcBlend = 19,
  DestBlend = 20,
  CullMode = 22,
  ZFunc = 23,
  AlphaRef = 24,
  AlphaFunc = 25,
  DitherEnable = 26,
  AlphaBlendEnable = 27,
  FogEnable = 28,
  SpecularEnable = 29,
  FogColor = 34,
  FogTableMode = 35,
  FogStart = 36,
  FogEnd = 37,
  FogDensity = 38,
  RangeFogEnable = 48,
  StencilEnable = 52,
  StencilFail = 53,
  StencilZFail = 54,
  StencilPass = 55,
  StencilFunc = 56,
  StencilRef = 57,
  StencilMask = 58,
  StencilWriteMask = 59,
  TextureFactor = 60,
  Wrap0 = 128,
  Wrap1 = 129,
  Wrap2 = 130,
  Wrap3 = 131,
  Wrap4 = 132,
  Wrap5 = 133,
  Wrap6 = 134,
  Wrap7 = 135,
  Clipping = 136,
  Lighting = 137,
  Ambient = 139,
  FogVertexMode = 140,
  ColorVertex = 141,
  LocalViewer = 142,
  NormalizeNormals = 143,
  DiffuseMaterialSource = 145,
  SpecularMaterialSource = 146,
  AmbientMaterialSource = 147,
  EmissiveMaterialSource = 148,
  VertexBlend = 151,
  ClipPlaneEnable = 152,
  PointSize = 154,
  PointSizeMin = 155,
  PointSpriteEnable = 156,
  PointScaleEnable = 157,
  PointScaleA = 158,
  PointScaleB = 159,
  PointScaleC = 160,
  MultiSampleAntialias = 161,
  MultiSampleMask = 162,
  PatchEdgeStyle = 163,
  DebugMonitorToken = 165,
  PointSizeMax = 166,
  IndexedVertexBlendEnable = 167,
  ColorWriteEnable = 168,
  TweenFactor = 170,
  BlendOp = 171,
  PositionDegree = 172,
  NormalDegree = 173,
  ScissorTestEnable = 174,
  SlopeScaleDepthBias = 175,
  AntialiasedLineEnable = 176,
  MinTessellationLevel = 178,
  MaxTessellationLevel = 179,
  AdaptiveTessX = 180,
  AdaptiveTessY = 181,
  AdaptiveTessZ = 182,
  AdaptiveTessW = 183,
  EnableAdaptiveTessellation = 184,
  TwoSidedStencilMode = 185,
  CcwStencilFail = 186,
  CcwStencilZFail = 187,
  CcwStencilPass = 188,
  CcwStencilFunc = 189,
  ColorWriteEnable1 = 190,
  ColorWriteEnable2 = 191,
  ColorWriteEnable3 = 192,
  BlendFactor = 193,
  SrgbWriteEnable = 194,
  DepthBias = 195,
  Wrap8 = 198,
  Wrap9 = 199,
  Wrap10 = 200,
  Wrap11 = 201,
  Wrap12 = 202,
  Wrap13 = 203,
  Wrap14 = 204,
  Wrap15 = 205,
  SeparateAlphaBlendEnable = 206,
  SrcBlendAlpha = 207,
  DestBlendAlpha = 208,
  BlendOpAlpha = 209,
};
// Every render-state id is below this (the size of a state table indexed by id).
inline constexpr uint32_t kRenderStateLimit = 210;

// The values render states take.
namespace cull {
inline constexpr uint32_t kNone = 1;
inline constexpr uint32_t kCw = 2;
inline constexpr uint32_t kCcw = 3;
}  // namespace cull
namespace fill {
inline constexpr uint32_t kPoint = 1;
inline constexpr uint32_t kWireframe = 2;
inline constexpr uint32_t kSolid = 3;
}  // namespace fill
namespace shade {
inline constexpr uint32_t kFlat = 1;
inline constexpr uint32_t kGouraud = 2;
}  // namespace shade
namespace cmp {
inline constexpr uint32_t kNever = 1;
inline constexpr uint32_t kLess = 2;
inline constexpr uint32_t kEqual = 3;
inline constexpr uint32_t kLessEqual = 4;
inline constexpr uint32_t kGreater = 5;
inline constexpr uint32_t kNotEqual = 6;
inline constexpr uint32_t kGreaterEqual = 7;
inline constexpr uint32_t kAlways = 8;
}  // namespace cmp
namespace blend {
inline constexpr uint32_t kZero = 1;
inline constexpr uint32_t kOne = 2;
inline constexpr uint32_t kSrcColor = 3;
inline constexpr uint32_t kInvSrcColor = 4;
inline constexpr uint32_t kSrcAlpha = 5;
inline constexpr uint32_t kInvSrcAlpha = 6;
inline constexpr uint32_t kDestAlpha = 7;
inline constexpr uint32_t kInvDestAlpha = 8;
inline constexpr uint32_t kDestColor = 9;
inline constexpr uint32_t kInvDestColor = 10;
inline constexpr uint32_t kSrcAlphaSat = 11;
inline constexpr uint32_t kBlendFactor = 14;
inline constexpr uint32_t kInvBlendFactor = 15;
}  // namespace blend
namespace blendop {
inline constexpr uint32_t kAdd = 1;
inline constexpr uint32_t kSubtract = 2;
inline constexpr uint32_t kRevSubtract = 3;
inline constexpr uint32_t kMin = 4;
inline constexpr uint32_t kMax = 5;
}  // namespace blendop
namespace stencilop {
inline constexpr uint32_t kKeep = 1;
inline constexpr uint32_t kZero = 2;
inline constexpr uint32_t kReplace = 3;
inline constexpr uint32_t kIncrSat = 4;
inline constexpr uint32_t kDecrSat = 5;
inline constexpr uint32_t kInvert = 6;
inline constexpr uint32_t kIncr = 7;
inline constexpr uint32_t kDecr = 8;
}  // namespace stencilop
namespace fog {
inline constexpr uint32_t kNone = 0;
inline constexpr uint32_t kExp = 1;
inline constexpr uint32_t kExp2 = 2;
inline constexpr uint32_t kLinear = 3;
}  // namespace fog
// ColorWriteEnable bits.
namespace colorwrite {
inline constexpr uint32_t kRed = 1;
inline constexpr uint32_t kGreen = 2;
inline constexpr uint32_t kBlue = 4;
inline constexpr uint32_t kAlpha = 8;
inline constexpr uint32_t kAll = 15;
}  // namespace colorwrite

// A float render state (depth bias, slope scale, fog start ...) travels as its bit pattern.
inline uint32_t FloatBits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}
inline float BitsFloat(uint32_t bits) {
  float value;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// ---- Sampler states --------------------------------------------------------------------------
enum class SamplerState : uint32_t {
  AddressU = 1,
  AddressV = 2,
  AddressW = 3,
  BorderColor = 4,
  MagFilter = 5,
  MinFilter = 6,
  MipFilter = 7,
  MipMapLodBias = 8,
  MaxMipLevel = 9,
  MaxAnisotropy = 10,
  SrgbTexture = 11,
  ElementIndex = 12,
  DMapOffset = 13,
};
inline constexpr uint32_t kSamplerStateLimit = 14;
// Samplers 0 to 15 of the pixel stage.
inline constexpr uint32_t kSamplerCount = 16;

namespace address {
inline constexpr uint32_t kWrap = 1;
inline constexpr uint32_t kMirror = 2;
inline constexpr uint32_t kClamp = 3;
inline constexpr uint32_t kBorder = 4;
inline constexpr uint32_t kMirrorOnce = 5;
}  // namespace address

// ---- Vertex declarations ---------------------------------------------------------------------
namespace decltype_ {
inline constexpr uint8_t kFloat1 = 0;
inline constexpr uint8_t kFloat2 = 1;
inline constexpr uint8_t kFloat3 = 2;
inline constexpr uint8_t kFloat4 = 3;
inline constexpr uint8_t kColor = 4;  // 4 bytes B, G, R, A read as (R, G, B, A) in 0..1
inline constexpr uint8_t kUByte4 = 5;
inline constexpr uint8_t kShort2 = 6;
inline constexpr uint8_t kShort4 = 7;
inline constexpr uint8_t kUByte4N = 8;
inline constexpr uint8_t kShort2N = 9;
inline constexpr uint8_t kShort4N = 10;
inline constexpr uint8_t kUShort2N = 11;
inline constexpr uint8_t kUShort4N = 12;
inline constexpr uint8_t kUDec3 = 13;
inline constexpr uint8_t kDec3N = 14;
inline constexpr uint8_t kFloat16x2 = 15;
inline constexpr uint8_t kFloat16x4 = 16;
inline constexpr uint8_t kUnused = 17;
}  // namespace decltype_

namespace declusage {
inline constexpr uint8_t kPosition = 0;
inline constexpr uint8_t kBlendWeight = 1;
inline constexpr uint8_t kBlendIndices = 2;
inline constexpr uint8_t kNormal = 3;
inline constexpr uint8_t kPSize = 4;
inline constexpr uint8_t kTexCoord = 5;
inline constexpr uint8_t kTangent = 6;
inline constexpr uint8_t kBinormal = 7;
inline constexpr uint8_t kTessFactor = 8;
inline constexpr uint8_t kPositionT = 9;
inline constexpr uint8_t kColor = 10;
inline constexpr uint8_t kFog = 11;
inline constexpr uint8_t kDepth = 12;
inline constexpr uint8_t kSample = 13;
}  // namespace declusage

inline constexpr uint8_t kDeclMethodDefault = 0;

// One element of a vertex declaration; a list ends with kDeclEnd.
struct VertexElement {
  uint16_t stream = 0;
  uint16_t offset = 0;
  uint8_t type = decltype_::kUnused;
  uint8_t method = kDeclMethodDefault;
  uint8_t usage = 0;
  uint8_t usageIndex = 0;

  friend bool operator==(const VertexElement&, const VertexElement&) = default;
};
inline constexpr VertexElement kDeclEnd{0xFF, 0, decltype_::kUnused, 0, 0, 0};
// Elements of one declaration, end marker excluded.
inline constexpr uint32_t kMaxVertexElements = 64;
// Streams 0 to 15 may be bound; the engine uses 0 and 1.
inline constexpr uint32_t kStreamCount = 16;

// The fixed attribute location of a (usage, index) semantic in a shader program: shaders declare
// `layout(location = N) in ...` with these numbers (the program preamble defines them as
// QV_ATTR_<USAGE><INDEX>, e.g. QV_ATTR_TEXCOORD0). Semantics without a location (-1) are not fed.
constexpr int32_t AttributeLocation(uint8_t usage, uint8_t index) {
  switch (usage) {
    case declusage::kPosition: return index == 0 ? 0 : -1;
    case declusage::kBlendWeight: return index == 0 ? 1 : -1;
    case declusage::kBlendIndices: return index == 0 ? 2 : -1;
    case declusage::kNormal: return index == 0 ? 3 : -1;
    case declusage::kColor: return index < 2 ? 4 + index : -1;
    case declusage::kTangent: return index == 0 ? 6 : -1;
    case declusage::kBinormal: return index == 0 ? 7 : -1;
    case declusage::kTexCoord: return index < 8 ? 8 + index : -1;
    default: return -1;
  }
}
inline constexpr uint32_t kAttributeLocationCount = 16;

// ---- Queries ---------------------------------------------------------------------------------
enum class QueryType : uint32_t { Event = 8, Occlusion = 9 };
namespace issue {
inline constexpr uint32_t kEnd = 0x1;
inline constexpr uint32_t kBegin = 0x2;
}  // namespace issue
inline constexpr uint32_t kGetDataFlush = 0x1;

// ---- Adapters, modes, capabilities -----------------------------------------------------------
enum class DeviceType : uint32_t { Hal = 1, Ref = 2, Sw = 3, NullRef = 4 };

struct DisplayMode {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t refreshRate = 0;
  Format format = Format::Unknown;
};

struct AdapterIdentifier {
  char driver[512] = {};
  char description[512] = {};
  char deviceName[32] = {};  // the display device name the engine's settings match
  int64_t driverVersion = 0;
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
  uint32_t subSysId = 0;
  uint32_t revision = 0;
  Guid deviceIdentifier;
  uint32_t whqlLevel = 0;
};

namespace caps {
inline constexpr uint32_t kCaps2CanAutoGenMipmap = 0x40000000;
inline constexpr uint32_t kCaps2FullScreenGamma = 0x20000;
inline constexpr uint32_t kDevCapsHwTransformAndLight = 0x10000;
inline constexpr uint32_t kDevCapsPureDevice = 0x100000;
inline constexpr uint32_t kTextureCapsPow2 = 0x2;
inline constexpr uint32_t kTextureCapsCubeMap = 0x800;
inline constexpr uint32_t kTextureCapsVolumeMap = 0x2000;
inline constexpr uint32_t kTextureCapsMipMap = 0x4000;
inline constexpr uint32_t kTextureCapsMipVolumeMap = 0x8000;
inline constexpr uint32_t kTextureCapsMipCubeMap = 0x10000;
inline constexpr uint32_t kRasterCapsScissorTest = 0x1000000;
inline constexpr uint32_t kRasterCapsDepthBias = 0x4000000;
inline constexpr uint32_t kRasterCapsSlopeScaleDepthBias = 0x2000000;
inline constexpr uint32_t kRasterCapsAnisotropy = 0x20000;
inline constexpr uint32_t kStencilCapsTwoSided = 0x100;
}  // namespace caps

// Shader versions as the capabilities give them: 0xFFFE0000 | major << 8 | minor for vertex
// shaders, 0xFFFF0000 | ... for pixel shaders.
constexpr uint32_t VertexShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFE0000u | (major << 8) | minor; }
constexpr uint32_t PixelShaderVersion(uint32_t major, uint32_t minor) { return 0xFFFF0000u | (major << 8) | minor; }
constexpr uint32_t ShaderMajorVersion(uint32_t version) { return (version >> 8) & 0xFF; }
constexpr uint32_t ShaderMinorVersion(uint32_t version) { return version & 0xFF; }

// What the engine reads of a device's capabilities.
struct DeviceCaps {
  DeviceType deviceType = DeviceType::Hal;
  uint32_t adapterOrdinal = 0;
  uint32_t caps = 0;
  uint32_t caps2 = 0;
  uint32_t caps3 = 0;
  uint32_t presentationIntervals = 0;
  uint32_t devCaps = 0;
  uint32_t primitiveMiscCaps = 0;
  uint32_t rasterCaps = 0;
  uint32_t zCmpCaps = 0;
  uint32_t srcBlendCaps = 0;
  uint32_t destBlendCaps = 0;
  uint32_t alphaCmpCaps = 0;
  uint32_t textureCaps = 0;
  uint32_t textureFilterCaps = 0;
  uint32_t cubeTextureFilterCaps = 0;
  uint32_t textureAddressCaps = 0;
  uint32_t maxTextureWidth = 0;
  uint32_t maxTextureHeight = 0;
  uint32_t maxVolumeExtent = 0;
  uint32_t maxTextureAspectRatio = 0;
  uint32_t maxAnisotropy = 0;
  uint32_t stencilCaps = 0;
  uint32_t maxUserClipPlanes = 0;
  uint32_t maxPrimitiveCount = 0;
  uint32_t maxVertexIndex = 0;
  uint32_t maxStreams = 0;
  uint32_t maxStreamStride = 0;
  uint32_t vertexShaderVersion = 0;
  uint32_t maxVertexShaderConst = 0;
  uint32_t pixelShaderVersion = 0;
  uint32_t numSimultaneousRTs = 0;
  float maxPointSize = 0.0f;
};

// ---- Device creation and presentation --------------------------------------------------------
namespace create {
inline constexpr uint32_t kFpuPreserve = 0x2;
inline constexpr uint32_t kMultithreaded = 0x4;
inline constexpr uint32_t kPureDevice = 0x10;
inline constexpr uint32_t kSoftwareVertexProcessing = 0x20;
inline constexpr uint32_t kHardwareVertexProcessing = 0x40;
}  // namespace create

namespace swapeffect {
inline constexpr uint32_t kDiscard = 1;
inline constexpr uint32_t kFlip = 2;
inline constexpr uint32_t kCopy = 3;
}  // namespace swapeffect

namespace presentinterval {
inline constexpr uint32_t kDefault = 0;
inline constexpr uint32_t kOne = 1;
inline constexpr uint32_t kImmediate = 0x80000000u;
}  // namespace presentinterval

inline constexpr uint32_t kPresentFlagDiscardDepthStencil = 0x2;

// What a device is created or reset with. The window is the SDL window (SDL_Window*) the device
// presents into, or null for a device without a window (headless: presents only resolve).
struct PresentParameters {
  uint32_t backBufferWidth = 0;
  uint32_t backBufferHeight = 0;
  Format backBufferFormat = Format::Unknown;
  uint32_t backBufferCount = 0;
  uint32_t multiSampleType = 0;
  uint32_t multiSampleQuality = 0;
  uint32_t swapEffect = 0;
  void* deviceWindow = nullptr;
  uint32_t windowed = 0;
  uint32_t enableAutoDepthStencil = 0;
  Format autoDepthStencilFormat = Format::Unknown;
  uint32_t flags = 0;
  uint32_t fullScreenRefreshRate = 0;
  uint32_t presentationInterval = 0;
};

// A gamma ramp: 256 entries per channel, 0 to 65535. The device applies it as a lookup when it
// presents; the display's own ramp is never touched.
struct GammaRamp {
  uint16_t red[256] = {};
  uint16_t green[256] = {};
  uint16_t blue[256] = {};
};

}  // namespace devicekit
