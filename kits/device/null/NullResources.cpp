/*
 * A lock call checks its flags, passes the work to the resource's CPU memory and is logged only if
 * that succeeds; an unlock goes straight to the memory, which decides whether it is valid.
 * Stand-alone surfaces and buffers own their memory, while a level surface borrows its texture's
 * memory and forwards its reference counts to the texture. Level surfaces are made on demand, kept
 * in a table guarded by levelsMutex_ and deleted with the texture.
 */
#include "kits/device/null/NullResources.h"

#include "kits/device/core/LockRules.h"

namespace devicekit::null {

namespace {

// Lock entries have the same four arguments for every resource: surfaces and textures pass a level
// and size 0, buffers pass an offset and size and leave the face at 0.
void LogLock(NullControlState& control, const void* object, uint32_t offsetOrLevel, uint32_t size,
             uint32_t flags, uint32_t face = 0) {
  control.Log(CallKind::LockResource, object, {offsetOrLevel, size, flags, face});
}

}  // namespace

// ---- Surfaces --------------------------------------------------------------------------------

HResult NullSurface::GetDesc(SurfaceDesc* desc) {
  if (desc == nullptr) return kErrInvalidCall;
  *desc = SurfaceDesc{};
  desc->format = GetFormat();
  desc->type = ResourceType::Surface;
  desc->usage = usage_;
  desc->pool = GetPool();
  desc->width = Width();
  desc->height = Height();
  return kOk;
}

// CheckLock is the subclass's own rule and runs first, so a refused lock never reaches the memory
// and leaves no log entry.
HResult NullSurface::LockRect(LockedRect* locked, const Rect* rect, uint32_t flags) {
  const HResult allowed = CheckLock(flags);
  if (Failed(allowed)) return allowed;
  const HResult result = Memory().LockRect(Face(), Level(), rect, flags, locked);
  if (Succeeded(result)) LogLock(Control(), LogName(), Level(), 0, flags, Face());
  return result;
}

HResult NullSurface::UnlockRect() {
  const HResult result = Memory().Unlock(Face(), Level());
  if (Succeeded(result)) Control().Log(CallKind::UnlockResource, LogName(), {Level(), Face()});
  return result;
}

// A stand-alone surface belongs to no texture, so this always fails, but it clears the output so
// the caller is not left with a stale pointer.
HResult NullPlainSurface::GetContainer(IBaseTexture** texture) {
  if (texture != nullptr) *texture = nullptr;
  return kErrInvalidCall;
}

// Depth-stencil and back-buffer surfaces must be lockable and refuse kDiscard and kNoOverwrite; an
// off-screen plain surface goes by the shared texture rule instead.
HResult NullPlainSurface::CheckLock(uint32_t flags) const {
  switch (Kind()) {
    case SurfaceKind::DepthStencil:
    case SurfaceKind::BackBuffer:
      if (!lockable_) return kErrInvalidCall;
      return (flags & (lock::kDiscard | lock::kNoOverwrite)) != 0 ? kErrInvalidCall : kOk;
    default:
      return CheckTextureLock(GetPool(), Usage(), flags, true);
  }
}

// A level of a texture: its counts are the texture's, so a caller holding a level keeps the
// texture and a binding of the level binds the texture.
class NullTextureParts::LevelSurface final : public NullSurface {
 public:
  // The setup has no blocker and is not counted as live, because the texture accounts for itself.
  // The surface's own count of 1 plays no part in its lifetime: the four count methods below
  // forward to the texture.
  LevelSurface(NullTextureParts& texture, uint32_t face, uint32_t level)
      : NullSurface(NullObjectSetup{texture.owner_, std::nullopt, false, 1, 0}, SurfaceKind::Level,
                    texture.pool_, texture.usage_),
        texture_(texture),
        face_(face),
        level_(level) {}
  ~LevelSurface() override = default;

  uint32_t AddRef() override { return texture_.self_->AddRef(); }
  uint32_t Release() override { return texture_.self_->Release(); }
  void AddInternalRef() override { texture_.counts_->AddInternalRef(); }
  void ReleaseInternalRef() override { texture_.counts_->ReleaseInternalRef(); }

