// Translucent passes: translucent geometry is drawn forward in three lists at three points of the
// frame: before the planar sub-views, after them, and after the post effects. Each list is
// gathered from the view's visible scene objects by draw list (TranslucentGathering.h), drawn with
// the translucent pass group (0) of the batch queue and lit without the G-buffer
// (TranslucentLighting.h).
//
// One list (RunTranslucentList):
// 1. Nothing when the translucent passes or the list's own switch are off.
// 2. A light context from the scene's translucent light colour and face scales; the light cube
//    reset to white.
// 3. Gather; nothing more when the queue stays empty.
// 4. The translucent render states begin. The first list draws with fog neutralised (black, no
//    density): the fog overlay drawn after it covers it, and fogging it here would fog it twice.
// 5. Draw with TranslucentObjectCallback: the first list in the queue's grouped order (by
//    technique, no distance order), the second and third far to near. The far-to-near draws
//    measure objects of every draw list they hold, so the translucent pieces of an opaque model
//    instance sort with the rest by their instance's distance. The queue is emptied.
// 6. The first list sets the fog constants again. Every list leaves the light cube white.
// 7. The translucent render states end.
//
// Each list opens the pass marker "Translucent.First", "Translucent.Second" or "Translucent.Third"
// (also when it finds nothing to draw, so a frame's pass trace does not depend on its content).
//
// The steps outside the queue (gathering, render states, fog) go through ITranslucentListSteps:
// the frame pipeline's (CRenderScene, in TranslucentPass.cpp) drive the engine; tests
// record them.
//
// Threads: render thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/render/translucent/TranslucentGathering.h"
#include "engine/render/translucent/TranslucentLighting.h"

namespace qv {

class CRenderBatchQueue;
struct CViewState;

// The pass group every translucent list draws with.
inline constexpr uint32_t kTranslucentPassGroup = 0;
// The draw lists the far-to-near translucent draws measure: 1 (an opaque model instance's
// translucent pieces), 3 and 4 (the lists' own objects) and 5.
inline constexpr uint32_t kTranslucentDistanceDrawLists = (1u << 1) | (1u << 3) | (1u << 4) | (1u << 5);

// Built-in switches, all on.
struct TranslucentSwitches {
  bool passes = true;
  bool lists[3] = {true, true, true};
};

class ITranslucentListSteps {
 public:
  // Fills the queue with the list's batches; true when it holds any.
  virtual bool Gather(TranslucentList list, CRenderBatchQueue& queue) = 0;
  virtual void BeginStates() = 0;
  virtual void EndStates() = 0;
  virtual void NeutraliseFog() = 0;
  virtual void RestoreFog() = 0;

 protected:
  ~ITranslucentListSteps() = default;
};

// The scene parameters a list reads.
struct TranslucentLightSettings {
  Vec3 lightColour{1.0f, 1.0f, 1.0f};
  Vec3 faceScales[2] = {{1.0f, 1.0f, 1.0f}, {1.0f, 1.0f, 1.0f}};
};

// Draws the queue in the list's order (grouped for the first list, far to near for the others).
void DrawTranslucentQueue(TranslucentList list, CRenderBatchQueue& queue, const CViewState& view,
                          TranslucentCallbackData& callback);

// One list, as above; true when it drew (the queue had batches).
bool RunTranslucentList(TranslucentList list, const TranslucentSwitches& switches, const CViewState& view,
                        const TranslucentLightSettings& light, CRenderBatchQueue& queue,
                        ITranslucentListSteps& steps, ITranslucentConstants& constants);

}  // namespace qv
