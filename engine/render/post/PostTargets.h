// The post effects' per-view target groups, made by a render-target set whose flags ask for them
// (PostEffectGroups.h) and destroyed with its targets. Each target is a render-target set of its
// own, so the passes bind it inside the view like any other. W and H are the view set's size;
// every size below is at least 1 (a 2 x 2 view still gets 1 x 1 targets):
// - ambient occlusion (set flag 0x200): three A8R8G8B8 targets of W/4 x H/4, one R32F target of
//   W/4 x H/4 (set flags 0x800: it binds in layout 6 with its extra target), one A8R8G8B8 target
//   of W/16 x H/16 (set flags 0x8);
// - velocity (set flag 0x100): the size only; a count of live ones is kept;
// - bloom (set flag 0x80): levels of W/4, W/16 and W/64, then a radial-blur level of W/4, each
//   with a first and a second A8R8G8B8 target.
// A group whose targets cannot all be made is not made (the set's slot stays empty, and the
// effects that need it do nothing).
//
// Threads: render thread (sets create and release their targets there).
#pragma once

#include <cstdint>

#include "engine/render/targets/PostEffectGroups.h"

namespace qv {

class CRenderTargetSet;

class CPostEffectGroup {
 public:
  explicit CPostEffectGroup(PostEffectGroupKind kind, uint32_t width, uint32_t height)
      : kind_(kind), width_(width), height_(height) {}
  virtual ~CPostEffectGroup() = default;
  CPostEffectGroup(const CPostEffectGroup&) = delete;
  CPostEffectGroup& operator=(const CPostEffectGroup&) = delete;

  PostEffectGroupKind GetKind() const { return kind_; }
  // The view set's size the group was made for.
  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }

 private:
  PostEffectGroupKind kind_;
  uint32_t width_;
  uint32_t height_;
};

class CAmbientOcclusionTargets final : public CPostEffectGroup {
 public:
  CAmbientOcclusionTargets(uint32_t width, uint32_t height)
      : CPostEffectGroup(PostEffectGroupKind::kAmbientOcclusion, width, height) {}
  ~CAmbientOcclusionTargets() override;

  CRenderTargetSet* occlusion[3] = {};
  CRenderTargetSet* depth = nullptr;  // R32F, the downscaled depth
  CRenderTargetSet* small = nullptr;
};

class CBloomTargets final : public CPostEffectGroup {
 public:
  static constexpr uint32_t kLevels = 3;
  static constexpr uint32_t kRadialLevel = 3;

  CBloomTargets(uint32_t width, uint32_t height)
      : CPostEffectGroup(PostEffectGroupKind::kBloom, width, height) {}
  ~CBloomTargets() override;

  struct Level {
    CRenderTargetSet* first = nullptr;
    CRenderTargetSet* second = nullptr;
  };
  // Levels 0 to 2, then the radial-blur level.
  Level levels[4];
};

class CVelocityView final : public CPostEffectGroup {
 public:
  CVelocityView(uint32_t width, uint32_t height);
  ~CVelocityView() override;
};

// The edge of an effect target: edge / divisor, at least 1.
uint32_t PostTargetEdge(uint32_t edge, uint32_t divisor);

// The makers; each answers false, with *out null, when the group could not be made.
bool CreateAmbientOcclusionView(uint32_t width, uint32_t height, CPostEffectGroup** out);
bool CreateVelocityView(uint32_t width, uint32_t height, CPostEffectGroup** out);
bool CreateBloomView(uint32_t width, uint32_t height, CPostEffectGroup** out);
// Decrements the live count and destroys the velocity view.
void DestroyVelocityView(CPostEffectGroup* view);
// Destroys the group held in the slot (null does nothing) and clears the slot.
void DeleteViewEffect(CPostEffectGroup*& slot);
// Velocity views alive now.
uint32_t GetLiveVelocityViewCount();

// The groups of a set, typed (null when the set has none).
CAmbientOcclusionTargets* GetAmbientOcclusionTargets(const CRenderTargetSet& set);
CBloomTargets* GetBloomTargets(const CRenderTargetSet& set);

// Installs the makers above as the render-target sets' post-effect makers (renderer start, before
// any set is created).
void InstallPostEffectGroupMakers();

}  // namespace qv
