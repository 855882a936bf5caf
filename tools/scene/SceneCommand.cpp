/*
 * Turns an argument list into a typed command and runs it. ParseSceneCommand picks the parser by
 * the first word, and RunScene passes the result to Cull here or to TraceScene elsewhere. Cull
 * reads the world file, lends the data to the global render world, gathers one view and prints the
 * lists, then takes the data back out before destroying it. The render world and the command queue
 * are shared state, so what Cull claims or links there is given back before it returns.
 */
#include "tools/scene/SceneCommand.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <sstream>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/batch/EngineBatchBackend.h"
#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/scene/SceneObject.h"
#include "engine/render/viewgather/SceneViewGathering.h"
#include "engine/render/visibility/VisibilityWalker.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/render/worldclient/WorldClientStore.h"
#include "tools/scene/SceneWorldFile.h"

namespace qv::tools {

namespace {

// Cull hashes this name for the world's id and also passes it to Resolve, so both steps refer to
// the same world.
constexpr const char* kWorldName = "qv-scene world";
// Beyond this a coordinate is no place in a world.
constexpr float kLargestCoordinate = 1e7f;

// Takes exactly three comma-separated numbers and leaves out unchanged on failure.
bool ParseVector(const std::string& text, Vec3& out) {
  float v[3];
  size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    // The third part runs to the end of the text, so in "1,2,3,4" it is "3,4", which strtof does
    // not consume fully and the check below rejects.
    const size_t end = i < 2 ? text.find(',', at) : text.size();
    // end == at means an empty part, as in "1,,3" or "1,2,".
    if (end == std::string::npos || end == at) return false;
    const std::string part = text.substr(at, end - at);
    char* stop = nullptr;
    v[i] = std::strtof(part.c_str(), &stop);
    if (stop != part.c_str() + part.size() || !std::isfinite(v[i]) || std::fabs(v[i]) > kLargestCoordinate) {
      return false;
    }
    at = end + 1;
  }
  out = {v[0], v[1], v[2]};
  return true;
}

// Formats into a fixed buffer, so text past 511 characters is cut; the newline is appended
// separately and is kept even then.
void Line(std::string& out, const char* format, ...) {
  char buffer[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  out += buffer;
  out += '\n';
}

const char* ModeName(GatherMode mode) {
  switch (mode) {
    case GatherMode::kExplicitList:
      return "explicit list";
    case GatherMode::kEyeWalk:
      return "eye walk";
    case GatherMode::kBoxWalk:
      return "box walk";
  }
  // Reached only by a value outside the three cases, so the caller's %s still gets a string.
  return "?";
}

// Prints counts from the tally and details from the lists. The lists hold pointers into the world
// data and the queue's batches, so both must still be alive during the call.
void Report(const SceneViewTally& tally, const VisibilityFrameLists& lists, const RenderBatch* const* ordered,
            std::string& out) {
  Line(out, "mode: %s", ModeName(tally.mode));
  Line(out, "sections: %u", tally.sections);
  for (const SectionRef& ref : lists.sections) {
    const SectionRecord* record = GetRenderWorld().ResolveSection(ref);
    // A reference that no longer resolves is left out, so fewer section lines than the printed
    // count can follow.
    if (record == nullptr) continue;
    Line(out, "  section %u%s box (%g %g %g)-(%g %g %g)", ref.index,
         ref.data == nullptr ? " (aggregate)" : "", record->boundsMin.x, record->boundsMin.y,
         record->boundsMin.z, record->boundsMax.x, record->boundsMax.y, record->boundsMax.z);
  }
  Line(out, "parts: %u", tally.parts);
  for (const VisiblePart& part : lists.parts) {
    const ContentItem& item = *part.item;
    Line(out, "  part %u box (%g %g %g)-(%g %g %g)", static_cast<unsigned>(item.partIndex), item.boundsMin.x,
         item.boundsMin.y, item.boundsMin.z, item.boundsMax.x, item.boundsMax.y, item.boundsMax.z);
  }
  Line(out, "instances: %u", tally.instances);
  for (const VisibleInstance& instance : lists.instances) {
    const ContentInstance& i = *instance.instance;
    Line(out, "  instance box (%g %g %g)-(%g %g %g)", i.boundsMin.x, i.boundsMin.y, i.boundsMin.z,
         i.boundsMax.x, i.boundsMax.y, i.boundsMax.z);
  }
  Line(out, "objects: %u", tally.objects);
  for (const CSceneObject* object : lists.objects) {
    const float* b = object->GetBounds();
    Line(out, "  object bounds (%g %g %g)-(%g %g %g)", b[0], b[1], b[2], b[3], b[4], b[5]);
  }
  Line(out, "batches: %u queued, %u ordered, %u technique changes, %u material changes", tally.batches,
       tally.orderedBatches, tally.techniqueChanges, tally.materialChanges);
  // The tally bounds the loop, so ordered is not read when there are no ordered batches.
  for (uint32_t i = 0; i < tally.orderedBatches; ++i) {
    const RenderBatch& batch = *ordered[i];
    Line(out, "  batch %u: technique %p (sort %u), material %p, mesh %p part %p, kind %u", i, batch.technique,
         batch.solidSortIndex, static_cast<const void*>(batch.material), static_cast<const void*>(batch.mesh),
         static_cast<const void*>(batch.part), static_cast<unsigned>(batch.vertexKind));
  }
}

// Fills command as it goes, so after a failure it may be partly set and must not be used.
SceneResult ParseCull(const std::vector<std::string>& args, SceneCullCommand& command, std::string& error) {
  if (args.size() < 2) {
    error = "cull: WORLD is missing";
    return SceneResult::kBadArguments;
  }
  command.world = args[1];
  Vec3& eye = command.eye;
  Vec3& dir = command.dir;
  bool haveEye = false;
  bool haveDir = false;
  // Options come in pairs of name and value, hence the step of two. An option given again
  // overwrites the earlier vector, unlike in ParseTrace, which refuses repeats.
  for (size_t i = 2; i < args.size(); i += 2) {
    const std::string& option = args[i];
    if (option != "--eye" && option != "--dir") {
      error = "cull: unknown option \"" + option + "\"";
      return SceneResult::kBadArguments;
    }
    if (i + 1 >= args.size()) {
      error = "cull: " + option + " needs X,Y,Z";
      return SceneResult::kBadArguments;
    }
    Vec3& target = option == "--eye" ? eye : dir;
    if (!ParseVector(args[i + 1], target)) {
      error = "cull: " + option + " \"" + args[i + 1] + "\" is not X,Y,Z (three finite numbers)";
      return SceneResult::kBadArguments;
    }
    (option == "--eye" ? haveEye : haveDir) = true;
  }
  if (!haveEye || !haveDir) {
    error = "cull: both --eye and --dir are needed";
    return SceneResult::kBadArguments;
  }
  const float length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
  // Guards the division below. Components are at most 1e7 in size, so the sum of squares stays
  // near 3e14 at most and cannot overflow a float. The negated comparison would also refuse a NaN.
  if (!(length > 1e-6f)) {
    error = "cull: --dir must not be zero";
    return SceneResult::kBadArguments;
  }
  // 0,3,4 has length 5 and becomes 0,0.6,0.8.
  dir = (1.0f / length) * dir;
  return SceneResult::kDone;
}

SceneResult ParseTrace(const std::vector<std::string>& args, SceneTraceCommand& command, std::string& error) {
  if (args.size() < 2 || args[1].empty() || args[1].rfind("--", 0) == 0) {
    error = "trace: WORLD is missing";
    return SceneResult::kBadArguments;
  }
  // The reset matters for a reused command: flags left true from an earlier parse would be
  // reported below as given twice.
  command = SceneTraceCommand();
  command.world = args[1];
  bool haveContent = false;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& option = args[i];
    if (option == "--content") {
      if (haveContent) {
        error = "trace: --content given twice";
        return SceneResult::kBadArguments;
      }
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        error = "trace: --content needs a folder or an archive";
        return SceneResult::kBadArguments;
      }
      // Steps over the value, so the loop does not go on to read the path as an option.
      command.content = args[++i];
      haveContent = true;
      continue;
    }
    bool* flag = option == "--no-shadows"     ? &command.noShadows
                 : option == "--caster-debug" ? &command.casterDebug
                 : option == "--no-deferred"  ? &command.noDeferred
                 : option == "--ortho"        ? &command.ortho
                                              : nullptr;
    if (flag == nullptr) {
      error = "trace: unknown option \"" + option + "\"";
      return SceneResult::kBadArguments;
    }
    // The flag itself records that the option was seen, so no separate bookkeeping is needed.
    if (*flag) {
      error = "trace: " + option + " given twice";
      return SceneResult::kBadArguments;
    }
    *flag = true;
  }
  return SceneResult::kDone;
}

