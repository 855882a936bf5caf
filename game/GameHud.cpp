#include "game/GameHud.h"

#include <algorithm>

#include "engine/render/material/MaterialReference.h"
#include "engine/render/renderer/RenderServices.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/render/texture/TextureRef.h"

namespace game {

namespace {

// The draw primitives' effect bytes and their pixel space.
constexpr uint32_t kEffectNoBlend = 0;
constexpr uint32_t kEffectTranslucent = 2;
constexpr uint32_t kSpacePixels = 0;
constexpr uint32_t kDepthOff = 0;
// Textured quads take the texture's colours as they are.
constexpr uint32_t kWhite = 0xffffffffu;

}  // namespace

void CGameHud::Start(qv::IRenderer* renderer, qv::IRenderTextureMgr* textures, qv::IResourceMgr* resources) {
  Stop();
  renderer_ = renderer;
  if (renderer_ != nullptr) panel_ = renderer_->LoadMaterial(kPanelMaterial);
  panelFile_ = std::make_unique<CGameResourceFile>(resources, kPanelMaterial);
  panelFile_->Request();
  if (textures == nullptr) return;
  for (size_t i = 0; i < icons_.size(); ++i) textures->FindTexture(&icons_[i], kIconTextures[i]);
}

void CGameHud::Stop() {
  for (qv::CTextureRef*& icon : icons_) {
    if (icon != nullptr) icon->Release();
    icon = nullptr;
  }
  if (panel_ != nullptr) panel_->Release();
  panelFile_.reset();
  panel_ = nullptr;
  renderer_ = nullptr;
}

uint32_t CGameHud::GetIconTextureCount() const {
  uint32_t count = 0;
  for (const qv::CTextureRef* icon : icons_) count += icon != nullptr ? 1u : 0u;
  return count;
}

void CGameHud::Draw(qv::IRenderDrawPrim& drawPrim, float barShare) {
  if (panel_ != nullptr) {
    const auto panel = HudMaterialQuad(hud::kPanel, kWhite);
    drawPrim.DrawMaterialQuads(panel.data(), 1, panel_, nullptr);
  }

  drawPrim.SetSpace(kSpacePixels);
  drawPrim.SetDepthMode(kDepthOff);
  drawPrim.SetEffect(kEffectNoBlend);
  // The background, then the fill over it (none at a share of 0).
  const HudRect fillRect = BarFill(barShare);
  const auto back = HudQuad(hud::kBar, hud::kBarBackColour);
  const auto fill = HudQuad(fillRect, hud::kBarFillColour);
  std::array<qv::DrawPrimVertex, 8> bar{};
  std::copy(back.begin(), back.end(), bar.begin());
  std::copy(fill.begin(), fill.end(), bar.begin() + 4);
  drawPrim.DrawQuads(bar.data(), fillRect.right > fillRect.left ? 2 : 1);

  drawPrim.SetEffect(kEffectTranslucent);
  for (size_t i = 0; i < icons_.size(); ++i) {
    if (icons_[i] == nullptr) continue;
    drawPrim.SetTexture(icons_[i]);
    const auto icon = HudQuad(hud::kIcons[i], kWhite);
    drawPrim.DrawTexturedQuads(icon.data(), 1);
  }
  // The planes let the last icon go: a texture left bound would outlive the HUD (a draw refused
  // outside a view keeps its planes).
  drawPrim.ClearTexture();
}

}  // namespace game
