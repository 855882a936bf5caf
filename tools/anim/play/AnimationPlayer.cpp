/*
 * Loads one animation file into the engine as a set, steps a tracker through the requested time in
 * short frames, and collects the report and errors in two strings. RunPlayCommand parses the words
 * and passes the options to PlayAnimation, which does the rest. Setup order matters there: the
 * loader is installed and given the data before the set is made. Teardown relies on scope, undoing
 * the tracker first, then the set and data, then the loader swap.
 */
#include "tools/anim/play/AnimationPlayer.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <memory>

#include "engine/animation/data/AnimationData.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/animation/engine/AnimationSet.h"
#include "engine/animation/resource/AnimResource.h"
#include "engine/animation/tracker/AnimationTracker.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "tools/anim/loader/AnimationLoaderSwap.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"

namespace qv::tools {

namespace {

constexpr uint32_t kFramesPerSecond = 60;
constexpr uint64_t kMaxPlayMilliseconds = 3600000;

void Append(std::string& to, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& to, const char* format, ...) {
  // One call adds at most 511 characters; longer text is cut, including a newline at its end.
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  to += line;
}

// The resource handler and the data it finished; Destroy gives back the set and the data.
struct FinishedFile {
  CAnimDataType* type = nullptr;
  void* data = nullptr;
  ~FinishedFile() {
    // data stays null until Finalize has succeeded, so an earlier failure releases only the
    // handler. Destroy needs the handler, so Release comes last.
    if (type == nullptr) return;
    if (data != nullptr) type->Destroy(data);
    type->Release();
  }
};

// The callback receives no frame information, so the play loop must set the frame fields before
// each Update.
class KeyStringPrinter final : public AnimationKeyListener {
 public:
  KeyStringPrinter(std::string& out, const AnimationTracker& tracker) : out_(out), tracker_(tracker) {}
  void OnKeyString(uint8_t, const char* keyString) override {
    Append(out_, "key string \"%s\" at tracker time %" PRIu32 " ms (frame %" PRIu32 ", run time %" PRIu32
                 "-%" PRIu32 " ms)\n",
           keyString, tracker_.Time(), frame, frameStart, frameEnd);
    ++count;
  }

  uint32_t frame = 0;
  uint32_t frameStart = 0;  // run time of the frame, in ms
  uint32_t frameEnd = 0;
  uint32_t count = 0;

 private:
  std::string& out_;
  const AnimationTracker& tracker_;
};

// Accepts both kinds of slash. A path that ends in one gives an empty name.
std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void AppendTransform(std::string& out, const RigidTransform& t) {
  Append(out, "position (%.3f, %.3f, %.3f), rotation (%.4f, %.4f, %.4f, %.4f)\n", double(t.position.x),
         double(t.position.y), double(t.position.z), double(t.rotation.x), double(t.rotation.y),
         double(t.rotation.z), double(t.rotation.w));
}

std::string ClipList(const AnimationSet& set) {
  std::string names;
  for (const auto& entry : set.VisibleAnimations()) {
    const AnimationInfo* info = entry.value;
    names += (names.empty() ? "" : ", ") + std::string(info->name != nullptr ? info->name : "?");
  }
  return names;
}

}  // namespace

// Fills options as it reads, so they may be partly changed when it returns false. A repeated
// option takes its last value.
bool ParsePlayArguments(const std::vector<std::string>& args, AnimationPlayOptions& options, std::string& error) {
  std::vector<std::string> positional;
  bool haveMs = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--once") {
      options.once = true;
    } else if (arg == "--ms" || arg == "--set") {
      if (i + 1 >= args.size()) {
        error = arg + " needs a value";
        return false;
      }
      // The next word is taken whatever it looks like: "--set --once" names the set "--once", and
      // "--ms -5" fails the digit test.
      const std::string& value = args[++i];
      if (arg == "--set") {
        if (value.empty()) {
          error = "--set needs a name";
          return false;
        }
        options.setName = value;
        continue;
      }
      // Whole milliseconds in decimal, at most an hour of play (216,000 frames).
      uint64_t ms = 0;
      // Ten digits reach at most 9,999,999,999, which cannot overflow 64 bits but can exceed 32,
      // so the range test must precede the cast. Leading zeros count towards the ten.
      bool digits = !value.empty() && value.size() <= 10;
      for (char c : value) {
        digits = digits && c >= '0' && c <= '9';
        if (digits) ms = ms * 10 + uint64_t(c - '0');
      }
      if (!digits || ms > kMaxPlayMilliseconds) {
        error = "--ms takes whole milliseconds from 0 to " + std::to_string(kMaxPlayMilliseconds) + ", not \"" +
                value + "\"";
        return false;
      }
      options.milliseconds = uint32_t(ms);
      haveMs = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      error = "unknown option " + arg;
      return false;
    } else {
      // A single dash lands here too, as it is too short to be an option.
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) {
    error = "expected FILE and CLIP";
    return false;
  }
  if (!haveMs) {
    error = "--ms N is required";
    return false;
  }
  options.file = positional[0];
  options.clip = positional[1];
  return true;
}

