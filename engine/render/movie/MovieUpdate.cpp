// The registered movie manager and what the renderer calls of it.
#include "engine/render/movie/MovieUpdate.h"

#include "engine/render/device/DeviceResourceLists.h"
#include "engine/render/movie/ZTMovieMgr.h"

namespace qv {
namespace {

CZTMovieMgr g_movieMgr;
QV_REGISTER_INTERFACE_OBJECT(g_movieMgr, kRenderMovieMgrName);

void ReleaseMovieTextures() { g_movieMgr.ReleaseDeviceTextures(); }
// Reports success regardless of the outcome, as the manager's restore returns nothing.
bool RestoreMovieTextures() {
  g_movieMgr.RestoreDeviceTextures();
  return true;
}

}  // namespace

CZTMovieMgr& GetMovieMgr() { return g_movieMgr; }

void UpdateOpenMovies() { g_movieMgr.UpdateOpenMovies(); }

// The manager starts listening before it can hear of any resource finalised later; the device
// handlers are plain functions because they reach the manager through the global.
bool StartMovieManager() {
  g_movieMgr.Listen();
  g_movieMgr.InitSound();
  SetDeviceResourceHandlers(DeviceResourceList::kMovies, {ReleaseMovieTextures, RestoreMovieTextures});
  return true;
}

}  // namespace qv