SceneResult Cull(const SceneCullCommand& command, std::string& report, std::string& error) {
  const std::string& path = command.world;
  const Vec3 eye = command.eye;
  const Vec3 dir = command.dir;
  std::vector<uint8_t> bytes;
  // Reading comes before the producer claim, so this early return has nothing to release.
  if (!ReadSceneWorldFile(path, bytes, error)) return SceneResult::kRefused;

  GetRenderCommandQueue().ClaimProducer();
  SceneResult result = SceneResult::kDone;
  {
    // The inner block ends before ReleaseProducer, so the scene context and then the null device
    // are gone while this thread still holds the producer claim.
    NullDeviceScope device;
    CScopedSceneContext context;
    // The stream is built over the memory of bytes, which outlives the block. The size limit of
    // 2^30 bytes fits the uint32_t cast.
    IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
    const char* why = nullptr;
    CWorldClientData* data = stream != nullptr ? WorldClientStore::Read(*stream, &why) : nullptr;
    if (stream != nullptr) stream->Release();
    if (data == nullptr) {
      // The reader may give no reason, and why also stays null when no stream was made; both cases
      // get the generic word.
      error = "the world reader refused " + path + ": " + (why != nullptr ? why : "unreadable");
      result = SceneResult::kRefused;
    } else {
      // What the "wldclnt" handler's finalise does: names resolved, data handed to the render world.
      CRenderWorld& world = GetRenderWorld();
      const uint32_t id = ComputeNameHash(kWorldName);
      world.AddWorldRef(id);
      WorldClientStore::Resolve(*data, kWorldName);
      world.SetWorldData(id, data);

      // Up must not be parallel to the view direction. Within about 8 degrees of the y axis
      // (cosine above 0.99) the x axis takes over, so looking straight down with dir 0,-1,0 still
      // gives a usable frame.
      const Vec3 up = std::fabs(dir.y) > 0.99f ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 1.0f, 0.0f};
      const GatherViewSettings view =
          MakePerspectiveGatherView(eye, dir, up, 1.0f, 1.0f, 0.1f, 1000.0f, 1280.0f);
      {
        // The walker, lists and queue refer to the world and its data, so this block destroys them
        // before the data is taken out below.
        CVisibilityWalker walker(world);
        VisibilityFrameLists lists;
        CEngineBatchBackend backend;
        CRenderBatchQueue queue(backend);
        const RenderBatch* const* ordered = nullptr;
        const SceneViewTally tally =
            GatherSceneView(view, walker, lists, queue, kPassGroupFullDeferred, &ordered);
        Line(report, "view: eye (%g %g %g) dir (%g %g %g)%s", eye.x, eye.y, eye.z, dir.x, dir.y, dir.z,
             device.Created() ? ", null device" : "");
        // Runs before the queue is cleared, because it reads the batches through ordered.
        Report(tally, lists, ordered, report);
        queue.Clear();
      }
      // The data leaves the render world and its objects are unlinked before Destroy, otherwise
      // the global world would keep pointers to freed memory.
      world.ClearWorldData(id, data);
      world.UnlinkDataObjects(*data);
      world.ReleaseWorldRef(id);
      WorldClientStore::Destroy(data);
    }
  }
  GetRenderCommandQueue().ReleaseProducer();
  return result;
}

}  // namespace

