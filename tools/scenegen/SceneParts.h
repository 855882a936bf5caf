// Pieces the scene generator puts together from the generated meshes (tools/meshbuild): a mesh of
// several parts, each a generated mesh moved into place as a draw record of its own, and the same
// geometry as a prefab's geometry chunk.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "tools/meshbuild/MeshContent.h"
#include "tools/prefabbuild/PrefabWriter.h"

namespace qv::tools {

// Appends `part` (a generated mesh: one draw record over the shared layout, kGeneratedVertexStride
// bytes a vertex with the position first) to `mesh`, its positions moved by `offset`, as one more
// draw record whose first vertex and start index are where its vertices and indices begin (the
// indices stay relative to the part's first vertex, as a draw record reads them). `mesh` takes the
// generated layout when it has none. Answers the new draw record's index. Throws
// std::invalid_argument for a part that is not one draw over the generated layout.
uint16_t AppendMeshPart(MeshContent& mesh, const MeshContent& part, const Vec3& offset,
                        uint16_t materialSlot = 0);

// A box part between two corners (MakeBoxMesh moved to the box's centre).
uint16_t AppendBoxPart(MeshContent& mesh, const Vec3& boundsMin, const Vec3& boundsMax,
                       uint16_t materialSlot = 0);

// A mesh's vertices, indices, layouts and draw records as a prefab's geometry chunk.
PrefabGeometry PrefabGeometryFromMesh(const MeshContent& mesh);

}  // namespace qv::tools
