// Memory, pools and containers of the engine core.
//
// What it is for
// - All engine memory comes from IMemory, the process-wide allocator of the memory module
//   (modules/memory), which the engine and the game module share. It exists from the first static
//   initialiser to the end of the process, so there is no fallback allocator.
// - On top of it: tagged container allocations (MemAlloc/MemFree), aligned blocks, fixed-size
//   pools per class (CFixedPool), growable and exact-size arrays, a linear word arena, and
//   intrusive rings and hash lists. The release executable also routes global new/delete through
//   IMemory (replace/GlobalNew.cpp); tests and sanitizer builds keep the C++ library's own.
//
// Who calls it, on which thread
// - Everyone, from any thread: GetEngineMemory, MemAlloc, MemFree, EngineAllocAligned,
//   EngineFreeAligned, and a CFixedPool's Alloc, Free and DeleteObject. Nothing here takes a lock
//   of its own; IMemory and its pools are safe from any thread.
// - A CFixedPool is created and destroyed (Create/Destroy) by its owner's start-up initialiser and
//   exit handler, while no other thread uses it.
// - Containers (GrowableArray and its names, ExactArray and its names, CPairArrayList,
//   CByteBuffer, LinearArena, IntrusiveList, IntrusiveHashTable) are plain values: one thread uses
//   a container at a time, as its owner arranges.
// - Tests may swap the allocator with ScopedEngineMemoryOverride to inject failures.
//
// Failure
// - Every container operation that allocates returns false when the allocation fails and leaves
//   the container as it was; CByteBuffer, whose contents are replaced whole, is left empty.
// - LinearArena::AllocWords returns null (a debug assert fires) rather than run past its block.
// - IMemory raises the out-of-memory handler the program installed before it returns null.
#pragma once

#include "engine/core/memory/ByteBuffer.h"
#include "engine/core/memory/EngineMemory.h"
#include "engine/core/memory/ExactArray.h"
#include "engine/core/memory/FixedPool.h"
#include "engine/core/memory/GrowableArray.h"
#include "engine/core/memory/IntrusiveHash.h"
#include "engine/core/memory/IntrusiveRing.h"
#include "engine/core/memory/LinearArena.h"
#include "engine/core/memory/PairArrayList.h"
