// Pose-buffer submissions: how many times a model instance's node transforms reached its render
// object's pose buffer (the buffer filled and flipped at a frame start), over the whole process.
// Run reports read it to show that drawn characters were posed every frame.
//
// Who calls it: CModelInstance::SubmitNodeTransforms notes each flipped buffer; the renderer's
// run report reads the count.
//
// Threads: NotePoseBufferSubmitted on the main thread; GetPoseBuffersSubmitted on any thread.
#pragma once

#include <cstdint>

namespace qv {

void NotePoseBufferSubmitted();
uint64_t GetPoseBuffersSubmitted();

}  // namespace qv
