// Generated meshes for tests, benchmarks and the sample content: a box, a sphere, a plane and a
// cone, each one draw record over one vertex layout shared by all four (stream 0: position float3,
// normal float3, texture coordinate float2; 32 bytes a vertex), material slot 0, mesh type 0.
//
// Conventions: y is up; triangles wind so that (b - a) x (c - a) points along the outward normal,
// which the device (clockwise front faces in its left-handed frame) sees as front faces from
// outside. Normals have unit length; texture coordinates run 0..1.
// The generators throw std::invalid_argument for sizes whose vertices 16-bit indices cannot reach
// or that make no surface (fewer than 3 slices, 2 stacks or 1 subdivision).
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/meshbuild/MeshContent.h"

namespace qv::tools {

inline constexpr uint32_t kGeneratedVertexStride = 32;

// The shared layout's element words.
std::vector<uint32_t> GeneratedVertexLayout();

// A box centred on the origin: 6 faces of 4 vertices (flat normals), 12 triangles.
MeshContent MakeBoxMesh(float halfX, float halfY, float halfZ);
// A sphere centred on the origin: `stacks` bands from pole to pole, `slices` around y (a seam
// column of vertices carries u = 1).
MeshContent MakeSphereMesh(float radius, uint32_t slices, uint32_t stacks);
// A plane at y = 0 facing +y, centred on the origin, `subdivisions` cells along x and z.
MeshContent MakePlaneMesh(float width, float depth, uint32_t subdivisions);
// A cone standing on y = 0 with its apex at y = height: the side (smooth normals, one apex vertex
// per slice) and the base cap facing -y.
MeshContent MakeConeMesh(float radius, float height, uint32_t slices);

// Gives a mesh a LOD table with one piece of every draw record (hide bit `hideBit`) selected by one
// LOD of threshold 0 in the opaque and shadow lists.
void AddWholeMeshPiece(MeshContent& mesh, uint8_t hideBit = 0);

// A generated mesh in the form a model instance draws (model pieces are drawn skinned): every
// vertex gains blend weights (1, 0, 0, 0) and blend indices (0, 0, 0, 0) as two float4, and every
// draw the skinning node list {0}. Without a node tree the engine gives such a node the identity,
// so the mesh is drawn rigid where its instance places it. Throws std::invalid_argument for a mesh
// not in the generated layout.
MeshContent AsRigidModelMesh(MeshContent mesh);

// A mesh as a world mesh ("MESH"): its table and nodes dropped.
MeshContent AsWorldMesh(MeshContent mesh);

}  // namespace qv::tools
