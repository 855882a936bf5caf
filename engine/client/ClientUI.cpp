/*
 * Owns the user-interface manager between Create and Destroy; both may be repeated, and the
 * destructor runs Destroy too.
 */
#include "engine/client/ClientUI.h"

#include "engine/ui/UIMgr.h"
#include "kits/ui/UIKit.h"

namespace qv {

CClientUI::CClientUI() = default;

CClientUI::~CClientUI() { Destroy(); }

void CClientUI::Create() {
  if (manager_) return;
  manager_ = std::make_unique<CUIMgr>(uikit::GetKit(), renderer_);
}

void CClientUI::Destroy() {
  if (!manager_) return;
  manager_->Term();
  manager_.reset();
}

}  // namespace qv
