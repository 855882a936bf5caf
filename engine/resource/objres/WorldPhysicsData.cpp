/*
 * Turns one sub-resource stream into up to five heap blocks plus a shape set, and keeps a list of
 * such objects searched by key. Load bounds the header's counts by the bytes left in the stream
 * before it allocates, then reads tables, normals, elements and shapes in file order; a refusal
 * deletes the partly built object and leaves the cleanup to its destructor. Name lookups rely on
 * the order and index checks made during Load. Load neither sets the key nor enters the list:
 * SetKey and AddWorldPhysicsData do that.
 */
#include "engine/resource/objres/WorldPhysicsData.h"

#include <algorithm>
#include <new>

#include "engine/core/stream/Stream.h"

namespace qv {

namespace {

enum Block { kTables, kNormals, kNodes, kPolygons, kVertices };

// The fewest stream bytes each counted item takes, to bound the header's counts by the stream.
constexpr uint64_t kHeaderBytes = 8 * 4;
constexpr uint64_t kFileNameBytes = 4 + 2;
constexpr uint64_t kFileNormalBytes = 12;
constexpr uint64_t kFileElementBytes = 4 + 4 * 4 + 2 + 24;  // flags, counts, name length, box
constexpr uint64_t kFilePolygonBytes = 1 + 12;
constexpr uint64_t kFileIndexBytes = 4;
constexpr uint64_t kFileNodeBytes = 8;
constexpr uint64_t kFileVertexBytes = 12;
constexpr uint64_t kFileShapeCountBytes = 4;

// Works for multiples that are not powers of two as well; RoundUp(6, 4) is 9 / 4 * 4 = 8.
constexpr uint64_t RoundUp(uint64_t value, uint64_t to) { return (value + to - 1) / to * to; }

// Three names take 12 bytes of hashes and 6 of indices padded to 8, so the elements start at 20
// rounded up to their alignment.
uint64_t ElementArrayOffset(uint64_t names) {
  return RoundUp(4 * names + RoundUp(2 * names, 4), alignof(CollisionElement));
}

}  // namespace

CWorldPhysicsData::~CWorldPhysicsData() {
  RemoveWorldPhysicsData(this);
  // Only the elements counted in elementsBuilt_ were constructed, so a load refused halfway
  // destroys just those. They lie inside the tables block and must go before it is freed.
  for (uint32_t i = 0; i < elementsBuilt_; ++i) elements_[i].~CollisionElement();
  // Deleting a block left null does nothing. The alignment must match the one given to the aligned
  // new in Load.
  for (uint8_t* block : blocks_) ::operator delete[](block, std::align_val_t{alignof(CollisionElement)});
}

CWorldPhysicsData* CWorldPhysicsData::Load(IStreamIn& stream, std::string* error, ICollisionNameRegistry* registry) {
  const auto refuse = [error](CWorldPhysicsData* data, const std::string& why) -> CWorldPhysicsData* {
    if (error != nullptr) *error = "world collision data: " + why;
    delete data;
    return nullptr;
  };
  const uint64_t position = stream.Tell();
  const uint64_t size = stream.Size();
  const uint64_t remaining = size > position ? size - position : 0;

  WorldPhysicsHeader h;
  uint32_t words[8] = {};
  if (remaining < kHeaderBytes || stream.Read(words, sizeof(words)) != 0)
    return refuse(nullptr, "the stream ends inside the header");
  h = WorldPhysicsHeader{words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7]};

  // Every figure is at most 2^32, so these 64-bit sums cannot overflow.
  const uint64_t needed = kFileNameBytes * h.nameCount + kFileNormalBytes * h.normalCount +
                          kFileElementBytes * h.elementCount + kFilePolygonBytes * h.polygonCount +
                          kFileIndexBytes * h.indexCount + kFileNodeBytes * h.nodeCount +
                          kFileVertexBytes * h.vertexCount + kFileShapeCountBytes;
  // The 32 header bytes are already covered by the check above, so the subtraction cannot wrap.
  // Three names and two normals with nothing else need 18 + 24 + 4 = 46 further bytes. Passing
  // this test keeps the allocations below in proportion to the stream.
  if (needed > remaining - kHeaderBytes) return refuse(nullptr, "the header's counts exceed the stream");

  auto* data = new (std::nothrow) CWorldPhysicsData();
  if (data == nullptr) return refuse(nullptr, "out of memory");
  data->header_ = h;
  const uint64_t elementsAt = ElementArrayOffset(h.nameCount);
  data->blockSizes_[kTables] = elementsAt + sizeof(CollisionElement) * uint64_t{h.elementCount};
  data->blockSizes_[kNormals] = sizeof(Vec3) * uint64_t{h.normalCount};
  data->blockSizes_[kNodes] = sizeof(CollisionNode) * uint64_t{h.nodeCount};
  data->blockSizes_[kPolygons] = CollisionPolygonBytes(h.polygonCount, h.indexCount);
  data->blockSizes_[kVertices] = sizeof(Vec3) * uint64_t{h.vertexCount};
  for (int b = 0; b < 5; ++b) {
    if (data->blockSizes_[b] == 0) continue;
    data->blocks_[b] = static_cast<uint8_t*>(::operator new[](
        static_cast<size_t>(data->blockSizes_[b]), std::align_val_t{alignof(CollisionElement)}, std::nothrow));
    if (data->blocks_[b] == nullptr) return refuse(data, "out of memory");
  }

