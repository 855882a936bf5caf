// Reading a "WDSC" file: the content half, then the section half, each into one arena sized from
// our own records. The file is outside input: every count is capped by the bytes the stream still
// holds before anything is allocated, every index is checked against its array, and the shapes
// the walks rely on are checked once here (acyclic parent chains, a tree whose nodes are each
// reached once, list space covering the lists and the queries' pending nodes).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/memory/FixedPool.h"
#include "engine/core/stream/Stream.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/render/worldclient/WorldClientPool.h"
#include "engine/render/worldclient/WorldClientStore.h"

namespace qv {

namespace {

// Read accepts exactly this version, so a change to any record layout below needs a new number
// here and in whatever writes the files.
constexpr uint32_t kVersion = 3;
constexpr uint32_t kContentHeaderWords = 9;
constexpr uint32_t kSectionHeaderWords = 12;
// File bytes of the fixed-size records.
constexpr uint64_t kFileMeshHead = 12;
// Two corners (24 bytes), position (12), rotation (16), scale (4) and five more 32-bit fields (20)
// make 76. The size checks in both halves multiply by these constants, so each must match what its
// read loop consumes.
constexpr uint64_t kFileInstance = 76;
constexpr uint64_t kFileContentHead = 16;
// Six floats fill bytes 0 to 23. ReadContents then picks the shadow level from byte 24 and the
// part index from bytes 28 and 29.
constexpr uint64_t kFileItem = 32;
// One range float, then 12 bytes per corner and 16 per plane.
constexpr uint64_t kFileOccluder = 196;
// Point count (4), plane (16), centre (12) and radius (4). The points follow and are counted
// separately through kFilePoint.
constexpr uint64_t kFilePortalHead = 36;
constexpr uint64_t kFilePoint = 12;
// Two keys, two corners of 12 bytes, then six 32-bit counts and indices: 8 + 24 + 24. The planes
// and lists behind it are not part of this figure.
constexpr uint64_t kFileSectionHead = 56;
constexpr uint64_t kFilePlane = 16;
// Section count, axis, split and the two child indices. The node's section list comes after them.
constexpr uint64_t kFileNodeHead = 20;
// A section's mark while the tree is read: listed by a node already. Cleared before the load ends.
constexpr uint8_t kListedByNode = 0x80;

// Little-endian fields through a small buffer, never past the stream's end.
class FileReader {
 public:
  // The stream's remaining length is taken once here and then counted down by Refill, so the size
  // checks made through Left stay in step with what has been consumed.
  explicit FileReader(IStreamIn& stream) : stream_(stream), unread_(StreamBytesLeft(stream)) {}

  // Once set, the flag stays set. Callers can therefore read a whole record and test it once,
  // before they use any of the values.
  bool Failed() const { return failed_; }
  // Bytes not consumed yet.
  uint64_t Left() const { return unread_ + (length_ - position_); }

  // The result only tells whether the bytes were there. After a non-finite float, buffered bytes
  // are still handed out with true, so code that reads floats has to test Failed as well.
  bool Take(void* out, size_t n) {
    if (length_ - position_ >= n) {
      std::memcpy(out, buffer_ + position_, n);
      position_ += n;
      return true;
    }
    return TakeAcross(out, n);
  }
  uint32_t U32() {
    // Take's result can be ignored: when the stream runs out, TakeAcross zeroes the bytes it could
    // not fill, so the array is always fully set and Failed reports the loss.
    uint8_t b[4];
    Take(b, 4);
    // The top byte is cast before the shift because a value of 0x80 or more shifted by 24 would
    // not fit a signed int. Bytes 03 01 00 00 give 3 + 256 = 259.
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<uint32_t>(b[3]) << 24;
  }
  // A float; a value that is not finite fails the read.
  float F32() {
    const uint32_t bits = U32();
    float value = 0.0f;
    std::memcpy(&value, &bits, 4);
    // Refusing NaN and infinity here lets the later min, max and distance arithmetic work on
    // finite input. The second flag lets Truncated tell this case from a short file.
    if (!std::isfinite(value)) {
      failed_ = true;
      nonFinite_ = true;
      return 0.0f;
    }
    return value;
  }
  Vec3 V3() {
    // Separate statements fix the order in which x, y and z leave the stream. As function
    // arguments they could be evaluated in any order.
    const float x = F32();
    const float y = F32();
    const float z = F32();
    return {x, y, z};
  }
  Vec4 V3W0() {
    const Vec3 v = V3();
    return {v.x, v.y, v.z, 0.0f};
  }
  bool NonFinite() const { return nonFinite_; }

 private:
  // Copies in pieces when the request spans the buffer's end. With 6 bytes buffered and 10 wanted,
  // it copies 6, refills and copies 4. A request larger than the buffer, such as the string table,
  // goes round several times.
  bool TakeAcross(void* out, size_t n) {
    auto* to = static_cast<uint8_t*>(out);
    while (n > 0) {
      // Refilling only a drained buffer matters, since Refill overwrites it from the start and
      // would lose unread bytes.
      if (position_ == length_ && !Refill()) {
        std::memset(to, 0, n);
        return false;
      }
      const size_t step = std::min(n, length_ - position_);
      std::memcpy(to, buffer_ + position_, step);
      position_ += step;
      to += step;
      n -= step;
    }
    return true;
  }

