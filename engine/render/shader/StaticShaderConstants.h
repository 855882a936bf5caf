// The renderer's statically defined global shader constants: 94 constants with fixed names,
// built by start-up initialisers in this order (so the registry holds them newest first, the
// last of the list at its head) and unlinked by exit handlers. Each holds one value of its type,
// except k_mModelObjectNodes (32 float4x3 matrices) and k_vTranslucentLightCube (6 float4
// vectors). They are reachable by name here, and through FindGlobalShaderConstant like any
// constant.
//
// Threads: as every global constant (GlobalShaderConstant.h): values on the render thread only.
#pragma once

#include <cstddef>

#include "engine/render/shader/GlobalShaderConstant.h"

// X(name, type, count): one line per constant, in construction order.
#define QV_STATIC_SHADER_CONSTANTS(X)              \
  X(tDrawPrimTexture, kTexture, 1)                 \
  X(tDrawPrimVideoBPlane, kTexture, 1)             \
  X(tDrawPrimVideoRPlane, kTexture, 1)             \
  X(tDrawPrimVideoYPlane, kTexture, 1)             \
  X(k_mDrawPrimToClip, kFloat4x4, 1)               \
  X(tNoiseMap3D, kTexture, 1)                      \
  X(k_fTime, kFloat, 1)                            \
  X(k_fRandom, kFloat, 1)                          \
  X(k_vScene_ScreenRes, kFloat2, 1)                \
  X(k_vScene_ZRange, kFloat2, 1)                   \
  X(k_mObjectToClip, kFloat4x4, 1)                 \
  X(k_vFullViewPlane, kFloat4, 1)                  \
  X(k_vPerspOrthoMask, kFloat2, 1)                 \
  X(k_mObjectToWorld, kFloat4x3, 1)                \
  X(k_mObjectToView, kFloat4x3, 1)                 \
  X(k_mViewToWorld, kFloat4x3, 1)                  \
  X(k_mWorldToView, kFloat4x3, 1)                  \
  X(k_mModelObjectNodes, kFloat4x3, 32)            \
  X(k_vObjectSpaceEyePos, kFloat3, 1)              \
  X(k_vWorldSpaceCameraDir, kFloat3, 1)            \
  X(tShadowMapPoint, kTexture, 1)                  \
  X(tShadowMapLinear, kTexture, 1)                 \
  X(k_vShadowMapParams, kFloat4, 1)                \
  X(k_mShadowMapMatrix, kFloat4x4, 1)              \
  X(k_vShadowMoveX, kFloat4, 1)                    \
  X(k_vShadowMoveY, kFloat4, 1)                    \
  X(k_vShadowMoveZ, kFloat4, 1)                    \
  X(k_vShadowScaleXY, kFloat4, 1)                  \
  X(k_vShadowScaleX, kFloat4, 1)                   \
  X(k_vShadowScaleY, kFloat4, 1)                   \
  X(k_vShadowScaleZ, kFloat4, 1)                   \
  X(k_vShadowSplitDistSquared, kFloat4, 1)         \
  X(k_vShadowSplitDistSelect, kFloat4, 1)          \
  X(k_vShadowFalloffParams, kFloat4, 1)            \
  X(k_vShadowMapParams2, kFloat4, 1)               \
  X(k_vShadowCascadeOffsetX, kFloat4, 1)           \
  X(k_vShadowCascadeOffsetZ, kFloat4, 1)           \
  X(k_vObjectSpaceLightPos, kFloat3, 1)            \
  X(k_vHalfDims, kFloat3, 1)                       \
  X(k_fInvLightRadius, kFloat, 1)                  \
  X(k_vObjectLightColor, kFloat4, 1)               \
  X(k_vSpecularColor, kFloat4, 1)                  \
  X(k_vTranslucentLightCube, kFloat4, 6)           \
  X(k_vSpotProjector_TanXYRadiusZW, kFloat4, 1)    \
  X(tSpotProjector_LightMap, kTexture, 1)          \
  X(k_mSpotProjector_LightTransform, kFloat4x4, 1) \
  X(tCubeProjector_LightMap, kTexture, 1)          \
  X(k_mCubeProjector_LightTransform, kFloat4x3, 1) \
  X(tDirectional_Projection, kTexture, 1)          \
  X(tDirectional_Attenuation, kTexture, 1)         \
  X(tStaticLightVolume_Neg, kTexture, 1)           \
  X(tStaticLightVolume_Pos, kTexture, 1)           \
  X(tStaticLightVolume_Color, kTexture, 1)         \
  X(k_mWorldToVolume, kFloat4x3, 1)                \
  X(k_mDirectional_ObjectToTex, kFloat4x3, 1)      \
  X(k_vDirectional_Dir, kFloat3, 1)                \
  X(k_mPreviousMotionTransform, kFloat4x4, 1)      \
  X(tLastFrameMap, kTexture, 1)                    \
  X(tCurFrameMap, kTexture, 1)                     \
  X(tForcedCurFrameMap, kTexture, 1)               \
  X(tCurFrameMapDiscard, kTexture, 1)              \
  X(tDepthMap, kTexture, 1)                        \
  X(tStencilMap, kTexture, 1)                      \
  X(tSceneNormalMap, kTexture, 1)                  \
  X(k_vObjectColor, kFloat4, 1)                    \
  X(k_fRenderObjectID, kFloat, 1)                  \
  X(k_vFogColor, kFloat3, 1)                       \
  X(k_vFogLightColor, kFloat3, 1)                  \
  X(k_vFogLightDir, kFloat3, 1)                    \
  X(k_vFogParameters, kFloat4, 1)                  \
  X(k_vFogLightParameters, kFloat4, 1)             \
  X(k_vHDRRangeAndExposure, kFloat2, 1)            \
  X(k_vHDRToneMapParams, kFloat3, 1)               \
  X(k_vHDRLuminanceWeights, kFloat4, 1)            \
  X(k_vHDRBloomParams, kFloat4, 1)                 \
  X(k_vHDRBloomParams2, kFloat4, 1)                \
  X(k_vHDRImageWeight, kFloat4, 1)                 \
  X(k_mGFxTransform, kFloat4x4, 1)                 \
  X(k_vGFxColorMulVector, kFloat4, 1)              \
  X(k_vGFxColorAddVector, kFloat4, 1)              \
  X(k_vGFxTexGen1x, kFloat4, 1)                    \
  X(k_vGFxTexGen1y, kFloat4, 1)                    \
  X(k_vGFxTexGen2x, kFloat4, 1)                    \
  X(k_vGFxTexGen2y, kFloat4, 1)                    \
  X(tGFxTexture1, kTexture, 1)                     \
  X(tGFxTexture2, kTexture, 1)                     \
  X(tDeferredNormals, kTexture, 1)                 \
  X(tDeferredDiffuse, kTexture, 1)                 \
  X(tDeferredSpecular, kTexture, 1)                \
  X(tCurrentDestination, kTexture, 1)              \
  X(tFastDepthRestore, kTexture, 1)                \
  X(tDeferredDebug, kTexture, 1)                   \
  X(k_vAmbientColor, kFloat3, 1)                   \
  X(k_vOverdrawColor, kFloat3, 1)

namespace qv::shader_constants {

// Turns one list line into a declaration that reserves no storage, so any number of source files
// may include this header. X(k_fTime, kFloat, 1) becomes extern
// CGlobalShaderConstantOf<GlobalConstantType::kFloat, 1> k_fTime. The .cpp expands the same list
// into the definitions, so a type or count edited in the list changes both sides together and they
// cannot disagree. The definition also passes #name as the constant's name string, so renaming an
// entry changes both the C++ identifier and the name the constant is constructed with.
#define QV_DECLARE_STATIC_SHADER_CONSTANT(name, type, count) \
  extern CGlobalShaderConstantOf<GlobalConstantType::type, count> name;
QV_STATIC_SHADER_CONSTANTS(QV_DECLARE_STATIC_SHADER_CONSTANT)
#undef QV_DECLARE_STATIC_SHADER_CONSTANT

inline constexpr size_t kStaticCount = 94;

}  // namespace qv::shader_constants
