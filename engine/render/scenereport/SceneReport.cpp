/*
 * Takes a snapshot of the active render worlds, the scene objects and the sections around chosen
 * points, and turns it into one or two report lines. RecordSceneBeforePresent overwrites the
 * snapshot on each call, so the report shows the last recorded frame. It copies numbers and names
 * rather than pointers, which lets FormatSceneReport run later without touching the world. The
 * points come from a console variable whose text is parsed again only when it differs from the
 * text last seen. One mutex guards the whole record, and a frame of 0 marks it empty.
 */
#include "engine/render/scenereport/SceneReport.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "engine/core/console/RenderConsoleVars.h"
#include "engine/render/mesh/MeshData.h"
#include "engine/render/prefab/Prefab.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

// The colour of the renderer's run-report lines.
constexpr uint32_t kReportColour = 0xff007f7fu;

CRenderConsoleVarString g_points(
    "Render.Report.Points", "",
    "World points whose render sections the run report shows: \"name@x,y,z\" entries separated by "
    "spaces (world units)");

// What a world's content half places, and how much of it has loaded.
struct WorldContentFigures {
  uint32_t instances = 0;
  uint32_t loadedInstances = 0;
  uint32_t meshes = 0;
  uint32_t loadedMeshes = 0;
};

// A placed prefab or a mesh counts as loaded once its resource finalised (before the data's
// finalise the handles are null).
WorldContentFigures CountContent(const CWorldClientData& data) {
  WorldContentFigures figures;
  // Counts placements, not distinct resources: a prefab placed twice adds 2 here, and 2 to the
  // loaded figure once it is loaded. The mesh views below are counted in the same way.
  figures.instances = data.GetInstanceCount();
  for (uint32_t i = 0; i < figures.instances; ++i) {
    if (GetLoadedPrefab(data.GetInstance(i).prefab) != nullptr) ++figures.loadedInstances;
  }
  figures.meshes = data.GetMeshViewCount();
  for (uint32_t i = 0; i < figures.meshes; ++i) {
    if (GetLoadedMesh(data.GetMeshReference(data.GetMeshView(i)).mesh) != nullptr) ++figures.loadedMeshes;
  }
  return figures;
}

struct WorldFigures {
  uint32_t id = 0;
  uint32_t sections = 0;
  uint32_t portals = 0;
  uint32_t occluders = 0;
  uint32_t treeNodes = 0;
  WorldContentFigures content;
};

// The defaults describe a point outside every section; RecordSceneBeforePresent overwrites them
// when the lookup finds one.
struct PointSection {
  ReportPoint point;
  uint32_t worldId = 0;
  uint32_t section = kNoIndex;  // kNoIndex: outside every section
  bool aggregate = false;
};

struct SceneRecord {
  std::mutex mutex;
  // Doubles as the "has data" mark, so a recording made with frame number 0 would read as empty.
  uint64_t frame = 0;  // 0: nothing recorded yet
  std::vector<WorldFigures> worlds;
  uint32_t aggregates = 0;
  uint32_t objects = 0;
  uint32_t linkedObjects = 0;
  uint32_t links = 0;
  // The points text last parsed (render thread) and its points.
  std::string pointText;
  // Belongs to pointText: the two have to change together, because RefreshPoints looks at the text
  // alone to decide whether to parse.
  std::vector<ReportPoint> points;
  std::vector<PointSection> sections;
};

SceneRecord& Record() {
  static SceneRecord record;
  return record;
}

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Other white space, such as a line break, does not separate entries; it stays in the entry and
// fails its checks.
bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// A finite decimal number of at most kMaxReportCoordinate in size, the whole of `text`.
bool ParseCoordinate(std::string_view text, float* value) {
  // from_chars also reads "inf" and "nan": only decimal digits, signs, a point and an exponent may
  // make a coordinate (a leading '+' from_chars refuses itself).
  if (text.empty()) return false;
  for (char c : text) {
    if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E')) return false;
  }
  float number = 0.0f;
  // from_chars stops at the first character it cannot use, so the end must be the end of the text:
  // "1.5-" passes the filter above but is refused here. A number too large for a float, such as
  // "1e99", comes back as an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (error != std::errc() || end != text.data() + text.size()) return false;
  if (!std::isfinite(number) || std::fabs(number) > kMaxReportCoordinate) return false;
  *value = number;
  return true;
}

// Refuses the entry: "<entry>" followed by why.
bool Refuse(std::string_view entry, std::string_view why, std::string* error) {
  // Assigning first drops whatever the string held before. The result is always false, so a caller
  // can return the call directly.
  error->assign(1, '"');
  error->append(entry);
  error->append("\" ");
  error->append(why);
  return false;
}

