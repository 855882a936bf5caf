// Volume database descriptions: box geometry that the engine's inside test agrees with, the
// description's mistakes reported by line, and qv-volume then qv-dump as a user runs them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "tests/core/platform/PlatformTestSupport.h"
#include "tests/tools/ToolProcess.h"
#include "tests/tools/dump/MiniJson.h"
#include "tools/volume/VolumeDbDescription.h"

namespace qv::test {
namespace {

// Inside a shape: n.p - d > 0 for each of its planes.
bool Inside(const tools::VolumeDbContent& c, const VolumeDbShape& shape, const Vec3& p) {
  // The planes of all shapes share one list, and a shape owns the run of planeCount entries from
  // firstPlane. A point on a plane has distance 0 and counts as outside; a shape with no planes
  // would contain every point.
  for (uint32_t i = 0; i < shape.planeCount; ++i) {
    if (c.planes[shape.firstPlane + i].DistanceTo(p) <= 0.0f) return false;
  }
  return true;
}

// Checks the box twice over: its planes by probing points on both sides, and its faces by
// measuring their vertices against the planes. After the swap on x the box spans 1 to 3, -1 to 1
// and -2 to 2.
TEST(VolumeDescriptionTest, BoxHasSixInwardPlanesEachWithAFaceOnIt) {
  tools::VolumeDbContent c;
  std::string error;
  // The corners are given swapped on x: the box is the same.
  ASSERT_TRUE(tools::BuildVolumeDbContent("box b 3 -1 -2 1 1 2\n", c, error)) << error;
  ASSERT_EQ(c.shapes.size(), 1u);
  const VolumeDbShape& box = c.shapes[0];
  EXPECT_EQ(box.planeCount, 6u);
  EXPECT_EQ(box.boundsMin.x, 1.0f);
  EXPECT_EQ(box.boundsMax.x, 3.0f);
  EXPECT_TRUE(Inside(c, box, {2, 0, 0}));
  // This point is 0.1 away from three faces at once, so a plane set slightly too far in would shut
  // it out.
  EXPECT_TRUE(Inside(c, box, {2.9f, 0.9f, -1.9f}));
  // Six probes lie 0.1 beyond one face each, so a single missing plane lets one of them in. The
  // last, at x = 1, lies exactly on a face and must be outside as well.
  for (const Vec3& outside : {Vec3{0.9f, 0, 0}, Vec3{3.1f, 0, 0}, Vec3{2, 1.1f, 0}, Vec3{2, -1.1f, 0},
                              Vec3{2, 0, 2.1f}, Vec3{2, 0, -2.1f}, Vec3{1, 0, 0}}) {
    EXPECT_FALSE(Inside(c, box, outside)) << outside.x << " " << outside.y << " " << outside.z;
  }
  // One face per plane, two triangles each, every vertex on its own plane.
  ASSERT_EQ(c.faceVertexCounts, (std::vector<uint32_t>(6, 6)));
  // Vertices are stored face after face, six to each, so face 2 starts at vertex 12. The face
  // number serves as the plane number because the only shape here starts at plane 0.
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t v = 0; v < 6; ++v) {
      EXPECT_EQ(c.planes[face].DistanceTo(c.vertices[face * 6 + v]), 0.0f) << face << " " << v;
    }
  }
}

TEST(VolumeDescriptionTest, MistakesAreReportedWithTheirLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"type A\nvolume B x 0 0 0\n", "line 2: no type \"B\""},
      {"type A\nvolume A x 0 0 0\n", "line 2: no shape \"x\""},
      {"type A\ntype A\n", "line 2: type \"A\" given twice"},
      {"type ThisNameIsLongerThanThirtyTwoBytes\n", "line 1: the type name"},
      {"box a 0 0 0 1 1 1\nbox a 0 0 0 1 1 1\n", "line 2: shape \"a\" given twice"},
      {"plane 1 0 0 0\n", "line 1: a plane line belongs to a convex shape"},
      {"convex c\nface 0 0 0 1 0 0 0 1 0\n", "line 2: each face line follows its plane line"},
      {"convex c\nplane 1 0 0 0\nface 0 0 0 1 0 0\n", "line 3: usage: face"},
      {"convex c\nplane 1 0 0 0\ntype A\n", "line 3: convex shape \"c\" (line 1) needs at least one plane"},
      {"convex c\nplane 1 0 0 0\n", "convex shape \"c\" (line 1) needs"},
      {"type A\nbox a 0 0 0 1 1 1\nvolume A a 0 0 0 record=Gone\n", "line 3: no record \"Gone\" in VolumeDB"},
      {"type A\nbox a 0 0 0 1 1 1\nvolume A a 0 0 0 rot=0,0,1\n", "line 3: bad volume option \"rot=0,0,1\""},
      {"type A\nbox a 0 0 0 1 1 1\nvolume A a 0 0 nan\n", "line 3: usage: volume"},
      {"type A\nbox a 0 0 0 1 1 1\nvolume A a 0 0 0 scale=0\n", "line 3: bad volume option \"scale=0\""},
      {"type A\nbox a 0 0 0 1 1 1\nvolume A a 0 0 0 scale=-1\n", "line 3: bad volume option \"scale=-1\""},
      {"type A\nbox a 0 0 0 1 1 1\nvolume A a 0 0 0 rot=0,0,0,0\n", "line 3: bad volume option \"rot=0,0,0,0\""},
      {"version 7\ntype A\nbox a 0 0 0 1 1 1\nvolume A a 0 0 0\n",
       "line 4: version 7 files store no volumes"},
      {"record R 1 2 3 4 5 6\n", "line 1: usage: record"},
      {"shape x\n", "line 1: unknown directive \"shape\""},
  };
  for (const auto& test : cases) {
    tools::VolumeDbContent c;
    std::string error;
    EXPECT_FALSE(tools::BuildVolumeDbContent(test.text, c, error)) << test.text;
    // rfind from position 0 finds the text only at the very start, so a row may give just the
    // beginning of a message.
    EXPECT_EQ(error.rfind(test.error, 0), 0u) << test.text << "\n" << error;
  }
  std::string types;
  for (int i = 0; i < 64; ++i) types += "type T" + std::to_string(i) + "\n";
  tools::VolumeDbContent c;
  std::string error;
  EXPECT_FALSE(tools::BuildVolumeDbContent(types, c, error));
  EXPECT_EQ(error, "line 64: more than 63 types");
}

