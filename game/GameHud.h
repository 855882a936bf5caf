// The sample's HUD (HudLayout.h), drawn with the draw primitives ("IRenderDrawPrim.Default", the
// engine client's slot 109) inside a screen view the caller opened: the panel as a material quad
// (kPanelMaterial, whose effect is game/shaders/hud/HudPanel.fx), the bar as two flat quads, and
// the icons as textured quads of the sample's textures, blended by their alpha.
//
// Contract
// - Start takes references to the textures (the renderer's texture service) and the material
//   (the renderer's LoadMaterial), and asks the resource manager for the material's file, which
//   it keeps loaded while it runs (the game asks for its textures' loads itself, GameTextures.h).
//   Each loads as the renderer finalises it. What is missing (no service, no renderer, a name not
//   found) is left out of the drawing. Stop gives them back; so does the destructor.
// - Draw draws what it has; until a texture or the material has loaded, the draw primitives draw
//   nothing for it.
//
// Threads: main thread (the thread that owns the render command ring's producer side).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "game/GameResourceFile.h"
#include "game/HudLayout.h"

namespace qv {
class CMaterialReference;
class CTextureRef;
class IRenderDrawPrim;
class IRenderTextureMgr;
class IRenderer;
class IResourceMgr;
}  // namespace qv

namespace game {

class CGameHud {
 public:
  static constexpr char kPanelMaterial[] = "materials\\hud\\panel.mat";
  // The icons' textures, left to right.
  static constexpr std::array<const char*, hud::kIconCount> kIconTextures{
      "textures\\icon.tex", "textures\\decal.tex", "textures\\anim_frame0.tex"};

  CGameHud() = default;
  ~CGameHud() { Stop(); }
  CGameHud(const CGameHud&) = delete;
  CGameHud& operator=(const CGameHud&) = delete;

  void Start(qv::IRenderer* renderer, qv::IRenderTextureMgr* textures, qv::IResourceMgr* resources);
  void Stop();
  // Inside a screen view: the panel, the bar filled to `barShare` (0..1), the icons.
  void Draw(qv::IRenderDrawPrim& drawPrim, float barShare);

  uint32_t GetIconTextureCount() const;
  bool HasPanelMaterial() const { return panel_ != nullptr; }

 private:
  qv::IRenderer* renderer_ = nullptr;
  qv::CMaterialReference* panel_ = nullptr;
  std::unique_ptr<CGameResourceFile> panelFile_;
  std::array<qv::CTextureRef*, hud::kIconCount> icons_{};
};

}  // namespace game
