// The GL declarations of the back-end: core profile prototypes from the system's glcorearb.h
// (libOpenGL exports every core entry point), plus the few extension tokens the back-end uses
// that the core header does not carry. Every file of the back-end includes GL through here.
#pragma once

#ifndef GL_GLEXT_PROTOTYPES
#define GL_GLEXT_PROTOTYPES 1
#endif
#include <GL/glcorearb.h>

// EXT_texture_sRGB_decode: sampling an sRGB texture with or without the decode.
#ifndef GL_TEXTURE_SRGB_DECODE_EXT
#define GL_TEXTURE_SRGB_DECODE_EXT 0x8A48
#define GL_DECODE_EXT 0x8A49
#define GL_SKIP_DECODE_EXT 0x8A4A
#endif

// EXT_texture_compression_s3tc and its sRGB forms (EXT_texture_sRGB).
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif
#ifndef GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT 0x8C4D
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT 0x8C4E
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT 0x8C4F
#endif

// EXT_texture_filter_anisotropic (core in 4.6 under the same values).
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

// NVX_gpu_memory_info: the GPU's own memory in kilobytes.
#ifndef GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX
#define GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX 0x9047
#endif

namespace devicekit::gl {

// What the current context offers beyond GL 3.3 core; read once per context.
struct GlFeatures {
  int major = 0;
  int minor = 0;
  bool clipControl = false;     // glClipControl (4.5 or ARB_clip_control): required
  bool srgbDecode = false;      // EXT_texture_sRGB_decode
  bool s3tc = false;            // EXT_texture_compression_s3tc
  bool anisotropy = false;      // EXT/ARB_texture_filter_anisotropic
  bool debug = false;           // KHR_debug (4.3)
  bool mirrorClampToEdge = false;  // 4.4 or ARB_texture_mirror_clamp_to_edge
  float maxAnisotropy = 1.0f;
  int maxTextureSize = 0;
  int max3dTextureSize = 0;
  int maxDrawBuffers = 0;
  int maxClipDistances = 0;
  // NVX_gpu_memory_info's dedicated memory; 0 without the extension (llvmpipe has none).
  int dedicatedVideoMemoryKb = 0;
};

// Reads the features of the context current on the calling thread.
GlFeatures ReadGlFeatures();

}  // namespace devicekit::gl
