/*
 * Draws one frame as two views inside a single target: the scene with box outlines in perspective,
 * then the screen layers in order, under the HUD, the HUD, over it. Begin and end calls nest
 * strictly, and a refused BeginFrame returns before anything is opened. The counters and last
 * sizes feed the report line.
 */
#include "game/GameFrame.h"

#include "engine/render/renderer/RenderServices.h"
#include "engine/render/renderer/Renderer.h"
#include "engine/render/view/RenderStateMachine.h"
#include "game/GameCamera.h"
#include "game/GameHud.h"
#include "kits/device/DeviceTypes.h"

namespace game {

namespace {

constexpr uint32_t kEffectNoBlend = 0;
constexpr uint32_t kSpaceWorld = 1;
constexpr uint32_t kDepthOff = 0;
// Layout 0: the colour target without sRGB writes.
constexpr int32_t kColourLayout = 0;

}  // namespace

bool CGameFrame::Draw(qv::IRenderer& renderer, qv::IRenderDrawPrim* drawPrim,
                      const qv::RigidTransform& camera, const std::vector<ObjectBox>& boxes, CGameHud& hud,
                      float barShare, uint32_t clearColour, const GameScreenLayers& layers) {
  if (!renderer.BeginFrame()) {
    ++refused_;
    return false;
  }
  ++frames_;
  // The frame still goes on: the scene and the under-HUD layer need no draw primitives.
  if (drawPrim == nullptr) ++withoutDrawPrim_;
  const qv::NormalisedRect whole;
  renderer.BeginTarget(nullptr, kColourLayout, 0, nullptr, 0);
  // Asked once the target is open, because the vertical field of view below is derived from this
  // width and height.
  renderer.GetTargetSize(&lastWidth_, &lastHeight_);

  renderer.BeginPerspectiveView(camera, kCameraFovX,
                                VerticalFieldOfView(kCameraFovX, lastWidth_, lastHeight_), whole, kCameraNear,
                                kCameraFar);
  renderer.Clear(devicekit::clear::kTarget | devicekit::clear::kZBuffer | devicekit::clear::kStencil,
                 clearColour);
  // The whole scene from the player's camera, with the scene parameters set.
  renderer.CRenderScene(sceneParams_, nullptr);
  // Clearing keeps the vector's capacity, so a steady number of boxes needs no new allocation per
  // frame.
  lines_.clear();
  for (const ObjectBox& box : boxes) AppendBoxLines(box, kBoundsColour, &lines_);
  lastBoxes_ = static_cast<uint32_t>(boxes.size());
  if (drawPrim != nullptr && !lines_.empty()) {
    // World space matches the box corners, and with depth off the scene does not hide the
    // outlines.
    drawPrim->SetSpace(kSpaceWorld);
    drawPrim->SetDepthMode(kDepthOff);
    drawPrim->SetEffect(kEffectNoBlend);
    // The call takes a count of lines, not vertices: two vertices make one line, so 24 vertices
    // are passed as 12.
    drawPrim->DrawLines(lines_.data(), static_cast<uint32_t>(lines_.size() / 2));
  }
  renderer.EndView();

  renderer.BeginScreenView(whole);
  // An empty std::function throws when called, hence the test on both layers.
  if (layers.underHud) layers.underHud();
  if (drawPrim != nullptr) hud.Draw(*drawPrim, barShare);
  if (drawPrim != nullptr && layers.overHud) layers.overHud(*drawPrim);
  renderer.EndView();

  renderer.EndTarget(0);
  renderer.EndFrame();
  return true;
}

std::string CGameFrame::ReportLine() const {
  return "Game: frames drawn " + std::to_string(frames_) + " (" + std::to_string(refused_) + " refused, " +
         std::to_string(withoutDrawPrim_) + " without draw primitives) at " + std::to_string(lastWidth_) +
         " x " + std::to_string(lastHeight_) + ": the scene and the bounds of " + std::to_string(lastBoxes_) +
         " objects in a perspective view, the HUD in a screen view";
}

}  // namespace game
