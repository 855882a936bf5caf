// The program entry's view of the registered renderer ("IRenderer.Default"): sync, lost-device
// test, and release/restore when the window goes to the background and comes back.
//
// Threads: main thread only.
#pragma once

#include "engine/app/entry/EntryVideo.h"

namespace qv {

// Null when no renderer is registered.
IEntryVideo* GetRendererVideo();

}  // namespace qv
