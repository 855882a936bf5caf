// CDrawPrimQuad: the four 60-byte vertices of one material-drawn quad (DrawPrimMaterialVertex),
// corners in order around the quad: (x, y), (x + w, y), (x + w, y + h), (x, y + h).
//
// A new quad's vertices hold position (0, 0, 0), texture coordinate (0, 0), normal (0, 0, -1),
// tangent (1, 0, 0) and binormal (0, 1, 0): the orientation of a flat screen quad facing the
// viewer. The colour is left as the caller sets it (0 until then).
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/render/drawprim/DrawPrimVertex.h"

namespace qv {

class CDrawPrimQuad {
 public:
  CDrawPrimQuad();

  // The corners at z = 1.
  void SetPositions(float x, float y, float width, float height);
  void SetTexCoords(float u, float v, float width, float height);
  void SetColor(uint32_t colour);
  // Normal, tangent and binormal of all four vertices.
  void SetVectors(const Vec3& normal, const Vec3& tangent, const Vec3& binormal);

  const DrawPrimMaterialVertex* GetVertices() const { return vertices_; }
  const DrawPrimMaterialVertex& GetVertex(uint32_t corner) const { return vertices_[corner & 3]; }

 private:
  DrawPrimMaterialVertex vertices_[4];
};

}  // namespace qv
