/*
 * Owns the textures and surfaces one view draws into, binds them to the device by layout and
 * copies results out. Create fills the slots its flags ask for: colour, last-frame and readback
 * textures belong to the set alone, the others come from shared pools under the set's slot bit.
 * Bind points the device at a layout's surfaces and publishes the frame-map constants; Unbind
 * resolves or restores the device and clears them. ReleaseTargets undoes Create and also serves as
 * its failure path. A reset counter and per-texture generations tell the set when a device reset
 * has made its remembered state stale.
 */
#include "engine/render/targets/RenderTargetSet.h"

#include <cstdio>
#include <limits>
#include <string>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/settings/RendererClientValues.h"
#include "engine/render/targets/FrameMapConstants.h"
#include "engine/render/targets/RendererPrivateData.h"
#include "engine/render/targets/SharedTargetPools.h"
#include "engine/render/texture/RenderThreadDestroy.h"

namespace qv {

using devicekit::Format;
using devicekit::ISurface;
using devicekit::ITexture;
using devicekit::RenderState;

namespace {

// Bit n set while a set holds bit n; render-thread data.
uint64_t g_slotMask = 0;

// Takes the lowest free bit: with bits 0, 1 and 3 held it returns 4, which is bit 2. Returns 0
// when all 64 are held.
uint64_t TakeSlotBit() {
  for (uint32_t bit = 0; bit < 64; ++bit) {
    const uint64_t mask = uint64_t{1} << bit;
    if ((g_slotMask & mask) == 0) {
      g_slotMask |= mask;
      return mask;
    }
  }
  return 0;
}

devicekit::IDevice* Device() { return GetRenderDevice().GetDevice(); }

Format DeviceDepthFormat() { return GetRenderDevice().GetPresentParameters().autoDepthStencilFormat; }

template <typename T>
void DeleteInto(T*& object) {
  delete object;
  object = nullptr;
}

// The target belongs to the pool, so the set only drops its pointer. The slot bit must be the one
// the target was acquired with.
template <typename T>
void GiveBack(SharedTargetPool pool, T*& target, uint64_t slotBit) {
  ReleaseSharedTarget(pool, target, slotBit);
  target = nullptr;
}

// A pooled target into its slot; true when it has its device resource.
template <typename T>
bool Acquire(T*& slot, SharedTargetPool pool, uint32_t width, uint32_t height, Format format,
             uint64_t slotBit) {
  // The slot is filled even when the target has no device resource, so that the caller's failure
  // path can give it back.
  slot = static_cast<T*>(AcquireSharedTarget(pool, width, height, format, slotBit));
  return slot != nullptr && slot->HasResource();
}

template <typename T>
bool MadeWithResource(const T* object) {
  return object != nullptr && object->HasResource();
}

ITexture* TextureOf(const CRenderTargetTexture* target) {
  return target != nullptr ? target->GetTexture() : nullptr;
}

// GetSurfaceLevel hands out a reference, so whoever receives the surface has to release it.
ISurface* LevelZero(ITexture* texture) {
  if (texture == nullptr) return nullptr;
  ISurface* surface = nullptr;
  if (devicekit::Failed(texture->GetSurfaceLevel(0, &surface))) return nullptr;
  return surface;
}

// Releases a held reference at scope exit.
class SurfaceHold {
 public:
  // Takes over the caller's reference without adding one; null is allowed and releases nothing.
  explicit SurfaceHold(ISurface* surface) : surface_(surface) {}
  ~SurfaceHold() {
    if (surface_ != nullptr) surface_->Release();
  }
  SurfaceHold(const SurfaceHold&) = delete;
  SurfaceHold& operator=(const SurfaceHold&) = delete;
  ISurface* Get() const { return surface_; }

 private:
  ISurface* surface_;
};

// The setting's allowed shadow-map sizes, as their exact texts.
bool ParseShadowMapSize(const std::string& text, uint32_t* size) {
  static constexpr uint32_t kAllowed[] = {256, 512, 1024, 2048, 4096};
  for (uint32_t allowed : kAllowed) {
    // The whole text has to match, so "01024" or "1024 " is refused, and the output is left alone
    // on refusal.
    if (text == std::to_string(allowed)) {
      *size = allowed;
      return true;
    }
  }
  return false;
}

}  // namespace

uint64_t GetTargetSetSlotMask() { return g_slotMask; }

// An unusable setting is replaced by the default and also written back, so the stored value agrees
// with the size in use.
CRenderTargetSet::CRenderTargetSet() {
  IRendererClientValues& values = GetRendererClientValues();
  if (!ParseShadowMapSize(values.GetValueString("ShadowMapSize"), &shadowMapSize_)) {
    shadowMapSize_ = kDefaultShadowMapSize;
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(kDefaultShadowMapSize));
    values.SetValueString("ShadowMapSize", text);
  }
}