  bool Refill() {
    // Asking for no more than the known remainder means a short tail is read as a smaller chunk.
    // With 5,000 bytes left the chunks are 4,096 and 904.
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(sizeof buffer_, unread_));
    // The failed flag is tested first, so the stream is not read again after a failure. A zero
    // chunk means the end was reached, and a non-zero result from Read counts as an error.
    if (failed_ || chunk == 0 || stream_.Read(buffer_, chunk) != 0) {
      failed_ = true;
      return false;
    }
    unread_ -= chunk;
    position_ = 0;
    length_ = chunk;
    return true;
  }

  IStreamIn& stream_;
  uint64_t unread_;
  bool failed_ = false;
  bool nonFinite_ = false;
  size_t position_ = 0;
  size_t length_ = 0;
  // Left uninitialised on purpose of cost: position_ and length_ both start at 0, so nothing is
  // copied out before the first Refill.
  uint8_t buffer_[4096];
};

// Offsets of the arrays carved from one arena, each aligned to 16 bytes.
class ArenaPlan {
 public:
  // Returns where the array will start, before any memory exists, so one allocation can serve them
  // all. Three elements of 12 bytes take 36, rounded up to 48, and the next array starts there. A
  // zero count takes no room and shares its offset with the next array.
  uint64_t Add(uint64_t count, uint64_t elementBytes) {
    const uint64_t at = size_;
    size_ += (count * elementBytes + 15) & ~uint64_t{15};
    return at;
  }
  uint64_t Size() const { return size_; }

 private:
  uint64_t size_ = 0;
};

template <typename T>
T* Carve(uint8_t* arena, uint64_t offset, uint64_t count) {
  T* first = reinterpret_cast<T*>(arena + offset);
  // Every element is value-initialised, and the readers rely on that: ReadSections, for one, tests
  // a section's parent against kNoIndex before anything has assigned it. With a count of 0 nothing
  // is written, so an absent arena does no harm.
  for (uint64_t i = 0; i < count; ++i) new (first + i) T();
  return first;
}

// The clipping shortcut takes a portal as wholly behind a plane when its centre lies more than
// its radius behind it, so the radius must reach every point: the stored one when it does (to
// within a float rounding: a writer measuring in float may fall short by an ulp), else the
// distance to the farthest point from the stored centre, measured in double (float squares of
// tiny or huge differences would underflow or overflow) and rounded up to a float. A sphere larger
// than needed is kept: it only makes the shortcut rarer. Negative when no float radius reaches the
// farthest point (a centre and points at opposite ends of the float range): such a portal is
// refused, since no sphere the record can hold covers it.
float ReachingRadius(const SectionPortal& portal) {
  // With no points this stays 0, so a stored radius of 0 or more is kept and a negative one
  // becomes 0. A negative result therefore means refusal and nothing else.
  double farthestSquared = 0.0;
  for (uint32_t k = 0; k < portal.pointCount; ++k) {
    const Vec4& p = portal.Points()[k];
    const double dx = double{p.x} - portal.centre.x, dy = double{p.y} - portal.centre.y,
                 dz = double{p.z} - portal.centre.z;
    farthestSquared = std::max(farthestSquared, dx * dx + dy * dy + dz * dz);
  }
  const double farthest = std::sqrt(farthestSquared);
  // The allowance is about one part in a million. For a farthest point at 10, a stored radius of
  // 9.99999046 or more is returned unchanged.
  if (double{portal.radius} >= farthest * (1.0 - 1.0 / (1 << 20))) return portal.radius;
  // The bound is the largest finite float written as a double. Testing it before the cast keeps
  // the conversion in range.
  if (farthest > 3.4028234663852886e38) return -1.0f;
  const float rounded = static_cast<float>(farthest);
  // The cast rounds to nearest and may land below the true distance. For 0.7 the nearest float is
  // about 0.69999999, so the next float up is used; for 0.1 the nearest is already slightly above
  // and is kept.
  return double{rounded} >= farthest ? rounded : std::nextafter(rounded, 3.4028235e38f);
}

// Packs three sign tests into a number from 0 to 7, which ReadSections stores with each plane.
// Zero counts as non-negative, so the normal (0, 1, 0) gives 1 | 0 | 4 = 5.
uint32_t FarCorner(const Vec3& n) {
  return (n.x >= 0.0f ? 1u : 0u) | (n.y < 0.0f ? 2u : 0u) | (n.z >= 0.0f ? 4u : 0u);
}

}  // namespace

// Fills the data object in place and is used for one read. The counts in the object double as
// running totals: each gives the next free slot of its array and moves on only after a record's
// entries are in. A failure leaves the object partly filled, and WorldClientStore::Read then
// destroys it.
class WorldClientReader {
 public:
  WorldClientReader(IStreamIn& stream, CWorldClientData& data) : in_(stream), d_(data) {}

