// The provider the process's online core runs over: the platform provider over the process's
// online platform (the in-process local service, signed in as this process's user).
#include "engine/online/core/OnlineService.h"
#include "engine/online/local/process/ProcessOnlinePlatform.h"
#include "engine/online/provider/PlatformOnlineProvider.h"
#include "engine/online/provider/TicketDataSetting.h"

namespace qv {

std::unique_ptr<IOnlineProvider> MakeDefaultOnlineProvider(IOnlineEventSink& sink) {
  auto provider = std::make_unique<CPlatformOnlineProvider>(sink, GetProcessOnlinePlatform());
  provider->SetSettingsSource(&ReadServicesSettings);
  return provider;
}

}  // namespace qv