CRenderTargetSet::~CRenderTargetSet() { ReleaseTargets(); }

// Relaxed is enough here: the caller already holds a reference, so the object cannot go away
// meanwhile.
void CRenderTargetSet::AddRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }

// Acquire-release ordering makes the other owners' writes visible before the object is destroyed.
// The deletion goes through DestroyOnRenderThread because the destructor changes the slot mask and
// the frame-map constants, which are render-thread data.
void CRenderTargetSet::Release() {
  if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1)
    DestroyOnRenderThread(this, &CRenderTargetSet::Destroy);
}

void CRenderTargetSet::Destroy(CRenderTargetSet* set) { delete set; }

// The four entries are the kinds for render targets 0 to 3. kNothing ends up as a null surface, so
// binding a layout also clears the targets that it does not use.
std::array<uint32_t, 4> CRenderTargetSet::GetLayout(int32_t layout) {
  using namespace target_kind;
  switch (layout) {
    case 0:
    case 1:
      return {kColor, kNothing, kNothing, kNothing};
    case 2:
      return {kLinearDepth, kNothing, kNothing, kNothing};
    // The colour surface takes kind 5's place (GetSurface).
    case 3:
      return {kSceneBuffer5, kSceneBuffer4, kSecondSceneBuffer6, kSceneBuffer8};
    case 4:
      return {kShadowMap, kNothing, kNothing, kNothing};
    case 5:
      return {kSceneBufferL8, kNothing, kNothing, kNothing};
    case 6:
      return {kColor, kExtra, kNothing, kNothing};
    default:
      return {kNothing, kNothing, kNothing, kNothing};
  }
}

bool CRenderTargetSet::Create(uint32_t width, uint32_t height, uint32_t flags, Format format) {
  // The old targets go before the size is checked, so a refused size leaves the set empty, not
  // holding its previous targets.
  if (flags_ != 0 || slotBit_ != 0 || color_ != nullptr) ReleaseTargets();
  if (width == 0 || height == 0 || width > kMaxTargetExtent || height > kMaxTargetExtent) return false;
  width_ = width;
  height_ = height;
  flags_ = flags;
  format_ = format;
  // Taken before the first pooled target, since every acquire and give-back below names this bit.
  slotBit_ = TakeSlotBit();

  // ReleaseTargets accepts any half-filled state, so each step can simply stop here; it also frees
  // the slot bit.
  const auto fail = [this] {
    ReleaseTargets();
    return false;
  };

  color_ = CreateTargetTexture(width, height, format, false);
  if (!MadeWithResource(color_)) return fail();
  if (flags & target_flags::kLastFrame) {
    lastFrame_ = CreateTargetTexture(width, height, format, false);
    if (!MadeWithResource(lastFrame_)) return fail();
  }

  // Two textures, so one copy can be read while the next is written to the other. Both start
  // invalid because nothing has been copied yet.
  if (flags & target_flags::kReadback) {
    for (CSystemMemoryTexture*& readback : readback_) {
      readback = CreateSystemMemoryTexture(width, height, format, false);
      if (!MadeWithResource(readback)) return fail();
    }
    currentReadback_ = 0;
    readbackValid_[0] = readbackValid_[1] = false;
  }

  const CRenderDevice& device = GetRenderDevice();
  constexpr SharedTargetPool kTarget = SharedTargetPool::kRenderTarget;
  if ((flags & target_flags::kDepth) &&
      !Acquire(depth_, SharedTargetPool::kDepthStencil, width, height, DeviceDepthFormat(), slotBit_)) {
    return fail();
  }
  if ((flags & target_flags::kLinearDepth) &&
      !Acquire(linearDepth_, kTarget, width, height, device.GetLinearDepthFormat(), slotBit_)) {
    return fail();
  }
  if (flags & target_flags::kSceneBuffers) {
    const Format scene = device.GetSceneBufferFormat();
    if (!Acquire(secondScene_, kTarget, width, height, device.GetSecondSceneBufferFormat(), slotBit_) ||
        !Acquire(scene4_, kTarget, width, height, scene, slotBit_) ||
        !Acquire(scene5_, kTarget, width, height, scene, slotBit_) ||
        !Acquire(scene8_, kTarget, width, height, scene, slotBit_) ||
        !Acquire(sceneL8_, kTarget, width, height, Format::L8, slotBit_)) {
      return fail();
    }
  }
  if ((flags & target_flags::kExtra) &&
      !Acquire(extra_, kTarget, width, height, Format::A8R8G8B8, slotBit_)) {
    return fail();
  }

  // With shadows switched off in the settings the flag is passed over and Create still succeeds,
  // leaving the shadow slots empty.
  if ((flags & target_flags::kShadowMaps) && GetRendererClientValues().GetValueString("DrawShadows") == "1" &&
      !MakeShadowTargets()) {
    return fail();
  }

  static constexpr uint32_t kGroupFlags[kPostEffectGroupKindCount] = {
      target_flags::kBloom, target_flags::kVelocity, target_flags::kAmbientOcclusion};
  // A group that could not be made does not fail the set; its slot just stays null.
  for (uint32_t group = 0; group < kPostEffectGroupKindCount; ++group) {
    if (flags & kGroupFlags[group]) {
      postGroups_[group] = CreatePostEffectGroup(static_cast<PostEffectGroupKind>(group), width, height);
    }
  }
  return true;
}