  bool Read() {
    char magic[4];
    in_.Take(magic, 4);
    const uint32_t version = in_.U32();
    // Tested before the magic, so a stream too short to hold these fields is reported as truncated
    // and not as a wrong file type.
    if (in_.Failed()) return Fail("truncated before the version");
    if (std::memcmp(magic, "WDSC", 4) != 0) return Fail("not a world client file (magic)");
    if (version != kVersion) return Fail("unsupported world client version");
    // The halves lie one after the other in the file. The section half also checks its content
    // indices against contentCount_, which the content half sets.
    return ReadContentHalf() && ReadSectionHalf();
  }

  const char* Why() const { return why_; }

 private:
  bool Fail(const char* reason) {
    // The first reason wins, so an outer failure cannot hide the inner one. Reasons are string
    // literals, so the pointer stays valid after the reader is gone.
    if (why_ == nullptr) why_ = reason;
    return false;
  }
  bool Truncated(const char* where) {
    return Fail(in_.NonFinite() ? "a value that is not a finite float" : where);
  }

  // A name: an offset into the string table with a terminator after it.
  bool ValidName(uint32_t offset) const {
    // The range test comes first so the remaining length cannot wrap. In an 8-byte table, offset 5
    // searches the last 3 bytes for a terminator. An empty table refuses every offset.
    return offset < d_.stringBytes_ &&
           std::memchr(d_.strings_ + offset, 0, d_.stringBytes_ - offset) != nullptr;
  }

  bool ReadContentHalf() {
    uint64_t c[kContentHeaderWords];
    // The 32-bit words are widened to 64 bits so the sums and products below cannot wrap: even
    // 0xFFFFFFFF instances of 76 bytes stay under 2^39.
    for (uint64_t& v : c) v = in_.U32();
    if (in_.Failed()) return Fail("truncated content header");
    const uint64_t contents = c[0], items = c[1], instances = c[2], materials = c[3], meshes = c[4];
    const uint64_t refs = c[5], polygons = c[6], points = c[7], strings = c[8];
    // The fixed-size parts alone. Each polygon counts as the one byte that holds its point count,
    // and each instance reference as four bytes.
    const uint64_t fileBytes = strings + meshes * kFileMeshHead + materials * 4 + instances * kFileInstance +
                               contents * kFileContentHead + items * kFileItem + polygons +
                               points * kFilePoint + refs * 4;
    if (fileBytes > in_.Left()) return Fail("content counts exceed the file");

    d_.stringBytes_ = static_cast<uint32_t>(strings);
    // At least one byte is requested, so an empty table still yields a real pointer and a null can
    // be taken as a failed allocation.
    d_.strings_ = static_cast<char*>(MemAlloc(std::max<uint64_t>(strings, 1)));
    if (d_.strings_ == nullptr) return Fail("out of memory");
    if (!in_.Take(d_.strings_, strings)) return Truncated("truncated string table");

    // The offsets must be planned with the same counts and element types that Carve uses below; a
    // mismatch would make neighbouring arrays overlap.
    ArenaPlan plan;
    const uint64_t atContents = plan.Add(contents, sizeof(ContentRecord));
    const uint64_t atItems = plan.Add(items, sizeof(ContentItem));
    const uint64_t atInstances = plan.Add(instances, sizeof(ContentInstance));
    const uint64_t atMaterials = plan.Add(materials, sizeof(ResourceHandle*));
    const uint64_t atMaterialNames = plan.Add(materials, sizeof(uint32_t));
    const uint64_t atMeshReferences = plan.Add(meshes, sizeof(ContentMeshReference));
    const uint64_t atMeshViews = plan.Add(meshes, sizeof(ContentMeshView));
    const uint64_t atRefs = plan.Add(refs, sizeof(uint32_t));
    const uint64_t atPolygons = plan.Add(polygons, sizeof(ContentPolygon));
    const uint64_t atPoints = plan.Add(points, sizeof(Vec3));
    if (plan.Size() > 0) {
      d_.contentArena_ = static_cast<uint8_t*>(EngineAllocAligned(plan.Size(), 16));
      if (d_.contentArena_ == nullptr) return Fail("out of memory");
      // Recorded only once the allocation has succeeded, so the size never describes an arena that
      // is not there.
      d_.contentArenaBytes_ = plan.Size();
    }
    uint8_t* arena = d_.contentArena_;
    d_.contents_ = Carve<ContentRecord>(arena, atContents, contents);
    d_.items_ = Carve<ContentItem>(arena, atItems, items);
    d_.instances_ = Carve<ContentInstance>(arena, atInstances, instances);
    d_.materials_ = Carve<ResourceHandle*>(arena, atMaterials, materials);
    d_.materialNames_ = Carve<uint32_t>(arena, atMaterialNames, materials);
    d_.meshReferences_ = Carve<ContentMeshReference>(arena, atMeshReferences, meshes);
    d_.meshViews_ = Carve<ContentMeshView>(arena, atMeshViews, meshes);
    d_.instanceRefs_ = Carve<uint32_t>(arena, atRefs, refs);
    d_.polygons_ = Carve<ContentPolygon>(arena, atPolygons, polygons);
    d_.polygonPoints_ = Carve<Vec3>(arena, atPoints, points);
    // Only these three totals are set up front, because later records are checked against them.
    // The material, item, polygon, point and reference totals grow from zero as the records
    // arrive.
    d_.contentCount_ = static_cast<uint32_t>(contents);
    d_.instanceCount_ = static_cast<uint32_t>(instances);
    d_.meshCount_ = static_cast<uint32_t>(meshes);

    if (!ReadMeshes(static_cast<uint32_t>(materials))) return false;
    if (!ReadInstances()) return false;
    return ReadContents(static_cast<uint32_t>(items), static_cast<uint32_t>(refs),
                        static_cast<uint32_t>(polygons), static_cast<uint32_t>(points));
  }

