// The scene inspector's commands, as qv-scene runs them:
//   qv-scene cull WORLD --eye X,Y,Z --dir X,Y,Z
//   qv-scene trace WORLD [--no-shadows] [--caster-debug] [--no-deferred] [--ortho] [--content PATH]
//
// cull:
// reads WORLD (a world's render data, "WDSC", as qv-scenegen world writes it) through the engine's
// own reader and hands it to a render world of the tool's own, with the null device made, then
// walks, gathers and orders the batches of one perspective view (90 degrees across, 1280 pixels
// wide, depth 0.1 to 1000) from the eye along the direction, as the renderer's scene view does.
// The report lists the visible sections (index and box), parts (section, part index, box),
// prefab instances and scene objects, then the ordered batch list (technique, material, mesh
// part) with its state changes. Meshes and materials the world names are looked up by name and
// not loaded by the tool, so a world whose resources nobody loaded has parts and no batches.
//
// trace: renders one frame of WORLD through the scene view entry on the null device and prints
// its pass trace: the device's markers, clears, user clip planes, fill modes and draws in call
// order, one line each, indented by marker nesting. The view looks along +x from the centre of
// section 0 over a 320 x 240 target set with the deferred layout (depth, scene buffers, linear
// depth, shadow maps with three slots, bloom, velocity and ambient-occlusion targets);
// --no-deferred takes a set with depth alone, --ortho an orthographic view of the same extent,
// --no-shadows turns "DrawShadows" off and --caster-debug selects the shadow-caster debug view.
// The scene is lit as the sample game's rooms are (ambient 0.2 0.2 0.25, fog and bloom on), with
// an outdoor light of two cascades, a white point light filling section 0 and a shadowed spot
// projector (first light list) looking along the view from its centre.
// The renderer's services are made as its start makes them, on the caller's thread
// (engine/render/thread/InlineRenderServices.h): the draw primitives, the dynamic buffers, the
// post-effect blocks and the engine materials with their effects, which load from PATH (a folder
// or an archive holding "materials\0dev\engine" and "shaders\engine", as the game's build folder
// and its archive do); without --content, from the game archive "sample.Arch04" shipped beside
// the executable. A trace whose engine materials do not all load is refused. The world's own
// meshes and materials are not loaded, as for cull, so the world draws no geometry and casts no
// shadow.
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

// A parsed "trace" command. clipPlane, noLights and frames have no command-line form: they are
// for callers (the pass-trace goldens) that trace variants the options do not reach. Every frame's
// trace is printed after the first's, under a "frame N" line, when frames is more than one.
struct SceneTraceCommand {
  std::string world;
  bool noShadows = false;
  bool casterDebug = false;
  bool noDeferred = false;
  bool ortho = false;
  std::string content;     // empty: kDefaultSceneContent, found beside the executable
  bool clipPlane = false;  // user clip plane y = 0.5, enabled for the view
  bool noLights = false;   // light detail 3 and the outdoor light off: no light at all
  uint32_t frames = 1;
};

enum class SceneCommandKind { kCull, kTrace };

struct SceneCommand {
  SceneCommandKind kind = SceneCommandKind::kCull;
  SceneCullCommand cull;
  SceneTraceCommand trace;
};

// The command line alone (no file is touched): kDone with `command` filled, or kBadArguments with
// `error` saying why.
SceneResult ParseSceneCommand(const std::vector<std::string>& args, SceneCommand& command,
                              std::string& error);
// Parses and runs; a file that is not a regular file, larger than kMaxSceneWorldBytes or refused by
// the reader answers kRefused with the reason.
SceneResult RunScene(const std::vector<std::string>& args, std::string& report, std::string& error);
// The trace command on its own (the report is the trace).
SceneResult TraceScene(const SceneTraceCommand& command, std::string& report, std::string& error);

inline constexpr uint64_t kMaxSceneWorldBytes = 1ull << 30;
inline constexpr char kDefaultSceneContent[] = "sample.Arch04";
const char* SceneUsage();

}  // namespace qv::tools