// Can be called at any time and repeatedly: each slot is null afterwards. Width, height and format
// keep their old values.
void CRenderTargetSet::ReleaseTargets() {
  // The constants hold plain pointers to this set's textures; effects must not see them freed.
  if (boundLayout_ != kTargetLayoutNone) ForgetBinding();
  // The lock must end while its texture still exists, so this precedes the deletes.
  if (readbackLocked_) UnlockReadback();

  DeleteInto(color_);
  DeleteInto(lastFrame_);
  DeleteInto(readback_[0]);
  DeleteInto(readback_[1]);
  readbackValid_[0] = readbackValid_[1] = false;
  currentReadback_ = 0;

  constexpr SharedTargetPool kTarget = SharedTargetPool::kRenderTarget;
  GiveBack(SharedTargetPool::kDepthStencil, depth_, slotBit_);
  GiveBack(kTarget, linearDepth_, slotBit_);
  GiveBack(kTarget, secondScene_, slotBit_);
  GiveBack(kTarget, scene4_, slotBit_);
  GiveBack(kTarget, scene5_, slotBit_);
  GiveBack(kTarget, scene8_, slotBit_);
  GiveBack(kTarget, sceneL8_, slotBit_);
  GiveBack(kTarget, extra_, slotBit_);
  GiveBackShadowTargets();

  for (uint32_t group = 0; group < kPostEffectGroupKindCount; ++group) {
    DestroyPostEffectGroup(static_cast<PostEffectGroupKind>(group), postGroups_[group]);
    postGroups_[group] = nullptr;
  }
  flags_ = 0;
  // The bit is freed only after the pools have had everything back, because the give-backs above
  // still pass it.
  g_slotMask &= ~slotBit_;
  slotBit_ = 0;
}

void CRenderTargetSet::GiveBackShadowTargets() {
  GiveBack(SharedTargetPool::kDepthStencil, shadowDepth_, slotBit_);
  GiveBack(SharedTargetPool::kRenderTarget, shadowMap_, slotBit_);
}

// The cascades lie side by side in one map: size 1024 with 4 cascades gives 4096 x 1024. The
// previous pair is given back first, so a refused size leaves both slots empty.
bool CRenderTargetSet::MakeShadowTargets() {
  GiveBackShadowTargets();
  // Computed wide: a cascade count from outside must not wrap the width into a small one.
  const uint64_t width = uint64_t{shadowMapSize_} * cascadeCount_;
  if (width == 0 || width > kMaxTargetExtent || shadowMapSize_ > kMaxTargetExtent) return false;
  const auto wide = static_cast<uint32_t>(width);
  // Both are acquired before either result is looked at, so a failed depth surface does not skip
  // the map.
  const bool depth = Acquire(shadowDepth_, SharedTargetPool::kDepthStencil, wide, shadowMapSize_,
                             DeviceDepthFormat(), slotBit_);
  const bool map =
      Acquire(shadowMap_, SharedTargetPool::kRenderTarget, wide, shadowMapSize_, Format::R32F, slotBit_);
  return depth && map;
}