bool ParseEntry(std::string_view entry, ReportPoint* point, std::string* error) {
  // Splits at the first '@'. A second one lands in the coordinates, where the character filter
  // refuses it.
  const size_t at = entry.find('@');
  if (at == std::string_view::npos) return Refuse(entry, "is not name@x,y,z", error);
  const std::string_view name = entry.substr(0, at);
  if (name.empty() || name.size() > kMaxReportPointNameLength) {
    return Refuse(entry, "needs a name of 1 to " + std::to_string(kMaxReportPointNameLength) + " characters",
                  error);
  }
  for (char c : name) {
    if (!IsNameCharacter(c)) {
      return Refuse(entry, "has a name with characters other than letters, digits, _ and -", error);
    }
  }
  std::string_view rest = entry.substr(at + 1);
  float coordinates[3] = {};
  for (int i = 0; i < 3; ++i) {
    const size_t comma = rest.find(',');
    const bool last = i == 2;
    // The first two coordinates need a comma after them and the third must have none. "a@1,2"
    // fails at the second, where the comma is missing, and "a@1,2,3,4" at the third, where one is
    // left over.
    if (last != (comma == std::string_view::npos)) return Refuse(entry, "is not name@x,y,z", error);
    // For the last coordinate `comma` is npos, and substr then takes all that is left.
    if (!ParseCoordinate(rest.substr(0, comma), &coordinates[i])) {
      char limit[32];
      std::snprintf(limit, sizeof limit, "%g", static_cast<double>(kMaxReportCoordinate));
      return Refuse(entry, std::string("needs x, y and z as numbers of at most ") + limit + " in size",
                    error);
    }
    if (!last) rest = rest.substr(comma + 1);
  }
  // The point is written only after the name and all three coordinates have passed, so a refused
  // entry leaves it as it was.
  point->name = std::string(name);
  point->position = Vec3{coordinates[0], coordinates[1], coordinates[2]};
  return true;
}

// Render thread: the points of the variable's text, parsed again when it changed.
void RefreshPoints(SceneRecord& record) {
  const char* text = g_points.GetRender();
  const std::string_view current = text != nullptr ? text : "";
  // Runs with the record's mutex held by the caller. In the usual case of an unchanged text this
  // comparison is the whole cost.
  if (current == record.pointText) return;
  // Stored before the parse, so a faulty text is warned about once and not again on each recorded
  // frame.
  record.pointText = std::string(current);
  std::string error;
  // The parser empties the points before it reads anything, so after a failure none of the former
  // text's points linger.
  if (!ParseReportPoints(current, &record.points, &error)) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0,
                                 "[render] Render.Report.Points: %s; no points are reported\n",
                                 error.c_str());
  }
}

// "N thing" or "N things".
std::string Count(uint64_t n, const char* one, const char* many) {
  // Zero takes the plural: "0 links", "1 link", "2 links".
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

void FormatWorld(const WorldFigures& w, std::string* out) {
  char id[32];
  // The id is padded to eight hexadecimal digits: 0x2a prints as "world 0x0000002a: ".
  std::snprintf(id, sizeof id, "world 0x%08" PRIx32 ": ", w.id);
  out->append(id);
  out->append(Count(w.sections, "section", "sections") + ", " + Count(w.portals, "portal", "portals") + ", " +
              Count(w.occluders, "occluder", "occluders") + ", " +
              Count(w.treeNodes, "tree node", "tree nodes") + ", " +
              Count(w.content.instances, "prefab instance", "prefab instances") + " (" +
              std::to_string(w.content.loadedInstances) + " loaded), " +
              Count(w.content.meshes, "section mesh", "section meshes") + " (" +
              std::to_string(w.content.loadedMeshes) + " loaded)");
}

void FormatPoint(const PointSection& p, std::string* out) {
  char text[192];
  // snprintf cuts the text to the buffer, so a long name can shorten the line but not overrun it.
  std::snprintf(text, sizeof text, "%s (%.1f, %.1f, %.1f) ", p.point.name.c_str(),
                static_cast<double>(p.point.position.x), static_cast<double>(p.point.position.y),
                static_cast<double>(p.point.position.z));
  out->append(text);
  // Tested first, since the other fields mean something only when a section was found. An
  // aggregate section is printed without a world, as it has no world data to take an id from.
  if (p.section == kNoIndex) {
    out->append("outside the sections");
  } else if (p.aggregate) {
    std::snprintf(text, sizeof text, "in aggregate section %u", p.section);
    out->append(text);
  } else {
    std::snprintf(text, sizeof text, "in section %u of world 0x%08" PRIx32, p.section, p.worldId);
    out->append(text);
  }
}

}  // namespace

bool ParseReportPoints(std::string_view text, std::vector<ReportPoint>* points, std::string* error) {
  // Cleared up front and filled only at the end, so each failure return leaves the caller with no
  // points instead of the first few.
  points->clear();
  std::vector<ReportPoint> parsed;
  size_t position = 0;
  while (position < text.size()) {
    if (IsSpace(text[position])) {
      ++position;
      continue;
    }
    size_t end = position;
    while (end < text.size() && !IsSpace(text[end])) ++end;
    // Tested before the entry is parsed: one entry too many is reported as such even if it is
    // malformed as well. Trailing spaces never reach this test.
    if (parsed.size() == kMaxReportPoints) {
      *error = "more than " + std::to_string(kMaxReportPoints) + " points";
      return false;
    }
    ReportPoint point;
    if (!ParseEntry(text.substr(position, end - position), &point, error)) return false;
    parsed.push_back(std::move(point));
    // `end` is at a space or at the end of the text, so the next turn either skips the space or
    // leaves the loop.
    position = end;
  }
  *points = std::move(parsed);
  return true;
}

