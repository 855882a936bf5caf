// The post-effect steps of the default render services (engine/render/post/PostBlocks.h).
#include "engine/render/post/PostBlocks.h"
#include "engine/render/post/PostTargets.h"
#include "engine/render/thread/RenderStandInSteps.h"

namespace qv {

bool CStandInRenderServiceSteps::CreatePostEffectBlock(PostEffectBlock block) {
  switch (block) {
    case PostEffectBlock::kBloom:
      // Before any set is created: the sets ask these makers for their effect groups.
      InstallPostEffectGroupMakers();
      return InitBloom();
    case PostEffectBlock::kVelocityPass:
      return InitVelocityPass();
    case PostEffectBlock::kAmbientOcclusion:
      return InitAmbientOcclusion();
  }
  return false;
}

void CStandInRenderServiceSteps::ReleasePostEffectBlock(PostEffectBlock block) {
  switch (block) {
    case PostEffectBlock::kBloom:
      ShutdownBloom();
      break;
    case PostEffectBlock::kVelocityPass:
      ShutdownVelocityPass();
      break;
    case PostEffectBlock::kAmbientOcclusion:
      ShutdownAmbientOcclusion();
      break;
  }
}

}  // namespace qv