// Unchanged values remake nothing; the answer then only reports whether both existing targets have
// their device resource.
bool CRenderTargetSet::SetShadowMapSize(uint32_t size, uint32_t cascades) {
  if (size != shadowMapSize_ || cascades != cascadeCount_) {
    shadowMapSize_ = size;
    cascadeCount_ = cascades;
    MakeShadowTargets();
  }
  return MadeWithResource(shadowDepth_) && MadeWithResource(shadowMap_);
}

// The shadow layout needs its own depth surface because the shadow map's size is independent of
// the set's.
ISurface* CRenderTargetSet::GetDepthSurface(int32_t layout) const {
  const CDepthSurfaceTarget* depth = layout == kTargetLayoutShadow ? shadowDepth_ : depth_;
  return depth != nullptr ? depth->GetSurface() : nullptr;
}

// Looks up without side effects, unlike GetTexture. Kinds 6 and 7 name the same texture; a kind
// with no slot gives null.
ITexture* CRenderTargetSet::RawTexture(uint32_t kind) const {
  using namespace target_kind;
  switch (kind) {
    case kColor:
      return TextureOf(color_);
    case kLastFrame:
      return TextureOf(lastFrame_);
    case kLinearDepth:
      return TextureOf(linearDepth_);
    case kSceneBuffer4:
      return TextureOf(scene4_);
    case kSceneBuffer5:
      return TextureOf(scene5_);
    case kSecondSceneBuffer6:
    case kSecondSceneBuffer7:
      return TextureOf(secondScene_);
    case kSceneBuffer8:
      return TextureOf(scene8_);
    case kShadowMap:
      return TextureOf(shadowMap_);
    case kSceneBufferL8:
      return TextureOf(sceneL8_);
    case kExtra:
      return TextureOf(extra_);
    default:
      return nullptr;
  }
}

// Kinds 6 and 7 share one texture, so the kind asked for is noted on the texture itself, 0 for 6
// and 1 for 7. The most recent call decides which marker it carries.
ITexture* CRenderTargetSet::GetTexture(uint32_t kind) {
  ITexture* texture = RawTexture(kind);
  if (texture != nullptr &&
      (kind == target_kind::kSecondSceneBuffer6 || kind == target_kind::kSecondSceneBuffer7)) {
    const uint32_t marker = kind == target_kind::kSecondSceneBuffer6 ? 0u : 1u;
    texture->SetPrivateData(kRendererPrivateDataGuid, &marker, sizeof marker, 0);
  }
  return texture;
}

// When this very set is being rendered, the last frame stands in for whichever kind was asked for,
// since a texture should not be sampled while it is drawn into. That is null if the set has no
// last-frame texture.
IDeviceTexture* CRenderTargetSet::GetTextureOrLastFrame(const IRenderTargetSet* renderedSet,
                                                        uint32_t targetKind) {
  if (renderedSet == this) return TextureOf(lastFrame_);
  return GetTexture(targetKind);
}

ISurface* CRenderTargetSet::GetColorSurface() {
  if (flags_ & target_flags::kBackBuffer) {
    ISurface* backBuffer = GetRenderDevice().GetDefaultBackBuffer();
    // The back buffer pointer is borrowed from the render device. The added reference makes both
    // ways out alike: the caller releases the result.
    if (backBuffer != nullptr) backBuffer->AddRef();
    return backBuffer;
  }
  return LevelZero(TextureOf(color_));
}

// Kinds 1, 3 and 7 are never drawn into, so they give null like kNothing. A surface that is
// returned carries a reference for the caller to release.
ISurface* CRenderTargetSet::GetSurface(int32_t layout, uint32_t kind) {
  using namespace target_kind;
  if (kind == kColor || (kind == kSceneBuffer5 && layout == 3)) return GetColorSurface();
  if (kind == kLastFrame || kind == 3 || kind == kSecondSceneBuffer7 || kind == kNothing) return nullptr;
  return LevelZero(RawTexture(kind));
}

namespace {
// Counts device resets (render thread, or the main thread while the render thread idles).
uint32_t g_resetEpoch = 0;
}  // namespace

