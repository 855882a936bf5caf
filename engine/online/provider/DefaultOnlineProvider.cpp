// The provider the process's online core runs over: until the platform provider exists, the one
// without services over the absent platform.
#include "engine/online/core/OnlineService.h"
#include "engine/online/platform/AbsentPlatform.h"
#include "engine/online/provider/AbsentOnlineProvider.h"

namespace qv {

std::unique_ptr<IOnlineProvider> MakeDefaultOnlineProvider(IOnlineEventSink& sink) {
  return std::make_unique<CAbsentOnlineProvider>(sink, GetAbsentPlatform());
}

}  // namespace qv
