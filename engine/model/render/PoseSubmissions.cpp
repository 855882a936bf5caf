/*
 * Counts submissions in one process-wide atomic; relaxed order is enough because the count guards
 * no other data.
 */
#include "engine/model/render/PoseSubmissions.h"

#include <atomic>

namespace qv {

namespace {

std::atomic<uint64_t> g_submitted{0};

}  // namespace

void NotePoseBufferSubmitted() { g_submitted.fetch_add(1, std::memory_order_relaxed); }

uint64_t GetPoseBuffersSubmitted() { return g_submitted.load(std::memory_order_relaxed); }

}  // namespace qv
