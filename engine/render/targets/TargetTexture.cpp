/*
 * Keeps every target texture in one sorted, doubly linked list so that a device reset can drop and
 * rebuild all their device resources in a single walk. The Create functions check the extent, then
 * build the object, try its resource and link it; the destructors undo this in reverse, the
 * derived one releasing the resource and the base one unlinking. Objects stay linked while their
 * resource is null, which is how a reset, or a creation the device refused, can be made good later
 * by calling CreateResource again.
 */
#include "engine/render/targets/TargetTexture.h"

#include <new>

#include "engine/render/device/RenderDevice.h"

namespace qv {

using devicekit::Format;
using devicekit::ISurface;
using devicekit::ITexture;

// The list of every target texture, largest size key first. Plain pointers with constant
// initialisation: nothing to build before first use and nothing to tear down at exit (the
// objects belong to their sets and pools).
struct TargetTextureListAccess {
  static CTargetTexture* head;
  static CTargetTexture* tail;

  // Insertion walks past keys that are larger or equal, so with keys 8, 4, 4 in the list a new 4
  // goes last and a new 5 lands between the 8 and the first 4. The object must not be in the list
  // already, since its links are overwritten.
  static void Link(CTargetTexture* object) {
    CTargetTexture* before = head;
    while (before != nullptr && before->sizeKey_ >= object->sizeKey_) before = before->next_;
    object->next_ = before;
    // When the walk ran off the end there is no object to insert before, so the old tail becomes
    // the predecessor; in an empty list that is null and the object becomes both head and tail.
    object->prev_ = before != nullptr ? before->prev_ : tail;
    if (object->prev_ != nullptr) {
      object->prev_->next_ = object;
    } else {
      head = object;
    }
    if (before != nullptr) {
      before->prev_ = object;
    } else {
      tail = object;
    }
  }

