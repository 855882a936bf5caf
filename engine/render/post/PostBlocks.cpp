/*
 * Holds the parameter blocks that the ambient occlusion, velocity and bloom passes share, together
 * with the console switch for ambient occlusion. A null pointer means that the block has not been
 * made or that making it failed, and callers test for it before they draw or write values.
 */
#include "engine/render/post/PostBlocks.h"

#include <new>

#include "engine/render/params/ParameterBlock.h"
#include "engine/render/post/PostEffects.h"

namespace qv {
namespace {

CParameterBlock* g_ambientOcclusion = nullptr;
CParameterBlock* g_velocity = nullptr;
CParameterBlock* g_bloom = nullptr;

// Beside the blocks, which renderer start always links, so the variable is always registered.
CRenderConsoleVarBool g_drawAmbientOcclusion(
    "Render.Draw.AmbientOcclusion", true,
    "When enabled, this will perform ambient occlusion rendering over the solid portion of the scene.");

// Allocates only into an empty slot, so repeated calls keep the block and its values. A failed
// allocation leaves the slot null and can be tried again.
bool Make(CParameterBlock*& slot) {
  if (slot == nullptr) slot = new (std::nothrow) CParameterBlock();
  return slot != nullptr;
}

}  // namespace

CRenderConsoleVarBool& GetAmbientOcclusionConsoleVar() { return g_drawAmbientOcclusion; }

bool InitAmbientOcclusion() { return Make(g_ambientOcclusion); }

bool InitVelocityPass() {
  // Must be read before Make fills the pointer. Otherwise a second Init could not tell an old
  // block from a new one, and would reset a scale set by SetVelocityConstants.
  const bool fresh = g_velocity == nullptr;
  if (!Make(g_velocity)) return false;
  if (fresh) g_velocity->SetFloat(PostParam("k_fSampleScale"), 1.0f);
  return true;
}

bool InitBloom() {
  const bool fresh = g_bloom == nullptr;
  if (!Make(g_bloom)) return false;
  if (fresh) {
    // Starting values only: SetBloomConstants replaces both parameters with the scene's settings.
    g_bloom->SetFloat(PostParam("k_fFilterScale"), 0.2f);
    g_bloom->SetFloat4(PostParam("k_vRadialBlurParams"), 0.5f, 1.0f, 0.95f, 0.0f);
  }
  return true;
}

void ShutdownAmbientOcclusion() { ReleaseParameterBlockRef(g_ambientOcclusion); }
void ShutdownVelocityPass() { ReleaseParameterBlockRef(g_velocity); }
void ShutdownBloom() { ReleaseParameterBlockRef(g_bloom); }

CParameterBlock* GetAmbientOcclusionBlock() { return g_ambientOcclusion; }
CParameterBlock* GetVelocityBlock() { return g_velocity; }
CParameterBlock* GetBloomBlock() { return g_bloom; }

}  // namespace qv
