// The provider the process's online core runs over: the platform provider over the absent
// platform until the process has an online platform of its own.
#include "engine/online/core/OnlineService.h"
#include "engine/online/platform/AbsentPlatform.h"
#include "engine/online/provider/PlatformOnlineProvider.h"

namespace qv {

std::unique_ptr<IOnlineProvider> MakeDefaultOnlineProvider(IOnlineEventSink& sink) {
  return std::make_unique<CPlatformOnlineProvider>(sink, GetAbsentPlatform());
}

}  // namespace qv
