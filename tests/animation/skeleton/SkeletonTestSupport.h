// Skeletons read from the writer's bytes, over an arena and a stream of their own.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/animation/skeleton/Skeleton.h"
#include "engine/core/stream/Stream.h"
#include "tools/anim/SkeletonWriter.h"

namespace qv::test {

// Builds a skeleton by the full path: a description is written to bytes, the bytes are joined into
// one stream, and the engine reads bones and then sockets back into an arena. Read does the work
// and returns the result with everything it used, so the arena's memory stays alive beside the
// skeleton. The options declare counts that differ from the data or shorten it, so that failing
// reads can be tried too.
struct ReadSkeleton {
  tools::SkeletonBytes bytes;
  std::vector<uint8_t> stream;  // the bone tree, then the sockets
  std::vector<uint64_t> arenaBlock;
  LinearArena arena;
  Skeleton skeleton;
  bool bonesRead = false;
  bool socketsRead = false;

  uint32_t Index(int describedBone) const { return bytes.engineIndex[describedBone]; }
};

struct ReadOptions {
  int declaredBones = -1;    // -1: the description's count
  int declaredSockets = -1;  // -1: the description's count
  size_t keepBytes = SIZE_MAX;  // cuts the stream
  int stringBlockSize = -1;     // -1: the whole block
};

inline std::unique_ptr<ReadSkeleton> Read(const tools::SkeletonDesc& desc, const ReadOptions& options = {}) {
  auto r = std::make_unique<ReadSkeleton>();
  r->bytes = tools::WriteSkeleton(desc);
  r->stream = r->bytes.bones;
  r->stream.insert(r->stream.end(), r->bytes.sockets.begin(), r->bytes.sockets.end());
  if (options.keepBytes < r->stream.size()) r->stream.resize(options.keepBytes);
  const uint32_t bones = options.declaredBones < 0 ? static_cast<uint32_t>(desc.bones.size())
                                                  : static_cast<uint32_t>(options.declaredBones);
  const uint32_t sockets = options.declaredSockets < 0 ? static_cast<uint32_t>(desc.sockets.size())
                                                      : static_cast<uint32_t>(options.declaredSockets);
  // A declared count above 255 reserves bone space for 0 bones, yet ReadBones still receives the
  // full count.
  const size_t arenaBytes = Skeleton::BoneArenaBytes(bones <= 255 ? bones : 0) + Skeleton::SocketArenaBytes(sockets);
  // Adding one word after the division covers a partial word and avoids an empty block: 20 bytes
  // give 3 words, 0 bytes give 1.
  r->arenaBlock.assign(arenaBytes / 8 + 1, 0);
  r->arena.Reset(r->arenaBlock.data(), r->arenaBlock.size() * 8);
  const SkeletonStrings strings{r->bytes.strings.data(),
                                options.stringBlockSize < 0 ? static_cast<uint32_t>(r->bytes.strings.size())
                                                            : static_cast<uint32_t>(options.stringBlockSize)};
  StreamInPtr stream(CreateMemoryStreamIn(r->stream.empty() ? nullptr : r->stream.data(),
                                          static_cast<uint32_t>(r->stream.size())));
  r->bonesRead = r->skeleton.ReadBones(*stream, bones, strings, r->arena);
  // Sockets lie behind the bones in the same stream, so they are tried only after the bones were
  // read; otherwise socketsRead stays false.
  if (r->bonesRead) r->socketsRead = r->skeleton.ReadSockets(*stream, sockets, strings, r->arena);
  return r;
}

}  // namespace qv::test
