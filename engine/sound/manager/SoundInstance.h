// CSoundInstance: the manager's record of one sounding emitter (its kit emitter id, last position,
// events in flight). Instances come from the manager's pool; the game module reads them through
// ISoundMgr::GetInstance and friends and calls only the virtual operations. Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/math/Vec.h"
#include "engine/core/ref/ObjectRef.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/sound/backend/SoundBackend.h"

namespace qv {

class CSoundEmitter;
class CSoundMgr;

// Ownerless updates with events still pending before the instance is stopped and dropped.
inline constexpr uint32_t kSoundOwnerlessDropCount = 900;

class CSoundInstance : public IBaseInterface {
 public:
  explicit CSoundInstance(ISoundBackend* backend) : backend_(backend) {}
  // Releases the instance (see Release).
  ~CSoundInstance() override;
  const char* GetClassName() const override { return "CSoundInstance"; }
  virtual uint32_t GetEmitterId() const;
  virtual void SetMarked(bool marked);
  virtual bool IsMarked() const;
  // At most kMaxSoundAuxSends; false (nothing changed) for more or when the kit refuses.
  virtual bool SetAuxSends(const SoundAuxSend* sends, uint32_t count);
  virtual Vec3 GetLastPosition() const;
  // Events posted through this instance whose end has not been seen.
  virtual uint32_t GetPendingEventCount() const;
  virtual uint32_t GetUnmovedCount() const;
  // The owner's name; null without an owner.
  virtual const char* GetOwnerName() const;

 private:
  friend class CSoundMgr;

  CSoundEmitter* Owner() const { return owner_.Get(); }
  // Registers the emitter's id with the kit under its sound name and links both ways.
  void Attach(CSoundEmitter* emitter);
  // Unlinks instance and owner (either may already be gone).
  void Detach();
  // Detaches; with the release-unregisters flag, stops and unregisters the emitter id.
  void Release();
  // The per-update rules; false means that the instance is to be dropped.
  bool Update(bool force);

  Vec3 lastPosition_;
  uint32_t emitterId_ = 0xFFFFFFFFu;
  uint32_t unmovedCount_ = 0;
  bool nameFlag_ = false;
  bool marked_ = false;
  TObjectRef<CSoundEmitter> owner_;  // resets when the owner is destroyed
  uint32_t pendingCount_ = 0;
  bool releaseUnregisters_ = false;
  uint32_t ownerlessCount_ = 0;
  ISoundBackend* backend_;
};

}  // namespace qv