  bool ReadMeshes(uint32_t materialTotal) {
    for (uint32_t k = 0; k < d_.meshCount_; ++k) {
      const uint32_t count = in_.U32();
      const uint32_t name = in_.U32();
      const uint32_t tag = in_.U32();
      if (in_.Failed()) return Truncated("truncated mesh record");
      if (!ValidName(name)) return Fail("a mesh name outside the string table");
      // Written as a subtraction because the running total never exceeds the header's: with 10 in
      // the header and 7 used, a count of 4 is more than the 3 left. Adding the count instead
      // could wrap for a huge value.
      if (count > materialTotal - d_.materialCount_)
        return Fail("more material references than the header counts");
      const uint32_t first = d_.materialCount_;
      for (uint32_t m = 0; m < count; ++m) {
        const uint32_t material = in_.U32();
        if (in_.Failed()) return Truncated("truncated mesh record");
        if (!ValidName(material)) return Fail("a material name outside the string table");
        // Only the name offset is stored; the matching entry in materials_ keeps the null that
        // Carve gave it.
        d_.materialNames_[first + m] = material;
      }
      d_.materialCount_ += count;
      d_.meshReferences_[k].tag = static_cast<uint16_t>(tag);
      d_.meshReferences_[k].nameOffset = name;
      // View k refers to mesh reference k and to its run in the material arrays, such as 4
      // materials starting at 7.
      d_.meshViews_[k] = {k, count, first};
    }
    return true;
  }

  bool ReadInstances() {
    for (uint32_t i = 0; i < d_.instanceCount_; ++i) {
      ContentInstance& instance = d_.instances_[i];
      instance.boundsMin = in_.V3W0();
      instance.boundsMax = in_.V3W0();
      // The calls below follow the order of the file's fields, so reordering them would shift
      // every later value.
      const Vec3 position = in_.V3();
      Quaternion rotation;
      rotation.x = in_.F32();
      rotation.y = in_.F32();
      rotation.z = in_.F32();
      rotation.w = in_.F32();
      const float scale = in_.F32();
      const uint32_t drawn = in_.U32();
      const uint32_t detail = in_.U32();
      instance.namedValue = in_.U32();
      const float distance = in_.F32();
      instance.nameOffset = in_.U32();
      if (in_.Failed()) return Truncated("truncated instance record");
      if (!ValidName(instance.nameOffset)) return Fail("an instance name outside the string table");
      instance.transform.Set(position, rotation, scale);
      instance.flags =
          static_cast<uint8_t>((detail & kInstanceDetailMask) | (drawn != 0 ? kInstanceDrawn : 0));
      // Stored squared. A distance of 50 becomes 2,500, while 0 or a negative one means no limit.
      // The minimum also catches a square that overflows to infinity.
      instance.largestSquaredDistance = distance > 0.0f
                                            ? std::min(distance * distance, kUnlimitedSquaredDistance)
                                            : kUnlimitedSquaredDistance;
    }
    return true;
  }

