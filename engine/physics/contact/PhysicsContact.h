// The physics layer's reporting objects, for the engine's physics interface and the game module:
//   - contact listeners (ContactListener.h): the world's contact callback and bodies' callbacks,
//     called for each contact point Bullet adds, with the point's speed, rolling and sliding
//     (ContactMotion.h), and able to disable the point;
//   - phantoms (Phantom.h): an AABB phantom (a box in the broad phase) and a shape phantom (a
//     shape whose overlaps are polled), each reporting objects entering and leaving it;
//   - collectors (Collectors.h): ray and cast result callbacks of Bullet, filtered by the engine
//     collision filter's ray face, that gather hits into arrays the caller gives.
//
// Callers: rigid bodies (a body's listener), the engine physics interface (world callback,
// phantoms, queries). Everything runs on the side thread that steps the simulation; contact
// reports run inside the step, phantom enter and leave callbacks after it.
#pragma once

#include "engine/physics/contact/ContactListener.h"
#include "engine/physics/contact/ContactMotion.h"
#include "engine/physics/contact/AabbPhantom.h"
#include "engine/physics/contact/PhysicsHit.h"
#include "engine/physics/contact/Phantom.h"
#include "engine/physics/contact/ShapePhantom.h"
#include "engine/physics/contact/Collectors.h"
