/*
 * Turns Direct3D state numbers into the GL values a draw or a sampler needs, by plain lookups that
 * keep no state and make no GL calls. The functions that return a GLenum answer for every input,
 * because their default branch stands in for values without a case. Vertex element types and
 * primitive types have no harmless substitute, so those two lookups return false and the caller
 * must check that before using the output. The vertex array cache passes the resulting element
 * formats straight to glVertexAttribPointer.
 */
#include "kits/device/gl/GlStateMaps.h"

namespace devicekit::gl {

// The always comparison has no case of its own and shares the default, so an unknown value lets
// everything pass.
GLenum CompareFunction(uint32_t d3dCmp) {
  switch (d3dCmp) {
    case cmp::kNever: return GL_NEVER;
    case cmp::kLess: return GL_LESS;
    case cmp::kEqual: return GL_EQUAL;
    case cmp::kLessEqual: return GL_LEQUAL;
    case cmp::kGreater: return GL_GREATER;
    case cmp::kNotEqual: return GL_NOTEQUAL;
    case cmp::kGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// One table serves both source and destination factors, and an unlisted value becomes GL_ONE on
// either side. The two constant factors read the colour set with glBlendColor, so the device's
// blend factor has to be there before they take effect.
GLenum BlendFactor(uint32_t d3dBlend) {
  switch (d3dBlend) {
    case blend::kZero: return GL_ZERO;
    case blend::kOne: return GL_ONE;
    case blend::kSrcColor: return GL_SRC_COLOR;
    case blend::kInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case blend::kSrcAlpha: return GL_SRC_ALPHA;
    case blend::kInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case blend::kDestAlpha: return GL_DST_ALPHA;
    case blend::kInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case blend::kDestColor: return GL_DST_COLOR;
    case blend::kInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    case blend::kSrcAlphaSat: return GL_SRC_ALPHA_SATURATE;
    case blend::kBlendFactor: return GL_CONSTANT_COLOR;
    case blend::kInvBlendFactor: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ONE;
  }
}

GLenum BlendEquation(uint32_t d3dBlendOp) {
  switch (d3dBlendOp) {
    case blendop::kSubtract: return GL_FUNC_SUBTRACT;
    case blendop::kRevSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case blendop::kMin: return GL_MIN;
    case blendop::kMax: return GL_MAX;
    default: return GL_FUNC_ADD;
  }
}

GLenum StencilOperation(uint32_t d3dStencilOp) {
  switch (d3dStencilOp) {
    case stencilop::kZero: return GL_ZERO;
    case stencilop::kReplace: return GL_REPLACE;
    // The plain GL names are the clamping ones: with 8 stencil bits GL_INCR keeps 255 at 255,
    // while GL_INCR_WRAP takes it to 0. Swapping the pairs would still compile and draw.
    case stencilop::kIncrSat: return GL_INCR;
    case stencilop::kDecrSat: return GL_DECR;
    case stencilop::kInvert: return GL_INVERT;
    case stencilop::kIncr: return GL_INCR_WRAP;
    case stencilop::kDecr: return GL_DECR_WRAP;
    default: return GL_KEEP;
  }
}

GLenum FillMode(uint32_t d3dFill) {
  switch (d3dFill) {
    case fill::kPoint: return GL_POINT;
    case fill::kWireframe: return GL_LINE;
    default: return GL_FILL;
  }
}

GLenum AddressMode(uint32_t d3dAddress, bool mirrorClampToEdge) {
  switch (d3dAddress) {
    case address::kMirror: return GL_MIRRORED_REPEAT;
    case address::kClamp: return GL_CLAMP_TO_EDGE;
    case address::kBorder: return GL_CLAMP_TO_BORDER;
    // Without the extension value the texture keeps mirroring past the first reflection, which
    // matches mirror once only for coordinates from -1 to 1.
    case address::kMirrorOnce: return mirrorClampToEdge ? GL_MIRROR_CLAMP_TO_EDGE : GL_MIRRORED_REPEAT;
    default: return GL_REPEAT;
  }
}

GLenum MinFilter(uint32_t minFilter, uint32_t mipFilter) {
  // Filters numbered above Linear count as linear too, so no separate case is needed for them here
  // or in MagFilter.
  const bool linear = minFilter >= static_cast<uint32_t>(TextureFilter::Linear);
  switch (mipFilter) {
    // Without mip filtering the result must be one of the two non-mipmap filters, or GL would
    // sample by level and need a complete mip chain. In the other names the first word filters
    // within a level and the last between levels: point with linear mips gives
    // GL_NEAREST_MIPMAP_LINEAR.
    case static_cast<uint32_t>(TextureFilter::None): return linear ? GL_LINEAR : GL_NEAREST;
    case static_cast<uint32_t>(TextureFilter::Point):
      return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    default: return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  }
}

GLenum MagFilter(uint32_t magFilter) {
  return magFilter >= static_cast<uint32_t>(TextureFilter::Linear) ? GL_LINEAR : GL_NEAREST;
}

// Alpha sits in the top byte but goes last: 0x80FF4000 gives red 1.0, green 64/255, blue 0 and
// alpha 128/255.
void ColorToFloats(uint32_t color, float rgba[4]) {
  rgba[0] = static_cast<float>((color >> 16) & 0xFF) / 255.0f;
  rgba[1] = static_cast<float>((color >> 8) & 0xFF) / 255.0f;
  rgba[2] = static_cast<float>(color & 0xFF) / 255.0f;
  rgba[3] = static_cast<float>((color >> 24) & 0xFF) / 255.0f;
}

// Leaves `format` untouched when it returns false. The last number is the element's size in bytes,
// such as 4 shorts of 2 bytes making 8.
bool VertexElementFormat(uint8_t declType, VertexAttribFormat* format) {
  switch (declType) {
    case decltype_::kFloat1: *format = {1, GL_FLOAT, GL_FALSE, 4}; return true;
    case decltype_::kFloat2: *format = {2, GL_FLOAT, GL_FALSE, 8}; return true;
    case decltype_::kFloat3: *format = {3, GL_FLOAT, GL_FALSE, 12}; return true;
    case decltype_::kFloat4: *format = {4, GL_FLOAT, GL_FALSE, 16}; return true;
    // Bytes B, G, R, A read as (R, G, B, A).
    case decltype_::kColor: *format = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, 4}; return true;
    // Not normalized, so a byte of 255 reaches the shader as 255.0; the N variants below scale it
    // to 1.0.
    case decltype_::kUByte4: *format = {4, GL_UNSIGNED_BYTE, GL_FALSE, 4}; return true;
    case decltype_::kShort2: *format = {2, GL_SHORT, GL_FALSE, 4}; return true;
    case decltype_::kShort4: *format = {4, GL_SHORT, GL_FALSE, 8}; return true;
    case decltype_::kUByte4N: *format = {4, GL_UNSIGNED_BYTE, GL_TRUE, 4}; return true;
    case decltype_::kShort2N: *format = {2, GL_SHORT, GL_TRUE, 4}; return true;
    case decltype_::kShort4N: *format = {4, GL_SHORT, GL_TRUE, 8}; return true;
    case decltype_::kUShort2N: *format = {2, GL_UNSIGNED_SHORT, GL_TRUE, 4}; return true;
    case decltype_::kUShort4N: *format = {4, GL_UNSIGNED_SHORT, GL_TRUE, 8}; return true;
    // Packed 10-bit triples need size 4; the fourth value is the top two bits (shaders read .xyz).
    case decltype_::kUDec3: *format = {4, GL_UNSIGNED_INT_2_10_10_10_REV, GL_FALSE, 4}; return true;
    case decltype_::kDec3N: *format = {4, GL_INT_2_10_10_10_REV, GL_TRUE, 4}; return true;
    case decltype_::kFloat16x2: *format = {2, GL_HALF_FLOAT, GL_FALSE, 4}; return true;
    case decltype_::kFloat16x4: *format = {4, GL_HALF_FLOAT, GL_FALSE, 8}; return true;
    default: return false;
  }
}

// Lists multiply the count and strips and fans add to it: 10 triangles take 30 vertices as a list
// and 12 as a strip.
bool PrimitiveMode(PrimitiveType type, uint32_t primitiveCount, GLenum* mode, uint32_t* count) {
  // Counted in 64 bits so the range check below sees the true total: 0x60000000 listed triangles
  // need 0x120000000 vertices, which would wrap to 0x20000000 in 32 bits.
  const uint64_t n = primitiveCount;
  uint64_t vertices = 0;
  switch (type) {
    case PrimitiveType::PointList: *mode = GL_POINTS; vertices = n; break;
    case PrimitiveType::LineList: *mode = GL_LINES; vertices = n * 2; break;
    case PrimitiveType::LineStrip: *mode = GL_LINE_STRIP; vertices = n + 1; break;
    case PrimitiveType::TriangleList: *mode = GL_TRIANGLES; vertices = n * 3; break;
    case PrimitiveType::TriangleStrip: *mode = GL_TRIANGLE_STRIP; vertices = n + 2; break;
    case PrimitiveType::TriangleFan: *mode = GL_TRIANGLE_FAN; vertices = n + 2; break;
    default: return false;
  }
  // `mode` is already written at this point, but `count` is not.
  if (vertices > 0xFFFFFFFFull) return false;
  *count = static_cast<uint32_t>(vertices);
  return true;
}

}  // namespace devicekit::gl
