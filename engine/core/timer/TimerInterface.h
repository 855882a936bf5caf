// IEngineTimer: the timer operations the game module calls, registered once per engine side as
// "IEngineTimer.Client" and "IEngineTimer.Server". See EngineTimer.h for the folder's contract.
#pragma once

#include <cstdint>

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/core/timer/Timer.h"

namespace qv {

class CEngineObject;
class CGameTimer;
class CTimerList;

// Result codes of the timer operations.
constexpr int kTimerOk = 0;
constexpr int kTimerFailed = 1;  // the side has no timers, no object access is set, or a loop
constexpr int kTimerNullArgument = 60;

// Operations in slot order, after the destructor and GetClassName. Unless said otherwise each
// returns kTimerOk, or kTimerNullArgument for a null timer (getters then write their zero values).
class IEngineTimer : public IBaseInterface {
 public:
  // A new timer in this side's list, with one reference for the caller; null when the side has
  // no timer list or no memory can be had.
  virtual CEngineTimer* CreateTimer() = 0;
  virtual int AddRefTimer(CEngineTimer* timer) = 0;
  virtual int ReleaseTimer(CEngineTimer* timer) = 0;
  // kTimerNullArgument when either is null; kTimerFailed (nothing changes) when `child` is
  // `parent` or above it.
  virtual int AddChildTimer(CEngineTimer* parent, CEngineTimer* child) = 0;
  // The timer leaves its parent ring and stops advancing.
  virtual int DetachTimer(CEngineTimer* timer) = 0;
  // True when the timer sits in a parent's children or a top-level ring.
  virtual int IsAttached(CEngineTimer* timer, bool& attached) = 0;
  // Links the timer into this side's top-level ring, so the real clock drives it; kTimerFailed
  // when the side has no game timer.
  virtual int AttachTimer(CEngineTimer* timer) = 0;
  // This side's main timer with one reference added; null when it has none.
  virtual CEngineTimer* GetMainTimer() = 0;
  // Sets the object's counted timer reference (a null timer clears it). kTimerNullArgument for a
  // null object; kTimerFailed when no object access is set (SetObjectTimerAccess).
  virtual int SetObjectTimer(CEngineObject* object, CEngineTimer* timer) = 0;
  // The object's timer with one reference added; null for a null object or when none is set.
  virtual CEngineTimer* GetObjectTimer(CEngineObject* object) = 0;
  virtual int SetScale(CEngineTimer* timer, uint32_t numerator, uint32_t denominator) = 0;
  // 0/1 for a null timer.
  virtual int GetScale(CEngineTimer* timer, uint32_t& numerator, uint32_t& denominator) = 0;
  virtual int SetFrameLimits(CEngineTimer* timer, uint32_t a, uint32_t b) = 0;
  // 0/0 for a null timer.
  virtual int GetFrameLimits(CEngineTimer* timer, uint32_t& minimum, uint32_t& maximum) = 0;
  virtual int GetFrameSeconds(CEngineTimer* timer, float& seconds) = 0;
  virtual int GetFrameMs(CEngineTimer* timer, uint32_t& ms) = 0;
  virtual int GetTotalSeconds(CEngineTimer* timer, double& seconds) = 0;
  virtual int GetTotalMs(CEngineTimer* timer, uint32_t& ms) = 0;
  virtual int SetPaused(CEngineTimer* timer, bool paused) = 0;
  virtual int IsPaused(CEngineTimer* timer, bool& paused) = 0;
};

// The operations over one side's timers. The side (engine client or server) binds its timer
// list, game timer and main timer while it exists; unbound, the operations that need them fail.
class CZTTimer : public IEngineTimer {
 public:
  constexpr CZTTimer() = default;

  const char* GetClassName() const override { return "CZTTimer"; }

  // Pointers are kept, not owned; null unbinds. The main timer is not referenced.
  void BindSide(CTimerList* list, CGameTimer* gameTimer) {
    list_ = list;
    gameTimer_ = gameTimer;
  }
  void SetMainTimer(CEngineTimer* timer) { mainTimer_ = timer; }
  void UnbindSide() {
    list_ = nullptr;
    gameTimer_ = nullptr;
    mainTimer_ = nullptr;
  }

  CEngineTimer* CreateTimer() override;
  int AddRefTimer(CEngineTimer* timer) override;
  int ReleaseTimer(CEngineTimer* timer) override;
  int AddChildTimer(CEngineTimer* parent, CEngineTimer* child) override;
  int DetachTimer(CEngineTimer* timer) override;
  int IsAttached(CEngineTimer* timer, bool& attached) override;
  int AttachTimer(CEngineTimer* timer) override;
  CEngineTimer* GetMainTimer() override;
  int SetObjectTimer(CEngineObject* object, CEngineTimer* timer) override;
  CEngineTimer* GetObjectTimer(CEngineObject* object) override;
  int SetScale(CEngineTimer* timer, uint32_t numerator, uint32_t denominator) override;
  int GetScale(CEngineTimer* timer, uint32_t& numerator, uint32_t& denominator) override;
  int SetFrameLimits(CEngineTimer* timer, uint32_t a, uint32_t b) override;
  int GetFrameLimits(CEngineTimer* timer, uint32_t& minimum, uint32_t& maximum) override;
  int GetFrameSeconds(CEngineTimer* timer, float& seconds) override;
  int GetFrameMs(CEngineTimer* timer, uint32_t& ms) override;
  int GetTotalSeconds(CEngineTimer* timer, double& seconds) override;
  int GetTotalMs(CEngineTimer* timer, uint32_t& ms) override;
  int SetPaused(CEngineTimer* timer, bool paused) override;
  int IsPaused(CEngineTimer* timer, bool& paused) override;

 private:
  CTimerList* list_ = nullptr;
  CGameTimer* gameTimer_ = nullptr;
  CEngineTimer* mainTimer_ = nullptr;
};

class CZTTimerClient final : public CZTTimer {
 public:
  constexpr CZTTimerClient() = default;
  const char* GetClassName() const override { return "CZTTimerClient"; }
};

class CZTTimerServer final : public CZTTimer {
 public:
  constexpr CZTTimerServer() = default;
  const char* GetClassName() const override { return "CZTTimerServer"; }
};

// The registered objects, for the sides to bind.
CZTTimer& GetClientTimerInterface();
CZTTimer& GetServerTimerInterface();

// How the timer operations reach an engine object's timer slot; the object layer sets it at
// start-up (null unsets). One access serves both sides.
using ObjectTimerAccessFn = EngineTimerRef* (*)(CEngineObject* object);
void SetObjectTimerAccess(ObjectTimerAccessFn access);

}  // namespace qv
