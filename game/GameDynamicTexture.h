// The game's dynamic texture: a small A8R8G8B8 picture (kSide x kSide, two images) that the client
// shell rewrites every frame with a moving pattern through the renderer's texture service
// (IRenderTextureMgr, slot 103 of the engine client), so the renderer always has the last whole
// frame to draw while the next one is written. A frame whose image still waits for its upload is
// skipped (counted). It also takes a reference to the sample's texture animation
// (kAnimationName) through the same service. The report line tells the frames written, the
// renderer's counts of commits and uploads, and whether the animation reference came back
// animated.
//
// The pixel format is written out here as the renderer describes A8R8G8B8 (4 bytes, the red,
// green, blue and alpha masks with their shifts and bit counts): the module reaches the renderer
// through interfaces alone and links none of its code.
//
// Threads: main thread only (the client shell's frame).
#pragma once

#include <cstdint>
#include <string>

namespace qv {
class CTextureRef;
class ICountedTextureObject;
class IRenderTextureMgr;
class IRenderDynamicTexture;
}  // namespace qv

namespace game {

class CGameDynamicTexture {
 public:
  static constexpr uint32_t kSide = 64;
  static constexpr char kAnimationName[] = "textures\\anim.txanm";

  CGameDynamicTexture() = default;
  ~CGameDynamicTexture() { Stop(); }
  CGameDynamicTexture(const CGameDynamicTexture&) = delete;
  CGameDynamicTexture& operator=(const CGameDynamicTexture&) = delete;

  // Null service (no renderer): the texture stays off and every frame is a no-op.
  void Start(qv::IRenderTextureMgr* textures);
  void Frame(uint64_t frame);
  // Gives the texture back (while the renderer still runs, so its device textures go with it).
  void Stop();
  std::string ReportLine() const;
  // The texture as a texture source of the renderer's (an overlay's); null while there is none.
  qv::ICountedTextureObject* GetTextureSource() const;

 private:
  qv::IRenderTextureMgr* textures_ = nullptr;
  qv::IRenderDynamicTexture* texture_ = nullptr;
  qv::CTextureRef* animation_ = nullptr;
  bool animationAnimated_ = false;
  uint64_t written_ = 0;
  uint64_t skipped_ = 0;
  bool made_ = false;
};

}  // namespace game