  uint8_t* tables = data->blocks_[kTables];
  const size_t hashBytes = 4 * size_t{h.nameCount};
  const size_t indexBytes = 2 * size_t{h.nameCount};
  if (h.nameCount > 0) {
    stream.Read(tables, hashBytes);
    stream.Read(tables + hashBytes, indexBytes);
  }
  data->nameHashes_ = reinterpret_cast<const uint32_t*>(tables);
  data->nameElements_ = reinterpret_cast<const uint16_t*>(tables + hashBytes);
  if (h.normalCount > 0) stream.Read(data->blocks_[kNormals], static_cast<size_t>(data->blockSizes_[kNormals]));
  // Stream errors stick, so this one test covers the unchecked reads above and keeps zero-filled
  // tables from being validated as data.
  if (stream.HasError()) return refuse(data, "the stream ends inside the name or normal tables");
  for (uint32_t i = 0; i < h.nameCount; ++i) {
    // Checked once here so that an index found by FindElementIndex names an existing element.
    // Equal neighbouring hashes pass the order test that follows.
    if (data->nameElements_[i] >= h.elementCount) return refuse(data, "a name's element index is past the elements");
    // Binding by name is a binary search: an unsorted table would silently miss names.
    if (i > 0 && data->nameHashes_[i] < data->nameHashes_[i - 1])
      return refuse(data, "the name hashes are not sorted");
  }

  const auto* normals = reinterpret_cast<const Vec3*>(data->blocks_[kNormals]);
  // These three blocks are shared by all the Read calls in the loop below, so each element's
  // counts are checked against the room its predecessors left.
  CollisionBlock polygonBlock{data->blocks_[kPolygons], static_cast<size_t>(data->blockSizes_[kPolygons]), 0};
  CollisionBlock nodeBlock{data->blocks_[kNodes], static_cast<size_t>(data->blockSizes_[kNodes]), 0};
  CollisionBlock vertexBlock{data->blocks_[kVertices], static_cast<size_t>(data->blockSizes_[kVertices]), 0};
  if (h.elementCount > 0) data->elements_ = reinterpret_cast<CollisionElement*>(tables + elementsAt);
  for (uint32_t i = 0; i < h.elementCount; ++i) {
    new (&data->elements_[i]) CollisionElement();
    // Counted before Read runs, so that an element refused by Read is still destroyed with the
    // others.
    ++data->elementsBuilt_;
    if (!CollisionElement::Read(data->elements_[i], stream, normals, h.normalCount, polygonBlock, nodeBlock,
                                vertexBlock, registry))
      return refuse(data, "element " + std::to_string(i) + " is refused");
  }

  data->shapeSetOffset_ = stream.Tell() - position;
  if (!data->shapes_.Load(stream) || stream.HasError()) return refuse(data, "the shape set is refused");

  uint64_t bytes = data->blockSizes_[kNodes] + sizeof(CWorldPhysicsData) +
                   uint64_t{data->shapes_.Count()} * (sizeof(CPhysicsShape*) + sizeof(ShapeSetEntry));
  for (uint64_t blockSize : data->blockSizes_) bytes += blockSize;
  data->byteSize_ = bytes;
  return data;
}

const Vec3* CWorldPhysicsData::GetNormals() const { return reinterpret_cast<const Vec3*>(blocks_[kNormals]); }

CollisionElement* CWorldPhysicsData::GetElement(uint32_t index) const {
  return index < header_.elementCount ? &elements_[index] : nullptr;
}

CPhysicsShape* CWorldPhysicsData::GetShape(uint32_t index) const {
  if (index >= header_.elementCount) return nullptr;
  CPhysicsShape* shape = nullptr;
  const ShapeSetEntry* entry = nullptr;
  if (!shapes_.Get(index, shape, entry)) return nullptr;
  // The set keeps its own reference: hand out a borrowed pointer.
  if (shape != nullptr) shape->Release();
  return shape;
}

const ShapeSetEntry* CWorldPhysicsData::GetShapeRecord(uint32_t index) const {
  if (index >= header_.elementCount) return nullptr;
  CPhysicsShape* shape = nullptr;
  const ShapeSetEntry* entry = nullptr;
  shapes_.Get(index, shape, entry);
  // Only the entry is wanted, so the shape reference obtained from Get is given back at once.
  if (shape != nullptr) shape->Release();
  return entry;
}

uint16_t CWorldPhysicsData::FindElementIndex(uint32_t nameHash) const {
  const uint32_t* end = nameHashes_ + header_.nameCount;
  // lower_bound stops at the first hash not below the wanted one, hence the equality test. With
  // hashes 5, 9, 9 and elements 0, 2, 1, looking for 9 gives element 2, while 7 stops at the first
  // 9 and gives kNoCollisionElement.
  const uint32_t* at = nameHashes_ != nullptr ? std::lower_bound(nameHashes_, end, nameHash) : end;
  return at != end && *at == nameHash ? nameElements_[at - nameHashes_] : kNoCollisionElement;
}

IntrusiveList<CWorldPhysicsData, WorldPhysicsListTag>& GetWorldPhysicsDataList() {
  static IntrusiveList<CWorldPhysicsData, WorldPhysicsListTag> list;
  return list;
}

void AddWorldPhysicsData(CWorldPhysicsData* data) {
  if (data != nullptr && !data->ListNode<WorldPhysicsListTag>::IsLinked()) GetWorldPhysicsDataList().PushBack(*data);
}

void RemoveWorldPhysicsData(CWorldPhysicsData* data) {
  // The destructor calls this for objects that were never listed, such as refused loads, so an
  // unlinked one must be left alone.
  if (data != nullptr && data->ListNode<WorldPhysicsListTag>::IsLinked())
    IntrusiveList<CWorldPhysicsData, WorldPhysicsListTag>::Remove(*data);
}

CWorldPhysicsData* FindWorldPhysicsData(uint32_t key) {
  for (CWorldPhysicsData& data : GetWorldPhysicsDataList()) {
    if (data.GetKey() == key) return &data;
  }
  return nullptr;
}

}  // namespace qv
