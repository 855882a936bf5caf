// Reading a cube image by direction: which face a direction meets, where on it, and the bilinear
// colour there. The sphere map is resampled from a captured cube this way.
//
// Faces are numbered +X, -X, +Y, -Y, +Z, -Z (0 to 5), as the cube images and their files keep
// them. Face coordinates (u right, v down, 0..1):
//   +X (-z/x, -y/x)  -X (z/-x, -y/-x)  +Y (x/y, z/y)  -Y (x/-y, -z/-y)  +Z (x/z, -y/z)  -Z (-x/-z, -y/-z)
// each mapped by a x 0.5 + 0.5 and clamped to 0..1.
//
// Threads: any (the image is only read).
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"

namespace qv {

class CTextureImage;

struct CubeFacePoint {
  uint32_t face = 0;
  float u = 0.0f;
  float v = 0.0f;
};

// The face is the largest of (x, -x, y, -y, z, -z), the first on ties. A direction without length
// (or not finite) reads the middle-left of +X rather than dividing by zero.
CubeFacePoint FindCubeFacePoint(const Vec3& direction);

// The bilinear colour of mip 0 of an A8R8G8B8 cube image at a direction: the column position
// u x s and the row position v x s (s the face edge), each cut to at most s - 2, weigh the 2 x 2
// texels from there by their fractional parts (clamped to 0..1). Channels come out as bytes / 255
// in the image's byte order (blue, green, red, alpha). False (channels untouched) for an image
// that is not such a cube with faces of at least 2 texels.
bool SampleCube(const CTextureImage& cube, const Vec3& direction, float channels[4]);

}  // namespace qv
