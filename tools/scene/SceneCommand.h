// The scene inspector's commands, as qv-scene runs them:
//   qv-scene cull WORLD --eye X,Y,Z --dir X,Y,Z
// reads WORLD (a world's render data, "WDSC", as qv-scenegen world writes it) through the engine's
// own reader and hands it to a render world of the tool's own, with the null device made, then
// walks, gathers and orders the batches of one perspective view (90 degrees across, 1280 pixels
// wide, depth 0.1 to 1000) from the eye along the direction, as the renderer's scene view does.
// The report lists the visible sections (index and box), parts (section, part index, box),
// prefab instances and scene objects, then the ordered batch list (technique, material, mesh
// part) with its state changes. Meshes and materials the world names are looked up by name and
// not loaded by the tool, so a world whose resources nobody loaded has parts and no batches.
//
// Threads: the caller's (which becomes the render thread for the run).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/math/Vec.h"

namespace qv::tools {

enum class SceneResult { kDone, kRefused, kBadArguments };

// A parsed "cull" command: the world file, the eye and the unit view direction.
struct SceneCullCommand {
  std::string world;
  Vec3 eye;
  Vec3 dir;
};

// The command line alone (no file is touched): kDone with `command` filled, or kBadArguments with
// `error` saying why.
SceneResult ParseSceneCommand(const std::vector<std::string>& args, SceneCullCommand& command,
                              std::string& error);
// Parses and runs; a file that is not a regular file, larger than kMaxSceneWorldBytes or refused by
// the reader answers kRefused with the reason.
SceneResult RunScene(const std::vector<std::string>& args, std::string& report, std::string& error);

inline constexpr uint64_t kMaxSceneWorldBytes = 1ull << 30;
const char* SceneUsage();

}  // namespace qv::tools
