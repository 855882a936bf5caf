/*
 * Joins the sound manager, its back-end and a movie sound sink so that game and movie sound share
 * one audio kit. The constructor wires them together, and the later calls go to the manager, with
 * the sink's gain following the enabled flag. Term reports playback figures before it ends the
 * manager.
 */
#include "engine/client/ClientSound.h"

#include "engine/app/window/GameWindow.h"
#include "engine/render/movie/MovieSound.h"
#include "engine/sound/backend/SoundKitBackend.h"
#include "engine/sound/manager/SoundMgr.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

constexpr uint32_t kSoundReportColour = 0xff7f7f00;

// Handed to the back-end as a function, so the headless test is made when settings are requested,
// not when CClientSound is constructed.
audiokit::SKitSettings ClientKitSettings() {
  audiokit::SKitSettings settings;
  settings.output = IsWindowSystemHeadless() ? audiokit::SKitSettings::EOutputKind::Loopback
                                             : audiokit::SKitSettings::EOutputKind::Default;
  return settings;
}

}  // namespace

CClientSound::CClientSound(CSoundMgr& manager, CSoundBackend& backend)
    : manager_(manager), backend_(backend), movieSink_(backend.Kit()) {
  // Set before the manager receives the back-end, so a kit started through the manager finds this
  // source in place.
  backend_.SetKitSettingsSource(&ClientKitSettings);
  manager_.SetBackend(&backend_);
  // The manager may already be disabled, so the sink takes its starting gain from it.
  movieSink_.SetMasterGain(manager_.IsEnabled() ? 1.0f : 0.0f);
  SetMovieSoundSink(&movieSink_);
}

CClientSound::~CClientSound() {
  // Another sink may have been installed since; only this object's own is removed.
  if (GetMovieSoundSink() == &movieSink_) {
    SetMovieSoundSink(nullptr);
    ApplyMovieSoundSetup();  // the decoders' own copy of the sink must not outlive this object
  }
  manager_.Term();
}

bool CClientSound::IsEnabled() const { return manager_.IsEnabled(); }

void CClientSound::SetEnabled(bool enabled) {
  manager_.SetEnabled(enabled);
  movieSink_.SetMasterGain(enabled ? 1.0f : 0.0f);
}

void CClientSound::StopAll(bool force) { manager_.StopAll(force); }

void CClientSound::Update() { manager_.Update(); }

void CClientSound::Term() {
  // The figures are read before the manager ends, and a kit that was never initialised prints
  // nothing.
  if (backend_.Kit().IsInitialised()) {
    // A zero from ServiceOutput is tested first, so it is reported even in a headless run.
    const char* output = backend_.ServiceOutput() == 0 ? "no output device"
                         : IsWindowSystemHeadless() ? "the loopback device"
                                                    : "the default device";
    GetConsoleRepository().Print(kSoundReportColour, 0, "[sound] peak level %d of 32767 on %s\n",
                                 backend_.PeakLevel(), output);
    GetConsoleRepository().Print(kSoundReportColour, 0,
                                 "[sound] movie sound tracks: %llu played through the audio kit, %llu silent\n",
                                 static_cast<unsigned long long>(movieSink_.TracksOpened()),
                                 static_cast<unsigned long long>(movieSink_.TracksSilent()));
  }
  // Movies opened from now on play silently; tracks already open reach streams the kit's stop
  // closed, which do nothing.
  if (GetMovieSoundSink() == &movieSink_) SetMovieSoundSink(nullptr);
  manager_.Term();
}

}  // namespace qv
