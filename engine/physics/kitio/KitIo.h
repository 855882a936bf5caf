// The physics kit's I/O adapters: the small objects through which physics code reaches the engine.
//
// Contract
// - CKitStreamReader reads an engine IStreamIn with the semantics the physics layer's binary
//   readers expect: a read that runs past the end is zero-filled and clipped instead of failing,
//   and seeks take a (offset, origin) pair. The mesh shape reads its precomputed tree block
//   through it.
// - CKitErrorReporter is the filter for the physics layer's own messages: a list of disabled
//   message ids. Bullet has no error-report hook, so only the layer consults it.
// - Callers: the shape loaders (resource loading thread or the physics thread) and the physics
//   system. Each object is used by one thread at a time; neither holds global state.
#pragma once

#include "engine/physics/kitio/KitErrorReporter.h"
#include "engine/physics/kitio/KitStreamReader.h"
