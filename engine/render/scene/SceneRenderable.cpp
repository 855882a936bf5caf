/*
 * Adds the drawing settings and the parameter overrides to a scene object. The override list is
 * allocated on the first add and deleted once empty, so overrides_ is either null or a list with
 * entries, and GetMaterialOverrides can return it as it is.
 */
#include "engine/render/scene/SceneRenderable.h"

#include <new>

#include "engine/render/params/ParameterBlock.h"
#include "engine/render/params/ParameterOverrideList.h"
#include "engine/render/scene/SceneDescriptions.h"

namespace qv {

CSceneRenderable::CSceneRenderable(uint8_t type, const SceneRenderableDescription& description)
    : CSceneObject(kSceneObjectKindRenderable, description),
      type_(type),
      drawList_(description.drawList),
      objectId_(description.objectId) {
  // These setters change flag bits without relinking, so they can run before the object is linked.
  SetDrawFlag(description.lit ? 1u : 0u);
  SetFlagField7(description.shadowLevel);
  SetFlagField9(description.depthBiasPreset);
}

CSceneRenderable::~CSceneRenderable() { ClearParameterOverrides(); }

void CSceneRenderable::AddParameterOverride(uint32_t key, const TRenderRef<CParameterBlock>& block) {
  if (!block) return;
  if (overrides_ == nullptr) {
    overrides_ = new (std::nothrow) CParameterOverrideList();
    // When memory runs out the override is dropped and the object keeps none.
    if (overrides_ == nullptr) return;
  }
  overrides_->Add(key, block.Get());
  // A list left empty by a refused add is no list: readers take null as "no overrides".
  if (overrides_->Count() == 0) ClearParameterOverrides();
}

void CSceneRenderable::RemoveParameterOverride(uint32_t key, const TRenderRef<CParameterBlock>& block) {
  if (overrides_ == nullptr) return;
  overrides_->Remove(key, block.Get());
  if (overrides_->Count() == 0) ClearParameterOverrides();
}

void CSceneRenderable::ClearParameterOverrides() {
  delete overrides_;
  // Must be null again, since the next add tests it to decide whether to allocate.
  overrides_ = nullptr;
}

}  // namespace qv
