// CRenderTargetSet: the render targets of one size that one view draws with. A colour target,
// and by its flags a depth-stencil surface, a last-frame copy, deferred scene buffers, a
// linear-depth target, shadow maps, a double-buffered system-memory readback, an extra target and
// the post-effect groups. A set binds its targets to the device in one of seven layouts, copies
// rectangles between them, reads its colour back to the processor and publishes its textures to
// the frame-map global shader constants.
//
// Private and shared targets: the colour, last-frame and readback textures are the set's own
// (their contents outlive a frame); every other target comes from the shared pools
// (SharedTargetPools.h) under the set's slot bit, so sets that draw at different times in a frame
// reuse the same device memory. The 65th live set finds every bit taken and gets private targets
// throughout.
//
// Contract
// - Threads: the render thread creates, binds, copies and releases targets. A set may be
//   constructed on any thread (CreateEmptyRenderTargetSet) and created later by a posted command.
//   AddRef and Release are interlocked, any thread; the last Release destroys the set at once on
//   the render thread and posts its destruction there from any other thread.
// - Every answered device texture or surface is the set's own (no reference added) unless the
//   operation says it adds one.
// - The device is GetRenderDevice()'s; without a device every device operation answers false.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "engine/render/params/TextureSources.h"
#include "engine/render/targets/PostEffectGroups.h"
#include "engine/render/targets/TargetTexture.h"
#include "kits/device/Device.h"

namespace qv {

// The flags a set is created with.
namespace target_flags {
inline constexpr uint32_t kDepth = 0x1;         // depth-stencil surface in the device's depth format
inline constexpr uint32_t kSceneBuffers = 0x2;  // kinds 4, 5, 6/7, 8 and 10
inline constexpr uint32_t kShadowMaps = 0x4;    // shadow depth and kind 9, while "DrawShadows" is "1"
inline constexpr uint32_t kReadback = 0x8;      // two alternating system-memory copies
inline constexpr uint32_t kResolvable = 0x10;   // the colour surface resolves into the colour texture
inline constexpr uint32_t kLastFrame = 0x20;    // last-frame texture (kind 1)
inline constexpr uint32_t kLinearDepth = 0x40;  // kind 2, in the linear-depth format
inline constexpr uint32_t kBloom = 0x80;
inline constexpr uint32_t kVelocity = 0x100;
inline constexpr uint32_t kAmbientOcclusion = 0x200;
inline constexpr uint32_t kBackBuffer = 0x400;  // the colour surface is the device's back buffer
inline constexpr uint32_t kExtra = 0x800;       // kind 11, A8R8G8B8
}  // namespace target_flags

// Target kinds (GetTexture, GetSurface, layouts).
namespace target_kind {
inline constexpr uint32_t kColor = 0;
inline constexpr uint32_t kLastFrame = 1;
inline constexpr uint32_t kLinearDepth = 2;
inline constexpr uint32_t kSceneBuffer4 = 4;
inline constexpr uint32_t kSceneBuffer5 = 5;
inline constexpr uint32_t kSecondSceneBuffer6 = 6;
inline constexpr uint32_t kSecondSceneBuffer7 = 7;
inline constexpr uint32_t kSceneBuffer8 = 8;
inline constexpr uint32_t kShadowMap = 9;
inline constexpr uint32_t kSceneBufferL8 = 10;
inline constexpr uint32_t kExtra = 11;
inline constexpr uint32_t kNothing = 12;  // a layout place that binds nothing
}  // namespace target_kind

// The layout of an unbound set; 7 and above (and negative layouts) bind nothing.
inline constexpr int32_t kTargetLayoutNone = 7;
inline constexpr int32_t kTargetLayoutShadow = 4;

// A pixel offset (the viewport origin of a back-buffer set), and any other pair of words.
struct IntPair {
  int32_t x = 0;
  int32_t y = 0;
};

// The shadow-map edge a set starts with when the setting holds none of the allowed sizes.
inline constexpr uint32_t kDefaultShadowMapSize = 1024;

class CRenderTargetSet final : public IRenderTargetSet {
 public:
  // No targets, reference count 0. Reads the "ShadowMapSize" setting: "256", "512", "1024",
  // "2048" or "4096" becomes the shadow-map size; anything else (or no value) leaves 1024 and
  // writes "1024" back.
  CRenderTargetSet();
  ~CRenderTargetSet();
  CRenderTargetSet(const CRenderTargetSet&) = delete;
  CRenderTargetSet& operator=(const CRenderTargetSet&) = delete;

