/*
 * Turns the text description into volume database content in one pass over its lines, then into
 * bytes through WriteVolumeDb. Each directive appends to shared flat arrays of planes, face counts
 * and vertices, and shapes keep only their starting positions in them, so the order of appending
 * matters. A convex shape stays open across several lines and is finished by the next directive of
 * another kind or by the end of the text. What depends on the whole text, such as record names,
 * the version and the size limits, is settled after the last line.
 */
#include "tools/volume/VolumeDbDescription.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <tuple>

#include "engine/core/string/NameHash.h"
#include "engine/world/volume/VolumeGeometry.h"
#include "tools/common/DescriptionWords.h"
#include "tools/propdb/PropDbWriter.h"

namespace qv::tools {

namespace {

// The six faces of a box, each as two triangles, beside its inward planes in the order +x, +y, +z
// (through the min corner) then -x, -y, -z (through the max corner).
void AddBoxShape(const Vec3& a, const Vec3& b, VolumeDbContent& out) {
  // Sorting each axis lets the caller give any two opposite corners.
  const std::array<float, 3> lo = {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)};
  const std::array<float, 3> hi = {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)};
  // The array sizes before anything is appended are where this shape's planes, face counts and
  // vertices will start.
  VolumeDbShape shape{{lo[0], lo[1], lo[2]},
                      {hi[0], hi[1], hi[2]},
                      static_cast<uint32_t>(out.planes.size()),
                      6,
                      static_cast<uint32_t>(out.faceVertexCounts.size()),
                      static_cast<uint32_t>(out.vertices.size())};
  for (int side = 0; side < 2; ++side) {
    for (int axis = 0; axis < 3; ++axis) {
      std::array<float, 3> normal = {0, 0, 0};
      normal[axis] = side == 0 ? 1.0f : -1.0f;
      // A point is inside when n.p - D > 0. For a box from x = 2 to x = 5 the planes are (+1, D =
      // 2) and (-1, D = -5); x = 3 gives 1 and 2, both above 0.
      out.planes.push_back({{normal[0], normal[1], normal[2]}, side == 0 ? lo[axis] : -hi[axis]});
      // The other two axes in cyclic order: axis 1 gives u = 2 and v = 0.
      const int u = (axis + 1) % 3;
      const int v = (axis + 2) % 3;
      std::array<Vec3, 4> quad;
      const float uv[4][2] = {{lo[u], lo[v]}, {hi[u], lo[v]}, {hi[u], hi[v]}, {lo[u], hi[v]}};
      for (int corner = 0; corner < 4; ++corner) {
        std::array<float, 3> p{};
        p[axis] = side == 0 ? lo[axis] : hi[axis];
        p[u] = uv[corner][0];
        p[v] = uv[corner][1];
        quad[corner] = {p[0], p[1], p[2]};
      }
      // Two triangles sharing the diagonal from corner 0 to corner 2, written out in full, hence
      // six vertices for a four-cornered face.
      for (int corner : {0, 1, 2, 0, 2, 3}) out.vertices.push_back(quad[corner]);
      out.faceVertexCounts.push_back(6);
    }
  }
  out.shapes.push_back(shape);
}

// The word count is tested first, so the indexing stays in range. A false return may leave the
// earlier components of `out` already set.
bool ParseVec3(const std::vector<std::string>& w, size_t at, Vec3& out) {
  return w.size() >= at + 3 && ParseFloat(w[at], out.x) && ParseFloat(w[at + 1], out.y) &&
         ParseFloat(w[at + 2], out.z);
}

// "NAME=V1,V2,..." into floats; false when the word is not that option or a value is bad.
bool ParseFloatList(const std::string& word, const std::string& name, float* values, size_t count) {
  // Searching backwards from position 0 can match only at the start of the word.
  if (word.rfind(name + "=", 0) != 0) return false;
  const std::vector<std::string> parts = SplitWords([&] {
    std::string list = word.substr(name.size() + 1);
    std::replace(list.begin(), list.end(), ',', ' ');
    return list;
  }());
  // The commas are counted as well as the parts, so that "1,2,3,4," is refused for four values: it
  // has four commas where three are due.
  if (parts.size() != count || std::count(word.begin(), word.end(), ',') != static_cast<long>(count - 1))
    return false;
  for (size_t i = 0; i < count; ++i) {
    if (!ParseFloat(parts[i], values[i])) return false;
  }
  return true;
}