  bool ReadContents(uint32_t itemTotal, uint32_t refTotal, uint32_t polygonTotal, uint32_t pointTotal) {
    for (uint32_t c = 0; c < d_.contentCount_; ++c) {
      const uint32_t items = in_.U32();
      const uint32_t polygons = in_.U32();
      const uint32_t refs = in_.U32();
      const uint32_t mesh = in_.U32();
      if (in_.Failed()) return Truncated("truncated content record");
      // The three counts go into 16-bit fields below, and a larger one would be cut off silently.
      if (items > 0xFFFF || polygons > 0xFFFF || refs > 0xFFFF)
        return Fail("a content of more than 65,535 records");
      if (items > itemTotal - d_.itemCount_ || polygons > polygonTotal - d_.polygonCount_ ||
          refs > refTotal - d_.instanceRefCount_) {
        return Fail("content records beyond the header's totals");
      }
      // A content without a mesh is accepted only when it has no items, since every item copies
      // this index as its own mesh view.
      if (mesh >= d_.meshCount_ && !(mesh == kNoIndex && items == 0))
        return Fail("a content's mesh index out of range");
      ContentRecord& content = d_.contents_[c];
      content.itemCount = static_cast<uint16_t>(items);
      content.polygonCount = static_cast<uint16_t>(polygons);
      content.instanceRefCount = static_cast<uint16_t>(refs);
      content.meshView = mesh;
      // The starts are taken before the totals move on, so each content owns the run beginning at
      // the current end of each array.
      content.firstItem = d_.itemCount_;
      content.firstPolygon = d_.polygonCount_;
      content.firstInstanceRef = d_.instanceRefCount_;
      for (uint32_t i = 0; i < items; ++i) {
        uint8_t raw[kFileItem];
        if (!in_.Take(raw, sizeof raw)) return Truncated("truncated item");
        ContentItem& item = d_.items_[d_.itemCount_ + i];
        float bounds[6];
        // These floats come from raw bytes and bypass F32, so they need their own finite test. It
        // calls Fail directly because the reader's non-finite flag is not set on this path.
        for (int f = 0; f < 6; ++f) {
          std::memcpy(&bounds[f], raw + 4 * f, 4);
          if (!std::isfinite(bounds[f])) return Fail("a value that is not a finite float");
        }
        item.boundsMin = {bounds[0], bounds[1], bounds[2], 0.0f};
        item.boundsMax = {bounds[3], bounds[4], bounds[5], 0.0f};
        item.shadowLevel = raw[24];
        item.partIndex = static_cast<uint16_t>(raw[28] | raw[29] << 8);
        item.meshView = mesh;
        // The walks take the first shadowPartCount items as the shadow-only ones.
        if (item.shadowLevel != 0) {
          // The count equals the item's index only while every earlier item was shadow-only.
          // Levels 1, 2, 0 pass with a count of 2; levels 1, 0, 1 fail at the third item, where
          // the count is 1 and the index 2.
          if (content.shadowPartCount != i) return Fail("a shadow-only item after a drawn one");
          ++content.shadowPartCount;
        }
      }
      d_.itemCount_ += items;
      for (uint32_t p = 0; p < polygons; ++p) {
        uint8_t count = 0;
        if (!in_.Take(&count, 1)) return Truncated("truncated polygon");
        // The count is a single byte, so a polygon has at most 255 points, and the subtraction
        // keeps its points inside the array sized from the header.
        if (count > pointTotal - d_.polygonPointCount_)
          return Fail("polygon points beyond the header's total");
        ContentPolygon& polygon = d_.polygons_[d_.polygonCount_ + p];
        polygon.firstPoint = d_.polygonPointCount_;
        polygon.pointCount = count;
        for (uint32_t k = 0; k < count; ++k) d_.polygonPoints_[d_.polygonPointCount_ + k] = in_.V3();
        if (in_.Failed()) return Truncated("truncated polygon");
        d_.polygonPointCount_ += count;
      }
      d_.polygonCount_ += polygons;
      for (uint32_t r = 0; r < refs; ++r) {
        const uint32_t instance = in_.U32();
        if (in_.Failed()) return Truncated("truncated instance references");
        // Checked against the instance total, which is already final because all instances were
        // read before the contents.
        if (instance >= d_.instanceCount_) return Fail("an instance reference out of range");
        d_.instanceRefs_[d_.instanceRefCount_ + r] = instance;
      }
      d_.instanceRefCount_ += refs;
    }
    return true;
  }

  bool ReadSectionHalf() {
    uint64_t s[kSectionHeaderWords];
    for (uint64_t& v : s) v = in_.U32();
    if (in_.Failed()) return Fail("truncated section header");
    const uint64_t sections = s[0], portals = s[2], nodes = s[3], points = s[5], planes = s[6],
                   occluders = s[8];
    // Four header words are added into one allowance for list entries. In 64 bits the sum cannot
    // wrap.
    const uint64_t reserves = s[1] + s[4] + s[7] + s[9];
    const uint64_t fileBytes = occluders * kFileOccluder + portals * kFilePortalHead + points * kFilePoint +
                               sections * kFileSectionHead + planes * kFilePlane + nodes * kFileNodeHead;
    if (fileBytes > in_.Left()) return Fail("section counts exceed the file");
    // The list space we need is the lists' entries (each a 4-byte index in the file) and one
    // pending-node entry per tree node; the reserves must cover it.
    const uint64_t listBound = (in_.Left() - fileBytes) / 4 + nodes;
    // The smaller figure wins, so an inflated reserve cannot enlarge the allocation. With 3 nodes
    // and 40 bytes beyond the fixed records the bound is 10 + 3 = 13: reserves of 20 give 13
    // entries, reserves of 9 give 9.
    const uint64_t listCapacity = std::min(reserves, listBound);
    // At least one entry per node must remain, or the subtraction that sets listLimit_ below would
    // wrap.
    if (listCapacity < nodes) return Fail("list reserves smaller than the lists and the query stack");

    ArenaPlan plan;
    const uint64_t atSections = plan.Add(sections, sizeof(SectionRecord));
    const uint64_t atPlanes = plan.Add(planes, sizeof(SectionPlane));
    const uint64_t atPortalOffsets = plan.Add(portals, sizeof(uint32_t));
    // Portals vary in length, each record being followed by its own points, so the whole block is
    // planned as one element. Carve does not touch it; ReadPortals constructs each portal where it
    // falls.
    const uint64_t atPortals = plan.Add(1, portals * sizeof(SectionPortal) + points * sizeof(Vec4));
    const uint64_t atOccluders = plan.Add(occluders, sizeof(SectionOccluder));
    const uint64_t atNodes = plan.Add(nodes, sizeof(SectionTreeNode));
    const uint64_t atLists = plan.Add(listCapacity, sizeof(uint32_t));
    // Portals are addressed by 32-bit offsets into the arena.
    if (plan.Size() > 0xFFFFFFF0u) return Fail("section half too large");
    if (plan.Size() > 0) {
      d_.sectionArena_ = static_cast<uint8_t*>(EngineAllocAligned(plan.Size(), 16));
      if (d_.sectionArena_ == nullptr) return Fail("out of memory");
      d_.sectionArenaBytes_ = plan.Size();
    }
    uint8_t* arena = d_.sectionArena_;
    d_.sections_ = Carve<SectionRecord>(arena, atSections, sections);
    d_.planes_ = Carve<SectionPlane>(arena, atPlanes, planes);
    d_.portalOffsets_ = Carve<uint32_t>(arena, atPortalOffsets, portals);
    d_.occluders_ = Carve<SectionOccluder>(arena, atOccluders, occluders);
    d_.nodes_ = Carve<SectionTreeNode>(arena, atNodes, nodes);
    d_.lists_ = Carve<uint32_t>(arena, atLists, listCapacity);
    d_.sectionCount_ = static_cast<uint32_t>(sections);
    d_.portalCount_ = static_cast<uint32_t>(portals);
    d_.occluderCount_ = static_cast<uint32_t>(occluders);
    d_.nodeCount_ = static_cast<uint32_t>(nodes);
    // The cast loses nothing: the arena, which holds four bytes per entry, has just been limited
    // to 32 bits.
    d_.listCapacity_ = static_cast<uint32_t>(listCapacity);
    // Splits lists_ in two: entries below this limit hold the lists, and the last nodeCount_
    // entries are left for pending nodes. A capacity of 13 with 3 nodes leaves 10 for the lists.
    listLimit_ = d_.listCapacity_ - d_.nodeCount_;

    // The order follows the file and the data. Sections write their index into portals already
    // built, the tree marks sections already read, and the final check replaces those marks.
    return ReadOccluders() && ReadPortals(static_cast<uint32_t>(atPortals), static_cast<uint32_t>(points)) &&
           ReadSections(static_cast<uint32_t>(planes)) && ReadTree() && CheckSectionShapes();
  }