  void AddRef() override;
  void Release() override;
  int32_t GetRefCount() const { return refCount_.load(std::memory_order_acquire); }

  // Makes the targets the flags ask for (a set that held targets gives them back first). False,
  // with every target given back, for a zero extent, an extent above kMaxTargetExtent, or any
  // target that cannot be made.
  bool Create(uint32_t width, uint32_t height, uint32_t flags, devicekit::Format format);
  // Gives every target back, deletes the post-effect groups, clears the flags and frees the slot
  // bit. A set that is bound clears the frame-map constants first (they point at its textures).
  void ReleaseTargets();
  // When either differs, stores them and makes the shadow targets again (size x cascades wide,
  // size high); answers whether both shadow targets exist.
  bool SetShadowMapSize(uint32_t size, uint32_t cascades);

  uint32_t GetWidth() const { return width_; }
  uint32_t GetHeight() const { return height_; }
  uint32_t GetFlags() const { return flags_; }
  devicekit::Format GetColorFormat() const { return format_; }
  uint32_t GetShadowMapSize() const { return shadowMapSize_; }
  uint32_t GetCascadeCount() const { return cascadeCount_; }
  int32_t GetBoundLayout() const { return boundLayout_; }
  // The depth surface that goes with a layout (no reference added): the shadow depth surface in
  // layout 4, else the set's depth-stencil surface (flag 0x1); null when there is none.
  devicekit::ISurface* GetDepthSurface(int32_t layout) const;
  // Whether the depth surface of the bound layout exists; clears include depth and stencil only
  // then.
  bool HasBoundDepthSurface() const { return GetDepthSurface(boundLayout_) != nullptr; }
  // One bit, or 0 for a set without one.
  uint64_t GetSlotBit() const { return slotBit_; }
  CPostEffectGroup* GetBloomTargets() const { return postGroups_[0]; }
  CPostEffectGroup* GetVelocityView() const { return postGroups_[1]; }
  CPostEffectGroup* GetAmbientOcclusionTargets() const { return postGroups_[2]; }

  // The kinds bound to render targets 0 to 3 in a layout.
  static std::array<uint32_t, 4> GetLayout(int32_t layout);

  // The texture of a kind, or null (kinds 3 and above 11, and kinds the flags did not ask for).
  // Kinds 6 and 7 are one texture: before answering it the set stores 4 bytes, 0 for kind 6 and 1
  // for kind 7, under kRendererPrivateDataGuid.
  devicekit::ITexture* GetTexture(uint32_t kind);
  devicekit::ITexture* GetColorTexture() { return GetTexture(target_kind::kColor); }
  devicekit::ITexture* GetTexture9() { return GetTexture(target_kind::kShadowMap); }
  devicekit::ITexture* GetTexture10() { return GetTexture(target_kind::kSceneBufferL8); }
  // A draw that renders into this very set gets the last-frame texture (null without one), so a
  // set never samples itself; any other draw gets GetTexture(kind).
  IDeviceTexture* GetTextureOrLastFrame(const IRenderTargetSet* renderedSet, uint32_t targetKind) override;

  // With a reference (the caller releases it); null when there is none. Back-buffer sets answer
  // the device's back buffer, others level 0 of the colour texture.
  devicekit::ISurface* GetColorSurface();
  // With a reference: level 0 of the kind's texture; kind 0, and kind 5 in layout 3, give the
  // colour surface; kinds 1, 3, 7 and 12 give none.
  devicekit::ISurface* GetSurface(int32_t layout, uint32_t kind);

  // Binds the layout's targets and depth surface (layout 1 with sRGB writes), clears when asked
  // (colour, and depth and stencil when the set has a depth surface; depth 1, stencil 0) and
  // publishes the frame-map constants. A back-buffer set already bound in the layout only sets
  // the viewport at the origin and clears; an origin that puts the set outside the back buffer
  // answers false and changes nothing.
  bool Bind(uint32_t clearColor, const IntPair& origin, bool clear, int32_t layout);
  // Back-buffer sets: mode 0 resolves, mode 2 copies to the last frame. Other sets put the
  // device's back buffer and depth surface back. Then the set is unbound and the frame-map
  // constants cleared.
  bool Unbind(const IntPair& origin, uint32_t mode);
  // Unbound (layout 7) and the frame-map constants cleared, without touching the device.
  void ForgetBinding();

