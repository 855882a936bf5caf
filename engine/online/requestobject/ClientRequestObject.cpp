#include "engine/online/requestobject/ClientRequestObject.h"

#include "engine/net/online/NetOnlineService.h"

namespace qv {

namespace {

INetOnlineService* RegisteredService() {
  static TInterfaceHolder<INetOnlineService> holder(kNetOnlineServiceName);
  return holder.GetInterface();
}

}  // namespace

CClientRequestObject::CClientRequestObject(const IClientStateFlags* clientFlags, INetOnlineService* service)
    : clientFlags_(clientFlags), service_(service) {}

CClientRequestObject::~CClientRequestObject() {
  // An answer still waiting for the status listener must not reach it once the object is gone.
  if (INetOnlineService* service = Service()) service->ForgetListener(&statusListener_);
  CClientRequestObject::Reset();
}

INetOnlineService* CClientRequestObject::Service() const {
  return service_ != nullptr ? service_ : RegisteredService();
}

void CClientRequestObject::Reset() {
  state_ = kRequestStateNone;
  Hook3();
}

void CClientRequestObject::SetIds(const CPairArray& ids) {
  if (ids_.Equals(ids)) return;
  ids_.Assign(ids);  // a failed copy keeps the ids held
}

void CClientRequestObject::ClearRequest() {
  cleared_ = 0;
  GetRing(RequestObjectRing::kStatus)
      .Broadcast(reinterpret_cast<uintptr_t>(static_cast<IOnlineRequestObject*>(this)), kRequestRingCleared);
}

// This platform has no status service to send the request to.
bool CClientRequestObject::Submit() { return false; }

bool CClientRequestObject::Submit2() { return Submit(); }

bool CClientRequestObject::IsContentScanBlocked() {
  return clientFlags_ != nullptr &&
         (clientFlags_->GetClientStateFlags() & kClientStateContentScanBlocked) != 0;
}

void CClientRequestObject::OnStatus(uint32_t value) {
  const bool wasActive = IsActive();
  state_ = value;
  if (wasActive && !IsActive()) {
    GetRing(RequestObjectRing::kStatus)
        .Broadcast(reinterpret_cast<uintptr_t>(static_cast<IOnlineRequestObject*>(this)),
                   kRequestRingAnswered);
  }
}

CClientRequestObject* GetClientRequestObject() {
  return dynamic_cast<CClientRequestObject*>(GetProcessRequestObject());
}

}  // namespace qv
