/*
 * Parses the description line by line into world models and hands them over only when the whole
 * text is valid. ParseWorldGeoDescription strips comments and splits words, Model checks one line
 * and fills one model, and the first failure stops the parse and leaves out as it was.
 */
#include "tools/worldgeo/WorldGeoDescription.h"

#include <set>
#include <vector>

#include "tools/common/DescriptionWords.h"

namespace qv::tools {

namespace {

constexpr uint32_t kStaticElement = 0x1;

bool Model(const std::vector<std::string>& words, WorldModelDesc& model, std::string& why) {
  const std::string& kind = words[0];
  if (kind != "box" && kind != "ramp") {
    why = "unknown model kind \"" + kind + "\" (box or ramp)";
    return false;
  }
  // Only the third word is tested for "static", so a name may itself be that word. A line
  // therefore has 8 words, or 9 with the marker.
  size_t at = 2;
  const bool isStatic = words.size() > at && words[at] == "static";
  if (isStatic) ++at;
  if (words.size() < 2 || words.size() != at + 6) {
    why = kind + " needs NAME [static] X0 Y0 Z0 X1 Y1 Z1";
    return false;
  }
  float c[6] = {};
  for (size_t i = 0; i < 6; ++i) {
    if (!ParseFloat(words[at + i], c[i])) {
      why = "\"" + words[at + i] + "\" is not a finite number";
      return false;
    }
  }
  const Vec3 lo{c[0], c[1], c[2]};
  const Vec3 hi{c[3], c[4], c[5]};
  // Equal coordinates fail too, so a box or ramp with no thickness never reaches the polygon
  // builders, where some faces would have no normal.
  if (!(lo.x < hi.x && lo.y < hi.y && lo.z < hi.z)) {
    why = "the first corner must be below the second on every axis";
    return false;
  }
  model.name = words[1];
  model.flags = isStatic ? kStaticElement : 0;
  model.polygons = kind == "box" ? BoxPolygons(lo, hi) : RampPolygons(lo, hi);
  const Vec3 half{(hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f};
  model.shape = BoxShape(half);
  model.shapeTransform = RigidTransform(Vec3{lo.x + half.x, lo.y + half.y, lo.z + half.z}, Quaternion{});
  return true;
}

}  // namespace

bool ParseWorldGeoDescription(std::string_view text, WorldPhysicsDesc& out, std::string& error) {
  WorldPhysicsDesc desc;
  std::set<std::string> names;
  int line = 0;
  size_t start = 0;
  // start passes text.size() after the last piece, which ends the loop. Text ending in a newline
  // gets one more pass over an empty piece, which is skipped.
  while (start <= text.size()) {
    ++line;
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view content = text.substr(start, end - start);
    start = end + 1;
    if (const size_t hash = content.find('#'); hash != std::string_view::npos) content = content.substr(0, hash);
    const std::vector<std::string> words = SplitWords(content);
    if (words.empty()) continue;
    WorldModelDesc model;
    std::string why;
    if (!Model(words, model, why)) {
      error = "line " + std::to_string(line) + ": " + why;
      return false;
    }
    if (!names.insert(model.name).second) {
      error = "line " + std::to_string(line) + ": a second model named \"" + model.name + "\"";
      return false;
    }
    desc.models.push_back(std::move(model));
  }
  if (desc.models.empty()) {
    error = "the description has no world model";
    return false;
  }
  out = std::move(desc);
  return true;
}

}  // namespace qv::tools
