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

#include <string>
#include <vector>

namespace qv::tools {

enum class SceneResult { kDone, kRefused, kBadArguments };

SceneResult RunScene(const std::vector<std::string>& args, std::string& report, std::string& error);
const char* SceneUsage();

}  // namespace qv::tools
