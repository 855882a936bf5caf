// The scene generator's command line (qv-scenegen): which generator to run and where its files go.
//
//   mesh box HX HY HZ OUT [--world]            a box of those half extents
//   mesh sphere RADIUS SLICES STACKS OUT [--world]
//   mesh plane WIDTH DEPTH CELLS OUT [--world]
//   mesh cone RADIUS HEIGHT SLICES OUT [--world]
//       a generated mesh (tools/meshbuild/MeshGenerators.h) as a "mesh" file (MMSH, with one piece
//       of its draw record selected at every distance), or with --world as a "wldmsh" file (MESH)
//   world two-rooms OUT [ROOM OPTIONS]          two rooms joined by a door
//   world grid N OUT [ROOM OPTIONS]             N x N rooms with doors (N from 1 to 64)
//   world six-coloured OUT [ROOM OPTIONS]       a room of six faces of six materials
//   world pillar-room OUT [ROOM OPTIONS] [--pillar HALF]   a room with a pillar occluder
//       a world client file ("wldclnt", WDSC) of the ready-made worlds
//       (tools/worldbuild/WorldGenerators.h); ROOM OPTIONS: --size S, --height H, --door W H
//   prefab crates OUT [--name RESOURCE]         the crate prefab ("inst", PRFB; CratePrefab.h),
//       its parts keyed by the resource name it is loaded under (default worlds\crates.inst)
//   arena FOLDER                                the sample arena's render data (ArenaLayout.h),
//       each file at FOLDER/<its resource name with / for \>
//
// Numbers are decimal; sizes must be finite and above 0, counts whole. A generator that refuses
// its sizes (too many vertices for 16-bit indices, too few slices) is an error too.
//
// Threads: any; nothing is shared.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

// A file the command writes: its path (as given, or under the arena's folder) and its bytes.
struct SceneGenOutput {
  std::string path;
  std::vector<uint8_t> bytes;
};

enum class SceneGenResult : uint8_t {
  kDone,          // `outputs` holds the files to write
  kBadArguments,  // the command line is not one of the forms above
  kRefused,       // a generator or writer refused its input
};

// Runs the command (`args` without the program's name); `error` says why when it is not kDone.
SceneGenResult RunSceneGen(const std::vector<std::string>& args, std::vector<SceneGenOutput>& outputs,
                           std::string& error);

// The usage text.
const char* SceneGenUsage();

}  // namespace qv::tools
