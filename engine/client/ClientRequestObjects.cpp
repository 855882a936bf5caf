/*
 * Forwards the client's calls to one owned request object; whether that object exists is the only
 * state the methods test.
 */
#include "engine/client/ClientRequestObjects.h"

namespace qv {

void CClientRequestObjects::Create() {
  if (object_ == nullptr) object_ = std::make_unique<CClientRequestObject>(clientFlags_, service_);
}

void CClientRequestObjects::Start() {
  if (object_ != nullptr) object_->Hook2();
}

void CClientRequestObjects::Update() {
  if (object_ != nullptr) object_->Hook4();
}

void CClientRequestObjects::Stop() {
  if (object_ == nullptr) return;
  // Hook3 runs while object_ is still set; the reset afterwards makes a repeated Stop, such as the
  // destructor's, return early.
  object_->Hook3();
  object_.reset();
}

bool CClientRequestObjects::IsSessionActive() const { return object_ != nullptr && object_->IsActive(); }

void CClientRequestObjects::NoticeContentScan() {
  if (object_ != nullptr) static_cast<void>(object_->IsContentScanBlocked());
}

}  // namespace qv