// Good for one Parse: the members gather the description's state and are not reset, and content_
// is moved out at the end.
class DescriptionParser {
 public:
  // Stops at the first bad line. `out` is written only on success, so a failure leaves the
  // caller's content as it was.
  bool Parse(std::string_view text, VolumeDbContent& out, std::string& error) {
    for (const std::vector<std::string>& words : SplitDescriptionLines(text)) {
      // Counted before empty lines are skipped, so that messages give the line's place in the
      // text.
      ++line_;
      if (words.empty()) continue;
      std::string why;
      if (!Directive(words, why)) return Fail(error, line_, why);
    }
    // A convex shape on the last lines has no later directive to close it.
    if (std::string why; !CloseConvex(why)) {
      error = why;
      return false;
    }
    // Checked at the end because a version line may come after the volumes. volumeLines_ grows
    // with content_.volumes, so front() exists here.
    if (content_.version != kVolumeDbVersionWithVolumes && !content_.volumes.empty())
      return Fail(error, volumeLines_.front(),
                  "version " + std::to_string(content_.version) + " files store no volumes");

    // Names are looked up only now, so a record line may follow the volume that uses it. A volume
    // without a record name keeps its default index.
    for (size_t i = 0; i < volumeRecords_.size(); ++i) {
      if (volumeRecords_[i].empty()) continue;
      const auto index = props_.RecordIndex(ComputeNameHash(kVolumeDbRecordCategory),
                                            ComputeNameHash(volumeRecords_[i].c_str()));
      if (!index) return Fail(error, volumeLines_[i], "no record \"" + volumeRecords_[i] + "\" in VolumeDB");
      content_.volumes[i].recordIndex = *index;
    }
    // The database's own set: the volumes given before any set line.
    if (ownSetVolumes_ > 0)
      content_.setEntries.insert(content_.setEntries.begin(), {content_.databaseId, ownSetVolumes_, 0});
    // This runs after the database's own set has been inserted, so that entry counts towards the
    // limit on sets.
    for (const auto& [what, count, limit] :
         {std::tuple{"shapes", content_.shapes.size(), kVolumeDbMaxIndexedCount},
          std::tuple{"volumes", content_.volumes.size(), kVolumeDbMaxIndexedCount},
          std::tuple{"sets", content_.setEntries.size(), kVolumeDbMaxIndexedCount},
          std::tuple{"planes", content_.planes.size(), kVolumeDbMaxGeometryCount},
          std::tuple{"vertices", content_.vertices.size(), kVolumeDbMaxGeometryCount}}) {
      if (count > limit) {
        error = std::string("more than ") + std::to_string(limit) + " " + what;
        return false;
      }
    }
    // Left empty when no record was given, which WriteVolumeDb takes as no property database and
    // shows in the header.
    if (hasRecords_) content_.propertyDatabase = props_.Build();
    out = std::move(content_);
    return true;
  }

 private:
  static bool Fail(std::string& error, int line, const std::string& why) {
    error = "line " + std::to_string(line) + ": " + why;
    return false;
  }

  bool Directive(const std::vector<std::string>& w, std::string& why) {
    const std::string& verb = w[0];
    // Any other directive ends the open convex shape before it is handled. That puts the shape
    // into content_.shapes before another shape takes an index or a volume refers to it.
    if (verb != "plane" && verb != "face" && !CloseConvex(why)) return false;
    if (verb == "version") return Number(w, content_.version, "usage: version N", why);
    if (verb == "database") return Number(w, content_.databaseId, "usage: database ID", why);
    if (verb == "type") return Type(w, why);
    if (verb == "box") return Box(w, why);
    if (verb == "convex") return Convex(w, why);
    if (verb == "plane") return ConvexPlane(w, why);
    if (verb == "face") return ConvexFace(w, why);
    if (verb == "set") return Set(w, why);
    if (verb == "volume") return Volume(w, why);
    if (verb == "record") return Record(w, why);
    why = "unknown directive \"" + verb + "\"";
    return false;
  }

