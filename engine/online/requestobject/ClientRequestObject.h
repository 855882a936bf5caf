// CClientRequestObject: the engine client's request object (OnlineRequestObject.h), the type the
// game module sees through IEngineCommon slot 13. It adds a status listener of side 0 (its answer
// is OnStatus), the ids, flags and state, and reads the engine client's state flags for
// IsContentScanBlocked.
//
// Contract
// - All fields are 0 after construction.
// - OnStatus (value): the state becomes the value; when the object was active (state 1) and no
//   longer is, the status ring is told (object, 1). The online service calls it through the
//   status listener during Update(0).
// - Destruction first has the online service drop the status listener's undelivered events, then
//   resets the object (state 0).
//
// Threads: main thread only, like the client.
#pragma once

#include <cstdint>

#include "engine/net/online/OnlineListeners.h"
#include "engine/online/requestobject/OnlineRequestObject.h"

namespace qv {

class INetOnlineService;

// The engine client's 32-bit state flags word, as the request object reads it.
class IClientStateFlags {
 public:
  virtual ~IClientStateFlags() = default;
  virtual uint32_t GetClientStateFlags() const = 0;
};

// Bit 3 of the client's state flags: content scans are blocked.
inline constexpr uint32_t kClientStateContentScanBlocked = 8;

class CClientRequestObject final : public IOnlineRequestObject {
 public:
  // Null clientFlags: no flag is set. Null service: the registered "INetOnlineService.Default"
  // (when there is one). Both must outlive the object.
  explicit CClientRequestObject(const IClientStateFlags* clientFlags = nullptr,
                                INetOnlineService* service = nullptr);
  ~CClientRequestObject() override;

  void Reset() override;
  void Hook2() override {}
  void Hook3() override {}
  void Hook4() override {}
  void SetIds(const CPairArray& ids) override;
  void ClearRequest() override;
  bool Submit() override;
  bool Submit2() override;
  bool IsActive() override { return state_ == kRequestStateActive; }
  bool IsContentScanBlocked() override;
  uint32_t GetState() override { return state_; }
  uint8_t GetFlagA() override { return flagA_; }
  void ClearFlagA() override { flagA_ = 0; }
  void SetFlagB(uint8_t value) override { flagB_ = value; }
  void SetFlagC(uint8_t value) override { flagC_ = value; }
  uint8_t GetFlagC() override { return flagC_; }

  // The answer to a status request.
  void OnStatus(uint32_t value);

  // The listener a status request names: side 0, its answer goes to OnStatus.
  IStatusListener* GetStatusListener() { return &statusListener_; }
  const CPairArray& GetIds() const { return ids_; }
  uint8_t GetFlagB() const { return flagB_; }

 private:
  class StatusListener final : public IStatusListener {
   public:
    explicit StatusListener(CClientRequestObject& owner) : owner_(owner) {}
    uint32_t GetSide() const override { return 0; }
    void OnStatus(uint32_t value) override { owner_.OnStatus(value); }

   private:
    CClientRequestObject& owner_;
  };

  INetOnlineService* Service() const;

  StatusListener statusListener_{*this};
  const IClientStateFlags* clientFlags_;
  INetOnlineService* service_;
  CPairArray ids_;
  uint8_t cleared_ = 0;
  uint8_t flagA_ = 0;
  uint32_t state_ = kRequestStateNone;
  uint8_t flagC_ = 0;
  uint8_t flagB_ = 0;
};

// The process's request object when it is the client's; null otherwise (slot 13's answer).
CClientRequestObject* GetClientRequestObject();

}  // namespace qv
