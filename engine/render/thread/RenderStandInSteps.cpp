/*
 * Makes the default render services' resource handlers and effects, and forwards the movie start
 * and the named-instance clearing. CreateResourceType picks a handler by comparing the kind name
 * with each known one, and falls back to a handler that fails each load, so an unmatched name
 * still gets an object that can be registered. Creating and destroying an effect mirror each other
 * around the material registry. One instance, built on first use, serves the whole process.
 */
#include "engine/render/thread/RenderStandInSteps.h"

#include <cstring>

#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/render/material/Material.h"
#include "engine/render/mesh/MeshData.h"
#include "engine/render/movie/MovieResource.h"
#include "engine/render/movie/MovieUpdate.h"
#include "engine/render/prefab/Prefab.h"
#include "engine/render/texture/TextureAnimationType.h"
#include "engine/render/texture/TextureResourceType.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/resource/core/ResourceType.h"

namespace qv {

namespace {

// Stands in for the renderer kinds whose loaders come with later subsystems: a file of such a
// kind fails to load instead of yielding data that nothing can use.
class CRefusingResourceType final : public CResourceType {
 public:
  // Load and Finalize hand out null, so Discard and Destroy have nothing to free and the size is
  // 0.
  void* Load(IStreamIn& /*stream*/) override { return nullptr; }
  void* Finalize(void* /*data*/, const char* /*name*/) override { return nullptr; }
  void Discard(void* /*data*/) override {}
  void Destroy(void* /*data*/) override {}
  uint32_t GetSize(void* /*data*/) override { return 0; }
};

}  // namespace

CResourceType* CreateRefusingResourceType() { return new CRefusingResourceType(); }

// The match is exact and case-sensitive: "tex" finds the texture handler, "Tex" the refusing one.
// Each test checks for null first because strcmp must not be given a null pointer; a null name
// therefore also ends at the refusing handler.
CResourceType* CStandInRenderServiceSteps::CreateResourceType(const char* typeName) {
  if (typeName != nullptr && std::strcmp(typeName, "tex") == 0) return CreateTextureResourceType();
  if (typeName != nullptr && std::strcmp(typeName, "txanm") == 0) return CreateTextureAnimationResourceType();
  if (typeName != nullptr && std::strcmp(typeName, kMaterialTypeName) == 0) return CreateMaterialResourceType();
  if (typeName != nullptr && std::strcmp(typeName, kMeshTypeName) == 0) return CreateMeshResourceType();
  if (typeName != nullptr && std::strcmp(typeName, kWorldMeshTypeName) == 0) return CreateWorldMeshResourceType();
  if (typeName != nullptr && std::strcmp(typeName, kPrefabTypeName) == 0) return CreatePrefabResourceType();
  if (typeName != nullptr && std::strcmp(typeName, kWorldClientTypeName) == 0) return CreateWorldClientResourceType();
  if (typeName != nullptr && std::strcmp(typeName, kMovieTypeName) == 0) return CreateMovieResourceType();
  return CreateRefusingResourceType();
}

bool CStandInRenderServiceSteps::StartMovieManager() { return ::qv::StartMovieManager(); }

// The factory binds and unbinds the effect's materials, so that effects need not know materials.
void* CStandInRenderServiceSteps::CreateEffect(const uint8_t* bytes, uint32_t length, const char* name) {
  CShaderEffect* effect = CreateShaderEffect(bytes, length, name);
  // A failed creation is passed on as null and never reaches the registry.
  if (effect != nullptr) GetMaterialRegistry().BindEffect(effect);
  return effect;
}

void CStandInRenderServiceSteps::DestroyEffect(void* effect) {
  auto* shaderEffect = static_cast<CShaderEffect*>(effect);
  // Unbinding comes first, while the effect still exists; after DestroyShaderEffect the pointer
  // must not be used.
  GetMaterialRegistry().UnbindEffect(shaderEffect);
  DestroyShaderEffect(shaderEffect);
}

CStandInRenderServiceSteps& GetStandInRenderServiceSteps() {
  static CStandInRenderServiceSteps steps;
  return steps;
}

void CStandInRenderServiceSteps::ClearNamedInstances() { GetNamedInstanceTable().Clear(); }

}  // namespace qv