TEST(VolumeDescriptionTest, ToolOutputIsShownByTheDumpAndARefusedFileGivesItsReason) {
  TempTestFolder folder;
  // The first volume comes before any set line and so goes into the set of database 5; the set
  // line moves the second one to 77. Only the first volume has a link and a record.
  folder.WriteFile("world.txt",
                   "database 5\n"
                   "type Water 1\n"
                   "box pool 0 0 0 4 1 4\n"
                   "record Deep 2\n"
                   "volume Water pool 1 0 1 link=3 record=Deep  # in the database's own set\n"
                   "set 77\n"
                   "volume Water pool 9 0 9\n");
  ToolRun run = RunTool(QV_VOLUME_TOOL, {folder.Native("world.txt"), folder.Native("world.volm")}, folder);
  ASSERT_EQ(run.exitCode, 0) << run.err;

  run = RunTool(QV_DUMP_TOOL, {folder.Native("world.volm")}, folder);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::optional<JsonValue> json = JsonReader::Parse(run.out);
  ASSERT_TRUE(json.has_value()) << run.out;
  const JsonValue& dump = *json;
  EXPECT_EQ(dump.Keys().front(), "format");
  EXPECT_EQ(dump["format"].text, "volume database");
  EXPECT_EQ(dump["databaseId"].number, 5);
  EXPECT_EQ(dump["types"][0]["name"].text, "Water");
  // The description gives no id for the type; it is the hash of the name.
  EXPECT_EQ(dump["types"][0]["id"].number, ComputeNameHash("Water"));
  EXPECT_EQ(dump["types"][0]["flags"].number, 1);
  // Shape bounds stay in the shape's own space: the largest z is 4 as in the box line, not 5 as it
  // would be if the volume's z position of 1 were added.
  EXPECT_EQ(dump["shapes"][0]["boundsMax"][2].number, 4);
  EXPECT_EQ(dump["volumes"][0]["linkNumber"].number, 3);
  EXPECT_EQ(dump["volumes"][1]["position"][0].number, 9);
  EXPECT_EQ(dump["setEntries"][0]["databaseId"].number, 5);
  EXPECT_EQ(dump["setEntries"][1]["databaseId"].number, 77);
  // A set entry points to its volumes by index, and since set 5 holds one volume, set 77 starts at
  // 1.
  EXPECT_EQ(dump["setEntries"][1]["firstVolume"].number, 1);
  EXPECT_EQ(dump["highestLinkNumber"].number, 3);
  // The record Deep is filed in a category named VolumeDB, the name that the error for an unknown
  // record also mentions.
  EXPECT_EQ(dump["propertyDatabase"]["categories"][0]["nameHash"].number, ComputeNameHash("VolumeDB"));

  std::string refused = folder.ReadFile("world.volm");
  // Only the low byte of the version, right behind the four-byte tag, is changed. The rest stays
  // as the tool wrote it, so the refusal can come from the version alone.
  refused[4] = 5;  // version 5
  folder.WriteFile("old.volm", refused);
  run = RunTool(QV_DUMP_TOOL, {folder.Native("old.volm")}, folder);
  EXPECT_EQ(run.exitCode, 1);
  // Nothing may reach the standard output for a refused file, not even the start of a JSON object.
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("volume database: version 5 is below 6"), std::string::npos) << run.err;

  folder.WriteFile("bad.txt", "type Water\nvolume Water nowhere 0 0 0\n");
  run = RunTool(QV_VOLUME_TOOL, {folder.Native("bad.txt"), folder.Native("bad.volm")}, folder);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("line 2: no shape \"nowhere\""), std::string::npos) << run.err;
}

}  // namespace
}  // namespace qv::test
