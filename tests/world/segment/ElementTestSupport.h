// Reading writer-built elements into blocks the test owns.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/resource/objres/CollisionElement.h"
#include "tools/worldgeo/ElementWriter.h"

namespace qv::test {

// Blocks sized for one element (or given capacities), kept alive with the element.
struct ElementBlocks {
  // Held as 32-bit words so that the byte blocks start on a four-byte boundary, as the records
  // read through them hold 32-bit values.
  std::vector<uint32_t> polygons;
  std::vector<uint32_t> nodes;
  std::vector<uint32_t> vertices;
  // The three blocks point into the vectors above. Moving the struct keeps those pointers valid,
  // since a moved vector hands over its buffer, but a copy would still point into the source's
  // storage.
  CollisionBlock polygonBlock;
  CollisionBlock nodeBlock;
  CollisionBlock vertexBlock;

  // The extra word covers the remainder of the division: 10 bytes give 10 / 4 + 1 = 3 words, or 12
  // bytes. It also gives a block of zero bytes some storage to point at.
  ElementBlocks(size_t polygonBytes, size_t nodeBytes, size_t vertexBytes)
      : polygons(polygonBytes / 4 + 1), nodes(nodeBytes / 4 + 1), vertices(vertexBytes / 4 + 1) {
    polygonBlock = {reinterpret_cast<uint8_t*>(polygons.data()), polygonBytes, 0};
    nodeBlock = {reinterpret_cast<uint8_t*>(nodes.data()), nodeBytes, 0};
    vertexBlock = {reinterpret_cast<uint8_t*>(vertices.data()), vertexBytes, 0};
  }
  // Polygons vary in length, so their vertex indices are summed before the size is computed. Nodes
  // take 8 bytes each and vertices 12.
  static ElementBlocks For(const tools::ElementRecord& record) {
    size_t indices = 0;
    for (const auto& polygon : record.polygons) indices += polygon.vertices.size();
    return ElementBlocks(CollisionPolygonBytes(record.polygons.size(), indices), 8 * record.nodes.size(),
                         12 * record.vertices.size());
  }
};

// The blocks go in by reference and their cursors move on with a successful read, so a second call
// with the same blocks continues behind the first element.
inline bool ReadElementBytes(const std::vector<uint8_t>& bytes, CollisionElement& element,
                             const std::vector<Vec3>& normals, ElementBlocks& blocks,
                             ICollisionNameRegistry* registry = nullptr) {
  StreamInPtr stream(CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return CollisionElement::Read(element, *stream, normals.data(), static_cast<uint32_t>(normals.size()),
                                blocks.polygonBlock, blocks.nodeBlock, blocks.vertexBlock, registry);
}

// An element read from polygons, owning its blocks and normals.
struct BuiltElement {
  std::vector<Vec3> normals;
  tools::ElementRecord record;
  std::unique_ptr<ElementBlocks> blocks;
  CollisionElement element;

  // The order matters: building fills the normals and the record, the blocks are sized from that
  // record, and only then can the stream be read. A failed read does not throw, so callers check
  // ok before using the element.
  explicit BuiltElement(const std::vector<tools::ElementPolygonDesc>& polygons, uint32_t flags = 0,
                        tools::BspSplitChoice choice = tools::BspSplitChoice::kFirst) {
    record = tools::BuildElement(polygons, normals, flags, choice);
    blocks = std::make_unique<ElementBlocks>(ElementBlocks::For(record));
    ok = ReadElementBytes(tools::WriteElementStream(record), element, normals, *blocks);
  }
  bool ok = false;
};

}  // namespace qv::test