  bool ReadOccluders() {
    for (uint32_t i = 0; i < d_.occluderCount_; ++i) {
      SectionOccluder& occluder = d_.occluders_[i];
      const float range = in_.F32();
      // Low starts at the large constant and high at its negative, so the first corner replaces
      // both and later ones widen the box. The file stores no box for an occluder.
      Vec4 low{kUnlimitedSquaredDistance, kUnlimitedSquaredDistance, kUnlimitedSquaredDistance, 0.0f};
      Vec4 high{-kUnlimitedSquaredDistance, -kUnlimitedSquaredDistance, -kUnlimitedSquaredDistance, 0.0f};
      for (Vec4& corner : occluder.corners) {
        corner = in_.V3W0();
        low = {std::min(low.x, corner.x), std::min(low.y, corner.y), std::min(low.z, corner.z), 0.0f};
        high = {std::max(high.x, corner.x), std::max(high.y, corner.y), std::max(high.z, corner.z), 0.0f};
      }
      for (Vec4& plane : occluder.planes) {
        plane.x = in_.F32();
        plane.y = in_.F32();
        plane.z = in_.F32();
        plane.w = in_.F32();
      }
      if (in_.Failed()) return Truncated("truncated occluder");
      occluder.boundsMin = low;
      occluder.boundsMax = high;
      // A range of 30 becomes 900, and 0 or less means no limit. The one value is then copied into
      // every slot of rangeSquared.
      const float squared =
          range > 0.0f ? std::min(range * range, kUnlimitedSquaredDistance) : kUnlimitedSquaredDistance;
      for (float& r : occluder.rangeSquared) r = squared;
    }
    return true;
  }

  bool ReadPortals(uint32_t firstOffset, uint32_t pointTotal) {
    uint32_t offset = firstOffset;
    for (uint32_t i = 0; i < d_.portalCount_; ++i) {
      const uint32_t count = in_.U32();
      if (in_.Failed()) return Truncated("truncated portal");
      // Checked before the points are read, because the count sets how far the writes behind the
      // portal's record reach.
      if (count > kMaxPortalPoints) return Fail("a portal of more than 64 points");
      if (count > pointTotal - d_.portalPointCount_) return Fail("portal points beyond the header's total");
      // Constructed in place, since its address depends on the lengths of the portals before it.
      // AddPortalSide later expects both sides to start as kNoIndex.
      auto* portal = new (d_.sectionArena_ + offset) SectionPortal();
      portal->plane = {in_.F32(), in_.F32(), in_.F32(), in_.F32()};  // a braced list reads in order
      portal->centre = in_.V3W0();
      portal->radius = in_.F32();
      portal->pointCount = count;
      Vec4* points = portal->Points();
      for (uint32_t k = 0; k < count; ++k) points[k] = in_.V3W0();
      if (in_.Failed()) return Truncated("truncated portal");
      // Has to come after the points are in, as it measures them. Testing Failed first means it
      // works only on values that were really read.
      portal->radius = ReachingRadius(*portal);
      if (portal->radius < 0.0f) return Fail("a portal whose points lie beyond any radius of its centre");
      d_.portalOffsets_[i] = offset;
      // The step covers the record and its points, so a portal with 4 points moves the offset by
      // the record's size plus 4 Vec4. The total stays inside the planned block because the points
      // are capped by the header's count.
      offset += static_cast<uint32_t>(sizeof(SectionPortal) + count * sizeof(Vec4));
      d_.portalPointCount_ += count;
    }
    return true;
  }

