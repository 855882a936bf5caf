// The sample's frame: it opens a frame and the back buffer's target, renders the scene (with the
// scene parameters it was given, SampleSceneParams.h) and draws the outlines of its objects'
// bounds (ObjectBounds.h) in a perspective view from its camera (GameCamera.h) over a clear to the
// sample's frame colour, then in a screen view of the whole target what lies under
// the HUD (the menu, drawn through the renderer's user-interface path), the HUD (GameHud.h) and
// what lies over it (the intro movie), and closes the target and the frame. The caller presents
// afterwards.
//
// Without draw primitives (the engine client's slot 109 answered null) the views are only
// cleared. While the renderer refuses frames (its device released) nothing is drawn.
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/math/Transform.h"
#include "engine/render/drawprim/DrawPrimVertex.h"
#include "engine/render/renderer/RenderSceneParams.h"
#include "game/ObjectBounds.h"

namespace qv {
class IRenderDrawPrim;
class IRenderer;
}  // namespace qv

namespace game {

class CGameHud;

// The screen view's layers beside the HUD; either may be empty. The over-HUD layer is called only
// with draw primitives.
struct GameScreenLayers {
  std::function<void()> underHud;
  std::function<void(qv::IRenderDrawPrim&)> overHud;
};

class CGameFrame {
 public:
  // False when the renderer refused the frame.
  bool Draw(qv::IRenderer& renderer, qv::IRenderDrawPrim* drawPrim, const qv::RigidTransform& camera,
            const std::vector<ObjectBox>& boxes, CGameHud& hud, float barShare, uint32_t clearColour,
            const GameScreenLayers& layers = {});

  // What the scene render of the next frames takes (a fresh record until set).
  void SetSceneParams(const qv::RenderSceneParams& params) { sceneParams_ = params; }

  // "Game: frames drawn N (...)".
  std::string ReportLine() const;

 private:
  std::vector<qv::DrawPrimVertex> lines_;  // kept from frame to frame
  qv::RenderSceneParams sceneParams_;
  uint64_t frames_ = 0;
  uint64_t refused_ = 0;
  uint64_t withoutDrawPrim_ = 0;
  uint32_t lastBoxes_ = 0;
  uint32_t lastWidth_ = 0;
  uint32_t lastHeight_ = 0;
};

}  // namespace game
