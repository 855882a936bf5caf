// Helpers shared by the entry's files (not part of its interface).
#pragma once

#include "engine/app/entry/AppState.h"

namespace qv {

// The value of a command-line switch (null when absent, "" when it has no value).
const char* GetCommandLineValue(const char* name);
// Records a start-up or shutdown step when the services trace them.
void TraceEntryStep(const AppState& state, const char* step);
// Makes an engine path the current folder; false when that fails.
bool ApplyWorkingDirectory(const char* enginePath);
// Restores the video device after a suspension: active again, hot keys off, and unless the game
// released the device itself, RestoreVideo. False when the restore failed (error 48 pending).
bool RestoreAfterSuspension(AppState& state);
// Suspends: releases the video device when asked, restores the user's accessibility settings,
// and tells the input handler it lost the activation.
void Suspend(AppState& state, bool releaseVideo);

}  // namespace qv
