// The sample's scene beyond the arena's own render data, made through the renderer interface
// ("IRenderer.Default") for the player's view: the lights of SampleSceneLights.h, a glass pane
// (a model instance of the arena's glass mesh with the glass material, in the first translucent
// list), and an overlay in the top layer showing the game's dynamic texture in the screen's top
// right corner. Its scene parameters (SampleSceneParams.h) go to the frame's scene render.
//
// Contract
// - Start makes what the renderer makes (a renderer without scene objects leaves a holder empty,
//   and the report counts only what exists); the light materials are asked for by name and load
//   when the renderer next finalises its resources. A null renderer makes nothing; a null
//   texture makes no overlay. Starting again first stops.
// - Stop gives every handle and material reference back; call it while the renderer runs and
//   before the overlay's texture goes (the overlay holds a reference to it until then).
//
// Threads: main thread (the thread that owns the render command ring's producer side).
#pragma once

#include <cstdint>
#include <string>

#include "engine/render/renderer/RenderSceneParams.h"
#include "game/SampleSceneLights.h"

namespace qv {
class CMaterialReference;
class COverlayHandle;
class CSceneDirectionalLightHandle;
class CSceneRenderableHandle;
class CScenePointLightHandle;
class CSceneSpotProjectorHandle;
class ICountedTextureObject;
class IRenderer;
}  // namespace qv

namespace game {

// The image the spot light projects: a soft round beam.
inline constexpr char kSpotTexture[] = "textures\\spot.tex";

// The glass pane: the arena's glass mesh (made beside its render data), drawn with the glass
// material, standing on the south room's floor east of the door's way.
inline constexpr char kGlassPaneMesh[] = "models\\glass.mesh";
inline constexpr char kGlassPaneMaterial[] = "materials\\arena\\glass.mat";
inline constexpr qv::Vec3 kGlassPaneHalfSize{45.0f, 40.0f, 1.5f};
inline constexpr qv::Vec3 kGlassPaneCentre{250.0f, 40.0f, 290.0f};

// The overlay: the top layer, over the screen's top right corner (fractions of the view).
inline constexpr uint8_t kSampleOverlayLayer = 5;
inline constexpr float kSampleOverlayRect[4] = {0.82f, 0.04f, 0.97f, 0.30f};

class CSampleScene {
 public:
  CSampleScene() = default;
  ~CSampleScene() { Stop(); }
  CSampleScene(const CSampleScene&) = delete;
  CSampleScene& operator=(const CSampleScene&) = delete;

  void Start(qv::IRenderer* renderer, qv::ICountedTextureObject* overlayTexture);
  void Stop();

  const qv::RenderSceneParams& GetParams() const { return params_; }
  // Lights that exist now.
  uint32_t GetLightCount() const;
  bool HasGlassPane() const { return glass_ != nullptr; }
  bool HasOverlay() const { return overlay_ != nullptr; }
  // "Game: scene: ...": what was placed.
  std::string ReportLine() const;

 private:
  enum MaterialSlot : uint32_t { kPointMaterial, kSpotMaterial, kShaftMaterial, kMaterialCount };

  qv::IRenderer* renderer_ = nullptr;
  qv::RenderSceneParams params_;
  qv::CScenePointLightHandle* points_[kSamplePointLights] = {};
  qv::CSceneSpotProjectorHandle* spot_ = nullptr;
  qv::CSceneDirectionalLightHandle* shaft_ = nullptr;
  qv::CSceneRenderableHandle* glass_ = nullptr;
  qv::COverlayHandle* overlay_ = nullptr;
  qv::CMaterialReference* materials_[kMaterialCount] = {};
};

}  // namespace game
