/*
 * Asks the current GL context for its version, extensions and limits and returns them in one
 * GlFeatures. A feature counts as present when the core version includes it or an extension names
 * it: the version test runs first, and the extension loop only turns flags on. A context must be
 * current on the calling thread.
 */
#include <cstring>

#include "kits/device/gl/GlApi.h"

namespace devicekit::gl {

GlFeatures ReadGlFeatures() {
  GlFeatures features;
  glGetIntegerv(GL_MAJOR_VERSION, &features.major);
  glGetIntegerv(GL_MINOR_VERSION, &features.minor);
  // Version 4.5 becomes 45, so one comparison covers major and minor.
  const int version = features.major * 10 + features.minor;
  features.clipControl = version >= 45;
  features.debug = version >= 43;
  features.mirrorClampToEdge = version >= 44;
  features.anisotropy = version >= 46;
  bool memoryInfo = false;
  GLint count = 0;
  glGetIntegerv(GL_NUM_EXTENSIONS, &count);
  for (GLint i = 0; i < count; ++i) {
    const char* name = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
    if (name == nullptr) continue;
    if (std::strcmp(name, "GL_ARB_clip_control") == 0) features.clipControl = true;
    if (std::strcmp(name, "GL_EXT_texture_sRGB_decode") == 0) features.srgbDecode = true;
    if (std::strcmp(name, "GL_EXT_texture_compression_s3tc") == 0) features.s3tc = true;
    if (std::strcmp(name, "GL_EXT_texture_filter_anisotropic") == 0 ||
        std::strcmp(name, "GL_ARB_texture_filter_anisotropic") == 0) {
      features.anisotropy = true;
    }
    if (std::strcmp(name, "GL_KHR_debug") == 0) features.debug = true;
    if (std::strcmp(name, "GL_ARB_texture_mirror_clamp_to_edge") == 0) features.mirrorClampToEdge = true;
    if (std::strcmp(name, "GL_NVX_gpu_memory_info") == 0) memoryInfo = true;
  }
  if (memoryInfo) {
    // This query belongs to the NVX extension; without it GL would raise an error, so the field
    // then keeps its default.
    glGetIntegerv(GL_GPU_MEMORY_INFO_DEDICATED_VIDMEM_NVX, &features.dedicatedVideoMemoryKb);
    if (features.dedicatedVideoMemoryKb < 0) features.dedicatedVideoMemoryKb = 0;
  }
  // Asked only after the loop, when either the version or an extension has settled support.
  if (features.anisotropy) glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT, &features.maxAnisotropy);
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &features.maxTextureSize);
  glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &features.max3dTextureSize);
  glGetIntegerv(GL_MAX_DRAW_BUFFERS, &features.maxDrawBuffers);
  glGetIntegerv(GL_MAX_CLIP_DISTANCES, &features.maxClipDistances);
  return features;
}

}  // namespace devicekit::gl
