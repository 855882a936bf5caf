// The system-resource steps of the default render services (SystemResources.h).
#include "engine/render/system/SystemResources.h"
#include "engine/render/thread/RenderStandInSteps.h"

namespace qv {

bool CStandInRenderServiceSteps::BuildSystemResources() { return GetSystemResources().Init(); }

void CStandInRenderServiceSteps::ReleaseSystemResources() { GetSystemResources().Release(); }

}  // namespace qv
