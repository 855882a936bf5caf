/*
 * Implements the surfaces, textures and buffers that engine code holds on a GL device. Locks are
 * checked here and then passed to the image, which does the work. A texture creates the surfaces
 * of its levels up front, and these borrow its image and forward their reference counts to it. An
 * object's last release retires its GL side under the device's lock, deletes the object, and only
 * then lets go of the device.
 */
#include "kits/device/gl/GlResources.h"

#include "kits/device/core/LockRules.h"
#include "kits/device/gl/GlDeviceImpl.h"

namespace devicekit::gl {

// ---- GlResource

template <class Interface>
GlResource<Interface>::GlResource(CGlDevice* device, ResourceType type, Pool pool, const ResetBlockerKind* blocker,
                                  uint32_t external, uint32_t internal)
    : ResourceObject<Interface>(type, pool, external, internal), device_(device) {
  // A part of another object (a texture level) lives by its owner's counts and references.
  if (external + internal > 0) device_->AddInternalRef();
  // A surface made with only an internal reference remembers its blocker kind but is not counted
  // yet; OnExternalAcquired adds it later.
  if (blocker != nullptr) {
    blocks_ = true;
    blocker_ = *blocker;
    if (external > 0) device_->Blockers().Add(blocker_);
  }
}

// Must stay balanced with OnExternalReleased: each Add of this kind needs one Remove, or the
// device's count of blockers drifts.
template <class Interface>
void GlResource<Interface>::OnExternalAcquired() {
  if (blocks_) device_->Blockers().Add(blocker_);
}

template <class Interface>
void GlResource<Interface>::OnExternalReleased() {
  if (blocks_) device_->Blockers().Remove(blocker_);
}

// The order matters. RetireGl needs the object alive and the lock held. The guard ends before the
// delete, and the device reference goes last because it may be what keeps the device, and so the
// lock, alive. The device pointer is copied first since device_ dies with the object. The mutex is
// recursive, so a thread already holding it can make the final release.
template <class Interface>
void GlResource<Interface>::OnFinalRelease() {
  CGlDevice* device = device_;
  {
    std::lock_guard<std::recursive_mutex> guard(device->Lock());
    RetireGl();
  }
  delete this;
  device->ReleaseInternalRef();
}

// The template bodies live in this file, so other files can link only to the instantiations listed
// here. A new interface type needs its own line.
template class GlResource<ISurface>;
template class GlResource<ITexture>;
template class GlResource<ICubeTexture>;
template class GlResource<IVolumeTexture>;
template class GlResource<IVertexBuffer>;
template class GlResource<IIndexBuffer>;

namespace {

// The base constructor takes a pointer so that null can mean no blocker; it copies the value.
const ResetBlockerKind kDefaultResource = ResetBlockerKind::DefaultResource;
const ResetBlockerKind kSurfaceReference = ResetBlockerKind::SurfaceReference;

// Only resources in the default pool block a reset; the other pools get null.
const ResetBlockerKind* PoolBlocker(Pool pool) { return pool == Pool::Default ? &kDefaultResource : nullptr; }

void FillSurfaceDesc(const CGlImage& image, uint32_t level, ResourceType type, SurfaceDesc* desc) {
  desc->format = image.GetFormat();
  desc->type = type;
  desc->usage = image.Usage();
  desc->pool = image.GetPool();
  desc->multiSampleType = 0;
  desc->multiSampleQuality = 0;
  desc->width = image.Width(level);
  desc->height = image.Height(level);
}

}  // namespace

// ---- CGlSurface

CGlSurface::CGlSurface(CGlDevice* device, IBaseTexture* container, CountedBase* containerCounts, CGlImage* image,
                       uint32_t face, uint32_t level)
    : GlResource<ISurface>(device, ResourceType::Surface, image->GetPool(), nullptr, 0, 0),
      container_(container),
      containerCounts_(containerCounts),
      image_(image),
      face_(face),
      level_(level) {}

// Makes a stand-alone surface that owns its image. One owned by the device starts with an internal
// reference and the SurfaceReference kind; otherwise it starts with one external reference and its
// pool decides. The base is initialised before owned_, so the image's pool can still be read
// before the move.
CGlSurface::CGlSurface(CGlDevice* device, std::unique_ptr<CGlImage> image, bool ownedByDevice)
    : GlResource<ISurface>(device, ResourceType::Surface, image->GetPool(),
                           ownedByDevice ? &kSurfaceReference : PoolBlocker(image->GetPool()), ownedByDevice ? 0 : 1,
                           ownedByDevice ? 1 : 0),
      owned_(std::move(image)) {
  // Methods go through image_, which lets owned and borrowed images share the same code.
  image_ = owned_.get();
}

// Holding a level's surface therefore holds the whole texture, and the count returned is the
// texture's.
uint32_t CGlSurface::AddRef() { return container_ != nullptr ? container_->AddRef() : AddExternalRef(); }
uint32_t CGlSurface::Release() { return container_ != nullptr ? container_->Release() : ReleaseExternalRef(); }

// Internal references follow the same path: containerCounts_ is the owning texture seen through
// its counting base. A stand-alone surface uses its own counts.
void CGlSurface::AddInternalRef() {
  if (containerCounts_ != nullptr) {
    containerCounts_->AddInternalRef();
  } else {
    GlResource<ISurface>::AddInternalRef();
  }
}

void CGlSurface::ReleaseInternalRef() {
  if (containerCounts_ != nullptr) {
    containerCounts_->ReleaseInternalRef();
  } else {
    GlResource<ISurface>::ReleaseInternalRef();
  }
}

HResult CGlSurface::GetDesc(SurfaceDesc* desc) {
  if (desc == nullptr) return kErrInvalidCall;
  FillSurfaceDesc(*image_, level_, ResourceType::Surface, desc);
  return kOk;
}

HResult CGlSurface::LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) {
  if (locked == nullptr || !image_->IsCpuBacked()) return kErrInvalidCall;
  // The stand-alone flag is passed because this entry point serves both kinds of surface; the
  // textures' own lock methods leave that argument at its default.
  const HResult rule = CheckTextureLock(image_->GetPool(), image_->Usage(), flags, IsStandAlone());
  if (Failed(rule)) return rule;
  return image_->LockRect(face_, level_, rect, flags, locked);
}

