/*
 * Lets go of the calling thread's device context, then frees SDL's data for that thread.
 */
#include <SDL2/SDL_thread.h>

#include "engine/render/device/RenderDevice.h"

namespace qv {

void EndRenderDeviceThread() {
  GetRenderDevice().ReleaseThreadContext();
  SDL_TLSCleanup();
}

}  // namespace qv