int PlayAnimation(const AnimationPlayOptions& options, std::string& out, std::string& err) {
  IAnimationEngine* engine = GetAnimationEngine();
  if (engine == nullptr) {
    err += "qv-anim: no animation engine in this program\n";
    return kPlayFailed;
  }
  StreamInPtr stream(OpenFileStreamIn(options.file.c_str()));
  if (!stream) {
    err += "qv-anim: " + options.file + ": cannot open the file\n";
    return kPlayFailed;
  }
  const std::string setName = options.setName.empty() ? BaseName(options.file) : options.setName;
  const uint32_t setHandle = ComputeNameHash(setName.c_str());
  // Compares name hashes, not names. Without this test, the lookup by handle after Finalize could
  // not tell the new set from one already there.
  if (engine->GetAnimationSet(setHandle) != nullptr) {
    err += "qv-anim: a set named like \"" + setName + "\" is already loaded\n";
    return kPlayFailed;
  }

  MemoryAnimationLoader loader;  // hands every set that opens a handle the one loaded file
  const AnimationLoaderSwap swap(*engine, &loader);
  // Declared after the loader and its swap so that it is destroyed first: the set and data go
  // while the loader they used is still installed.
  FinishedFile file;
  file.type = new CAnimDataType(engine);
  auto* loaded = new AnimationData();
  const bool read = loaded->Load(*stream);
  stream.reset();
  if (!read) {
    err += "qv-anim: " + options.file + ": not an animation file the engine takes: " + loaded->Error() + "\n";
    // The data is still owned here until Finalize takes it, so only this failure path deletes it
    // directly.
    delete loaded;
    return kPlayFailed;
  }
  // Must precede Finalize: a handle keeps the pointer found when it was opened, so serving the
  // data later would not reach it.
  loader.Serve(loaded);
  file.data = file.type->Finalize(loaded, setName.c_str());  // disposes of the data itself on failure
  AnimationSet* set = file.data != nullptr ? engine->GetAnimationSet(setHandle) : nullptr;
  if (set == nullptr) {
    err += "qv-anim: " + options.file + ": the engine made no animation set of it\n";
    return kPlayFailed;
  }
  const auto* data = static_cast<const AnimationData*>(file.data);
  const Skeleton& skeleton = data->GetSkeleton();
  const uint32_t clipHash = ComputeNameHash(options.clip.c_str());
  const uint32_t id = set->GetAnimationId(clipHash);
  const AnimationInfo* info = set->GetAnimationInfo(clipHash);
  if (id == 0 || info == nullptr) {
    err += "qv-anim: " + options.file + ": no clip \"" + options.clip + "\" (clips: " + ClipList(*set) + ")\n";
    return kPlayFailed;
  }

  Append(out, "%s: set \"%s\", %" PRIu32 " bones, clips %s\n", options.file.c_str(), setName.c_str(),
         skeleton.BoneCount(), ClipList(*set).c_str());
  // The last key's time is shown as the clip's length, which needs keyCount to be at least 1.
  Append(out,
         "playing %s (qualified id 0x%08" PRIx32 ", %" PRIu32 " keys, %" PRIu32 " ms) %s for %" PRIu32
         " ms in 60 Hz frames of 16 or 17 ms\n",
         options.clip.c_str(), id, info->keyCount, KeyTime(info->keys[info->keyCount - 1]),
         options.once ? "once" : "looping", options.milliseconds);

  {
    // The inner scope ends the tracker's life before file gives back the set it plays.
    AnimationTracker tracker(setHandle, clipHash);
    tracker.SetLooping(!options.once);
    tracker.SetRootMovement(true);
    tracker.SetRootBone(0);
    KeyStringPrinter printer(out, tracker);
    RigidTransform motion;  // summed over the frames
    bool motionKnown = true;
    uint64_t done = 0;
    // With 0 ms the body does not run, and the root is sampled without an update.
    for (uint32_t frame = 1; done < options.milliseconds; ++frame) {
      // Each end is computed from the start of the run, so rounding does not build up: frames end
      // at 16, 33 and 50 ms, and frame 60 at exactly 1000.
      const uint64_t frameEnd = uint64_t(frame) * 1000 / kFramesPerSecond;
      // The final frame is cut to the requested time: 40 ms plays as steps of 16, 17 and 7.
      const uint64_t end = frameEnd < options.milliseconds ? frameEnd : options.milliseconds;
      printer.frame = frame;
      printer.frameStart = uint32_t(done);
      printer.frameEnd = uint32_t(end);
      tracker.Update(uint32_t(end - done), &printer);
      RigidTransform step;
      if (tracker.GetRootMotion(step, 0, tracker.RootTransform())) {
        // The new step goes on the right, as motion relative to what has been gathered so far;
        // composing transforms depends on order.
        motion = RigidTransform::Compose(motion, step);
      } else {
        // One missing step makes the sum incomplete, so the total is not printed at all. Play goes
        // on, so later key strings are still reported.
        motionKnown = false;
      }
      done = end;
    }
    Append(out, "key strings passed: %" PRIu32 "\n", printer.count);
    RigidTransform root;
    // On this failure out already holds the report so far, and the caller receives it along with
    // the error.
    if (!tracker.SampleRoot(root, 0)) {
      err += "qv-anim: " + options.file + ": the root of " + options.clip + " cannot be sampled\n";
      return kPlayFailed;
    }
    const char* rootName = skeleton.BoneName(0);
    Append(out, "root pose (bone 0 \"%s\") at tracker time %" PRIu32 " ms: ", rootName != nullptr ? rootName : "",
           tracker.Time());
    AppendTransform(out, root);
    if (motionKnown) {
      Append(out, "root motion over the run: ");
      AppendTransform(out, motion);
    }
  }
  return kPlayOk;
}

int RunPlayCommand(const std::vector<std::string>& args, std::string& out, std::string& err) {
  AnimationPlayOptions options;
  std::string error;
  // Bad arguments return the usage code with the usage line, before the engine or the file is
  // touched.
  if (!ParsePlayArguments(args, options, error)) {
    err += "qv-anim: " + error + "\nusage: qv-anim play FILE CLIP --ms N [--once] [--set NAME]\n";
    return kPlayUsage;
  }
  return PlayAnimation(options, out, err);
}

}  // namespace qv::tools