HResult CGlSurface::UnlockRect() {
  if (!image_->IsCpuBacked()) return kErrInvalidCall;
  return image_->Unlock(face_, level_);
}

// On success the caller receives a reference to the texture and must release it. A stand-alone
// surface sets the caller's pointer to null and fails.
HResult CGlSurface::GetContainer(IBaseTexture** texture) {
  if (texture == nullptr) return kErrInvalidCall;
  *texture = container_;
  if (container_ == nullptr) return kErrInvalidCall;
  container_->AddRef();
  return kOk;
}

// A level's surface has no owned_ image: the texture retires the shared one, and doing it here too
// would retire it twice.
void CGlSurface::RetireGl() {
  if (owned_ != nullptr) Device()->RetireImage(*owned_);
}

// ---- Textures

template <class Interface>
GlTextureBase<Interface>::GlTextureBase(CGlDevice* device, ResourceType type, std::unique_ptr<CGlImage> image)
    : GlResource<Interface>(device, type, image->GetPool(), PoolBlocker(image->GetPool()), 1, 0),
      image_(std::move(image)) {
  // The device is given a raw pointer, so RetireGl has to withdraw it before the image is
  // destroyed.
  device->TrackImage(image_.get(), true);
}

// Runs from OnFinalRelease with the device's lock held and the image still alive. Untracking comes
// first, so the device no longer lists an image whose GL object is being retired.
template <class Interface>
void GlTextureBase<Interface>::RetireGl() {
  this->Device()->TrackImage(image_.get(), false);
  this->Device()->RetireImage(*image_);
}

template <class Interface>
HResult GlTextureBase<Interface>::LevelDesc(uint32_t level, SurfaceDesc* desc) {
  if (desc == nullptr || level >= image_->LevelCount()) return kErrInvalidCall;
  FillSurfaceDesc(*image_, level, ResourceType::Surface, desc);
  return kOk;
}

template class GlTextureBase<ITexture>;
template class GlTextureBase<ICubeTexture>;
template class GlTextureBase<IVolumeTexture>;