void RecordSceneBeforePresent(uint64_t frame) {
  SceneRecord& record = Record();
  // Held for the whole recording, RefreshPoints included, so a report sees either the former
  // snapshot or the new one and never a mixture.
  std::lock_guard<std::mutex> lock(record.mutex);
  CSceneContext& context = GetSceneContext();
  CRenderWorld& world = context.GetRenderWorld();
  record.frame = frame;
  record.worlds.clear();
  for (uint32_t i = 0; i < world.GetActiveSetCount(); ++i) {
    const CWorldClientData* data = world.GetActiveSetData(i);
    // An active set without data is left out, so the report can name fewer worlds than there are
    // active sets.
    if (data == nullptr) continue;
    WorldFigures figures;
    figures.id = data->GetWorldId();
    figures.sections = data->GetSectionCount();
    figures.portals = data->GetPortalCount();
    figures.occluders = data->GetOccluderCount();
    figures.treeNodes = data->GetTreeNodeCount();
    figures.content = CountContent(*data);
    record.worlds.push_back(figures);
  }
  record.aggregates = world.GetAggregateCount();
  record.links = world.GetLinkNodesInUse();
  CSceneObjectRing& ring = context.GetObjectRing();
  record.objects = ring.GetCount();
  // Reset here because the walk below only adds to it; without this the figure would grow from
  // frame to frame.
  record.linkedObjects = 0;
  ring.ForEach([&record](CSceneObject& object) {
    // Adds one for an object with a link, however many it has, whereas `links` above holds the
    // number of link nodes in use.
    if (object.sectionLinks != kNoIndex) ++record.linkedObjects;
  });
  // Comes before the lookups so that a changed text takes effect in this same frame.
  RefreshPoints(record);
  record.sections.clear();
  for (const ReportPoint& point : record.points) {
    PointSection found;
    found.point = point;
    const SectionRef section = world.FindSection(point.position);
    if (section.IsValid()) {
      found.section = section.index;
      // A valid section without world data is an aggregate one. Its world id stays 0 and is not
      // printed.
      found.aggregate = section.data == nullptr;
      found.worldId = section.data != nullptr ? section.data->GetWorldId() : 0;
    }
    record.sections.push_back(found);
  }
}

std::vector<std::string> FormatSceneReport() {
  SceneRecord& record = Record();
  std::lock_guard<std::mutex> lock(record.mutex);
  std::vector<std::string> lines;
  if (record.frame == 0) return lines;
  char text[256];
  std::snprintf(text, sizeof text, "[render] render world at frame %" PRIu64 ": ", record.frame);
  std::string line = text;
  line += Count(record.worlds.size(), "world", "worlds") + " active";
  for (size_t i = 0; i < record.worlds.size(); ++i) {
    // The first world opens the bracket, later ones follow a semicolon and the last closes it.
    // With no worlds the loop does not run and the line reads "0 worlds active, " without
    // brackets.
    line += i == 0 ? " (" : "; ";
    FormatWorld(record.worlds[i], &line);
    if (i + 1 == record.worlds.size()) line += ")";
  }
  line += ", " + Count(record.aggregates, "aggregate", "aggregates") + "; " +
          Count(record.objects, "scene object", "scene objects") + ", " +
          std::to_string(record.linkedObjects) + " linked into sections by " +
          Count(record.links, "link", "links");
  lines.push_back(line);
  // The second line appears only when points were looked up, so the result holds none, one or two
  // lines.
  if (record.sections.empty()) return lines;
  std::snprintf(text, sizeof text, "[render] sections at frame %" PRIu64 ":", record.frame);
  line = text;
  for (size_t i = 0; i < record.sections.size(); ++i) {
    line += i == 0 ? " " : "; ";
    FormatPoint(record.sections[i], &line);
  }
  lines.push_back(line);
  return lines;
}

void ReportScene() {
  // The lines are copies made under the lock, which is free again while they print.
  // ClearSceneReport can therefore lock it afterwards, and a second call without a new recording
  // prints nothing.
  for (const std::string& line : FormatSceneReport()) {
    GetConsoleRepository().Print(kReportColour, 0, "%s\n", line.c_str());
  }
  ClearSceneReport();
}

void ClearSceneReport() {
  SceneRecord& record = Record();
  std::lock_guard<std::mutex> lock(record.mutex);
  // This alone makes the report empty; the rest drops figures that no longer apply. The parsed
  // points must stay along with their text: if they were cleared, RefreshPoints would find the
  // text unchanged and leave them missing.
  record.frame = 0;
  record.worlds.clear();
  record.sections.clear();
  record.aggregates = 0;
  record.objects = 0;
  record.linkedObjects = 0;
  record.links = 0;
  // The parsed text stays: it still stands for the variable's value.
}

}  // namespace qv
