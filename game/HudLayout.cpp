/*
 * Turns the HUD's pixel rectangles into quads for drawing and its probe points into console text.
 * Both quad builders take their corners from one helper, so the plain and material quads cover the
 * same pixels.
 */
#include "game/HudLayout.h"

#include <cmath>

namespace game {

namespace {

struct Corner {
  float x;
  float y;
  float u;
  float v;
};

// The corners around the rectangle's edge, half a pixel before the pixel centres.
std::array<Corner, 4> Corners(const HudRect& rect) {
  // The icon at 28..60 gets edges 27.5 and 59.5, which enclose the centres of pixels 28 to 59.
  const float left = static_cast<float>(rect.left) - 0.5f;
  const float top = static_cast<float>(rect.top) - 0.5f;
  const float right = static_cast<float>(rect.right) - 0.5f;
  const float bottom = static_cast<float>(rect.bottom) - 0.5f;
  return {{{left, top, 0.0f, 0.0f},
           {right, top, 1.0f, 0.0f},
           {right, bottom, 1.0f, 1.0f},
           {left, bottom, 0.0f, 1.0f}}};
}

}  // namespace

HudRect BarFill(float share) {
  // NaN fails the first comparison and so becomes 0.
  const float clamped = share > 0.0f ? (share < 1.0f ? share : 1.0f) : 0.0f;
  const int32_t left = hud::kBar.left + hud::kBarInset;
  const int32_t right = hud::kBar.right - hud::kBarInset;
  // The inset bar runs from 30 to 338, 308 pixels: a share of 0.5 gives width 154 and a fill from
  // 30 to 184, the right edge excluded.
  const auto width = static_cast<int32_t>(std::lround(clamped * static_cast<float>(right - left)));
  return HudRect{left, hud::kBar.top + hud::kBarInset, left + width, hud::kBar.bottom - hud::kBarInset};
}

std::array<qv::DrawPrimVertex, 4> HudQuad(const HudRect& rect, uint32_t colour) {
  std::array<qv::DrawPrimVertex, 4> quad{};
  const std::array<Corner, 4> corners = Corners(rect);
  for (size_t i = 0; i < quad.size(); ++i) {
    quad[i].x = corners[i].x;
    quad[i].y = corners[i].y;
    quad[i].colour = colour;
    quad[i].u = corners[i].u;
    quad[i].v = corners[i].v;
  }
  return quad;
}

std::array<qv::DrawPrimMaterialVertex, 4> HudMaterialQuad(const HudRect& rect, uint32_t colour) {
  // Zeroed first, so the components of the three axis vectors not set below stay 0.
  std::array<qv::DrawPrimMaterialVertex, 4> quad{};
  const std::array<Corner, 4> corners = Corners(rect);
  for (size_t i = 0; i < quad.size(); ++i) {
    quad[i].x = corners[i].x;
    quad[i].y = corners[i].y;
    quad[i].colour = colour;
    quad[i].u = corners[i].u;
    quad[i].v = corners[i].v;
    // Facing the viewer, x to the right and y down the screen.
    quad[i].normal[2] = -1.0f;
    quad[i].tangent[0] = 1.0f;
    quad[i].binormal[1] = 1.0f;
  }
  return quad;
}

std::string HudProbeText() {
  std::string text;
  for (const HudProbe& probe : hud::kProbes) {
    if (!text.empty()) text += ' ';
    text += std::string(probe.name) + "@" + std::to_string(probe.x) + "," + std::to_string(probe.y);
  }
  return text;
}

}  // namespace game
