/*
 * Turns a command line into finished files held in memory: each output pairs a path with bytes,
 * and nothing here writes to disk. RunSceneGen reads the command word and hands the same Words
 * reader to one of four parsers, which take their words strictly left to right, positional ones
 * first and then any options. A parser generates and serialises its content only once the whole
 * line has been accepted. Words keeps the failure reason, which RunSceneGen copies out when a
 * parser returns false.
 */
#include "tools/scenegen/SceneGenCommand.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

#include "tools/meshbuild/MeshGenerators.h"
#include "tools/prefabbuild/PrefabWriter.h"
#include "tools/scenegen/ArenaLayout.h"
#include "tools/scenegen/CratePrefab.h"
#include "tools/worldbuild/WorldGenerators.h"

namespace qv::tools {

namespace {

constexpr uint32_t kMaxGridRooms = 64;
constexpr uint32_t kMaxGeneratorCount = 65535;

// The words of a command line, taken one at a time; a bad or missing word sets the error.
class Words {
 public:
  // Keeps a reference, so the argument vector must outlive this reader.
  explicit Words(const std::vector<std::string>& args) : args_(args) {}

  bool Empty() const { return next_ >= args_.size(); }
  bool Take(std::string& word) {
    if (Empty()) return Fail("a word is missing");
    word = args_[next_++];
    return true;
  }
  bool TakeSize(const char* what, float& value) {
    std::string word;
    if (!Take(word)) return Fail(std::string(what) + " is missing");
    float number = 0.0f;
    const auto [end, code] = std::from_chars(word.data(), word.data() + word.size(), number);
    // from_chars stops at the first character it cannot use, so the end test is what refuses
    // "1.5m" instead of reading it as 1.5. It also parses "inf" and "nan", hence isfinite. The
    // caller's value is written only after these tests, so a refused word leaves it alone.
    if (code != std::errc() || end != word.data() + word.size() || !std::isfinite(number) ||
        !(number > 0.0f)) {
      return Fail(std::string(what) + " must be a number above 0, not \"" + word + "\"");
    }
    value = number;
    return true;
  }
  bool TakeCount(const char* what, uint32_t low, uint32_t high, uint32_t& value) {
    std::string word;
    if (!Take(word)) return Fail(std::string(what) + " is missing");
    uint32_t number = 0;
    const auto [end, code] = std::from_chars(word.data(), word.data() + word.size(), number);
    // For an unsigned target from_chars accepts no minus sign, so "-1" is refused rather than
    // wrapped, and "4294967296" comes back as out of range. Both limits are inclusive: with low 3,
    // the word "3" passes and "2" fails.
    if (code != std::errc() || end != word.data() + word.size() || number < low || number > high) {
      return Fail(std::string(what) + " must be a whole number from " + std::to_string(low) + " to " +
                  std::to_string(high) + ", not \"" + word + "\"");
    }
    value = number;
    return true;
  }
  bool Fail(const std::string& why) {
    // The first reason wins: a caller further out may call Fail again just to return false,
    // without replacing it.
    if (error_.empty()) error_ = why;
    return false;
  }
  const std::string& Error() const { return error_; }

