// The render thread's copy of the client value "DrawShadows". The main thread may rewrite the
// client's value at any time, so the render thread never reads it there: the main thread checks it
// once per frame (PollDrawShadowsSetting) and, when it changed, posts a command that updates the
// render thread's copy. The opaque stage draws shadow maps only while the copy is "1".
//
// Threads: PollDrawShadowsSetting on the main thread; IsDrawShadowsOn on the render thread.
#pragma once

namespace qv {

// Main thread: reads "DrawShadows" from the client values; when it differs from the last value
// posted, posts the new one (applied at once while no render ring runs).
void PollDrawShadowsSetting();
// Render thread: true while the copy says "1". Until the first poll it follows the renderer's
// default ("1").
bool IsDrawShadowsOn();
// Sets the render thread's copy directly (render thread, and tests without a ring).
void SetDrawShadowsCopy(bool on);
// Main thread: the next poll posts whatever the value is (after a restart of the render thread,
// and in tests).
void ForgetPostedDrawShadows();

}  // namespace qv
