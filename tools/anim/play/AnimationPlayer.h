// qv-anim play: runs a tracker over one clip of an animation file through the engine's own code,
// and tells what it passed.
//
// What it does
// - Loads the file with the engine's "anim" resource handler (CAnimDataType: AnimationData::Load,
//   then the finishing that makes the file's animation set in the process's animation engine)
//   under a set name (the file's name without its folders unless --set names one: a set of the
//   name the game loads it by has the game's qualified ids). A loader that hands the set its
//   loaded data stands in for the resource manager while the clip plays; the engine's loader of
//   before comes back afterwards.
// - Binds an AnimationTracker to the clip (looping unless --once), with root movement on bone 0,
//   and updates it in frames of a 60 Hz clock: 16 or 17 whole milliseconds a frame (frame i ends
//   at floor(1000 i / 60) ms), the last frame cut short at the asked time.
// - Writes a line for every key string the tracker reports (with the tracker time, the frame and
//   the run time), then the root pose (bone 0 as SampleRoot gives it at the tracker's cursor) and
//   the root motion summed over the frames (GetRootMotion after each update).
//
// Usage: play FILE CLIP --ms N [--once] [--set NAME]   (N: 0 to 3600000, an hour of play)
// Results: 0 played; 1 the file or the clip cannot be played; 2 bad arguments. Messages for 1 and
// 2 go to err, prefixed "qv-anim: ".
//
// Threads: the calling thread only (it is the engine's main thread while it runs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::tools {

inline constexpr int kPlayOk = 0;
inline constexpr int kPlayFailed = 1;
inline constexpr int kPlayUsage = 2;

struct AnimationPlayOptions {
  std::string file;
  std::string clip;
  uint32_t milliseconds = 0;
  bool once = false;
  std::string setName;  // empty: the file's name without its folders
};

// The arguments after "play"; false with the reason.
bool ParsePlayArguments(const std::vector<std::string>& args, AnimationPlayOptions& options, std::string& error);

// Plays as the options say; the report goes to out, a failure's message to err.
int PlayAnimation(const AnimationPlayOptions& options, std::string& out, std::string& err);

// ParsePlayArguments, then PlayAnimation (a usage message on bad arguments).
int RunPlayCommand(const std::vector<std::string>& args, std::string& out, std::string& err);

}  // namespace qv::tools