 private:
  const std::vector<std::string>& args_;
  size_t next_ = 0;
  std::string error_;
};

bool Mesh(Words& words, std::vector<SceneGenOutput>& outputs) {
  std::string shape;
  if (!words.Take(shape)) return words.Fail("mesh: the shape is missing");
  MeshContent mesh;
  if (shape == "box") {
    float x = 0, y = 0, z = 0;
    // Short-circuiting fixes the order in which the words are read and stops at the first bad one.
    if (!words.TakeSize("HX", x) || !words.TakeSize("HY", y) || !words.TakeSize("HZ", z)) return false;
    mesh = MakeBoxMesh(x, y, z);
  } else if (shape == "sphere") {
    float radius = 0;
    uint32_t slices = 0, stacks = 0;
    if (!words.TakeSize("RADIUS", radius) || !words.TakeCount("SLICES", 3, kMaxGeneratorCount, slices) ||
        !words.TakeCount("STACKS", 2, kMaxGeneratorCount, stacks)) {
      return false;
    }
    mesh = MakeSphereMesh(radius, slices, stacks);
  } else if (shape == "plane") {
    float width = 0, depth = 0;
    uint32_t cells = 0;
    if (!words.TakeSize("WIDTH", width) || !words.TakeSize("DEPTH", depth) ||
        !words.TakeCount("CELLS", 1, kMaxGeneratorCount, cells)) {
      return false;
    }
    mesh = MakePlaneMesh(width, depth, cells);
  } else if (shape == "cone") {
    float radius = 0, height = 0;
    uint32_t slices = 0;
    if (!words.TakeSize("RADIUS", radius) || !words.TakeSize("HEIGHT", height) ||
        !words.TakeCount("SLICES", 3, kMaxGeneratorCount, slices)) {
      return false;
    }
    mesh = MakeConeMesh(radius, height, slices);
  } else {
    return words.Fail("mesh: no shape \"" + shape + "\" (box, sphere, plane or cone)");
  }
  std::string out;
  if (!words.Take(out)) return words.Fail("mesh: OUT is missing");
  bool world = false;
  while (!words.Empty()) {
    std::string option;
    words.Take(option);
    if (option != "--world") return words.Fail("mesh: unknown option \"" + option + "\"");
    world = true;
  }
  // The two forms are exclusive: a world mesh goes through AsWorldMesh and gets no whole-mesh
  // piece here, while a model mesh gets one.
  if (world) {
    mesh = AsWorldMesh(std::move(mesh));
  } else {
    AddWholeMeshPiece(mesh);
  }
  outputs.push_back(SceneGenOutput{out, WriteMesh(mesh)});
  return true;
}

bool World(Words& words, std::vector<SceneGenOutput>& outputs) {
  std::string kind;
  if (!words.Take(kind)) return words.Fail("world: the kind is missing");
  uint32_t grid = 0;
  // Only grid has a word between the kind and OUT, so it must be taken before OUT is read: "grid 4
  // a.out" gives N 4 and OUT "a.out". An unknown kind takes nothing here and is refused just
  // below.
  if (kind == "grid" && !words.TakeCount("N", 1, kMaxGridRooms, grid)) return false;
  if (kind != "two-rooms" && kind != "grid" && kind != "six-coloured" && kind != "pillar-room") {
    return words.Fail("world: no kind \"" + kind + "\" (two-rooms, grid, six-coloured or pillar-room)");
  }
  std::string out;
  if (!words.Take(out)) return words.Fail("world: OUT is missing");
  RoomStyle style;
  float pillar = 1.0f;
  while (!words.Empty()) {
    std::string option;
    words.Take(option);
    // Options may come in any order, and a repeated one overrides the earlier value. --pillar
    // counts as an option for pillar-room alone; with another kind it ends in the unknown option
    // error.
    if (option == "--size") {
      if (!words.TakeSize("--size", style.size)) return false;
    } else if (option == "--height") {
      if (!words.TakeSize("--height", style.height)) return false;
    } else if (option == "--door") {
      if (!words.TakeSize("--door width", style.doorWidth) ||
          !words.TakeSize("--door height", style.doorHeight)) {
        return false;
      }
    } else if (option == "--pillar" && kind == "pillar-room") {
      if (!words.TakeSize("--pillar", pillar)) return false;
    } else {
      return words.Fail("world: unknown option \"" + option + "\"");
    }
  }
  WorldDescription world;
  if (kind == "two-rooms") {
    world = TwoRoomsAndDoor(style);
  } else if (kind == "grid") {
    world = GridOfRooms(grid, style);
  } else if (kind == "six-coloured") {
    world = SixColouredRoom(style);
  } else {
    world = RoomWithPillarOccluder(style, pillar);
  }
  outputs.push_back(SceneGenOutput{out, WriteWorld(world)});
  return true;
}

bool Prefab(Words& words, std::vector<SceneGenOutput>& outputs) {
  std::string kind;
  if (!words.Take(kind)) return words.Fail("prefab: the kind is missing");
  if (kind != "crates") return words.Fail("prefab: no kind \"" + kind + "\" (crates)");
  std::string out;
  if (!words.Take(out)) return words.Fail("prefab: OUT is missing");
  // The name feeds the hash that keys the prefab's part, so it must be the name the file is loaded
  // under; the OUT path has no bearing on it.
  std::string name = kArenaCrates;
  while (!words.Empty()) {
    std::string option;
    words.Take(option);
    if (option != "--name" || !words.Take(name)) return words.Fail("prefab: --name RESOURCE expected");
  }
  outputs.push_back(SceneGenOutput{out, WritePrefab(MakeCratePrefab(name))});
  return true;
}

bool Arena(Words& words, std::vector<SceneGenOutput>& outputs) {
  std::string folder;
  if (!words.Take(folder)) return words.Fail("arena: FOLDER is missing");
  if (!words.Empty()) return words.Fail("arena: only FOLDER is expected");
  // A non-const reference lets the bytes be moved out of the returned list, which lives until the
  // loop ends.
  for (SceneFile& file : ArenaRenderData()) {
    std::string path = file.resourceName;
    for (char& c : path) {
      // Resource names separate folders with backslashes; with FOLDER "out", the world client file
      // goes to out/worlds/arena.wldclnt.
      if (c == '\\') c = '/';
    }
    outputs.push_back(SceneGenOutput{folder + "/" + path, std::move(file.bytes)});
  }
  return true;
}

}  // namespace

const char* SceneGenUsage() {
  return "usage: qv-scenegen mesh box HX HY HZ OUT [--world]\n"
         "       qv-scenegen mesh sphere RADIUS SLICES STACKS OUT [--world]\n"
         "       qv-scenegen mesh plane WIDTH DEPTH CELLS OUT [--world]\n"
         "       qv-scenegen mesh cone RADIUS HEIGHT SLICES OUT [--world]\n"
         "       qv-scenegen world two-rooms|six-coloured|pillar-room OUT [--size S] [--height H] [--door W "
         "H] "
         "[--pillar HALF]\n"
         "       qv-scenegen world grid N OUT [--size S] [--height H] [--door W H]\n"
         "       qv-scenegen prefab crates OUT [--name RESOURCE]\n"
         "       qv-scenegen arena FOLDER\n";
}

SceneGenResult RunSceneGen(const std::vector<std::string>& args, std::vector<SceneGenOutput>& outputs,
                           std::string& error) {
  // Emptied here and again on both failure paths, so outputs hold files only with kDone. On
  // success error is left untouched.
  outputs.clear();
  Words words(args);
  std::string command;
  bool done = false;
  try {
    if (!words.Take(command)) {
      words.Fail("no command given");
    } else if (command == "mesh") {
      done = Mesh(words, outputs);
    } else if (command == "world") {
      done = World(words, outputs);
    } else if (command == "prefab") {
      done = Prefab(words, outputs);
    } else if (command == "arena") {
      done = Arena(words, outputs);
    } else {
      words.Fail("no command \"" + command + "\" (mesh, world, prefab or arena)");
    }
  } catch (const std::invalid_argument& refused) {
    // An invalid_argument thrown while building or serialising becomes kRefused, told apart from
    // the kBadArguments of a line that did not parse. Other exception types pass through to the
    // caller.
    outputs.clear();
    error = refused.what();
    return SceneGenResult::kRefused;
  }
  if (!done) {
    outputs.clear();
    error = words.Error();
    return SceneGenResult::kBadArguments;
  }
  return SceneGenResult::kDone;
}

}  // namespace qv::tools
