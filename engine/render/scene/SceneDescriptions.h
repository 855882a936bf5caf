// The records a scene object is built from. The game-side handle fills one on the game thread
// and constructs its embedded scene object from it, before anything else can see the object; the
// constructor copies what it needs, so a description may be a temporary.
//
// Each class's record extends its base class's record, so a handle fills one value of one type.
// Defaults are those of a new render object: identity transform, opaque white, not placed,
// unlimited draw distance, lit, opaque draw list.
#pragma once

#include <cstdint>

#include "engine/core/math/Shapes.h"
#include "engine/core/math/Transform.h"

namespace qv {

class CMaterialInstance;
class ISceneMeshCallback;
class ResourceHandle;

// ---- Common to every scene object.
struct SceneObjectDescription {
  ScaledTransform transform;
  uint32_t colour = 0xFFFFFFFFu;  // bytes blue, green, red, alpha from low to high
  bool placed = false;
  float drawDistance = -1.0f;  // negative: unlimited
};

// ---- Drawables.
struct SceneRenderableDescription : SceneObjectDescription {
  bool lit = true;
  uint8_t drawList = 1;  // 1 opaque; 2, 3, 4 the translucent lists
  uint8_t objectId = 0;
  uint8_t shadowLevel = 0;      // 0-3 (3 never casts); only the low two bits are kept
  uint8_t depthBiasPreset = 0;  // 0-7; only the low three bits are kept
};

struct SceneWorldModelDescription : SceneRenderableDescription {
  uint32_t value = 0;  // kept, read by no pass
  // The world model's prefab ("inst" resource); null for none. The object takes its own reference.
  ResourceHandle* prefab = nullptr;
  uint16_t rootNode = 0;
  float fadeLength = 0.0f;
  Vec3 localCentre;
  Vec3 localHalfExtents;
};

struct SceneModelInstanceDescription : SceneRenderableDescription {
  uint32_t value = 0;  // kept, read by no pass
  Sphere localSphere;  // model space
  float renderScalar = 1.0f;  // the level-of-detail bias
  float fadeStart = -1.0f;    // negative: no distance fade
  float fadeEnd = -1.0f;
};

// What the local bounds of a custom mesh are.
enum class SceneMeshBoundsKind : uint8_t { kNone = 0, kSphere = 1, kBox = 2 };

struct SceneMeshDescription : SceneRenderableDescription {
  // The owner's callback object (may be null): asked for its flags once, here, and told of owner
  // value changes and of the destruction as those flags say.
  ISceneMeshCallback* callback = nullptr;
  uint32_t frameStamp = 0;      // the renderer's frame number now
  uint8_t transformSpace = 0;   // 0 object, 1 world, 2 view, 3 clip space
  SceneMeshBoundsKind boundsKind = SceneMeshBoundsKind::kNone;
  Sphere localSphere;
  Aabb localBox;
  // The material object its custom draw uses (may be null); the mesh takes its own reference.
  CMaterialInstance* drawBinding = nullptr;
};

// ---- Lights.
struct SceneLightDescription : SceneObjectDescription {
  uint8_t sortKey = 0;         // orders the lights of a list
  uint8_t listSelector = 0;    // non-zero: the first light list
  uint8_t shadowReceiver = 0;  // non-zero: the light is shadowed
  uint32_t specularColour = 0xFFFFFFFFu;  // bytes blue, green, red from low to high
  uint8_t minimumDetailLevel = 0;
  uint8_t sectionShadowLevel = 0;
  uint8_t objectShadowLevel = 0;
  float unitValue = 1.0f;  // kept in 0..1 (NaN becomes 0)
  float range = 0.0f;      // radius of point, spot and cube lights before scale
  float intensityFadeNear = 0.0f;
  float intensityFadeFar = 0.0f;
  float intensity = 1.0f;
};

struct ScenePointLightDescription : SceneLightDescription {};

struct SceneSpotProjectorDescription : SceneLightDescription {
  float shadowFadeNear = 0.0f;
  float shadowFadeFar = 0.0f;
  float coneAngles[2] = {0.0f, 0.0f};  // their tangents give the half widths
  float nearDistance = 0.0f;
};

struct SceneCubeProjectorDescription : SceneLightDescription {};

struct SceneDirectionalLightDescription : SceneLightDescription {
  float shadowFadeNear = 0.0f;
  float shadowFadeFar = 0.0f;
  Vec3 boxSize;  // half width, half height, length
  Vec3 vector;   // the box light's direction plane
};

struct SceneStaticLightVolumeDescription : SceneLightDescription {
  Vec3 halfSize;
};

}  // namespace qv