  // The first two sections that list or attach a portal are its sides; later ones are ignored.
  void AddPortalSide(uint32_t portal, uint32_t section) {
    auto* record = reinterpret_cast<SectionPortal*>(d_.sectionArena_ + d_.portalOffsets_[portal]);
    // A section that names the same portal twice must not take both sides. If sections 2, 2, 5 and
    // 9 name it in turn, its sides become 2 and 5.
    if (record->sections[0] == kNoIndex) {
      record->sections[0] = section;
    } else if (record->sections[1] == kNoIndex && record->sections[0] != section) {
      record->sections[1] = section;
    }
  }

  bool ReadSections(uint32_t planeTotal) {
    for (uint32_t i = 0; i < d_.sectionCount_; ++i) {
      SectionRecord& section = d_.sections_[i];
      section.groupKey = in_.U32();
      section.aggregationKey = in_.U32();
      section.boundsMin = in_.V3();
      section.boundsMax = in_.V3();
      const uint32_t listed = in_.U32();
      const uint32_t attached = in_.U32();
      const uint32_t occluders = in_.U32();
      const uint32_t children = in_.U32();
      const uint32_t content = in_.U32();
      const uint32_t planes = in_.U32();
      if (in_.Failed()) return Truncated("truncated section");
      // These three counts are stored in single bytes. The attached and child counts are not
      // stored at all, so they have no such limit.
      if (listed > 0xFF || occluders > 0xFF || planes > 0xFF)
        return Fail("a section of more than 255 planes, portals or occluders");
      if (planes > planeTotal - d_.planeCount_) return Fail("section planes beyond the header's total");
      if (content != kNoIndex && content >= d_.contentCount_)
        return Fail("a section's content index out of range");
      // The attached and child counts are full 32-bit fields: summed in 64 bits (a wrapped sum
      // would leave listed portals unread) and capped by the bytes left.
      if ((uint64_t{listed} + attached + occluders + children) * 4 > in_.Left())
        return Fail("section lists exceed the file");
      // Only listed portals and occluders take list entries. Attached portals just gain a side,
      // and children become links between section records.
      if (listed + occluders > listLimit_ - d_.listUsed_) {
        return Fail("list reserves smaller than the lists and the query stack");
      }
      section.content = content;
      section.planeCount = static_cast<uint8_t>(planes);
      section.portalCount = static_cast<uint8_t>(listed);
      section.occluderCount = static_cast<uint8_t>(occluders);
      // Taken before planeCount_ moves on, so the section's planes are the run from here for
      // planeCount entries.
      section.firstPlane = d_.planeCount_;
      for (uint32_t p = 0; p < planes; ++p) {
        SectionPlane& plane = d_.planes_[d_.planeCount_ + p];
        plane.normal = in_.V3();
        plane.distance = in_.F32();
        plane.farCorner = FarCorner(plane.normal);
      }
      if (in_.Failed()) return Truncated("truncated section planes");
      d_.planeCount_ += planes;
      section.portalList = d_.listUsed_;
      // One loop covers both groups, listed first. With 2 listed and 3 attached, all 5 are read
      // and given this section as a side, but only the first 2 enter the list.
      for (uint64_t p = 0; p < uint64_t{listed} + attached; ++p) {
        const uint32_t portal = in_.U32();
        if (in_.Failed()) return Truncated("truncated section lists");
        if (portal >= d_.portalCount_) return Fail("a portal index out of range");
        if (p < listed) d_.lists_[d_.listUsed_++] = portal;
        AddPortalSide(portal, i);
      }
      // The occluders follow directly after the section's portals in lists_, so the two loops must
      // not be interleaved.
      section.occluderList = d_.listUsed_;
      for (uint32_t o = 0; o < occluders; ++o) {
        const uint32_t occluder = in_.U32();
        if (in_.Failed()) return Truncated("truncated section lists");
        if (occluder >= d_.occluderCount_) return Fail("an occluder index out of range");
        d_.lists_[d_.listUsed_++] = occluder;
      }
      // Links the children in file order: for 4, 7, 2 the first child is 4, 4 points to 7 and 7 to
      // 2, whose next sibling stays kNoIndex.
      uint32_t previous = kNoIndex;
      for (uint32_t k = 0; k < children; ++k) {
        const uint32_t child = in_.U32();
        if (in_.Failed()) return Truncated("truncated section lists");
        if (child >= d_.sectionCount_) return Fail("a child section index out of range");
        // One parent per section keeps every sibling chain the list of one parent.
        if (d_.sections_[child].parent != kNoIndex) return Fail("a section listed as a child twice");
        // The child may come later in the file. That works because Carve has already constructed
        // every section, and reading a section's own record leaves its parent and sibling links
        // alone.
        d_.sections_[child].parent = i;
        if (previous == kNoIndex) {
          section.firstChild = child;
        } else {
          d_.sections_[previous].nextSibling = child;
        }
        previous = child;
      }
    }
    return true;
  }

