// Copies between CPU surfaces: StretchRect without filtering, rectangle copies (UpdateSurface,
// GetRenderTargetData, GetFrontBufferData) and whole-texture level copies (UpdateTexture).
#pragma once

#include <cstdint>

#include "kits/device/DeviceTypes.h"
#include "kits/device/core/SurfaceRegion.h"
#include "kits/device/core/TextureMemory.h"

namespace devicekit {

// Whether StretchRect copies from `source` into `destination`: the same format, or A8R8G8B8 and
// X8R8G8B8 either way (an X destination gets opaque alpha).
bool CanStretchFormats(Format source, Format destination);

// StretchRect on CPU memory (null rects: whole surfaces). Scaling takes the nearest source pixel
// (the source pixel under each destination pixel's centre); the Linear filter is done the same
// way here. kErrInvalidCall for an anisotropic or unknown filter, a rectangle empty or outside
// its surface, formats CanStretchFormats refuses, overlapping rectangles of one surface, a
// depth or compressed format with rectangles of different sizes (those copy without scaling;
// compressed rectangles on block edges), or a depth format with rectangles (whole surfaces only).
HResult CpuStretchRect(const SurfaceRegion& source, const Rect* sourceRect, const SurfaceRegion& destination,
                       const Rect* destinationRect, TextureFilter filter);

// Copies a rectangle (null: the whole source) to `destinationPoint` (null: the origin), without
// scaling, between surfaces of one format. kErrInvalidCall for a rectangle that is empty or
// leaves either surface, different formats, or compressed rectangles or points off block edges.
HResult CpuCopyRect(const SurfaceRegion& source, const Rect* sourceRect, const SurfaceRegion& destination,
                    const Point* destinationPoint);

// Copies the levels of `source` into `destination` (UpdateTexture): same shape and format; the
// destination's level 0 matches a source level in size, and the source has a level for each
// destination level from there. Marks the copied destination levels changed. kErrInvalidCall
// otherwise.
HResult CpuCopyLevels(TextureMemory& source, TextureMemory& destination);

}  // namespace devicekit