// Takes a short way when a back-buffer set is already bound with this layout and no reset has
// happened since: the targets stay and only the sRGB state, and for a clear the viewport, are set.
// Otherwise all four targets and the depth surface are set again. The origin counts only on the
// short way with a clear.
bool CRenderTargetSet::Bind(uint32_t clearColor, const IntPair& origin, bool clear, int32_t layout) {
  devicekit::IDevice* device = Device();
  if (device == nullptr) return false;
  const uint32_t clearFlags =
      (flags_ & target_flags::kDepth)
          ? devicekit::clear::kTarget | devicekit::clear::kZBuffer | devicekit::clear::kStencil
          : devicekit::clear::kTarget;
  // Layouts 0 and 1 draw into the same colour surface; they differ only in this state.
  const uint32_t srgbWrite = layout == 1 ? 1u : 0u;

  if ((flags_ & target_flags::kBackBuffer) && boundLayout_ == layout && boundResetEpoch_ == g_resetEpoch) {
    if (clear) {
      const devicekit::PresentParameters& present = GetRenderDevice().GetPresentParameters();
      // Checked before anything is set: a refused origin leaves the device as it was.
      if (origin.x < 0 || origin.y < 0 || int64_t{origin.x} + width_ > present.backBufferWidth ||
          int64_t{origin.y} + height_ > present.backBufferHeight) {
        return false;
      }
      device->SetRenderState(RenderState::SrgbWriteEnable, srgbWrite);
      devicekit::Viewport viewport;
      viewport.x = static_cast<uint32_t>(origin.x);
      viewport.y = static_cast<uint32_t>(origin.y);
      viewport.width = width_;
      viewport.height = height_;
      device->SetViewport(viewport);
      device->Clear(0, nullptr, clearFlags, clearColor, 1.0f, 0);
    } else {
      device->SetRenderState(RenderState::SrgbWriteEnable, srgbWrite);
    }
  } else {
    device->SetRenderState(RenderState::SrgbWriteEnable, srgbWrite);
    const std::array<uint32_t, 4> kinds = GetLayout(layout);
    for (uint32_t index = 0; index < kinds.size(); ++index) {
      // The hold drops the reference from GetSurface once the device call is done, on the failing
      // return as well.
      SurfaceHold surface(GetSurface(layout, kinds[index]));
      if (devicekit::Failed(device->SetRenderTarget(index, surface.Get()))) return false;
    }
    if (devicekit::Failed(device->SetDepthStencilSurface(GetDepthSurface(layout)))) return false;
    if (clear) device->Clear(0, nullptr, clearFlags, clearColor, 1.0f, 0);
  }
  // Must be stored before the constants are published, because BindFrameMapConstants picks the
  // resolution by the bound layout.
  boundLayout_ = layout;
  boundResetEpoch_ = g_resetEpoch;
  BindFrameMapConstants();
  return true;
}

// Raising the counter makes the epoch remembered by every set stale at once, so no list of sets is
// needed; the next Bind of each then sets its targets again.
void CRenderTargetSet::ForgetBindingsForReset() {
  ++g_resetEpoch;
  ClearFrameMapConstants();
}

// A back-buffer set leaves the device's targets in place and only copies: mode 0 into its colour
// texture, mode 2 into the last frame, other values nothing. Any other set ignores the mode and
// puts the default surfaces back. The outcome of a copy does not affect the result.
bool CRenderTargetSet::Unbind(const IntPair& origin, uint32_t mode) {
  if (flags_ & target_flags::kBackBuffer) {
    if (mode == 0) {
      ResolveColorRect(origin);
    } else if (mode == 2) {
      CopyToLastFrame(origin);
    }
  } else if (devicekit::IDevice* device = Device()) {
    const CRenderDevice& renderDevice = GetRenderDevice();
    device->SetRenderTarget(0, renderDevice.GetDefaultBackBuffer());
    device->SetDepthStencilSurface(renderDevice.GetDefaultDepthSurface());
    // Layouts 3 and 6 use targets above 0, which would otherwise stay attached.
    for (uint32_t index = 1; index < 4; ++index) device->SetRenderTarget(index, nullptr);
  }
  boundLayout_ = kTargetLayoutNone;
  ClearFrameMapConstants();
  return true;
}

// Drops only the set's own record and the constants; the device keeps its targets.
void CRenderTargetSet::ForgetBinding() {
  boundLayout_ = kTargetLayoutNone;
  ClearFrameMapConstants();
}

