#include "engine/core/platform/Platform.h"
#include "engine/server/EngineServerImpl.h"
#include "engine/server/ServerRuntime.h"
#include "engine/world/helpers/ObjectHelpers.h"
#include "engine/world/manager/ObjectMgr.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"

namespace qv {

// 134
int32_t CEngineServerInterface::SetErrorMessage(const char16_t* format, ...) { return kHelperMissing; }

// 136
IEngineModel* CEngineServerInterface::GetModelInterfaceAgain() { return nullptr; }

}  // namespace qv
