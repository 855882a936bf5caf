// qv-scenegen's command line: each form writes one file that the engine's handler of its kind
// loads and finalises, bad command lines and sizes the generators refuse are told apart and write
// nothing, and the tool itself writes the arena's files where their resource names say.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/world/RenderWorld.h"
#include "tests/tools/ToolProcess.h"
#include "tests/tools/scenegen/SceneLoadSupport.h"
#include "tools/scenegen/ArenaLayout.h"
#include "tools/scenegen/SceneGenCommand.h"

namespace qv::test {
namespace {

using tools::RunSceneGen;
using tools::SceneGenOutput;
using tools::SceneGenResult;

// Checks the generator's command line mostly in this process: Split cuts a line at single spaces,
// RunSceneGen turns the words into outputs held in memory as a path and bytes, and HandlerLoad
// passes those bytes to the resource type for their kind. Rejected lines must leave an error and
// no outputs. The last test runs the built program instead and compares the files it writes with
// the bytes ArenaRenderData gives here.
std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < line.size()) {
    const size_t end = line.find(' ', at);
    // For "mesh box" the first space is at 4, which gives "mesh" and moves on to 5; no space
    // follows, so the rest, "box", is the last word. Two spaces in a row would give an empty word,
    // and there is no quoting.
    words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return words;
}

class SceneGenCommand : public SceneLoadTest {};

TEST_F(SceneGenCommand, EachFormWritesAFileItsHandlerLoads) {
  enum class Kind { kMesh, kWorldMesh, kWorld, kPrefab };
  struct Case {
    const char* line;
    Kind kind;
    uint32_t count;  // draw records of a mesh, sections of a world, groups of a prefab
  };
  // The grid row expects the square of its argument: 3 gives 9 sections. Both box and cone are
  // also written with --world, which changes the kind of file but not the count of draw records.
  const Case cases[] = {
      {"mesh box 1 2 3 out.mesh", Kind::kMesh, 1},
      {"mesh sphere 2 12 6 out.mesh", Kind::kMesh, 1},
      {"mesh plane 4 3 5 out.mesh", Kind::kMesh, 1},
      {"mesh cone 1.5 3 16 out.mesh", Kind::kMesh, 1},
      {"mesh box 1 2 3 out.wldmsh --world", Kind::kWorldMesh, 1},
      {"mesh cone 1 2 8 out.wldmsh --world", Kind::kWorldMesh, 1},
      {"world two-rooms out.wldclnt", Kind::kWorld, 2},
      {"world grid 3 out.wldclnt --size 8 --height 3 --door 1.5 2.5", Kind::kWorld, 9},
      {"world six-coloured out.wldclnt", Kind::kWorld, 1},
      {"world pillar-room out.wldclnt --pillar 0.5", Kind::kWorld, 1},
      {"prefab crates out.inst", Kind::kPrefab, 2},
      {"prefab crates out.inst --name props\\crates.inst", Kind::kPrefab, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    std::vector<SceneGenOutput> outputs;
    std::string error;
    ASSERT_EQ(RunSceneGen(Split(c.line), outputs, error), SceneGenResult::kDone) << error;
    // Guards the outputs[0] used below, and shows that one command gives one file.
    ASSERT_EQ(outputs.size(), 1u);
    // Every line above names its file "out.<kind>".
    std::string out;
    // The file name is searched for because options may follow it, as in "out.wldmsh --world".
    // rfind with position 0 matches only at the start of a word, so "props\crates.inst" is not
    // taken.
    for (const std::string& word : Split(c.line)) {
      if (word.rfind("out.", 0) == 0) out = word;
    }
    EXPECT_EQ(outputs[0].path, out);
    switch (c.kind) {
      case Kind::kMesh:
      case Kind::kWorldMesh: {
        // Both mesh kinds load as CMeshData and differ only in the resource type that reads them.
        // The braces around each case keep its load local, as C++ does not allow a jump to a later
        // label past an initialised variable.
        HandlerLoad load(c.kind == Kind::kMesh ? CreateMeshResourceType() : CreateWorldMeshResourceType(),
                         outputs[0].bytes, "generated.mesh");
        ASSERT_NE(load.Get<CMeshData>(), nullptr);
        EXPECT_EQ(load.Get<CMeshData>()->GetChunk().drawCount, c.count);
        // A "mesh" file selects its piece at every distance; a world mesh has no table.
        if (c.kind == Kind::kMesh) {
          ASSERT_NE(load.Get<CMeshData>()->GetLodTable(), nullptr);
          const uint16_t* pieces = nullptr;
          uint32_t count = 0;
          // This count is the number of pieces selected, not the row's c.count. It starts at 0, so
          // a call that selects nothing fails the check.
          load.Get<CMeshData>()->GetLodTable()->SelectLod(1e6f, 0, &pieces, &count);
          EXPECT_EQ(count, 1u);
        } else {
          EXPECT_EQ(load.Get<CMeshData>()->GetLodTable(), nullptr);
        }
        break;
      }
      case Kind::kWorld: {
        HandlerLoad load(CreateWorldClientResourceType(), outputs[0].bytes, "generated.wldclnt");
        ASSERT_NE(load.Get<CWorldClientData>(), nullptr);
        EXPECT_EQ(load.Get<CWorldClientData>()->GetSectionCount(), c.count);
        break;
      }
      case Kind::kPrefab: {
        HandlerLoad load(CreatePrefabResourceType(), outputs[0].bytes, "generated.inst");
        ASSERT_NE(load.Get<CPrefabData>(), nullptr);
        EXPECT_EQ(load.Get<CPrefabData>()->GetGroupCount(), c.count);
        break;
      }
    }
  }
}

TEST(SceneGenArguments, BadCommandLinesAndRefusedSizesWriteNothing) {
  struct Case {
    std::vector<std::string> args;
    SceneGenResult result;
  };
  // Sizes must be finite and above zero: "1e39" is beyond a float's largest value, about 3.4e38,
  // and "1x" has text left over. Counts must be whole, so "4.5" fails, and options belong to their
  // form: two-rooms rejects the --pillar that pillar-room takes. In the refused rows, 300 by 300
  // is already 90,000 and 1000 by 1000 a million, past the 65,536 values of a 16-bit index.
  const Case cases[] = {
      {{}, SceneGenResult::kBadArguments},
      {{"paint"}, SceneGenResult::kBadArguments},
      {{"mesh"}, SceneGenResult::kBadArguments},
      {{"mesh", "cube", "1", "1", "1", "o"}, SceneGenResult::kBadArguments},
      {{"mesh", "box", "0", "1", "1", "o"}, SceneGenResult::kBadArguments},
      {{"mesh", "box", "-1", "1", "1", "o"}, SceneGenResult::kBadArguments},
      {{"mesh", "box", "nan", "1", "1", "o"}, SceneGenResult::kBadArguments},
      {{"mesh", "box", "inf", "1", "1", "o"}, SceneGenResult::kBadArguments},
      {{"mesh", "box", "1e39", "1", "1", "o"}, SceneGenResult::kBadArguments},
      {{"mesh", "box", "1x", "1", "1", "o"}, SceneGenResult::kBadArguments},
      {{"mesh", "box", "1", "1", "1"}, SceneGenResult::kBadArguments},
      {{"mesh", "box", "1", "1", "1", "o", "--flat"}, SceneGenResult::kBadArguments},
      {{"mesh", "sphere", "1", "2", "4", "o"}, SceneGenResult::kBadArguments},
      {{"mesh", "sphere", "1", "8", "4.5", "o"}, SceneGenResult::kBadArguments},
      {{"mesh", "plane", "1", "1", "0", "o"}, SceneGenResult::kBadArguments},
      {{"world", "grid", "0", "o"}, SceneGenResult::kBadArguments},
      {{"world", "grid", "65", "o"}, SceneGenResult::kBadArguments},
      {{"world", "grid", "-1", "o"}, SceneGenResult::kBadArguments},
      {{"world", "maze", "o"}, SceneGenResult::kBadArguments},
      {{"world", "two-rooms", "o", "--pillar", "1"}, SceneGenResult::kBadArguments},
      {{"world", "two-rooms", "o", "--door", "1"}, SceneGenResult::kBadArguments},
      {{"prefab", "barrels", "o"}, SceneGenResult::kBadArguments},
      {{"prefab", "crates", "o", "--name"}, SceneGenResult::kBadArguments},
      {{"arena"}, SceneGenResult::kBadArguments},
      {{"arena", "a", "b"}, SceneGenResult::kBadArguments},
      // More vertices than 16-bit indices reach: the generator refuses.
      {{"mesh", "sphere", "1", "1000", "1000", "o"}, SceneGenResult::kRefused},
      {{"mesh", "plane", "1", "1", "300", "o"}, SceneGenResult::kRefused},
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& word : c.args) line += word + " ";
    // Starts with a stale entry, so the test shows that a failing call empties the list rather
    // than merely adding nothing to it.
    std::vector<SceneGenOutput> outputs{SceneGenOutput{"stale", {1}}};
    std::string error;
    // The result keeps the two failures apart: kBadArguments for a line that cannot be accepted,
    // kRefused for a valid line whose size the generator turns down.
    EXPECT_EQ(RunSceneGen(c.args, outputs, error), c.result) << line;
    EXPECT_TRUE(outputs.empty()) << line;
    EXPECT_FALSE(error.empty()) << line;
  }
}

// The tool as the content build runs it: the arena's files under their resource names' paths,
// exactly the generator's bytes; a bad command line exits 2 with the usage.
TEST(SceneGenTool, WritesTheArenaWhereItsResourceNamesSay) {
  TempTestFolder folder;
  ASSERT_TRUE(folder.Valid());
  const ToolRun run = RunTool(QV_SCENEGEN_TOOL, {"arena", folder.Native("stage")}, folder);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  // The expected bytes are generated again in this process, so the comparison also needs the
  // generator to give the same bytes on each run.
  for (const tools::SceneFile& file : tools::ArenaRenderData()) {
    std::string path = "stage/" + file.resourceName;
    // Resource names separate folders with backslashes: "worlds\arena.wldclnt" is looked up as
    // "stage/worlds/arena.wldclnt".
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    ASSERT_TRUE(folder.Exists(path)) << path;
    const std::string bytes = folder.ReadFile(path);
    // Converting char to uint8_t keeps each byte's value even where char is signed, so bytes above
    // 127 compare correctly.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.end()), file.bytes) << path;
  }
  // One of the box's three sizes is given and no file name, so the line fails before anything is
  // generated.
  const ToolRun bad = RunTool(QV_SCENEGEN_TOOL, {"mesh", "box", "1"}, folder);
  EXPECT_EQ(bad.exitCode, 2);
  EXPECT_NE(bad.err.find("usage: qv-scenegen"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace qv::test
