// Engine timers: game time as a tree of timers per engine side.
//
// What it is for
// - A CEngineTimer turns the elapsed time its parent hands it into its own time: a rational
//   scale (numerator/denominator, each at most 0xffff) and a pause flag give the scaled time;
//   whole milliseconds are kept with the sub-millisecond rest carried to the next update; each
//   frame is clamped between a minimum and a maximum; the total wraps as u32 milliseconds. The
//   scaled time, clamped to the same limits, is what its children get.
// - Each side (engine client, engine server) owns a CTimerList of all its timers (for frame
//   resets, saving and loading) and a CGameTimer whose top-level ring the real clock drives
//   (GetMillisecondsSinceStart by default; a test sets its own clock). A timer advances only
//   while it hangs, directly or through parents, in that ring; detached timers keep their values.
// - Timers are pooled (8 per chunk) and reference-counted: the creator holds one reference;
//   the last Release detaches the timer and its children and takes it out of its list. An
//   engine object holds its timer through an EngineTimerRef.
// - The game module reaches timers through IEngineTimer, registered as "IEngineTimer.Client"
//   and "IEngineTimer.Server". A side binds its list, game timer and main timer to its object
//   (GetClientTimerInterface / GetServerTimerInterface) while it exists; the object layer sets
//   the access to an object's timer slot (SetObjectTimerAccess). A null timer gives 60.
// - The server saves its timers with its world: CTimerList::Save writes u32 count, a 49-byte
//   little-endian record per timer, then per timer its child ids; WriteTimerId writes one
//   reference. CTimerList::Load reads it back all or nothing; bad input fails the load and
//   leaves the list as it was.
//
// Who calls it, on which thread
// - Everything here runs on the main thread ("PrimaryEngine"), where both sides and the game
//   module's shells run: timers, lists, game timers, the interface objects and their binding.
//   Nothing takes a lock; reference counts are plain.
// - The timer pool is made by a start-up initialiser and never destroyed, so timers held by
//   static objects may be released at exit.
//
// Guarantees worth knowing
// - A timer never becomes its own ancestor: AddChild, CTimerList::Link and IEngineTimer's
//   AddChildTimer refuse such a link, and Load refuses a save that holds one.
// - Update walks a tree without recursion, so no depth exhausts the stack.
//
// Files
// - Timer.h: CEngineTimer, CTimerRing, EngineTimerRef.
// - TimerList.h: CTimerList (with Save/Load), WriteTimerId.
// - GameTimer.h: CGameTimer and the clock seam.
// - TimerInterface.h: IEngineTimer, CZTTimer and its two registered kinds, the object access.
#pragma once

#include "engine/core/timer/GameTimer.h"
#include "engine/core/timer/Timer.h"
#include "engine/core/timer/TimerInterface.h"
#include "engine/core/timer/TimerList.h"