  // Serves every directive of the form "verb N". Given twice, version and database keep the later
  // number.
  static bool Number(const std::vector<std::string>& w, uint32_t& out, const char* usage, std::string& why) {
    if (w.size() == 2 && ParseInteger(w[1], out)) return true;
    why = usage;
    return false;
  }

  bool Type(const std::vector<std::string>& w, std::string& why) {
    VolumeDbTypeEntry type{0, kDefaultVolumeTypeFlags, w.size() >= 2 ? w[1] : ""};
    // ParseInteger writes over the default flags, which stay when the third word is absent.
    if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && !ParseInteger(w[2], type.flags))) {
      why = "usage: type NAME [FLAGS]";
      return false;
    }
    // WriteVolumeDb would cut a longer name, while the id below is the hash of the whole name; the
    // two would no longer match.
    if (type.name.size() > kVolumeDbTypeNameSize) {
      why = "the type name \"" + type.name + "\" is longer than 32 bytes";
      return false;
    }
    if (typeIndex_.count(type.name) != 0) {
      why = "type \"" + type.name + "\" given twice";
      return false;
    }
    if (content_.types.size() == kVolumeDbMaxTypes) {
      why = "more than 63 types";
      return false;
    }
    type.id = ComputeNameHash(type.name.c_str());
    // The index is the list's size before the append: the first type gets 0. Volumes store this
    // index, not the type's id.
    typeIndex_[type.name] = static_cast<uint32_t>(content_.types.size());
    content_.types.push_back(std::move(type));
    return true;
  }

  // Reserves the index the next appended shape will have, so the caller must append exactly that
  // shape before another is named. Box does so at once; for a convex shape CloseConvex does it
  // later, and Directive makes sure that it comes before the next name.
  bool NameShape(const std::string& name, std::string& why) {
    if (shapeIndex_.count(name) != 0) {
      why = "shape \"" + name + "\" given twice";
      return false;
    }
    shapeIndex_[name] = static_cast<uint32_t>(content_.shapes.size());
    return true;
  }

  bool Box(const std::vector<std::string>& w, std::string& why) {
    Vec3 a;
    Vec3 b;
    if (w.size() != 8 || !ParseVec3(w, 2, a) || !ParseVec3(w, 5, b)) {
      why = "usage: box SHAPE MINX MINY MINZ MAXX MAXY MAXZ";
      return false;
    }
    if (!NameShape(w[1], why)) return false;
    AddBoxShape(a, b, content_);
    return true;
  }

  bool Convex(const std::vector<std::string>& w, std::string& why) {
    if (w.size() != 2) {
      why = "usage: convex SHAPE";
      return false;
    }
    if (!NameShape(w[1], why)) return false;
    // Starts with no planes and empty bounds. The three starting positions are fixed now, and the
    // plane and face lines that follow append from there.
    convex_ = VolumeDbShape{{},
                            {},
                            static_cast<uint32_t>(content_.planes.size()),
                            0,
                            static_cast<uint32_t>(content_.faceVertexCounts.size()),
                            static_cast<uint32_t>(content_.vertices.size())};
    convexLine_ = line_;
    convexName_ = w[1];
    return true;
  }

  // Takes a plane without looking at the faces before it. Two plane lines in a row are caught
  // later, by ConvexFace or CloseConvex.
  bool ConvexPlane(const std::vector<std::string>& w, std::string& why) {
    Plane plane;
    if (!convex_ || w.size() != 5 || !ParseVec3(w, 1, plane.normal) || !ParseFloat(w[4], plane.d)) {
      why = convex_ ? "usage: plane NX NY NZ D" : "a plane line belongs to a convex shape";
      return false;
    }
    content_.planes.push_back(plane);
    ++convex_->planeCount;
    return true;
  }

  // Keeps planes and faces paired by position. After the second plane line one face is stored, and
  // 1 + 1 equals 2, so a face is accepted; another face straight after gives 2 + 1 against 2 and
  // is refused.
  bool ConvexFace(const std::vector<std::string>& w, std::string& why) {
    // The shape's faces so far must be one short of its planes.
    if (!convex_ || content_.faceVertexCounts.size() - convex_->firstFaceCount + 1 != convex_->planeCount) {
      why = "each face line follows its plane line within a convex shape";
      return false;
    }
    // The verb and three vertices make 10 words, the least allowed; each further vertex adds
    // three.
    if ((w.size() - 1) % 3 != 0 || w.size() < 10) {
      why = "usage: face X Y Z X Y Z X Y Z ... (at least three vertices)";
      return false;
    }
    for (size_t at = 1; at < w.size(); at += 3) {
      Vec3 vertex;
      if (!ParseVec3(w, at, vertex)) {
        why = "a vertex coordinate is not a finite number";
        return false;
      }
      // Vertices stored before a bad one need no undoing, because the failure ends the parse and
      // content_ is never handed out.
      content_.vertices.push_back(vertex);
    }
    content_.faceVertexCounts.push_back(static_cast<uint32_t>((w.size() - 1) / 3));
    return true;
  }

  // Ends the convex shape being given, if any: each plane has its face, the bounds hold them all.
  bool CloseConvex(std::string& why) {
    if (!convex_) return true;
    // Copied and cleared first, so that the shape is appended once: the next directive calls this
    // again and must find nothing open.
    VolumeDbShape shape = *convex_;
    convex_.reset();
    const size_t faces = content_.faceVertexCounts.size() - shape.firstFaceCount;
    if (shape.planeCount == 0 || faces != shape.planeCount) {
      why = "convex shape \"" + convexName_ + "\" (line " + std::to_string(convexLine_) +
            ") needs at least one plane, each with its face";
      return false;
    }
    // The checks above ensure at least one face, and a face has at least three vertices, so this
    // first vertex exists. Starting from it rather than from zero keeps the origin out of the
    // bounds.
    shape.boundsMin = shape.boundsMax = content_.vertices[shape.firstVertex];
    // Only this shape has added vertices since firstVertex, so its own run reaches to the end of
    // the list.
    for (size_t i = shape.firstVertex; i < content_.vertices.size(); ++i) {
      const Vec3& v = content_.vertices[i];
      shape.boundsMin = {std::min(shape.boundsMin.x, v.x), std::min(shape.boundsMin.y, v.y),
                         std::min(shape.boundsMin.z, v.z)};
      shape.boundsMax = {std::max(shape.boundsMax.x, v.x), std::max(shape.boundsMax.y, v.y),
                         std::max(shape.boundsMax.z, v.z)};
    }
    content_.shapes.push_back(shape);
    return true;
  }

  bool Set(const std::vector<std::string>& w, std::string& why) {
    uint32_t id = 0;
    if (!Number(w, id, "usage: set ID", why)) return false;
    // The set starts at the next volume to come, and Volume raises the count. A set line with no
    // volumes after it stays as an entry of 0 volumes.
    content_.setEntries.push_back({id, 0, static_cast<uint32_t>(content_.volumes.size())});
    return true;
  }

  bool Volume(const std::vector<std::string>& w, std::string& why) {
    VolumeDbVolume volume;
    if (w.size() < 6 || !ParseVec3(w, 3, volume.position)) {
      why = "usage: volume TYPE SHAPE X Y Z [rot=QX,QY,QZ,QW] [scale=S] [link=N] [record=NAME]";
      return false;
    }
    // Types and shapes are found among those already given, so their lines must come before the
    // volume's.
    const auto type = typeIndex_.find(w[1]);
    const auto shape = shapeIndex_.find(w[2]);
    if (type == typeIndex_.end() || shape == shapeIndex_.end()) {
      why = type == typeIndex_.end() ? "no type \"" + w[1] + "\"" : "no shape \"" + w[2] + "\"";
      return false;
    }
    volume.typeIndex = type->second;
    volume.shapeIndex = shape->second;
    std::string record;
    // Options may come in any order after the six fixed words; when one is repeated, the last one
    // holds.
    for (size_t i = 6; i < w.size(); ++i) {
      const std::string& o = w[i];
      float r[4];
      bool ok = true;
      if (o.rfind("rot=", 0) == 0) {
        // Any length turns as the unit quaternion; one of no length is no turn.
        ok = ParseFloatList(o, "rot", r, 4);
        volume.rotation = {r[0], r[1], r[2], r[3]};
        ok = ok && IsUsableRotation(volume.rotation);
      } else if (o.rfind("scale=", 0) == 0) {
        // The engine refuses a volume scaled by 0 or less: it would have no inside.
        ok = ParseFloatList(o, "scale", &volume.scale, 1) && volume.scale > 0.0f;
      } else if (o.rfind("link=", 0) == 0) {
        ok = ParseInteger(o.substr(5), volume.linkNumber);
      } else if (o.rfind("record=", 0) == 0) {
        record = o.substr(7);
        ok = !record.empty();
      } else {
        ok = false;
      }
      if (!ok) {
        why = "bad volume option \"" + o + "\"";
        return false;
      }
    }
    // The three lists grow together, so that Parse can match a volume with its record name and
    // line by index.
    content_.volumes.push_back(volume);
    volumeRecords_.push_back(record);
    volumeLines_.push_back(line_);
    // Volumes before any set line are the first in the list, so one count is enough to describe
    // them. Two volumes, "set 7" and one more volume end as the entries {database id, 2, 0} and
    // {7, 1, 2}.
    if (content_.setEntries.empty()) {
      ++ownSetVolumes_;
    } else {
      ++content_.setEntries.back().volumeCount;
    }
    return true;
  }

  // The verb, the name and up to five values make at most 7 words, which keeps i - 2 below within
  // the array. Values not given stay 0.
  bool Record(const std::vector<std::string>& w, std::string& why) {
    std::array<uint32_t, 5> values{};
    if (w.size() < 2 || w.size() > 7) {
      why = "usage: record NAME [V1 .. V5]";
      return false;
    }
    for (size_t i = 2; i < w.size(); ++i) {
      if (!ParseRecordValue(w[i], values[i - 2])) {
        why = "bad record value \"" + w[i] + "\"";
        return false;
      }
    }
    if (!props_.AddRecord(kVolumeDbRecordCategory, w[1], MakePropRecordValue(values))) {
      why = props_.Error();
      return false;
    }
    hasRecords_ = true;
    return true;
  }

  VolumeDbContent content_;
  int line_ = 0;
  std::map<std::string, uint32_t> typeIndex_;
  std::map<std::string, uint32_t> shapeIndex_;
  std::optional<VolumeDbShape> convex_;  // the convex shape being given
  int convexLine_ = 0;
  std::string convexName_;
  uint32_t ownSetVolumes_ = 0;
  std::vector<std::string> volumeRecords_;  // beside each volume: its record name, or ""
  // The line of each volume, for errors that are found only after all lines are read.
  std::vector<int> volumeLines_;
  PropDbWriter props_;
  bool hasRecords_ = false;
};

}  // namespace

bool BuildVolumeDbContent(std::string_view text, VolumeDbContent& out, std::string& error) {
  DescriptionParser parser;
  return parser.Parse(text, out, error);
}

// `out` is replaced only once the whole description has been accepted.
bool BuildVolumeDb(std::string_view text, const DescribedFileLoader& /*loadFile*/, std::vector<uint8_t>& out,
                   std::string& error) {
  VolumeDbContent content;
  if (!BuildVolumeDbContent(text, content, error)) return false;
  out = WriteVolumeDb(content);
  return true;
}

}  // namespace qv::tools
