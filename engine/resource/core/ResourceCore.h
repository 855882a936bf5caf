// The resource core: how every loadable file of the engine becomes data that the game and the
// renderer use, and goes away again.
//
// What it is for
// - ResourceHandle (ResourceHandle.h, HandleTable.h): one counted, named handle per resource in a
//   process-wide table. Holders lock a handle to have its data loaded, unlock it to let the data
//   go, and take a use on the data while they read it.
// - CResourceType (ResourceType.h) and its registry (ResourceTypeRegistry.h): what a file of a
//   kind turns into, by extension or stored key. ResourceData (ResourceData.h): a loaded record.
// - IResourceLoader and its registry (ResourceLoader.h): how bundles load their members by
//   extension; GetDefaultResourceLoader serves plain resources.
// - CResourceMgr (ResourceMgr.h): the request queue, the loader thread "ResourceLoader", the two
//   finalisation queues (FinalizeQueue.h), the handles locked on callers' behalf and the pinned
//   object. IResourceBundle and IBundleEvents (ResourceBundleInterface.h) are what it needs of
//   bundles and of the bundle manager.
// - "IResourceMgr.Default" (ResourceMgrInterface.h): the registered face of all of it.
//
// Who calls it, on which thread
// - Loading runs on the loader thread; finalisation of game-side kinds (queue 0) on the main
//   thread in the client frame, of renderer kinds (queue 1) on the render thread. Handles may be
//   locked, unlocked, reloaded and acquired from any thread.
// - The engine client registers the loaders and kinds it owns, starts the loader, finalises
//   queue 0 each frame and shuts the manager down at termination; the renderer finalises queue 1.
// - Lock order: the handle table (or the manager's auto-lock list), a handle's stripe lock (one of
//   32), then the manager's queue and finalisation-queue locks. A bundle's own lock comes before
//   all of these.
//
// Failure
// - A resource without a handler, a file that cannot be opened, a handler that cannot read it or
//   finalise it: the handle becomes Loaded|Failed, with no retry while it stays locked; a full
//   unlock and a new lock retry.
// - Out of memory for a handle gives a null handle; for a record or a queue entry, a failed load.
#pragma once

#include "engine/resource/core/FinalizeQueue.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceBundleInterface.h"
#include "engine/resource/core/ResourceData.h"
#include "engine/resource/core/ResourceHandle.h"
#include "engine/resource/core/ResourceLoader.h"
#include "engine/resource/core/ResourceMgr.h"
#include "engine/resource/core/ResourceMgrInterface.h"
#include "engine/resource/core/ResourceType.h"
#include "engine/resource/core/ResourceTypeRegistry.h"
