// Writes the seed corpus of mesh_load from the mesh builder: mesh_fuzz_seeds <fuzz/render/mesh>.
// Each seed is one byte naming the kind (0 "mesh", 1 "wldmsh") and then the file.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/meshbuild/MeshContent.h"
#include "tools/meshbuild/MeshGenerators.h"

namespace {

using qv::tools::MeshContent;

// The kind byte goes first because mesh_load picks the type from it and reads the rest as the
// mesh, so the file extension decides nothing. Returns false if the file cannot be opened, fully
// written or closed.
bool WriteSeed(const std::string& path, bool world, const std::vector<uint8_t>& file) {
  FILE* out = std::fopen(path.c_str(), "wb");
  if (out == nullptr) return false;
  const uint8_t kind = world ? 1 : 0;
  bool ok = std::fwrite(&kind, 1, 1, out) == 1 && std::fwrite(file.data(), 1, file.size(), out) == file.size();
  // fclose runs before ok is tested, so the file is closed even after a failed write, and a failed
  // flush counts as failure.
  return std::fclose(out) == 0 && ok;
}

// Two streams, skinning lists, all three LOD lists and a node tree whose read order differs from
// its index order.
MeshContent Rich() {
  MeshContent mesh = qv::tools::MakeBoxMesh(1, 1, 1);
  // The quad's data starts at byte 780, which is firstVertex 39 times 20 bytes per vertex over
  // both streams. The 80 bytes pushed next are its four vertices.
  mesh.vertices.resize(39 * 20, 0);
  for (int i = 0; i < 80; ++i) mesh.vertices.push_back(static_cast<uint8_t>(i));
  // Two triangles, with values counted from the quad's firstVertex. Its startIndex of 36 relies on
  // the box filling entries 0 to 35.
  for (uint16_t index : {0, 1, 2, 2, 3, 1}) mesh.indices.push_back(index);
  mesh.layouts.push_back({qv::tools::MakeVertexElementWord(0, 2, 0, 0), qv::tools::MakeVertexElementWord(1, 1, 4, 0)});
  mesh.draws[0].skinningNodes = {0, 2, 1};
  mesh.draws[0].meshType = 3;
  qv::tools::MeshDrawContent quad;
  quad.vertexCount = 4;
  quad.startIndex = 36;
  quad.firstVertex = 39;
  quad.primitiveCount = 2;
  quad.layoutIndex = 1;
  quad.skinningNodes = {4};
  mesh.draws.push_back(quad);
  mesh.raw = {9, 9};
  qv::tools::MeshTableContent table;
  table.listA = {1, 2};
  table.listB = {3};
  table.raw = {1, 2, 3};
  table.pieces = {{4, 1, 2, 0, 1}, {5, 0, 0, 1, 1}, {6, 0, 0, 0, 2}};
  table.lists[0] = {{10.0f, {0, 1}}, {0.0f, {2}}};
  table.lists[1] = {{5.0f, {0}}};
  table.lists[2] = {{1.0f, {1}}};
  mesh.table = table;
  qv::tools::MeshNodeContent root, a, b, leaf;
  root.id = 1;
  a.id = 2;
  b.id = 3;
  leaf.id = 4;
  leaf.scale = 2;
  // Children are stored as copies, so leaf must be complete before a and b take it, and both
  // before root takes them. One node's children have consecutive indices, so b directly follows a,
  // while a walk down the tree meets a's leaves first.
  a.children = {leaf, leaf};
  b.children = {leaf};
  root.children = {a, b};
  mesh.root = root;
  return mesh;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: mesh_fuzz_seeds <fuzz/render/mesh>\n");
    return 2;
  }
  const std::string dir = std::string(argv[1]) + "/corpus/mesh_load/";
  MeshContent box = qv::tools::MakeBoxMesh(1, 2, 3);
  qv::tools::AddWholeMeshPiece(box, 3);
  box.root = qv::tools::MeshNodeContent();
  MeshContent empty;
  MeshContent noIndices = qv::tools::MakePlaneMesh(1, 1, 1);
  noIndices.indices.clear();
  // With the index list empty, the draw must ask for no triangles, or its run would reach past the
  // end.
  noIndices.draws[0].primitiveCount = 0;
  // Draws sharing one run past four times the index data: the reader checks them through its
  // index range table.
  MeshContent shared = qv::tools::MakeBoxMesh(1, 1, 1);
  shared.draws.assign(60, shared.draws[0]);
  std::vector<uint8_t> badMagic = qv::tools::WriteMesh(Rich());
  badMagic[0] = 'X';
  qv::tools::MeshFile outside = qv::tools::LayoutMesh(Rich());
  // Changed after LayoutMesh, so the bad index goes into a file that is otherwise laid out
  // normally.
  outside.chunk.indices[0] = 30;
  const struct {
    const char* name;
    bool world;
    std::vector<uint8_t> file;
  } seeds[] = {
      {"rich.mesh", false, qv::tools::WriteMesh(Rich())},
      {"box.mesh", false, qv::tools::WriteMesh(box)},
      {"sphere.mesh", false, qv::tools::WriteMesh(qv::tools::MakeSphereMesh(1, 6, 4))},
      {"cone.wldmsh", true, qv::tools::WriteMesh(qv::tools::AsWorldMesh(qv::tools::MakeConeMesh(1, 2, 5)))},
      {"plane.wldmsh", true, qv::tools::WriteMesh(qv::tools::AsWorldMesh(qv::tools::MakePlaneMesh(2, 2, 2)))},
      {"rich.wldmsh", true, qv::tools::WriteMesh(qv::tools::AsWorldMesh(Rich()))},
      {"shared_runs.mesh", false, qv::tools::WriteMesh(shared)},
      {"empty.mesh", false, qv::tools::WriteMesh(empty)},
      {"no_indices.mesh", false, qv::tools::WriteMesh(noIndices)},
      {"bad_magic.mesh", false, badMagic},
      {"index_outside.mesh", false, qv::tools::WriteMeshFile(outside)},
  };
  for (const auto& seed : seeds) {
    if (!WriteSeed(dir + seed.name, seed.world, seed.file)) {
      std::fprintf(stderr, "cannot write %s%s\n", dir.c_str(), seed.name);
      return 1;
    }
  }
  return 0;
}
