// The sample's HUD layout: where its panel, icons and bar lie, in pixels of the screen view from its
// top-left corner (the layout keeps to the top-left corner, so it holds for every screen of at
// least kMinScreenWidth x kMinScreenHeight), their colours, and the probe points at which the
// run report reads the back buffer ("Render.Report.Probes").
//
// Quads are written with their edges half a pixel before the pixel centres (the device places
// pixel centres at whole coordinates), so a rectangle [left, right) x [top, bottom) covers exactly
// those pixels and an icon of its texture's size samples each texel at its centre.
//
// Threads: any; plain data.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "engine/render/drawprim/DrawPrimVertex.h"

namespace game {

struct HudRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

struct HudProbe {
  const char* name;
  int32_t x;
  int32_t y;
};

namespace hud {

inline constexpr uint32_t kMinScreenWidth = 512;
inline constexpr uint32_t kMinScreenHeight = 140;

// The panel: a material quad (the panel material's fill inside a thin edge).
inline constexpr HudRect kPanel{16, 16, 352, 120};
// The icons, each the size of its 32 x 32 texture, left to right.
inline constexpr uint32_t kIconCount = 3;
inline constexpr uint32_t kIconSize = 32;
inline constexpr std::array<HudRect, kIconCount> kIcons{{
    {28, 28, 60, 60},
    {72, 28, 104, 60},
    {116, 28, 148, 60},
}};
// The bar: its background, and inside it the fill, as wide as the share it shows.
inline constexpr HudRect kBar{28, 76, 340, 100};
inline constexpr int32_t kBarInset = 2;
inline constexpr uint32_t kBarBackColour = 0xff202020u;
inline constexpr uint32_t kBarFillColour = 0xff30c050u;
// The intro movie, right of the panel at the clip's own size (game/CMakeLists.txt makes it 128 x 96).
inline constexpr HudRect kIntro{368, 16, 496, 112};
// The panel material's fill and edge (game/materials/hud/panel.matdesc), as 8-bit colours.
inline constexpr uint32_t kPanelFillColour = 0xff336699u;
inline constexpr uint32_t kPanelEdgeColour = 0xffffffffu;
// The first icon's texture has a white centre.
inline constexpr uint32_t kIconCentreColour = 0xffffffffu;

// The probes: the panel's fill, the first icon's centre, the bar's first and last fill pixels.
inline constexpr std::array<HudProbe, 4> kProbes{{
    {"panel", 300, 50},
    {"icon", 44, 44},
    {"bar", 31, 88},
    {"barend", 337, 88},
}};

}  // namespace hud

// The fill rectangle of the bar for a share of 0..1 (clamped; NaN counts as 0).
HudRect BarFill(float share);

// A quad covering the rectangle's pixels, corners around its edge from the top left, texture
// coordinates 0..1 from the top left, at depth 0.
std::array<qv::DrawPrimVertex, 4> HudQuad(const HudRect& rect, uint32_t colour);
std::array<qv::DrawPrimMaterialVertex, 4> HudMaterialQuad(const HudRect& rect, uint32_t colour);

// The probes as the run report's console variable takes them: "name@x,y" separated by spaces.
std::string HudProbeText();

}  // namespace game
