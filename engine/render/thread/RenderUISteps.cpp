// The render-service seam's user-interface steps (RenderStandInSteps.h).
#include "engine/render/thread/RenderStandInSteps.h"
#include "engine/render/ui/UIRenderer.h"

namespace qv {

bool CStandInRenderServiceSteps::CreateUIRenderer() { return CreateUIRendererService(); }

void CStandInRenderServiceSteps::ForgetUIRenderer() { ForgetUIRendererService(); }

}  // namespace qv