  // With flag 0x10: copies the set's rectangle at the origin of the colour surface into the colour
  // texture (nothing to do, and true, when they are the same surface). True at once without the
  // flag.
  bool ResolveColorRect(const IntPair& origin);
  // The same into the last-frame texture, with flag 0x20.
  bool CopyToLastFrame(const IntPair& origin);

  // Readback (flag 0x8): the two system-memory textures alternate. Copy fills the current one and
  // makes the other current; Lock maps the latest copy, or with `older` the one before it, read
  // only; false when that copy was never made, when already locked, or without the flag.
  // A device reset makes the readback textures again, empty: the copies made before it are gone
  // (locking one answers false) and a lock held across it has ended.
  bool CopyColorToReadback();
  bool LockReadback(bool older);
  // False when nothing is locked.
  bool UnlockReadback();
  bool IsReadbackLocked() const { return ReadbackLockHolds(); }
  // While locked: the locked rectangle as the device gave it.
  int32_t GetReadbackPitch() const { return ReadbackLockHolds() ? lockedRect_.pitch : 0; }
  const void* GetReadbackBits() const { return ReadbackLockHolds() ? lockedRect_.bits : nullptr; }

  // The frame-map constants for this set as bound: k_vScene_ScreenRes holds the shadow-map size
  // twice while layout 4 is bound, else the set's size.
  void BindFrameMapConstants();

  // Before a device reset: the frame-map constants let go of the textures the reset releases,
  // and every set's binding counts as made on the old device, so its next Bind sets its targets
  // and depth surface again (a reset puts the device back on its default ones).
  static void ForgetBindingsForReset();

 private:
  static void Destroy(CRenderTargetSet* set);
  bool MakeShadowTargets();
  void GiveBackShadowTargets();
  devicekit::ITexture* RawTexture(uint32_t kind) const;
  // Locked, and the locked texture is still the one the lock was taken in.
  bool ReadbackLockHolds() const {
    return readbackLocked_ && readback_[lockedIndex_] != nullptr &&
           readback_[lockedIndex_]->GetResourceGeneration() == lockedGeneration_;
  }

  std::atomic<int32_t> refCount_{0};
  uint32_t flags_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint32_t shadowMapSize_ = kDefaultShadowMapSize;
  uint32_t cascadeCount_ = 1;
  uint64_t slotBit_ = 0;
  devicekit::Format format_ = devicekit::Format::A8R8G8B8;
  CPostEffectGroup* postGroups_[kPostEffectGroupKindCount] = {};

  CRenderTargetTexture* color_ = nullptr;
  CRenderTargetTexture* lastFrame_ = nullptr;

  bool readbackLocked_ = false;
  bool readbackValid_[2] = {};
  uint32_t readbackGeneration_[2] = {};  // of the texture each copy went into
  devicekit::LockedRect lockedRect_;
  uint32_t lockedIndex_ = 0;
  uint32_t lockedGeneration_ = 0;
  uint32_t currentReadback_ = 0;
  CSystemMemoryTexture* readback_[2] = {};

  // Pooled targets.
  CDepthSurfaceTarget* depth_ = nullptr;
  CRenderTargetTexture* linearDepth_ = nullptr;  // kind 2
  CRenderTargetTexture* secondScene_ = nullptr;  // kinds 6 and 7
  CRenderTargetTexture* scene8_ = nullptr;
  CRenderTargetTexture* scene4_ = nullptr;
  CRenderTargetTexture* scene5_ = nullptr;
  CRenderTargetTexture* sceneL8_ = nullptr;  // kind 10
  CRenderTargetTexture* extra_ = nullptr;    // kind 11
  CDepthSurfaceTarget* shadowDepth_ = nullptr;
  CRenderTargetTexture* shadowMap_ = nullptr;  // kind 9

  int32_t boundLayout_ = kTargetLayoutNone;
  uint32_t boundResetEpoch_ = 0;  // ForgetBindingsForReset calls before the binding was made
};

// The slot bits held by live sets (bit n set while a set holds bit n).
uint64_t GetTargetSetSlotMask();

}  // namespace qv
