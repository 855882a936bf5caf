// Resource bundles: files that name a set of resources to be loaded together (a level, a hero, a
// menu) and may carry small resources inside themselves, and the bundle manager that tells the
// game module and the engine server which bundles are ready where.
//
// What it is for
// - CResourceBundle (ResourceBundle.h): one open bundle by name. Read on the loader thread through
//   the bundle file reader (engine/resource/bundlefile), its embedded resources loaded from it;
//   completed on the main thread, its members started through the resource loaders of their
//   extensions in archive and data-offset order; complete once every member is ready. A
//   "Patch\<name>" bundle, when the file manager has one, opens and closes with it.
// - CBundleCollection (BundleCollection.h): every bundle once by name, and the release list that
//   brings the loader's releases to the main thread.
// - GetBundleLoader (BundleLoader.h): the "bndl" resource loader (nested bundles; a bundle never
//   becomes a member of itself, directly or through others).
// - "IResourceBundleMgr.Default" (BundleMgrInterface.h, the game module's view; ZTBundleMgr.h,
//   the engine's): records per bundle name with listeners, the per-frame poll that reports ready
//   (and failed) bundles, message 12 to the server, and the server's replication of bundles.
//
// Who calls it, on which thread
// - The engine client installs the hooks (InstallBundleHooks) and registers the "bndl" loader at
//   start-up, flushes the release list before finalising the main queue each frame and at
//   termination, and updates the manager each frame. The engine client's server link and the
//   engine server attach themselves to the manager while they exist.
// - Everything runs on the main thread except CResourceBundle::Load (loader thread) and
//   CBundleCollection::QueueRelease (any thread).
// - Lock order: a bundle's lock, a member bundle's lock, then the resource core's locks.
#pragma once

#include "engine/resource/bundles/BundleCollection.h"
#include "engine/resource/bundles/BundleLoader.h"
#include "engine/resource/bundles/BundleMgrInterface.h"
#include "engine/resource/bundles/ResourceBundle.h"
#include "engine/resource/bundles/ZTBundleMgr.h"
