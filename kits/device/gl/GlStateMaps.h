// Direct3D state values to GL: comparison and blend functions, stencil operations, address
// modes, filters, vertex element types and primitive types. Values outside the known range map
// to the Direct3D default's GL value, so a bad state never reaches GL as an invalid enum.
#pragma once

#include <cstdint>

#include "kits/device/DeviceTypes.h"
#include "kits/device/gl/GlApi.h"

namespace devicekit::gl {

GLenum CompareFunction(uint32_t d3dCmp);
GLenum BlendFactor(uint32_t d3dBlend);
GLenum BlendEquation(uint32_t d3dBlendOp);
GLenum StencilOperation(uint32_t d3dStencilOp);
GLenum FillMode(uint32_t d3dFill);
// `mirrorClampToEdge`: whether the context has GL_MIRROR_CLAMP_TO_EDGE (else mirror once repeats).
GLenum AddressMode(uint32_t d3dAddress, bool mirrorClampToEdge);
GLenum MinFilter(uint32_t minFilter, uint32_t mipFilter);
GLenum MagFilter(uint32_t magFilter);
// A D3DCOLOR (A8R8G8B8 in a 32-bit value) as RGBA floats.
void ColorToFloats(uint32_t color, float rgba[4]);

// How a vertex element type is fed to its attribute. `size` may be GL_BGRA (Direct3D colours).
struct VertexAttribFormat {
  GLint size = 0;
  GLenum type = 0;
  GLboolean normalized = GL_FALSE;
  uint32_t bytes = 0;
};
// False for kUnused and unknown types.
bool VertexElementFormat(uint8_t declType, VertexAttribFormat* format);

// The GL mode and the vertex (or index) count of `primitiveCount` primitives; false for an
// unknown type.
bool PrimitiveMode(PrimitiveType type, uint32_t primitiveCount, GLenum* mode, uint32_t* count);

}  // namespace devicekit::gl
