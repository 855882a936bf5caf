// The frame-map global shader constants a bound render-target set publishes: its last-frame,
// colour, linear-depth and first scene-buffer textures, and its resolution. Effects that sample
// the frame being drawn (refraction, soft particles, post effects) read them.
//
//   tLastFrameMap                                          last-frame texture (kind 1)
//   tCurFrameMap, tForcedCurFrameMap, tCurFrameMapDiscard  colour texture (kind 0)
//   tDepthMap                                              linear-depth target (kind 2)
//   tSceneNormalMap                                        scene buffer kind 4
//   k_vScene_ScreenRes                                     (width, height)
//
// A texture constant's value is a devicekit::IBaseTexture* (null for none).
//
// Threads: render thread only, as every global constant value.
#pragma once

#include "kits/device/Device.h"

namespace qv {

class CRenderTargetSet;
class CGlobalShaderConstant;

// The set's constants with its own width and height as the resolution, whatever it has bound.
void BindFrameMapConstantsForSet(CRenderTargetSet& set);
// The set's constants with the given resolution (CRenderTargetSet::BindFrameMapConstants passes
// the shadow-map size while the shadow layout is bound).
void PublishFrameMapConstants(CRenderTargetSet& set, float resolutionX, float resolutionY);
// The six texture constants to none, each committed.
void ClearFrameMapConstants();

// Writes a texture into a texture constant and commits it; false (nothing written) for a constant
// of another type.
bool SetTextureConstant(CGlobalShaderConstant& constant, devicekit::IBaseTexture* texture);

}  // namespace qv
