#include "engine/render/overlay/OverlayDraw.h"

#include "engine/render/overlay/OverlayItem.h"

namespace qv {

void DrawOverlayLayer(const COverlayList& /*list*/, uint32_t /*layer*/) {}

}  // namespace qv
