// World collision data: the loaded "ObjRes.WorldPhysics" sub-resource of a world's object
// resource, one collision element per world model with collision, and the list through which a
// world finds its data by the object resource's name hash (see ObjectResources.h).
//
// The sub-resource (little-endian): eight u32 (name count C, a value nothing uses, normal count M,
// element count E, then totals over all elements of BSP nodes N, polygons P, polygon vertex
// indices I and vertices V); C name hashes sorted ascending; C u16 element indices beside them;
// M normals; E elements in the CollisionElement stream format; the shape set (CShapeSet: entry i
// belongs to element i, its count may differ from E).
//
// In memory the data lives in five allocations: A the two tables (the u16 one padded to 4 bytes,
// the element array then aligned for its records) and the E element records; B the normals;
// C the nodes; D the polygon records (28 x P + 4 x I bytes); E the vertices. The file is outside
// input: the block sizes are computed in 64 bits and refused when the counts cannot fit in what
// the stream still holds, each element's counts are checked against the blocks' remaining room
// by CollisionElement::Read, the name hashes must be sorted and each u16 element index must name
// an element.
//
// Threads: Load runs on the resource loader thread; the list, Finalize and all lookups on the
// main thread.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/math/Math.h"
#include "engine/core/memory/IntrusiveRing.h"
#include "engine/physics/shapes/PhysicsShape.h"
#include "engine/physics/shapes/ShapeSet.h"
#include "engine/resource/objres/CollisionElement.h"

namespace qv {

class IStreamIn;
struct WorldPhysicsListTag;

// Element flag bit 0: collision-only geometry that never moves.
inline constexpr uint16_t kCollisionElementStatic = 0x1;
inline constexpr uint16_t kNoCollisionElement = 0xFFFF;

// The header's figures as the file gives them.
struct WorldPhysicsHeader {
  uint32_t nameCount = 0;
  uint32_t unused = 0;
  uint32_t normalCount = 0;
  uint32_t elementCount = 0;
  uint32_t nodeCount = 0;
  uint32_t polygonCount = 0;
  uint32_t indexCount = 0;
  uint32_t vertexCount = 0;
};

class CWorldPhysicsData : public ListNode<WorldPhysicsListTag> {
 public:
  CWorldPhysicsData(const CWorldPhysicsData&) = delete;
  CWorldPhysicsData& operator=(const CWorldPhysicsData&) = delete;
  // Leaves the list and frees the blocks, the element records and the shape set.
  ~CWorldPhysicsData();

  // Reads a whole sub-resource from the stream's position; null for a refused one (everything it
  // built freed, the reason in `error` when given). registry may be null (render indices 0).
  static CWorldPhysicsData* Load(IStreamIn& stream, std::string* error = nullptr,
                                 ICollisionNameRegistry* registry = nullptr);

  uint32_t GetKey() const { return key_; }
  void SetKey(uint32_t key) { key_ = key; }
  const WorldPhysicsHeader& GetHeader() const { return header_; }

  uint32_t GetElementCount() const { return header_.elementCount; }
  // Null past the element count.
  CollisionElement* GetElement(uint32_t index) const;
  // Null past the element count or the shape set's count (or for a shape that could not be made).
  CPhysicsShape* GetShape(uint32_t index) const;
  const ShapeSetEntry* GetShapeRecord(uint32_t index) const;
  const CShapeSet& GetShapeSet() const { return shapes_; }
  // Where the shape set began in the stream, counted from where Load began (tools show the set's
  // bytes from there).
  uint64_t GetShapeSetOffset() const { return shapeSetOffset_; }
  // The normal table every element's polygons index (the header's normal count of them).
  const Vec3* GetNormals() const;

  uint32_t GetNameCount() const { return header_.nameCount; }
  uint32_t GetNameHash(uint32_t i) const { return nameHashes_[i]; }
  uint16_t GetNameElement(uint32_t i) const { return nameElements_[i]; }
  // The element index of a name hash (binary search), or kNoCollisionElement.
  uint16_t FindElementIndex(uint32_t nameHash) const;

  // The accounting size: the five blocks (the node block counted twice), the shape set and the
  // object itself.
  uint64_t GetByteSize() const { return byteSize_; }

 private:
  CWorldPhysicsData() = default;

  uint32_t key_ = 0;
  WorldPhysicsHeader header_;
  uint8_t* blocks_[5] = {};
  uint64_t blockSizes_[5] = {};
  const uint32_t* nameHashes_ = nullptr;
  const uint16_t* nameElements_ = nullptr;
  CollisionElement* elements_ = nullptr;
  uint32_t elementsBuilt_ = 0;
  CShapeSet shapes_;
  uint64_t shapeSetOffset_ = 0;
  uint64_t byteSize_ = 0;
};

// The finalised data (created on first use); an entry leaves it when it is destroyed.
IntrusiveList<CWorldPhysicsData, WorldPhysicsListTag>& GetWorldPhysicsDataList();
void AddWorldPhysicsData(CWorldPhysicsData* data);
void RemoveWorldPhysicsData(CWorldPhysicsData* data);
// The data whose key matches, or null.
CWorldPhysicsData* FindWorldPhysicsData(uint32_t key);

}  // namespace qv
