// The frame pipeline's three translucent lists (TranslucentPasses.h), over the scene renderer's
// queue, the translucent render-state block and the fog constants of the post effects.
#include <vector>

#include "engine/render/gather/GatherBatchSink.h"
#include "engine/render/gather/GatherView.h"
#include "engine/render/sceneframe/RenderMarker.h"
#include "engine/render/sceneframe/RenderScene.h"
#include "engine/render/states/RenderStateBlocks.h"
#include "engine/render/translucent/TranslucentPasses.h"

namespace qv {

namespace {

// Connects RunTranslucentList to the scene: gathering fills the queue from the stored objects, and
// the state and fog steps forward to the render-state block and the scene. It keeps references and
// a pointer, not copies, so the scene, settings, occluders and object list must outlive it;
// RenderList makes one on its stack for each list.
class CSceneTranslucentSteps final : public ITranslucentListSteps {
 public:
  CSceneTranslucentSteps(CRenderScene& scene, const SceneViewSettings& settings,
                         const OccluderPlaneSets* occluders, const std::vector<CSceneObject*>& objects)
      : scene_(scene), settings_(settings), occluders_(occluders), objects_(objects) {}

  bool Gather(TranslucentList list, CRenderBatchQueue& queue) override {
    const GatherViewSettings view = MakeGatherView(settings_, scene_.Switches().gather);
    // The sink lasts only for this call, while the queue belongs to the caller, which draws from
    // it after Gather returns.
    CQueueBatchSink sink(queue);
    switch (list) {
      case TranslucentList::kFirst:
        return GatherTranslucentFirst(view, objects_, sink, occluders_);
      case TranslucentList::kSecond:
        return GatherTranslucentSecond(view, objects_, sink, occluders_);
      case TranslucentList::kThird:
        return GatherTranslucentThird(view, objects_, sink, occluders_);
    }
    // Reached only by a value outside the three enumerators; false makes RunTranslucentList clear
    // the queue and draw nothing.
    return false;
  }
  void BeginStates() override { BeginTranslucentStates(); }
  void EndStates() override { EndTranslucentStates(); }
  // Takes the same settings as RestoreFog, so the pair switches one view's fog constants off and
  // on again.
  void NeutraliseFog() override { scene_.SetFogConstantsOff(settings_); }
  void RestoreFog() override { scene_.SetFogConstants(settings_); }

 private:
  CRenderScene& scene_;
  const SceneViewSettings& settings_;
  const OccluderPlaneSets* occluders_;
  const std::vector<CSceneObject*>& objects_;
};

// Collects one list's inputs from the scene and the view settings, then runs it. The result of
// RunTranslucentList is dropped, so callers are not told whether the list drew anything.
void RenderList(CRenderScene& scene, TranslucentList list, const SceneViewSettings& settings,
                const OccluderPlaneSets* occluders, const std::vector<CSceneObject*>& objects) {
  static const char* const kNames[3] = {"Translucent.First", "Translucent.Second", "Translucent.Third"};
  // The list indexes the names with no range check, ahead of the one in RunTranslucentList, so it
  // must be one of the three enumerators.
  CRenderMarker marker(kNames[static_cast<uint32_t>(list)]);
  TranslucentSwitches switches;
  // Copies only the per-list switches; switches.passes keeps the default of its type.
  for (uint32_t i = 0; i < 3; ++i) switches.lists[i] = scene.Switches().translucentLists[i];
  TranslucentLightSettings light;
  light.lightColour = settings.scene.translucentLightColour;
  light.faceScales[0] = settings.scene.translucentFaceScales[0];
  light.faceScales[1] = settings.scene.translucentFaceScales[1];
  CSceneTranslucentSteps steps(scene, settings, occluders, objects);
  RunTranslucentList(list, switches, settings.view, light, scene.Queue(), steps,
                     GetEngineTranslucentConstants());
}

}  // namespace

// Runs the list of draw list 2 objects, the only one drawn with fog neutralised.
void CRenderScene::RenderTranslucentBeforeSubViews(const SceneViewSettings& settings,
                                                   const OccluderPlaneSets* occluders,
                                                   const std::vector<CSceneObject*>& objects) {
  RenderList(*this, TranslucentList::kFirst, settings, occluders, objects);
}

// Runs the list that takes draw list 3 objects whole and adds the translucent pieces of opaque
// model instances.
void CRenderScene::RenderTranslucentAfterSubViews(const SceneViewSettings& settings,
                                                  const OccluderPlaneSets* occluders,
                                                  const std::vector<CSceneObject*>& objects) {
  RenderList(*this, TranslucentList::kSecond, settings, occluders, objects);
}

// Runs the list of draw list 4 objects, drawn by distance like the second and with fog left as it
// is.
void CRenderScene::RenderTranslucentAfterPost(const SceneViewSettings& settings,
                                              const OccluderPlaneSets* occluders,
                                              const std::vector<CSceneObject*>& objects) {
  RenderList(*this, TranslucentList::kThird, settings, occluders, objects);
}

}  // namespace qv
