/*
 * Publishes one static sound manager under "ISoundMgr.Client" and returns that same object to
 * direct callers.
 */
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/sound/manager/SoundMgr.h"

namespace qv {

namespace {

CSoundMgr s_clientSoundMgr;

QV_REGISTER_INTERFACE_OBJECT(s_clientSoundMgr, "ISoundMgr.Client");

}  // namespace

CSoundMgr& GetClientSoundMgr() { return s_clientSoundMgr; }

}  // namespace qv
