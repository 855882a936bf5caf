// The post effects the frame pipeline and the scene view entry call outside CRenderScene: the
// scene's depth range (which the shadow cascades are fitted to), ambient occlusion (computed after
// the G-buffer, applied after lighting), and the constants of bloom, velocity and radial blur. Fog
// and the post chain are members of CRenderScene (RenderScene.h).
//
// Threads: render thread only.
#pragma once

#include "engine/core/math/Matrix4.h"
#include "engine/render/renderer/RenderSceneParams.h"

namespace qv {

struct SceneViewSettings;

struct SceneDepthRange {
  float nearZ = 0.0f;
  float farZ = 0.0f;
};

SceneDepthRange ComputeSceneDepthRange(const SceneViewSettings& settings);
void ComputeAmbientOcclusion(const SceneViewSettings& settings);
void ApplyAmbientOcclusion(const SceneViewSettings& settings);
void SetBloomConstants(const RenderSceneParams::Bloom& bloom);
void SetVelocityConstants(float sampleScale);
void SetRadialBlurMatrix(const Matrix4& matrix);

}  // namespace qv