const char* SceneUsage() {
  return "usage: qv-scene cull WORLD --eye X,Y,Z --dir X,Y,Z\n"
         "       qv-scene trace WORLD [--no-shadows] [--caster-debug] [--no-deferred] [--ortho]\n"
         "                            [--content FOLDER|ARCHIVE]\n";
}

SceneResult RunScene(const std::vector<std::string>& args, std::string& report, std::string& error) {
  // Clears output from an earlier run, since Cull only appends. ParseSceneCommand clears error in
  // the same way.
  report.clear();
  SceneCommand command;
  const SceneResult parsed = ParseSceneCommand(args, command, error);
  if (parsed != SceneResult::kDone) return parsed;
  if (command.kind == SceneCommandKind::kTrace) return TraceScene(command.trace, report, error);
  return Cull(command.cull, report, error);
}

// Fills only the member that matches kind; the other keeps what it held. On failure kind may
// already have changed.
SceneResult ParseSceneCommand(const std::vector<std::string>& args, SceneCommand& command,
                              std::string& error) {
  error.clear();
  if (args.empty()) {
    error = "no command given";
    return SceneResult::kBadArguments;
  }
  if (args[0] == "cull") {
    command.kind = SceneCommandKind::kCull;
    return ParseCull(args, command.cull, error);
  }
  if (args[0] == "trace") {
    command.kind = SceneCommandKind::kTrace;
    return ParseTrace(args, command.trace, error);
  }
  error = "no command \"" + args[0] + "\" (cull, trace)";
  return SceneResult::kBadArguments;
}

}  // namespace qv::tools