  bool ReadTree() {
    // Incoming links per node, counted in the pending-node space the queries use later.
    uint32_t* incoming = d_.lists_ + listLimit_;
    std::fill(incoming, incoming + d_.nodeCount_, 0u);
    for (uint32_t n = 0; n < d_.nodeCount_; ++n) {
      SectionTreeNode& node = d_.nodes_[n];
      const uint32_t count = in_.U32();
      node.axis = in_.U32();
      node.split = in_.F32();
      node.lower = in_.U32();
      node.upper = in_.U32();
      if (in_.Failed()) return Truncated("truncated tree node");
      // The lists of sections and nodes share one region, so a node's count is measured against
      // what the sections and earlier nodes have left.
      if (count > listLimit_ - d_.listUsed_)
        return Fail("list reserves smaller than the lists and the query stack");
      for (uint32_t child : {node.lower, node.upper}) {
        // kNoIndex marks an absent child. It must be skipped before the range test, which would
        // refuse it.
        if (child == kNoIndex) continue;
        if (child >= d_.nodeCount_) return Fail("a tree child index out of range");
        // The root has no parent and every other node at most one: the walk from the root then
        // reaches each node once, so it ends and its pending nodes never outnumber the nodes.
        if (child == 0 || ++incoming[child] > 1)
          return Fail("a tree node reached twice (a cycle or a shared child)");
      }
      node.sectionList = d_.listUsed_;
      node.sectionCount = count;
      for (uint32_t k = 0; k < count; ++k) {
        const uint32_t section = in_.U32();
        if (in_.Failed()) return Truncated("truncated tree node");
        if (section >= d_.sectionCount_) return Fail("a tree node's section index out of range");
        // Each section once in the whole tree, so a query reports it once.
        if ((d_.sections_[section].flags & kListedByNode) != 0)
          return Fail("a section listed by the tree twice");
        // Setting one bit makes the duplicate test a single lookup, without searching the lists of
        // earlier nodes.
        d_.sections_[section].flags |= kListedByNode;
        d_.lists_[d_.listUsed_++] = section;
      }
    }
    return true;
  }

  // Parent chains end (each section is reached from a top-level one through the child lists);
  // only top-level sections carry an aggregation key (aggregation re-parents them).
  bool CheckSectionShapes() {
    // Walks down from each parentless section without a stack, using the child, sibling and parent
    // links. If 0 has children 1 and 2, and 1 has child 3, the order is 0, 1, 3, 2 and the count
    // reaches 4.
    uint32_t reached = 0;
    for (uint32_t root = 0; root < d_.sectionCount_; ++root) {
      SectionRecord* sections = d_.sections_;
      if (sections[root].parent != kNoIndex) {
        if (sections[root].aggregationKey != 0) return Fail("an aggregation key on a section with a parent");
        continue;
      }
      // The walk ends because a section has at most one parent and the root has none, so no link
      // can lead back into a part already visited.
      uint32_t at = root;
      for (;;) {
        ++reached;
        if (sections[at].firstChild != kNoIndex) {
          at = sections[at].firstChild;
          continue;
        }
        while (at != root && sections[at].nextSibling == kNoIndex) at = sections[at].parent;
        if (at == root) break;
        at = sections[at].nextSibling;
      }
    }
    // Sections in a cycle all have parents, so no walk starts among them or enters them. If 5 and
    // 6 are each other's parent, the count falls two short.
    if (reached != d_.sectionCount_) return Fail("a cycle in the section parents");
    // The assignment replaces the whole field, which drops the mark left by ReadTree. It must
    // therefore run after the tree has been read.
    for (uint32_t i = 0; i < d_.sectionCount_; ++i)
      d_.sections_[i].flags = kSectionActive | kSectionPortalsOpen;
    return true;
  }

  FileReader in_;
  CWorldClientData& d_;
  const char* why_ = nullptr;
  uint32_t listLimit_ = 0;  // list entries available before the pending-node space
};

// Returns a complete object or null, never a partly read one. The reason is written only on
// failure, so the caller should initialise it.
CWorldClientData* WorldClientStore::Read(IStreamIn& stream, const char** why) {
  void* storage = WorldClientPool().Alloc();
  if (storage == nullptr) {
    if (why != nullptr) *why = "out of memory";
    return nullptr;
  }
  auto* data = new (storage) CWorldClientData();
  // Counted as soon as it is constructed, before the read can fail, because a refused file also
  // goes through Destroy.
  CountWorldClientObject(+1);
  WorldClientReader reader(stream, *data);
  if (reader.Read()) return data;
  if (why != nullptr) *why = reader.Why();
  // Receives an object in whatever state the failed read left it. New fields that own memory
  // therefore need a valid empty state from construction onward.
  Destroy(data);
  return nullptr;
}

}  // namespace qv
