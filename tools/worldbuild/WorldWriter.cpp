/*
 * Turns a WorldDescription into file bytes in two steps. LayoutWorld checks indices and limits,
 * replaces names with string-table offsets, derives portal and occluder geometry, builds the
 * section tree and finally fills the header counts. WriteWorldLayout then walks the finished
 * layout once from front to back and appends each field to a byte buffer, without checking
 * anything. Records keep the order of the description, so the indices that refer to them are
 * copied unchanged.
 */
#include "tools/worldbuild/WorldWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>

namespace qv::tools {

namespace {

class ByteSink {
 public:
  void U8(uint8_t v) { bytes_.push_back(v); }
  // Shifting picks the bytes by value, so the output is little-endian whatever the host's byte
  // order: 0x1234 is appended as 34 12.
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v));
    U8(static_cast<uint8_t>(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(static_cast<uint8_t>(v >> (8 * i)));
  }
  void F32(float v) {
    // Copies the bit pattern, not the numeric value: 1.0f is 0x3F800000 and goes out as 00 00 80
    // 3F.
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    U32(bits);
  }
  void V3(const Vec3& v) {
    F32(v.x);
    F32(v.y);
    F32(v.z);
  }
  void P4(const WorldPlane4& p) {
    for (float f : p) F32(f);
  }
  // Appends the raw bytes with no length and no terminator; a reader has to know n from elsewhere.
  void Bytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
  }
  // Moves the buffer out instead of copying it, so this is the last call on a sink.
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// Keeps the low 32 bits, so sizes have to stay below 2^32.
uint32_t Count(size_t n) { return static_cast<uint32_t>(n); }

float Axis(const Vec3& v, uint32_t axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; }

// Names shared in one table, each once.
class StringTable {
 public:
  // Answers the byte offset of the name, appending it only the first time it is seen. Adding "a",
  // "bc", "a" answers 0, 2, 0 and leaves the five bytes a, 0, b, c, 0.
  uint32_t Add(const std::string& name) {
    // Names end at their first zero byte, so one inside a name would cut it short for a reader.
    if (name.find('\0') != std::string::npos) throw std::invalid_argument("a name holds a zero byte");
    auto found = offsets_.find(name);
    if (found != offsets_.end()) return found->second;
    // Taken before the append, while the table's size is still where the new name will start.
    const uint32_t offset = Count(bytes_.size());
    bytes_ += name;
    bytes_.push_back('\0');
    offsets_.emplace(name, offset);
    return offset;
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::map<std::string, uint32_t> offsets_;
};

// kWorldNone fails this check like any other index too large, so callers that accept "none" test
// for it first.
void RequireIndex(uint32_t index, size_t count, const char* what) {
  if (index >= count) throw std::invalid_argument(std::string("index out of range: ") + what);
}

// Appends the node for `members`, then its whole lower subtree, then its whole upper one. The node
// is reached through nodes[self] throughout, since the recursive calls grow the vector and may
// move its elements, which would leave a held reference dangling.
void BuildNode(const std::vector<WorldSection>& sections, std::vector<uint32_t> members,
               uint32_t leafSections, std::vector<WorldTreeNodeLayout>& nodes) {
  const uint32_t self = Count(nodes.size());
  nodes.emplace_back();
  // A leafSections of 0 counts as 1, so a single section always ends the recursion.
  if (members.size() <= std::max<uint32_t>(leafSections, 1)) {
    nodes[self].sections = std::move(members);
    return;
  }
  // Split across the axis along which the section centres spread the most, at their median.
  Vec3 low{3.4e38f, 3.4e38f, 3.4e38f};
  // Both corners start beyond any ordinary coordinate, each on the wrong side, so the first centre
  // replaces them.
  Vec3 high{-3.4e38f, -3.4e38f, -3.4e38f};
  for (uint32_t s : members) {
    const Vec3 c = 0.5f * (sections[s].boundsMin + sections[s].boundsMax);
    low = {std::min(low.x, c.x), std::min(low.y, c.y), std::min(low.z, c.z)};
    high = {std::max(high.x, c.x), std::max(high.y, c.y), std::max(high.z, c.z)};
  }
  const Vec3 spread = high - low;
  // Ties go to x, then to y; centres that all coincide give axis 0.
  const uint32_t axis = spread.x >= spread.y && spread.x >= spread.z ? 0 : spread.y >= spread.z ? 1 : 2;
  std::vector<float> centres;
  for (uint32_t s : members) {
    centres.push_back(0.5f * (Axis(sections[s].boundsMin, axis) + Axis(sections[s].boundsMax, axis)));
  }
  // Only the element at size / 2 needs its sorted place. With an even number that is the upper of
  // the two middle ones: 5, 15, 25, 35 gives 25.
  std::nth_element(centres.begin(), centres.begin() + centres.size() / 2, centres.end());
  const float split = centres[centres.size() / 2];
  std::vector<uint32_t> lower, upper, here;
  // A box that ends exactly on the split counts as below it. Boxes [0, 10], [10, 20], [20, 30] and
  // [30, 40] split at 25: the first two go lower, the third straddles and stays here, the fourth
  // goes upper.
  for (uint32_t s : members) {
    if (Axis(sections[s].boundsMax, axis) <= split) {
      lower.push_back(s);
    } else if (Axis(sections[s].boundsMin, axis) >= split) {
      upper.push_back(s);
    } else {
      here.push_back(s);
    }
  }
  // If one side took every section, the recursion would be called with the same members and never
  // end. Returning before axis and split are set leaves the axis at 3, the mark of a leaf.
  if (lower.size() == members.size() || upper.size() == members.size() || here.size() == members.size()) {
    nodes[self].sections = std::move(members);  // nothing separates: a leaf
    return;
  }
  nodes[self].axis = axis;
  nodes[self].split = split;
  nodes[self].sections = std::move(here);
  if (!lower.empty()) {
    // The call below appends the child first of all, so the present size is its index. An empty
    // side makes no node and keeps kWorldNone.
    nodes[self].lower = Count(nodes.size());
    BuildNode(sections, std::move(lower), leafSections, nodes);
  }
  if (!upper.empty()) {
    nodes[self].upper = Count(nodes.size());
    BuildNode(sections, std::move(upper), leafSections, nodes);
  }
}

}  // namespace

// Clears both arrays before adding up, so it can be called again after the records change. The
// last two section counts have no source and stay 0.
void FillWorldCounts(WorldFileLayout& layout) {
  auto& c = layout.contentCounts;
  c = {};
  c[kContentCount] = Count(layout.contents.size());
  c[kInstanceCount] = Count(layout.instances.size());
  c[kMeshCount] = Count(layout.meshes.size());
  c[kStringBytes] = Count(layout.strings.size());
  for (const WorldMeshLayout& mesh : layout.meshes) c[kMaterialTotal] += Count(mesh.materialOffsets.size());
  for (const WorldContentLayout& content : layout.contents) {
    c[kItemTotal] += Count(content.items.size());
    c[kInstanceRefTotal] += Count(content.instanceRefs.size());
    c[kPolygonTotal] += Count(content.polygons.size());
    for (const auto& polygon : content.polygons) c[kPolygonPointTotal] += Count(polygon.size());
  }
  auto& s = layout.sectionCounts;
  s = {};
  s[kSectionCount] = Count(layout.sections.size());
  s[kPortalCount] = Count(layout.portals.size());
  s[kTreeNodeCount] = Count(layout.nodes.size());
  s[kOccluderCount] = Count(layout.occluders.size());
  for (const WorldPortalLayout& portal : layout.portals) s[kPortalPointTotal] += Count(portal.points.size());
  for (const WorldSectionLayout& section : layout.sections) {
    s[kSectionPlaneTotal] += Count(section.planes.size());
    // Attached portals are written with their section but enter neither this reserve nor any other
    // header count.
    s[kPortalListReserve] += Count(section.listedPortals.size());
    s[kOccluderListReserve] += Count(section.occluders.size());
  }
  for (const WorldTreeNodeLayout& node : layout.nodes) s[kNodeListReserve] += Count(node.sections.size());
  s[kQueryStackReserve] = Count(layout.nodes.size());
}

// The file holds no offsets to its records, so a reader finds each one only by reading all before
// it. The order and width of every write here are therefore the format itself.
std::vector<uint8_t> WriteWorldLayout(const WorldFileLayout& layout) {
  ByteSink out;
  out.Bytes(layout.magic, 4);
  out.U32(layout.version);
  // Written as they stand: a layout edited by hand needs FillWorldCounts first if the header is to
  // match its records.
  for (uint32_t v : layout.contentCounts) out.U32(v);
  out.Bytes(layout.strings.data(), layout.strings.size());
  for (const WorldMeshLayout& mesh : layout.meshes) {
    out.U32(Count(mesh.materialOffsets.size()));
    out.U32(mesh.nameOffset);
    out.U32(mesh.tag);
    for (uint32_t m : mesh.materialOffsets) out.U32(m);
  }
  for (const WorldInstanceLayout& instance : layout.instances) {
    out.V3(instance.boundsMin);
    out.V3(instance.boundsMax);
    out.V3(instance.position);
    for (float f : instance.rotation) out.F32(f);
    out.F32(instance.scale);
    out.U32(instance.drawn);
    out.U32(instance.detailLevel);
    out.U32(instance.namedValue);
    out.F32(instance.drawDistance);
    out.U32(instance.nameOffset);
  }
  for (const WorldContentLayout& content : layout.contents) {
    out.U32(Count(content.items.size()));
    out.U32(Count(content.polygons.size()));
    out.U32(Count(content.instanceRefs.size()));
    out.U32(content.meshIndex);
    for (const WorldItemLayout& item : content.items) {
      out.V3(item.boundsMin);
      out.V3(item.boundsMax);
      // The bounds fill bytes 0 to 23. The shadow level is byte 24, zeros fill 25 to 27, the part
      // index is 28 and 29, and two more zeros complete the 32.
      out.U8(item.shadowLevel);
      out.U8(0);
      out.U16(0);
      out.U16(item.partIndex);
      out.U16(0);
    }
    for (const auto& polygon : content.polygons) {
      // The count has one byte, so 256 points would be written as 0 with the points still
      // following. LayoutWorld refuses such polygons; a layout made by hand has to keep to 255.
      out.U8(static_cast<uint8_t>(polygon.size()));
      for (const Vec3& p : polygon) out.V3(p);
    }
    for (uint32_t r : content.instanceRefs) out.U32(r);
  }
  for (uint32_t v : layout.sectionCounts) out.U32(v);
  for (const WorldOccluderLayout& occluder : layout.occluders) {
    out.F32(occluder.range);
    for (const Vec3& corner : occluder.corners) out.V3(corner);
    for (const WorldPlane4& plane : occluder.planes) out.P4(plane);
  }
  for (const WorldPortalLayout& portal : layout.portals) {
    out.U32(Count(portal.points.size()));
    out.P4(portal.plane);
    out.V3(portal.centre);
    out.F32(portal.radius);
    for (const Vec3& p : portal.points) out.V3(p);
  }
  for (const WorldSectionLayout& section : layout.sections) {
    out.U32(section.groupKey);
    out.U32(section.aggregationKey);
    out.V3(section.boundsMin);
    out.V3(section.boundsMax);
    out.U32(Count(section.listedPortals.size()));
    out.U32(Count(section.attachedPortals.size()));
    out.U32(Count(section.occluders.size()));
    out.U32(Count(section.children.size()));
    out.U32(section.contentIndex);
    out.U32(Count(section.planes.size()));
    for (const WorldPlane4& plane : section.planes) out.P4(plane);
    // The lists carry no lengths of their own: they follow in the same order as the four lengths
    // above, which is how a reader tells them apart.
    for (uint32_t p : section.listedPortals) out.U32(p);
    for (uint32_t p : section.attachedPortals) out.U32(p);
    for (uint32_t o : section.occluders) out.U32(o);
    for (uint32_t k : section.children) out.U32(k);
  }
  for (const WorldTreeNodeLayout& node : layout.nodes) {
    out.U32(Count(node.sections.size()));
    out.U32(node.axis);
    out.F32(node.split);
    out.U32(node.lower);
    out.U32(node.upper);
    for (uint32_t s : node.sections) out.U32(s);
  }
  return out.Take();
}

// The summed cross terms give a normal whose length is twice the polygon's area. The unit square
// (0,0,0), (1,0,0), (1,1,0), (0,1,0) sums to (0, 0, 2), hence plane (0, 0, 1, 0), centre (0.5,
// 0.5, 0) and radius about 0.707. Listing the points in reverse turns the normal to -z.
void PortalGeometry(const std::vector<Vec3>& polygon, WorldPlane4& plane, Vec3& centre, float& radius) {
  if (polygon.size() < 3) throw std::invalid_argument("a portal needs at least 3 points");
  Vec3 normal;
  Vec3 sum;
  for (size_t i = 0; i < polygon.size(); ++i) {
    const Vec3& a = polygon[i];
    // The modulo pairs the last point with the first, closing the outline.
    const Vec3& b = polygon[(i + 1) % polygon.size()];
    normal.x += (a.y - b.y) * (a.z + b.z);
    normal.y += (a.z - b.z) * (a.x + b.x);
    normal.z += (a.x - b.x) * (a.y + b.y);
    sum = sum + a;
  }
  const float length = std::sqrt(normal.LengthSquared());
  // Points on one line sum to a zero normal, which cannot be normalised. The negated test also
  // refuses a NaN length, which `length <= 0` would let through.
  if (!(length > 0.0f)) throw std::invalid_argument("a portal polygon without area");
  normal = (1.0f / length) * normal;
  centre = (1.0f / static_cast<float>(polygon.size())) * sum;
  radius = 0.0f;
  for (const Vec3& p : polygon) radius = std::max(radius, std::sqrt((p - centre).LengthSquared()));
  // The distance is normal·centre, which puts the centre on the plane even when the points are not
  // quite coplanar.
  plane = {normal.x, normal.y, normal.z, normal.x * centre.x + normal.y * centre.y + normal.z * centre.z};
}

WorldOccluderLayout OccluderFromBox(const Vec3& lo, const Vec3& hi, float range) {
  WorldOccluderLayout occluder;
  occluder.range = range;
  // The z of 0 is a placeholder; the loop uses only x and y and sets lo.z for corners 0 to 3 and
  // hi.z for 4 to 7.
  const Vec3 face[4] = {{lo.x, lo.y, 0}, {hi.x, lo.y, 0}, {hi.x, hi.y, 0}, {lo.x, hi.y, 0}};
  for (int k = 0; k < 4; ++k) {
    occluder.corners[k] = {face[k].x, face[k].y, lo.z};
    occluder.corners[k + 4] = {face[k].x, face[k].y, hi.z};
  }
  // On the min faces the normal is negative, so the distance is negated too. With lo.x = 2 the
  // plane is (-1, 0, 0, -2), and a point at x = 1 gives -1 + 2 = 1, positive because it lies
  // outside the box.
  occluder.planes = {{
      {0, 0, -1, -lo.z},
      {0, 0, 1, hi.z},
      {0, 1, 0, hi.y},
      {-1, 0, 0, -lo.x},
      {0, -1, 0, -lo.y},
      {1, 0, 0, hi.x},
  }};
  return occluder;
}

// Each section ends up in exactly one node, child sections included. No sections give no nodes,
// not even a root.
std::vector<WorldTreeNodeLayout> BuildMedianTree(const std::vector<WorldSection>& sections,
                                                 uint32_t leafSections) {
  std::vector<WorldTreeNodeLayout> nodes;
  if (sections.empty()) return nodes;
  std::vector<uint32_t> all(sections.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  BuildNode(sections, std::move(all), leafSections, nodes);
  return nodes;
}

WorldFileLayout LayoutWorld(const WorldDescription& world) {
  WorldFileLayout layout;
  StringTable strings;
  for (const WorldMesh& mesh : world.meshes) {
    WorldMeshLayout record;
    record.nameOffset = strings.Add(mesh.name);
    record.tag = mesh.tag;
    for (const std::string& material : mesh.materials)
      record.materialOffsets.push_back(strings.Add(material));
    layout.meshes.push_back(std::move(record));
  }
  for (const WorldInstance& instance : world.instances) {
    WorldInstanceLayout record;
    record.boundsMin = instance.boundsMin;
    record.boundsMax = instance.boundsMax;
    record.position = instance.position;
    record.rotation = {instance.rotation.x, instance.rotation.y, instance.rotation.z, instance.rotation.w};
    record.scale = instance.scale;
    record.drawn = instance.drawn ? 1 : 0;
    record.detailLevel = instance.detailLevel;
    record.namedValue = instance.namedValue;
    record.drawDistance = instance.drawDistance;
    record.nameOffset = strings.Add(instance.prefab);
    layout.instances.push_back(record);
  }
  for (const WorldContent& content : world.contents) {
    WorldContentLayout record;
    if (content.items.size() > 0xFFFF || content.polygons.size() > 0xFFFF ||
        content.instances.size() > 0xFFFF) {
      throw std::invalid_argument("a content holds more than 65,535 records of a kind");
    }
    // Items need a valid mesh to take their parts from. Without items kWorldNone passes, but any
    // other index is still checked.
    if (content.mesh != kWorldNone || !content.items.empty())
      RequireIndex(content.mesh, world.meshes.size(), "mesh");
    record.meshIndex = content.mesh;
    // Shadow-only items first, in their given order, then the others.
    for (int pass = 0; pass < 2; ++pass) {
      for (const WorldItem& item : content.items) {
        // Pass 0 takes the non-zero levels and pass 1 the zeros: levels 0, 2, 0, 1 come out as 2,
        // 1, 0, 0.
        if ((item.shadowLevel != 0) != (pass == 0)) continue;
        record.items.push_back({item.boundsMin, item.boundsMax, item.shadowLevel, item.partIndex});
      }
    }
    for (const auto& polygon : content.polygons) {
      if (polygon.size() > 255) throw std::invalid_argument("a polygon of more than 255 points");
      record.polygons.push_back(polygon);
    }
    for (uint32_t instance : content.instances) RequireIndex(instance, world.instances.size(), "instance");
    record.instanceRefs = content.instances;
    layout.contents.push_back(std::move(record));
  }
  for (const WorldOccluder& occluder : world.occluders) {
    layout.occluders.push_back(OccluderFromBox(occluder.boundsMin, occluder.boundsMax, occluder.range));
  }
  for (const WorldPortal& portal : world.portals) {
    WorldPortalLayout record;
    PortalGeometry(portal.polygon, record.plane, record.centre, record.radius);
    record.points = portal.polygon;
    layout.portals.push_back(std::move(record));
  }
  // The parent of each section, kWorldNone for a top-level one. It serves to catch a second
  // listing here and loops after all sections are read.
  std::vector<uint32_t> parentOf(world.sections.size(), kWorldNone);
  for (uint32_t i = 0; i < world.sections.size(); ++i) {
    const WorldSection& section = world.sections[i];
    if (section.planes.size() > 255 || section.portals.size() > 255 || section.occluders.size() > 255) {
      throw std::invalid_argument("a section of more than 255 planes, portals or occluders");
    }
    if (section.content != kWorldNone) RequireIndex(section.content, world.contents.size(), "content");
    for (uint32_t p : section.portals) RequireIndex(p, world.portals.size(), "portal");
    for (uint32_t p : section.attachedPortals) RequireIndex(p, world.portals.size(), "portal");
    for (uint32_t o : section.occluders) RequireIndex(o, world.occluders.size(), "occluder");
    for (uint32_t k : section.children) {
      RequireIndex(k, world.sections.size(), "child section");
      // Also refuses a section that lists the same child twice.
      if (parentOf[k] != kWorldNone) throw std::invalid_argument("a section listed as a child twice");
      parentOf[k] = i;
    }
    WorldSectionLayout record;
    record.groupKey = section.groupKey;
    record.aggregationKey = section.aggregationKey;
    record.boundsMin = section.boundsMin;
    record.boundsMax = section.boundsMax;
    record.listedPortals = section.portals;
    record.attachedPortals = section.attachedPortals;
    record.occluders = section.occluders;
    record.children = section.children;
    record.contentIndex = section.content;
    for (const WorldPlane& plane : section.planes) {
      record.planes.push_back({plane.normal.x, plane.normal.y, plane.normal.z, plane.distance});
    }
    layout.sections.push_back(std::move(record));
  }
  // Every parent chain must reach a top-level section.
  for (uint32_t i = 0; i < parentOf.size(); ++i) {
    uint32_t at = i;
    // A chain without a loop has no more links than there are sections, so a longer walk has come
    // round again. Two sections that are each other's child go 0, 1, 0, and the walk throws when
    // steps reaches 3.
    for (size_t steps = 0; at != kWorldNone; ++steps) {
      if (steps > parentOf.size()) throw std::invalid_argument("a section is its own ancestor");
      at = parentOf[at];
    }
  }
  layout.nodes = BuildMedianTree(world.sections, world.leafSections);
  layout.strings = strings.Bytes();
  // Comes last because it counts the string table and the tree nodes, both set just above.
  FillWorldCounts(layout);
  return layout;
}

// LayoutWorld's exceptions pass through to the caller, before any byte has been produced.
std::vector<uint8_t> WriteWorld(const WorldDescription& world) {
  return WriteWorldLayout(LayoutWorld(world));
}

}  // namespace qv::tools
