// The sample game's textures: it asks the engine's resource manager for each "tex" file of the
// sample archive at start-up (the renderer's "tex" kind makes device textures of them on the render
// thread), keeps them while it runs, and reports how many loaded ("Game: textures loaded N/M").
// The renderer reports their formats, kept levels and bytes when it stops ("[render] textures").
//
// Threads: main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/GameResourceFile.h"

namespace game {

class CGameTextures {
 public:
  // The archive's texture files, by their engine names.
  static const std::vector<const char*>& Names();

  // `resources` may be null: nothing is asked for then.
  void Start(qv::IResourceMgr* resources);
  void Frame();
  void Stop();
  std::string ReportLine() const;
  // The share of the textures that have loaded (0..1).
  float LoadedShare() const {
    return Names().empty() ? 0.0f : static_cast<float>(loaded_) / static_cast<float>(Names().size());
  }

 private:
  std::vector<std::unique_ptr<CGameResourceFile>> files_;
  uint32_t loaded_ = 0;
};

}  // namespace game