  HResult GetContainer(IBaseTexture** texture) override {
    if (texture == nullptr) return kErrInvalidCall;
    // The caller receives a reference of its own and must release it.
    texture_.self_->AddRef();
    *texture = texture_.self_;
    return kOk;
  }
  TextureMemory& Memory() override { return *texture_.memory_; }
  const TextureMemory& Memory() const override { return *texture_.memory_; }
  uint32_t Face() const override { return face_; }
  uint32_t Level() const override { return level_; }

 protected:
  HResult CheckLock(uint32_t flags) const override {
    return CheckTextureLock(texture_.pool_, texture_.usage_, flags);
  }

 private:
  NullTextureParts& texture_;
  const uint32_t face_;
  const uint32_t level_;
};

// ---- Textures --------------------------------------------------------------------------------

NullTextureParts::~NullTextureParts() {
  // Release would forward to the texture being destroyed, so the surfaces are deleted directly;
  // unused slots are null, which delete ignores. The loop runs before memory_ and the texture's
  // NullObject base are destroyed, so the surfaces never outlive what they refer to.
  for (LevelSurface* level : levels_) delete level;
}

ISurface* NullTextureParts::ShareLevelSurface(uint32_t face, uint32_t level) {
  // Checked before the slot index is computed, since a level past the end could otherwise land in
  // the next face's slots. Volume textures have no level surfaces.
  if (!memory_->IsValid(face, level) || memory_->Shape() == TextureShape::Volume) return nullptr;
  LevelSurface* surface = nullptr;
  {
    std::lock_guard<std::mutex> guard(levelsMutex_);
    if (levels_.empty())
      levels_.assign(static_cast<size_t>(memory_->FaceCount()) * memory_->LevelCount(), nullptr);
    // With 6 faces and 4 levels, face 2 level 1 is slot 2 * 4 + 1 = 9 of 24.
    LevelSurface*& slot = levels_[static_cast<size_t>(face) * memory_->LevelCount() + level];
    if (slot == nullptr) slot = new LevelSurface(*this, face, level);
    surface = slot;
  }
  // This lands on the texture's count, so each successful call needs its own Release, even when
  // the surface already existed.
  surface->AddRef();
  return surface;
}

HResult NullTextureParts::LockLevel(uint32_t face, uint32_t level, const Rect* rect, uint32_t flags,
                                    LockedRect* locked) {
  // The same rule as LevelSurface::CheckLock, and the same memory behind it, so locking through
  // the texture or through a level surface behaves alike; only the object named in the log
  // differs.
  const HResult allowed = CheckTextureLock(pool_, usage_, flags);
  if (Failed(allowed)) return allowed;
  const HResult result = memory_->LockRect(face, level, rect, flags, locked);
  if (Succeeded(result)) LogLock(*owner_->control, TextureLogName(), level, 0, flags, face);
  return result;
}

HResult NullTextureParts::UnlockLevel(uint32_t face, uint32_t level) {
  const HResult result = memory_->Unlock(face, level);
  if (Succeeded(result)) owner_->control->Log(CallKind::UnlockResource, TextureLogName(), {level, face});
  return result;
}

HResult NullTextureParts::LevelDesc(uint32_t level, SurfaceDesc* desc) const {
  // The level is checked before its layout is read. No face is taken, so one description serves
  // all faces of a cube level.
  if (desc == nullptr || level >= memory_->LevelCount()) return kErrInvalidCall;
  *desc = SurfaceDesc{};
  desc->format = memory_->GetFormat();
  desc->type = ResourceType::Surface;
  desc->usage = usage_;
  desc->pool = pool_;
  desc->width = memory_->Layout(level).width;
  desc->height = memory_->Layout(level).height;
  return kOk;
}

// setup is copied for the first base because the second still reads setup.owner; moving it there
// would leave the texture parts without an owner. The NullObject base must come first, as both
// this arguments refer to it.
NullTexture::NullTexture(NullObjectSetup setup, Pool pool, uint32_t usage,
                         std::unique_ptr<TextureMemory> memory)
    : NullObject(NullObjectSetup(setup), ResourceType::Texture, pool),
      NullTextureParts(setup.owner, this, this, pool, usage, std::move(memory)) {}

uint32_t NullTexture::GetLevelCount() const { return Memory().LevelCount(); }

// An invalid level makes ShareLevelSurface return null, so on that failure the caller's pointer is
// null as well.
HResult NullTexture::GetSurfaceLevel(uint32_t level, ISurface** surface) {
  if (surface == nullptr) return kErrInvalidCall;
  *surface = ShareLevelSurface(0, level);
  return *surface != nullptr ? kOk : kErrInvalidCall;
}

NullCubeTexture::NullCubeTexture(NullObjectSetup setup, Pool pool, uint32_t usage,
                                 std::unique_ptr<TextureMemory> memory)
    : NullObject(NullObjectSetup(setup), ResourceType::CubeTexture, pool),
      NullTextureParts(setup.owner, this, this, pool, usage, std::move(memory)) {}

uint32_t NullCubeTexture::GetLevelCount() const { return Memory().LevelCount(); }

// The enum's value is the face index used by both the memory and the level table, so its numbering
// must match them.
HResult NullCubeTexture::GetCubeMapSurface(CubeFace face, uint32_t level, ISurface** surface) {
  if (surface == nullptr) return kErrInvalidCall;
  *surface = ShareLevelSurface(static_cast<uint32_t>(face), level);
  return *surface != nullptr ? kOk : kErrInvalidCall;
}

NullVolumeTexture::NullVolumeTexture(NullObjectSetup setup, Pool pool, uint32_t usage,
                                     std::unique_ptr<TextureMemory> memory)
    : NullObject(NullObjectSetup(setup), ResourceType::VolumeTexture, pool),
      NullTextureParts(setup.owner, this, this, pool, usage, std::move(memory)) {}

uint32_t NullVolumeTexture::GetLevelCount() const { return Memory().LevelCount(); }

HResult NullVolumeTexture::GetLevelDesc(uint32_t level, VolumeDesc* desc) {
  TextureMemory& memory = Memory();
  if (desc == nullptr || level >= memory.LevelCount()) return kErrInvalidCall;
  *desc = VolumeDesc{};
  desc->format = memory.GetFormat();
  desc->type = ResourceType::Volume;
  desc->usage = Usage();
  desc->pool = TexturePool();
  desc->width = memory.Layout(level).width;
  desc->height = memory.Layout(level).height;
  desc->depth = memory.Layout(level).depth;
  return kOk;
}

// A box lock takes no face, so the log shows face 0, the same face UnlockBox passes to
// UnlockLevel.
HResult NullVolumeTexture::LockBox(uint32_t level, LockedBox* locked, const Box* box, uint32_t flags) {
  const HResult allowed = CheckTextureLock(TexturePool(), Usage(), flags);
  if (Failed(allowed)) return allowed;
  const HResult result = Memory().LockBox(level, box, flags, locked);
  if (Succeeded(result)) LogLock(Control(), TextureLogName(), level, 0, flags);
  return result;
}

// ---- Buffers ---------------------------------------------------------------------------------

template <class Interface>
HResult NullBuffer<Interface>::GetDesc(BufferDesc* desc) {
  if (desc == nullptr) return kErrInvalidCall;
  *desc = BufferDesc{};
  desc->format = format_;
  // The base class depends on Interface, so its members are found only through this->.
  desc->type = this->GetType();
  desc->usage = usage_;
  desc->pool = this->GetPool();
  desc->size = memory_->Size();
  desc->fvf = fvf_;
  return kOk;
}

// CheckBufferLock judges the flags alone; the offset and size are left to the buffer memory.
template <class Interface>
HResult NullBuffer<Interface>::Lock(uint32_t offset, uint32_t size, void** data, uint32_t flags) {
  const HResult allowed = CheckBufferLock(flags);
  if (Failed(allowed)) return allowed;
  const HResult result = memory_->Lock(offset, size, flags, data);
  if (Succeeded(result)) LogLock(this->Control(), this->LogName(), offset, size, flags);
  return result;
}

template <class Interface>
HResult NullBuffer<Interface>::Unlock() {
  const HResult result = memory_->Unlock();
  if (Succeeded(result)) this->Control().Log(CallKind::UnlockResource, this->LogName(), {});
  return result;
}

// The member templates are defined in this source file, so these instantiations supply them to the
// rest of the program; a buffer of another interface would need its own line here or fail to link.
template class NullBuffer<IVertexBuffer>;
template class NullBuffer<IIndexBuffer>;

}  // namespace devicekit::null