  // An object that was never linked has null neighbours and is neither head nor tail, so unlinking
  // it leaves the list as it was.
  static void Unlink(CTargetTexture* object) {
    if (object->prev_ != nullptr) {
      object->prev_->next_ = object->next_;
    } else if (head == object) {
      head = object->next_;
    }
    if (object->next_ != nullptr) {
      object->next_->prev_ = object->prev_;
    } else if (tail == object) {
      tail = object->prev_;
    }
    object->next_ = nullptr;
    object->prev_ = nullptr;
  }
};

CTargetTexture* TargetTextureListAccess::head = nullptr;
CTargetTexture* TargetTextureListAccess::tail = nullptr;

namespace {

devicekit::IDevice* Device() { return GetRenderDevice().GetDevice(); }

// Asked again at every creation rather than stored. A format the device cannot generate mipmaps
// for falls back to a single level instead of failing.
bool WantsMipmaps(bool autoMipmaps, Format format) {
  return autoMipmaps && GetRenderDevice().CanAutoGenMipmaps(format, true, false, false);
}

// The surface comes back with a reference that the caller must release. Null covers both a missing
// texture and a refused level.
ISurface* LevelZero(ITexture* texture) {
  if (texture == nullptr) return nullptr;
  ISurface* surface = nullptr;
  if (devicekit::Failed(texture->GetSurfaceLevel(0, &surface))) return nullptr;
  return surface;
}

// Nulling the pointer makes a second release do nothing, which the destructors rely on when a
// reset has already dropped the resource.
template <typename T>
void ReleaseInto(T*& object) {
  if (object != nullptr) {
    object->Release();
    object = nullptr;
  }
}

// Tested on the 32-bit values, before the Create functions narrow them: 65536 would become 0 as a
// 16-bit width.
bool ExtentFits(uint32_t width, uint32_t height) {
  return width != 0 && height != 0 && width <= kMaxTargetExtent && height <= kMaxTargetExtent;
}

template <typename T, typename... Args>
T* MakeAndLink(Args... args) {
  T* object = new (std::nothrow) T(args...);
  if (object == nullptr) return nullptr;
  // A refused resource still gives an object: the owner sees the null resource and gives up, and
  // a later reset may succeed where this creation did not.
  object->CreateResource();
  TargetTextureListAccess::Link(object);
  return object;
}

}  // namespace

// Multiplying before dividing keeps formats below 8 bits per pixel exact: 256 wide at 4 bits gives
// 128, and 1280 wide at 32 bits gives 5120. The key is fixed here because the list order depends
// on it.
CTargetTexture::CTargetTexture(uint16_t width, uint16_t height, Format format)
    : sizeKey_(static_cast<uint32_t>(width) * GetFormatBitCount(format) / 8),
      width_(width),
      height_(height),
      format_(format) {}

// Runs after the derived destructor, so the resource is already gone when the object leaves the
// list.
CTargetTexture::~CTargetTexture() { TargetTextureListAccess::Unlink(this); }

CRenderTargetTexture::CRenderTargetTexture(uint16_t width, uint16_t height, Format format, bool autoMipmaps)
    : CTargetTexture(width, height, format), autoMipmaps_(autoMipmaps) {}

// Released here and not in the base destructor, where the virtual call would no longer reach this
// class.
CRenderTargetTexture::~CRenderTargetTexture() { ReleaseResource(); }

bool CRenderTargetTexture::CreateResource() {
  // The old texture goes first, so a repeated call cannot leak it and a failure leaves the object
  // with none.
  ReleaseResource();
  devicekit::IDevice* device = Device();
  if (device == nullptr) return false;
  const bool mipmaps = WantsMipmaps(autoMipmaps_, GetFormat());
  const uint32_t usage = devicekit::usage::kRenderTarget | (mipmaps ? devicekit::usage::kAutoGenMipmap : 0u);
  if (devicekit::Failed(device->CreateTexture(GetWidth(), GetHeight(), mipmaps ? 0 : 1, usage, GetFormat(),
                                              devicekit::Pool::Default, &texture_))) {
    // HasResource and the next release go by this pointer alone, so it must be null after a
    // failure whatever the call left in it.
    texture_ = nullptr;
    return false;
  }
  // Device memory starts with whatever was there before; a target that is sampled before it is
  // first drawn must read transparent black.
  if (ISurface* surface = GetSurface()) {
    device->ColorFill(surface, nullptr, 0);
    // Gives back the reference GetSurface took; only the object's own reference to the texture
    // remains.
    surface->Release();
  }
  return true;
}

void CRenderTargetTexture::ReleaseResource() { ReleaseInto(texture_); }

ISurface* CRenderTargetTexture::GetSurface() const { return LevelZero(texture_); }

CSystemMemoryTexture::CSystemMemoryTexture(uint16_t width, uint16_t height, Format format, bool autoMipmaps)
    : CTargetTexture(width, height, format), autoMipmaps_(autoMipmaps) {}

CSystemMemoryTexture::~CSystemMemoryTexture() { ReleaseResource(); }

bool CSystemMemoryTexture::CreateResource() {
  ReleaseResource();
  devicekit::IDevice* device = Device();
  if (device == nullptr) return false;
  const bool mipmaps = WantsMipmaps(autoMipmaps_, GetFormat());
  const uint32_t usage = mipmaps ? devicekit::usage::kAutoGenMipmap : 0u;
  if (devicekit::Failed(device->CreateTexture(GetWidth(), GetHeight(), mipmaps ? 0 : 1, usage, GetFormat(),
                                              devicekit::Pool::SystemMem, &texture_))) {
    texture_ = nullptr;
    return false;
  }
  // Counts each texture made, as ReleaseResource counts each one dropped: the first creation gives
  // 1, a reset's release 2 and its rebuild 3. A failed creation adds nothing of its own.
  ++generation_;
  return true;
}

void CSystemMemoryTexture::ReleaseResource() {
  // Tested before the pointer is cleared, so releasing an object that has no texture leaves the
  // generation alone.
  if (texture_ != nullptr) ++generation_;
  ReleaseInto(texture_);
}

ISurface* CSystemMemoryTexture::GetSurface() const { return LevelZero(texture_); }

CDepthSurfaceTarget::CDepthSurfaceTarget(uint16_t width, uint16_t height, Format format, uint8_t flag)
    : CTargetTexture(width, height, format), flag_(flag) {}

CDepthSurfaceTarget::~CDepthSurfaceTarget() { ReleaseResource(); }

// The surface is made directly, with no texture around it, so GetSurface can hand out the member
// without adding a reference.
bool CDepthSurfaceTarget::CreateResource() {
  ReleaseResource();
  devicekit::IDevice* device = Device();
  if (device == nullptr) return false;
  if (devicekit::Failed(
          device->CreateDepthStencilSurface(GetWidth(), GetHeight(), GetFormat(), 0, 0, true, &surface_))) {
    surface_ = nullptr;
    return false;
  }
  return true;
}

void CDepthSurfaceTarget::ReleaseResource() { ReleaseInto(surface_); }

CRenderTargetTexture* CreateTargetTexture(uint32_t width, uint32_t height, Format format, bool autoMipmaps) {
  if (!ExtentFits(width, height)) return nullptr;
  return MakeAndLink<CRenderTargetTexture>(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                           format, autoMipmaps);
}

CSystemMemoryTexture* CreateSystemMemoryTexture(uint32_t width, uint32_t height, Format format,
                                                bool autoMipmaps) {
  if (!ExtentFits(width, height)) return nullptr;
  return MakeAndLink<CSystemMemoryTexture>(static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                                           format, autoMipmaps);
}

CDepthSurfaceTarget* CreateDepthSurfaceTarget(uint32_t width, uint32_t height, Format format, uint8_t flag) {
  if (!ExtentFits(width, height)) return nullptr;
  return MakeAndLink<CDepthSurfaceTarget>(static_cast<uint16_t>(width), static_cast<uint16_t>(height), format,
                                          flag);
}

// Releasing a resource does not touch the links, so the walk can go on from the same object.
void ReleaseTargetTextures() {
  for (CTargetTexture* object = FirstTargetTexture(); object != nullptr; object = object->GetNextInList()) {
    object->ReleaseResource();
  }
}

bool RecreateTargetTextures() {
  bool all = true;
  for (CTargetTexture* object = FirstTargetTexture(); object != nullptr; object = object->GetNextInList()) {
    // A failure is noted but does not end the walk; the object stays linked with a null resource
    // and is tried again at the next rebuild.
    if (!object->CreateResource()) all = false;
  }
  return all;
}

CTargetTexture* FirstTargetTexture() { return TargetTextureListAccess::head; }

}  // namespace qv
