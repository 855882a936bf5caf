// The life of a CMeshData behind the two resource types: read from a file into a pooled object and
// its two blocks, finalised (device buffers and layouts made, staging block freed), destroyed.
//
// File layouts ("MMSH" version 4 for "mesh", "MESH" version 1 for "wldmsh"; little-endian 32-bit
// fields unless stated): the header (72 bytes for "MMSH": magic, version, an unused word, h12 draw
// records, h16 layouts, h20 element words, h24 staging bytes, h28 raw bytes, h32 list-A count,
// h36 list-B count, h40 node count, g0 table raw bytes, g4 piece indices, g8 pieces, g12 LOD
// records, the ends of LOD lists 0, 1 and 2; 32 bytes for "MESH": up to h28); when h32 is not 0 the
// LOD table (list A, list B, g0 raw bytes, g4 16-bit piece indices, g8 pieces of five words: hide
// bit, value 0, value 1, first draw, draw count; g12 LOD records of three words: threshold bits,
// offset, count); h28 raw bytes; the geometry chunk (GeometryChunk.h); for "MMSH" with h40 not 0,
// the nodes depth first (id, 16-bit unused, 16-bit child count, position, rotation x y z w,
// scale), the root being node 0 and each node's children taking the next free indices when the
// node is read.
//
// Refused (with a reason, nothing leaked): a wrong magic or version; totals that describe more
// bytes than the stream holds; a count or index that does not fit the width it is kept in (16-bit
// table counts, list ends and LOD fields, 16-bit piece values and first draw, 8-bit piece draw
// counts and hide bits, 8-bit node child counts); list ends out of order or past the LOD count; a
// LOD run past the piece indices; a piece index past the pieces; a piece's draws past the chunk's;
// a chunk breaking its own checks; a node's children past the node count, its first child more
// than 255 indices after it, children of node 255 (their parent would read as "none"), a tree of
// fewer nodes than the count, or a transform value (or a value of its inverse) that is not finite.
//
// Threads: Load on the loader thread (no device object); the rest on the render thread.
#pragma once

#include <cstdint>

#include "engine/render/mesh/MeshData.h"

namespace qv {

class IStreamIn;

struct MeshDataAccess {
  // A mesh read from the stream ("MESH" when `worldMesh`, else "MMSH"), or null with `error` set.
  static CMeshData* Load(IStreamIn& in, bool worldMesh, const char** error);
  // Makes the device buffers and layouts and frees the staging block; false when the device
  // refused (the mesh must then be destroyed).
  static bool Finalize(CMeshData& mesh);
  // Releases what finalise made and both blocks and returns the object to its pool (null ignored).
  static void Destroy(CMeshData* mesh);
  // Vertex and index bytes plus the first block's size (saturated to 32 bits).
  static uint32_t GetSize(const CMeshData& mesh);
};

}  // namespace qv