namespace {

// StretchRect of the set's rectangle at the origin of its colour surface into level 0 of a texture.
bool CopyColorRect(CRenderTargetSet& set, ITexture* destinationTexture, const IntPair& origin) {
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  if (device == nullptr) return false;
  SurfaceHold source(set.GetColorSurface());
  SurfaceHold destination(LevelZero(destinationTexture));
  if (source.Get() == nullptr || destination.Get() == nullptr) return false;
  // A set that draws into its colour texture has nothing to resolve (and a surface cannot be
  // stretched onto itself).
  if (source.Get() == destination.Get()) return true;
  // Edges counted wide: an origin from the view may put them past the int32 range.
  const int64_t right = int64_t{origin.x} + set.GetWidth();
  // An origin of 2147483000 with a width of 1280 gives 2147484280, above the int32 limit of
  // 2147483647, and is refused before the narrowing below.
  const int64_t bottom = int64_t{origin.y} + set.GetHeight();
  if (right > std::numeric_limits<int32_t>::max() || bottom > std::numeric_limits<int32_t>::max())
    return false;
  const devicekit::Rect rect{origin.x, origin.y, static_cast<int32_t>(right), static_cast<int32_t>(bottom)};
  return devicekit::Succeeded(
      device->StretchRect(source.Get(), &rect, destination.Get(), nullptr, devicekit::TextureFilter::None));
}

}  // namespace

// A set that is not resolvable has nothing to do, and that counts as success.
bool CRenderTargetSet::ResolveColorRect(const IntPair& origin) {
  if (!(flags_ & target_flags::kResolvable) || color_ == nullptr) return true;
  return CopyColorRect(*this, color_->GetTexture(), origin);
}

bool CRenderTargetSet::CopyToLastFrame(const IntPair& origin) {
  if (!(flags_ & target_flags::kLastFrame) || lastFrame_ == nullptr) return true;
  return CopyColorRect(*this, lastFrame_->GetTexture(), origin);
}

// The two textures are written in turn. After a first copy into 0 and a second into 1,
// currentReadback_ is 0 again, so it names both the next one to write and the older of the two.
bool CRenderTargetSet::CopyColorToReadback() {
  devicekit::IDevice* device = Device();
  CSystemMemoryTexture* destination = readback_[currentReadback_];
  if (device == nullptr || destination == nullptr || color_ == nullptr) return false;
  SurfaceHold source(color_->GetSurface());
  SurfaceHold target(destination->GetSurface());
  if (source.Get() == nullptr || target.Get() == nullptr) return false;
  if (devicekit::Failed(device->GetRenderTargetData(source.Get(), target.Get()))) return false;
  // Marked valid only after the copy has succeeded. The generation is kept so that LockReadback
  // can tell when the texture has been remade since and no longer holds this copy.
  readbackValid_[currentReadback_] = true;
  readbackGeneration_[currentReadback_] = destination->GetResourceGeneration();
  currentReadback_ = 1 - currentReadback_;
  return true;
}

bool CRenderTargetSet::LockReadback(bool older) {
  // One lock at a time: a second request is refused while the first still holds.
  if (ReadbackLockHolds()) return false;
  // A lock whose texture a reset took has ended with it.
  readbackLocked_ = false;
  // After a single copy currentReadback_ is 1, so the newer is slot 0, while the older is slot 1,
  // which is not valid yet and gives false.
  const uint32_t index = older ? currentReadback_ : 1 - currentReadback_;
  CSystemMemoryTexture* readback = readback_[index];
  if (!readbackValid_[index] || readback == nullptr || readback->GetTexture() == nullptr ||
      readback->GetResourceGeneration() != readbackGeneration_[index]) {
    return false;
  }
  devicekit::LockedRect locked;
  if (devicekit::Failed(readback->GetTexture()->LockRect(0, &locked, nullptr, devicekit::lock::kReadOnly))) {
    return false;
  }
  lockedRect_ = locked;
  // The index is stored because a later copy switches currentReadback_, and the unlock must still
  // find the texture that was locked.
  lockedIndex_ = index;
  lockedGeneration_ = readback->GetResourceGeneration();
  readbackLocked_ = true;
  return true;
}

bool CRenderTargetSet::UnlockReadback() {
  // Only the texture the lock was taken in is unlocked; one a reset made since was never locked.
  const bool held = ReadbackLockHolds();
  if (held) readback_[lockedIndex_]->GetTexture()->UnlockRect(0);
  // The record is cleared even when the lock was already lost, so the set can lock again; the
  // result tells whether a lock was really ended.
  readbackLocked_ = false;
  lockedRect_ = devicekit::LockedRect();
  return held;
}

// For shadows the size of one cascade is published, not that of the whole map: 1024 with 4
// cascades gives 1024 x 1024, although the target is 4096 wide.
void CRenderTargetSet::BindFrameMapConstants() {
  if (boundLayout_ == kTargetLayoutShadow) {
    const auto size = static_cast<float>(shadowMapSize_);
    PublishFrameMapConstants(*this, size, size);
  } else {
    PublishFrameMapConstants(*this, static_cast<float>(width_), static_cast<float>(height_));
  }
}

}  // namespace qv
