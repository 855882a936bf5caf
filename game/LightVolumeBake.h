// The sample's static-light-volume bake: "+BakeLightVolume <name>" bakes the light in the arena's
// two rooms once, a few frames after the client has entered its world (the rooms' render sections
// and lights are in place by then), into the user file <name> with the extension "sldv", and says
// in the run log what was written:
//   Game: static light volume of the rooms baked to rooms.sldv (1316 bytes, 3 x 2 x 3 points)
// The grid spans both rooms inside their walls, floor and top, with points in the middle of the
// south room and on the door's side of the middle line, none inside the dividing wall. The bake runs on the
// render thread; the game waits for it (the renderer's Sync) before it looks at the file.
//
// The name comes from a console line: only a plain file name is taken (no path separator, no
// "..", not empty); any other is refused with a console line and nothing is baked.
//
// Threads: main thread only (the client shell's frame).
#pragma once

#include <cstdint>
#include <string>

#include "engine/render/renderer/RenderSceneParams.h"

namespace qv {
class IEngineClient;
class IRenderer;
}  // namespace qv

namespace game {

class CLightVolumeBake {
 public:
  // Called once per client frame after the frame was drawn and presented.
  void Frame(qv::IEngineClient& engine, qv::IRenderer& renderer, const qv::RenderSceneParams& params);

 private:
  bool done_ = false;
  uint32_t framesInWorld_ = 0;
};

// "<name without its extension>.sldv": the file the renderer writes for a bake named `name`.
std::string LightVolumeFileName(const std::string& name);

}  // namespace game
