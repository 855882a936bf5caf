// The device kit's core: what the GL and null back-ends share, so both answer alike.
//
// - CountedObject.h: the counted object base. Caller references (AddRef/Release, answering the
//   new count) and the device's own references (bindings, owned surfaces) share one atomic word;
//   the object goes through the virtual OnFinalRelease when both reach 0 (a back-end defers GPU
//   deletion there) and hears when the caller's count leaves or reaches 0 (the reset rule).
//   Binding<T> is a state slot holding a device reference.
// - PrivateData.h, ResourceObject.h: the private data every resource keeps (copies keyed by Guid,
//   thread-safe) and the resource base with its kind and pool.
// - TextureMemory.h, BufferMemory.h: CPU memory of textures (levels, cube faces, volume slices,
//   sized by FormatInfo) and buffers, with the lock bookkeeping: one lock per level or buffer,
//   rectangles and boxes answering the pointer at their corner, compressed formats by whole
//   blocks, buffer locks of size 0 running to the end, the flags of the last lock, and what
//   changed since the back-end last uploaded.
// - LockRules.h: which resources and flags may be locked at all.
// - PixelEncoding.h, CpuClear.h, CpuCopy.h: Clear (rectangles cut to the viewport and the
//   scissor rectangle, masks ignored, every bound target, depth and stencil), ColorFill,
//   StretchRect without filtering, rectangle and level copies, all on CPU memory.
// - VertexDeclarationRules.h: element sizes and the checks a declaration passes.
// - StateDefaults.h, DeviceStateRecord.h: power-on render and sampler states and the state a
//   device answers Get operations from, with a change mask for lazily applying back-ends.
// - ResetBlockers.h: counts of what keeps Reset from succeeding.
//
// Nothing here touches a GPU or takes a device lock: the back-end holds its device lock around
// state changes; memory objects guard their own bookkeeping.
#pragma once

#include "kits/device/core/BufferMemory.h"
#include "kits/device/core/CountedObject.h"
#include "kits/device/core/CpuClear.h"
#include "kits/device/core/CpuCopy.h"
#include "kits/device/core/DeviceStateRecord.h"
#include "kits/device/core/FormatInfo.h"
#include "kits/device/core/LockRules.h"
#include "kits/device/core/PixelEncoding.h"
#include "kits/device/core/PresentParameterRules.h"
#include "kits/device/core/PrivateData.h"
#include "kits/device/core/ResetBlockers.h"
#include "kits/device/core/ResourceObject.h"
#include "kits/device/core/StateDefaults.h"
#include "kits/device/core/SurfaceRegion.h"
#include "kits/device/core/TextureMemory.h"
#include "kits/device/core/VertexDeclarationRules.h"
