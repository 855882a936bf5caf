/*
 * Keeps the threading choice in a plain bool, without any locking.
 */
#include "engine/render/thread/RenderThreadSetting.h"

namespace qv {

namespace {
bool g_threaded = kRenderThreadedBuild;
}  // namespace

bool IsRendererThreaded() { return g_threaded; }
void SetRendererThreaded(bool threaded) { g_threaded = threaded; }

}  // namespace qv
