/*
 * Takes one translucent list from light set-up through gathering and drawing to clean-up. The
 * light context and callback data live on RunTranslucentList's stack, so the queue may use them
 * only during the draw. Once gathering has run, both ways out empty the queue, leaving no batches
 * for the next list.
 */
#include "engine/render/translucent/TranslucentPasses.h"

#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

void DrawTranslucentQueue(TranslucentList list, CRenderBatchQueue& queue, const CViewState& view,
                          TranslucentCallbackData& callback) {
  if (list == TranslucentList::kFirst) {
    queue.Draw(view, kTranslucentPassGroup, TranslucentObjectCallback, &callback);
  } else {
    queue.DrawByDistance(view, kTranslucentPassGroup, TranslucentObjectCallback, &callback,
                         kTranslucentDistanceDrawLists);
  }
}

bool RunTranslucentList(TranslucentList list, const TranslucentSwitches& switches, const CViewState& view,
                        const TranslucentLightSettings& light, CRenderBatchQueue& queue,
                        ITranslucentListSteps& steps, ITranslucentConstants& constants) {
  const auto index = static_cast<uint32_t>(list);
  if (!switches.passes || index >= 3 || !switches.lists[index]) return false;
  TranslucentLightContext context =
      BuildTranslucentLightContext(light.lightColour, light.faceScales, view.camera.position);
  // A new context has its white flag clear, so this does write; without it SetLightCubeFromContext
  // would skip the first lit object's cube.
  ResetLightCubeToWhite(context, constants);
  if (!steps.Gather(list, queue)) {
    queue.Clear();
    return false;
  }
  const bool first = list == TranslucentList::kFirst;
  steps.BeginStates();
  if (first) steps.NeutraliseFog();
  TranslucentCallbackData callback{&context, &constants};
  DrawTranslucentQueue(list, queue, view, callback);
  queue.Clear();
  if (first) steps.RestoreFog();
  // Writes only when the last cube set was the context's own.
  ResetLightCubeToWhite(context, constants);
  steps.EndStates();
  return true;
}

}  // namespace qv
