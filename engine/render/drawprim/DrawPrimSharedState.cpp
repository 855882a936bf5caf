/*
 * Gathers at start what primitive draws need later, so that a draw looks up its layout and effect
 * by index without building anything. Init gets the layouts from the shared cache and copies
 * effect references from the system resources, which must therefore be there first. The getters
 * answer with plain pointers that stay covered by the references held here until Release.
 */
#include "engine/render/drawprim/DrawPrimSharedState.h"

#include <array>

#include "engine/render/dynamic/VertexLayoutCache.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/vertex/VertexLayout.h"

namespace qv {
namespace {

namespace type = vertextype;
namespace usage = vertexusage;

constexpr EngineVertexElement kPosition3{0, type::kFloat3, usage::kPosition, 0};
constexpr EngineVertexElement kColour{0, type::kColor, usage::kColor, 0};
constexpr EngineVertexElement kTexCoord2{0, type::kFloat2, usage::kTexCoord, 0};

// Same order as the fields of DrawPrimMaterialVertex: 12 + 4 + 8 + 3 * 12 = 60 bytes.
constexpr std::array<EngineVertexElement, 6> kMaterialElements{
    kPosition3, kColour, kTexCoord2, EngineVertexElement{0, type::kFloat3, usage::kNormal, 0},
    EngineVertexElement{0, type::kFloat3, usage::kTangent, 0},
    EngineVertexElement{0, type::kFloat3, usage::kBinormal, 0}};
constexpr std::array<EngineVertexElement, 3> kTexturedElements{kPosition3, kColour, kTexCoord2};
constexpr std::array<EngineVertexElement, 1> kShapeElements{kPosition3};
constexpr std::array<EngineVertexElement, 1> kQuadElements{
    EngineVertexElement{0, type::kFloat2, usage::kPosition, 0}};

template <size_t N>
CVertexLayout* LayoutOf(const std::array<EngineVertexElement, N>& elements) {
  return GetVertexLayoutCache().Get(static_cast<uint32_t>(N), elements.data());
}

}  // namespace

bool CDrawPrimSharedState::Init() {
  // The slots below are overwritten without a look at their old contents, so references from an
  // earlier Init must go first.
  Release();
  layouts_[static_cast<uint32_t>(DrawPrimLayout::kMaterial)] = LayoutOf(kMaterialElements);
  layouts_[static_cast<uint32_t>(DrawPrimLayout::kTextured)] = LayoutOf(kTexturedElements);
  // Asked for again instead of copied from the textured slot, because Release gives back one
  // reference per slot.
  layouts_[static_cast<uint32_t>(DrawPrimLayout::kPlain)] = LayoutOf(kTexturedElements);
  layouts_[static_cast<uint32_t>(DrawPrimLayout::kShape)] = LayoutOf(kShapeElements);
  layouts_[static_cast<uint32_t>(DrawPrimLayout::kQuad)] = LayoutOf(kQuadElements);
  const CSystemResources& system = GetSystemResources();
  for (uint32_t i = 0; i < kEffectCount; ++i) {
    effects_[i].Assign(system.GetDrawPrimEffect(static_cast<DrawPrimEffect>(i)));
  }
  // Checked last, so one missing layout does not keep the others or the effects from being filled.
  // A missing effect does not fail Init.
  for (CVertexLayout* layout : layouts_) {
    if (layout == nullptr) return false;
  }
  return true;
}

void CDrawPrimSharedState::Release() {
  for (CVertexLayout*& layout : layouts_) {
    if (layout != nullptr) layout->Release();
    layout = nullptr;
  }
  for (ResourceHandleRef& effect : effects_) effect.Reset();
}

CVertexLayout* CDrawPrimSharedState::GetLayout(DrawPrimLayout layout) const {
  const auto index = static_cast<uint32_t>(layout);
  return index < static_cast<uint32_t>(DrawPrimLayout::kCount) ? layouts_[index] : nullptr;
}

ResourceHandle* CDrawPrimSharedState::GetEffect(uint32_t effectByte) const {
  return effectByte < kEffectCount ? effects_[effectByte].Get() : nullptr;
}

CDrawPrimSharedState& GetDrawPrimSharedState() {
  // Never destroyed: the layouts it may still hold at exit are the cache's business then.
  static auto* state = new CDrawPrimSharedState();
  return *state;
}

}  // namespace qv
