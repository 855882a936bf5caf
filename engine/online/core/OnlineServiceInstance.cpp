// The process's core. Kept apart from the rest of the core: it reaches the default provider, which
// lives in another library, so programs that never ask for the process's core need not link it.
#include "engine/online/core/OnlineService.h"

namespace qv {

COnlineService& COnlineService::GetInstance() {
  static COnlineService core(&MakeDefaultOnlineProvider);
  return core;
}

}  // namespace qv
