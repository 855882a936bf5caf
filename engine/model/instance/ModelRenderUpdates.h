// The pending model render updates: the model instances whose node transforms and hidden pieces
// are to reach their render objects at the next frame start.
//
// Contract
// - QueueModelRenderUpdate lists an instance once, and only while it has a render object; an
//   instance already listed is not listed again. Instances count their queue requests either way
//   (CModelInstance::RenderUpdatesQueued).
// - CancelModelRenderUpdate takes a listed instance off (the last one takes its place), whether
//   or not it still has a render object: an instance that goes away must never stay listed. A
//   cancel while SubmitPendingModelRenderUpdates runs also drops the instance from the updates
//   still to run.
// - SubmitPendingModelRenderUpdates (the renderer's frame start) runs
//   CModelInstance::SubmitNodeTransforms for every listed instance in listing order and empties
//   the list. It takes the list out first: an instance queued again while it runs waits for the
//   next frame start. A call from inside one of those runs does nothing.
//
// Threads: main thread only (the game thread that owns the model instances and the ring).
#pragma once

#include <cstddef>

namespace qv {

class CModelInstance;

void QueueModelRenderUpdate(CModelInstance* instance);
void CancelModelRenderUpdate(CModelInstance* instance);
void SubmitPendingModelRenderUpdates();
// Instances listed now.
size_t PendingModelRenderUpdateCount();

}  // namespace qv
