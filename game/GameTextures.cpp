#include "game/GameTextures.h"

namespace game {

const std::vector<const char*>& CGameTextures::Names() {
  // The ground (DXT1, drops a mip at "TextureLOD" 1), the decal (DXT5, marked), the icon
  // (A8R8G8B8), the sky cube (DXT1) and the four frames of the texture animation (DXT1).
  static const std::vector<const char*> names = {
      "textures\\ground.tex",      "textures\\decal.tex",       "textures\\icon.tex",
      "textures\\sky.tex",         "textures\\anim_frame0.tex", "textures\\anim_frame1.tex",
      "textures\\anim_frame2.tex", "textures\\anim_frame3.tex",
  };
  return names;
}

void CGameTextures::Start(qv::IResourceMgr* resources) {
  files_.clear();
  loaded_ = 0;
  for (const char* name : Names()) {
    files_.push_back(std::make_unique<CGameResourceFile>(resources, name));
    files_.back()->Request();
  }
}

void CGameTextures::Frame() {
  uint32_t loaded = 0;
  for (const auto& file : files_) loaded += file->IsLoaded() ? 1u : 0u;
  loaded_ = loaded;
}

void CGameTextures::Stop() { files_.clear(); }

std::string CGameTextures::ReportLine() const {
  return "Game: textures loaded " + std::to_string(loaded_) + "/" + std::to_string(Names().size());
}

}  // namespace game