CGlTexture::CGlTexture(CGlDevice* device, std::unique_ptr<CGlImage> image)
    : GlTextureBase<ITexture>(device, ResourceType::Texture, std::move(image)) {
  // The position in surfaces_ equals the level, and asking for the same level again yields the
  // same pointer. The surfaces start with no references of their own; the texture's unique_ptr
  // frees them.
  for (uint32_t level = 0; level < image_->LevelCount(); ++level) {
    surfaces_.push_back(std::make_unique<CGlSurface>(device, this, this, image_.get(), 0, level));
  }
}

HResult CGlTexture::GetSurfaceLevel(uint32_t level, ISurface** surface) {
  if (surface == nullptr || level >= surfaces_.size()) return kErrInvalidCall;
  // Taken on the texture directly, which is what the surface's own AddRef would do; the caller's
  // Release on the surface gives it back.
  AddRef();
  *surface = surfaces_[level].get();
  return kOk;
}

// Locking through the texture or through its level's surface reaches the same image storage, here
// with face 0.
HResult CGlTexture::LockRect(uint32_t level, LockedRect* locked, const Rect* rect, uint32_t flags) {
  if (locked == nullptr || level >= image_->LevelCount() || !image_->IsCpuBacked()) return kErrInvalidCall;
  const HResult rule = CheckTextureLock(image_->GetPool(), image_->Usage(), flags);
  if (Failed(rule)) return rule;
  return image_->LockRect(0, level, rect, flags, locked);
}

HResult CGlTexture::UnlockRect(uint32_t level) {
  if (level >= image_->LevelCount() || !image_->IsCpuBacked()) return kErrInvalidCall;
  return image_->Unlock(0, level);
}

CGlCubeTexture::CGlCubeTexture(CGlDevice* device, std::unique_ptr<CGlImage> image)
    : GlTextureBase<ICubeTexture>(device, ResourceType::CubeTexture, std::move(image)) {
  // Faces form the outer loop, and GetCubeMapSurface depends on it: with 4 levels, face 2 at level
  // 1 is found at 2 * 4 + 1 = 9.
  for (uint32_t face = 0; face < 6; ++face) {
    for (uint32_t level = 0; level < image_->LevelCount(); ++level) {
      surfaces_.push_back(std::make_unique<CGlSurface>(device, this, this, image_.get(), face, level));
    }
  }
}

HResult CGlCubeTexture::GetCubeMapSurface(CubeFace face, uint32_t level, ISurface** surface) {
  // The unsigned cast turns a negative value into a huge one, so the single test against 6 rejects
  // both ends.
  const auto f = static_cast<uint32_t>(face);
  if (surface == nullptr || f >= 6 || level >= image_->LevelCount()) return kErrInvalidCall;
  AddRef();
  *surface = surfaces_[f * image_->LevelCount() + level].get();
  return kOk;
}

HResult CGlCubeTexture::LockRect(CubeFace face, uint32_t level, LockedRect* locked, const Rect* rect,
                                 uint32_t flags) {
  const auto f = static_cast<uint32_t>(face);
  if (locked == nullptr || f >= 6 || level >= image_->LevelCount() || !image_->IsCpuBacked()) {
    return kErrInvalidCall;
  }
  // The rule sees pool, usage and flags but no face or level, so those are range-checked
  // beforehand.
  const HResult rule = CheckTextureLock(image_->GetPool(), image_->Usage(), flags);
  if (Failed(rule)) return rule;
  return image_->LockRect(f, level, rect, flags, locked);
}

HResult CGlCubeTexture::UnlockRect(CubeFace face, uint32_t level) {
  const auto f = static_cast<uint32_t>(face);
  if (f >= 6 || level >= image_->LevelCount() || !image_->IsCpuBacked()) return kErrInvalidCall;
  return image_->Unlock(f, level);
}

CGlVolumeTexture::CGlVolumeTexture(CGlDevice* device, std::unique_ptr<CGlImage> image)
    : GlTextureBase<IVolumeTexture>(device, ResourceType::VolumeTexture, std::move(image)) {}

