// The factories of the scene-object handles the renderer interface hands out (meshes and the five
// kinds of light) and of overlay handles. Each builds the handle and its embedded scene object on
// the game thread from the description, with the scene context's current creation stamp, and
// stores it into the holder with RefPtrAssignScene (which adds the holder's reference and
// releases what the holder held).
//
// Threads: the ring's producer (game thread).
#pragma once

#include <cstdint>

#include "engine/render/scene/SceneDescriptions.h"

namespace qv {

class CRenderProxy;
class CSceneMeshHandle;
class CScenePointLightHandle;
class CSceneSpotProjectorHandle;
class CSceneCubeProjectorHandle;
class CSceneDirectionalLightHandle;
class CSceneStaticLightVolumeHandle;
class COverlayHandle;
class ICountedTextureObject;

// A custom mesh's description as its owner gives it: the scene description, then the custom-draw
// user data the collection pass hands the owner's update.
struct SceneMeshHandleDescription : SceneMeshDescription {
  void* customDrawUserData = nullptr;
};

// The mesh handle also links itself at the front of the custom-draw list and posts its position.
void CreateSceneMeshHandle(const SceneMeshHandleDescription& description, CSceneMeshHandle*& holder);
void CreateScenePointLightHandle(const ScenePointLightDescription& description, CScenePointLightHandle*& holder);
void CreateSceneSpotProjectorHandle(const SceneSpotProjectorDescription& description,
                                    CSceneSpotProjectorHandle*& holder);
void CreateSceneCubeProjectorHandle(const SceneCubeProjectorDescription& description,
                                    CSceneCubeProjectorHandle*& holder);
void CreateSceneDirectionalLightHandle(const SceneDirectionalLightDescription& description,
                                       CSceneDirectionalLightHandle*& holder);
void CreateSceneStaticLightVolumeHandle(const SceneStaticLightVolumeDescription& description,
                                        CSceneStaticLightVolumeHandle*& holder);
// A new overlay handle (count 1) whose item holds references to the texture source and the
// proxy's block (either may be null); posts the item's insertion into its layer's overlay list.
COverlayHandle* CreateOverlayHandle(ICountedTextureObject* textureSource, CRenderProxy* block, uint8_t layer,
                                    uint8_t priority);

}  // namespace qv
