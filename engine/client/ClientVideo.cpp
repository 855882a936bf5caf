/*
 * Sets, restores and releases the video mode, with deviceSettings_ as the settings to go back to.
 * A successful mode set ends in NoteVideoModeSet, which takes a snapshot of the "Fullscreen"
 * console value; ApplyFullscreenSwitch compares the current value with it and sets the mode again
 * when they differ. After the game has released the video, that switch does nothing until
 * SetVideoSettings or ApplyVideoSettings succeeds.
 */
#include "engine/app/window/GameWindow.h"
#include "engine/client/EngineClient.h"

namespace qv {

namespace {

constexpr int32_t kNoRenderer = 73;
// The mode failed, and the previous settings were set again.
constexpr int32_t kVideoModeReverted = 72;

constexpr uint32_t kReleaseMinimise = 0x1;
constexpr uint32_t kReleaseHide = 0x2;
constexpr uint32_t kReleaseKeepForEngine = 0x4;

constexpr char kFullscreenValue[] = "Fullscreen";

}  // namespace

void CZTClient::NoteVideoModeSet() {
  videoModeSet_ = true;
  const CConsoleValue* value = console_.FindValue(kFullscreenValue);
  // Presence is kept apart from the text, so a missing value and an empty one count as different.
  fullscreenValueSeen_ = value != nullptr;
  fullscreenText_ = value != nullptr ? value->GetText() : "";
}

void CZTClient::ApplyFullscreenSwitch() {
  if (!videoModeSet_ || videoReleasedByGame_ || services_.video == nullptr) return;
  const CConsoleValue* value = console_.FindValue(kFullscreenValue);
  if ((value != nullptr) == fullscreenValueSeen_ && (value == nullptr || fullscreenText_ == value->GetText()))
    return;
  // Recorded before the attempt, so a mode that fails is not tried again until the value changes
  // once more.
  NoteVideoModeSet();
  const int32_t result = services_.video->SetVideoMode(deviceSettings_);
  if (result == 0) return;
  FormatError(result, {});
  ReportError(static_cast<uint32_t>(result) | kStartupErrorBit);
}

int32_t CZTClient::SetVideoSettings(const DeviceSettings& settings) {
  IVideoGlue* video = services_.video;
  if (video == nullptr) return kNoRenderer;
  if (video->SetVideoMode(settings) == 0) {
    deviceSettings_ = settings;
    // The kept copy has a terminated name and, below, no pointer taken from the caller's settings.
    deviceSettings_.deviceName[DeviceSettings::kNameSize - 1] = '\0';
    deviceSettings_.link = nullptr;
    videoReleasedByGame_ = false;
    NoteVideoModeSet();
    return 0;
  }
  if (video->SetVideoMode(deviceSettings_) != 0) return kVideoRestoreFailed;
  NoteVideoModeSet();
  return kVideoModeReverted;
}

int32_t CZTClient::ReleaseVideoForGame(uint32_t flags) {
  if (services_.video == nullptr) return kNoRenderer;
  // With flag 0x4 the video is still released but this stays as it was, so ApplyFullscreenSwitch
  // may set the mode again.
  if ((flags & kReleaseKeepForEngine) == 0) videoReleasedByGame_ = true;
  services_.video->ReleaseVideo();
  if ((flags & kReleaseMinimise) != 0) MinimiseGameWindow(GetMainGameWindow());
  if ((flags & kReleaseHide) != 0) HideGameWindow(GetMainGameWindow());
  return 0;
}

int32_t CZTClient::ApplyVideoSettings() {
  if (services_.video == nullptr) return kNoRenderer;
  ReadDeviceSettings();
  const int32_t result = services_.video->SetVideoMode(deviceSettings_);
  if (result == 0) {
    videoReleasedByGame_ = false;
    NoteVideoModeSet();
    return 0;
  }
  FormatError(result, {});
  ReportError(static_cast<uint32_t>(result) | kStartupErrorBit);
  return result;
}

}  // namespace qv