HResult CGlVolumeTexture::GetLevelDesc(uint32_t level, VolumeDesc* desc) {
  if (desc == nullptr || level >= image_->LevelCount()) return kErrInvalidCall;
  desc->format = image_->GetFormat();
  // Describes one level, hence Volume and not the VolumeTexture type given to the base.
  desc->type = ResourceType::Volume;
  desc->usage = image_->Usage();
  desc->pool = image_->GetPool();
  desc->width = image_->Width(level);
  desc->height = image_->Height(level);
  desc->depth = image_->Depth(level);
  return kOk;
}

HResult CGlVolumeTexture::LockBox(uint32_t level, LockedBox* locked, const Box* box, uint32_t flags) {
  if (locked == nullptr || level >= image_->LevelCount()) return kErrInvalidCall;
  const HResult rule = CheckTextureLock(image_->GetPool(), image_->Usage(), flags);
  if (Failed(rule)) return rule;
  return image_->LockBox(level, box, flags, locked);
}

HResult CGlVolumeTexture::UnlockBox(uint32_t level) {
  if (level >= image_->LevelCount()) return kErrInvalidCall;
  // A volume has no faces, so its levels are kept under face 0.
  return image_->Unlock(0, level);
}

CGlImage* TextureImage(IBaseTexture* texture) { return TextureImage(texture, nullptr); }

// Finds the image behind a texture of unknown kind. The result is null for a null pointer, for a
// type not made here, and for a texture of another device when one is given; a null device accepts
// textures of any GL device.
CGlImage* TextureImage(IBaseTexture* texture, const CGlDevice* device) {
  const auto mine = [device](const auto* concrete) { return device == nullptr || concrete->Device() == device; };
  if (auto* t = dynamic_cast<CGlTexture*>(texture)) return mine(t) ? &t->Image() : nullptr;
  if (auto* c = dynamic_cast<CGlCubeTexture*>(texture)) return mine(c) ? &c->Image() : nullptr;
  if (auto* v = dynamic_cast<CGlVolumeTexture*>(texture)) return mine(v) ? &v->Image() : nullptr;
  return nullptr;
}

// ---- Buffers

CGlVertexBuffer::CGlVertexBuffer(CGlDevice* device, uint32_t fvf, Pool pool)
    : GlResource<IVertexBuffer>(device, ResourceType::VertexBuffer, pool, PoolBlocker(pool), 1, 0), fvf_(fvf) {
  // The device gets the address of a member, so the buffer must not move and RetireGl has to
  // untrack it before deletion.
  device->TrackBuffer(&store_, true);
}

HResult CGlVertexBuffer::GetDesc(BufferDesc* desc) {
  if (desc == nullptr) return kErrInvalidCall;
  desc->format = Format::Unknown;
  desc->type = ResourceType::VertexBuffer;
  // Usage, pool and size come from the store, which the constructor does not fill in; until that
  // is done they do not describe the buffer.
  desc->usage = store_.Usage();
  desc->pool = store_.GetPool();
  desc->size = store_.Size();
  desc->fvf = fvf_;
  return kOk;
}

// Called under the device's lock before the object is deleted, while store_ is still valid.
void CGlVertexBuffer::RetireGl() {
  Device()->TrackBuffer(&store_, false);
  Device()->RetireBuffer(store_);
}

CGlIndexBuffer::CGlIndexBuffer(CGlDevice* device, Format format, Pool pool)
    : GlResource<IIndexBuffer>(device, ResourceType::IndexBuffer, pool, PoolBlocker(pool), 1, 0), format_(format) {
  device->TrackBuffer(&store_, true);
}

HResult CGlIndexBuffer::GetDesc(BufferDesc* desc) {
  if (desc == nullptr) return kErrInvalidCall;
  desc->format = format_;
  desc->type = ResourceType::IndexBuffer;
  desc->usage = store_.Usage();
  desc->pool = store_.GetPool();
  desc->size = store_.Size();
  // Vertex formats do not apply to indices, so this is a fixed zero; the index format is reported
  // above instead.
  desc->fvf = 0;
  return kOk;
}

// Undoes the constructor's TrackBuffer, then retires the store, in the same order as the vertex
// buffer.
void CGlIndexBuffer::RetireGl() {
  Device()->TrackBuffer(&store_, false);
  Device()->RetireBuffer(store_);
}

}  // namespace devicekit::gl
