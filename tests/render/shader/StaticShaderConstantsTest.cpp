// The renderer's static global constants: all 94 are registered at start-up in their order,
// each with its type and value size, and each is what a find of its name and type answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/shader/GlobalShaderConstant.h"

namespace qv {
namespace {

// Texture constants hold a device texture pointer.
constexpr uint32_t kTextureBytes = sizeof(void*);

// Checks the registry's static constants against a hand-kept table. One walk over the registry
// collects the constants that report themselves as static, and the table is then matched against
// that list from its far end, because the walk yields the latest registration first while the
// table is written oldest first. A static added, removed or moved therefore needs the same edit at
// the same place in the table. Each matched constant is also looked up by its type and name, which
// ties the walk and the find to the same object.
struct Expected {
  const char* name;
  // Numeric type code, in the form the find takes it. It names the type of one element, so
  // constants with the same code can differ in size.
  uint32_t type;
  // Size of the whole value, arrays included, so it cannot be worked out from the type code alone.
  // Code 3 is 16 bytes for one vector, but k_vTranslucentLightCube holds 6 of them, 96 bytes; code
  // 10 is 48 bytes, and k_mModelObjectNodes holds 32 of them, 1536 bytes.
  uint32_t bytes;
};

// Construction order, with type code and value size.
const Expected kStatics[] = {
    {"tDrawPrimTexture", 1, kTextureBytes},
    {"tDrawPrimVideoBPlane", 1, kTextureBytes},
    {"tDrawPrimVideoRPlane", 1, kTextureBytes},
    {"tDrawPrimVideoYPlane", 1, kTextureBytes},
    {"k_mDrawPrimToClip", 9, 64},
    {"tNoiseMap3D", 1, kTextureBytes},
    {"k_fTime", 5, 4},
    {"k_fRandom", 5, 4},
    {"k_vScene_ScreenRes", 11, 8},
    {"k_vScene_ZRange", 11, 8},
    {"k_mObjectToClip", 9, 64},
    {"k_vFullViewPlane", 3, 16},
    {"k_vPerspOrthoMask", 11, 8},
    {"k_mObjectToWorld", 10, 48},
    {"k_mObjectToView", 10, 48},
    {"k_mViewToWorld", 10, 48},
    {"k_mWorldToView", 10, 48},
    {"k_mModelObjectNodes", 10, 1536},
    {"k_vObjectSpaceEyePos", 2, 12},
    {"k_vWorldSpaceCameraDir", 2, 12},
    {"tShadowMapPoint", 1, kTextureBytes},
    {"tShadowMapLinear", 1, kTextureBytes},
    {"k_vShadowMapParams", 3, 16},
    {"k_mShadowMapMatrix", 9, 64},
    {"k_vShadowMoveX", 3, 16},
    {"k_vShadowMoveY", 3, 16},
    {"k_vShadowMoveZ", 3, 16},
    {"k_vShadowScaleXY", 3, 16},
    {"k_vShadowScaleX", 3, 16},
    {"k_vShadowScaleY", 3, 16},
    {"k_vShadowScaleZ", 3, 16},
    {"k_vShadowSplitDistSquared", 3, 16},
    {"k_vShadowSplitDistSelect", 3, 16},
    {"k_vShadowFalloffParams", 3, 16},
    {"k_vShadowMapParams2", 3, 16},
    {"k_vShadowCascadeOffsetX", 3, 16},
    {"k_vShadowCascadeOffsetZ", 3, 16},
    {"k_vObjectSpaceLightPos", 2, 12},
    {"k_vHalfDims", 2, 12},
    {"k_fInvLightRadius", 5, 4},
    {"k_vObjectLightColor", 3, 16},
    {"k_vSpecularColor", 3, 16},
    {"k_vTranslucentLightCube", 3, 96},
    {"k_vSpotProjector_TanXYRadiusZW", 3, 16},
    {"tSpotProjector_LightMap", 1, kTextureBytes},
    {"k_mSpotProjector_LightTransform", 9, 64},
    {"tCubeProjector_LightMap", 1, kTextureBytes},
    {"k_mCubeProjector_LightTransform", 10, 48},
    {"tDirectional_Projection", 1, kTextureBytes},
    {"tDirectional_Attenuation", 1, kTextureBytes},
    {"tStaticLightVolume_Neg", 1, kTextureBytes},
    {"tStaticLightVolume_Pos", 1, kTextureBytes},
    {"tStaticLightVolume_Color", 1, kTextureBytes},
    {"k_mWorldToVolume", 10, 48},
    {"k_mDirectional_ObjectToTex", 10, 48},
    {"k_vDirectional_Dir", 2, 12},
    {"k_mPreviousMotionTransform", 9, 64},
    {"tLastFrameMap", 1, kTextureBytes},
    {"tCurFrameMap", 1, kTextureBytes},
    {"tForcedCurFrameMap", 1, kTextureBytes},
    {"tCurFrameMapDiscard", 1, kTextureBytes},
    {"tDepthMap", 1, kTextureBytes},
    {"tStencilMap", 1, kTextureBytes},
    {"tSceneNormalMap", 1, kTextureBytes},
    {"k_vObjectColor", 3, 16},
    {"k_fRenderObjectID", 5, 4},
    {"k_vFogColor", 2, 12},
    {"k_vFogLightColor", 2, 12},
    {"k_vFogLightDir", 2, 12},
    {"k_vFogParameters", 3, 16},
    {"k_vFogLightParameters", 3, 16},
    {"k_vHDRRangeAndExposure", 11, 8},
    {"k_vHDRToneMapParams", 2, 12},
    {"k_vHDRLuminanceWeights", 3, 16},
    {"k_vHDRBloomParams", 3, 16},
    {"k_vHDRBloomParams2", 3, 16},
    {"k_vHDRImageWeight", 3, 16},
    {"k_mGFxTransform", 9, 64},
    {"k_vGFxColorMulVector", 3, 16},
    {"k_vGFxColorAddVector", 3, 16},
    {"k_vGFxTexGen1x", 3, 16},
    {"k_vGFxTexGen1y", 3, 16},
    {"k_vGFxTexGen2x", 3, 16},
    {"k_vGFxTexGen2y", 3, 16},
    {"tGFxTexture1", 1, kTextureBytes},
    {"tGFxTexture2", 1, kTextureBytes},
    {"tDeferredNormals", 1, kTextureBytes},
    {"tDeferredDiffuse", 1, kTextureBytes},
    {"tDeferredSpecular", 1, kTextureBytes},
    {"tCurrentDestination", 1, kTextureBytes},
    {"tFastDepthRestore", 1, kTextureBytes},
    {"tDeferredDebug", 1, kTextureBytes},
    {"k_vAmbientColor", 2, 12},
    {"k_vOverdrawColor", 2, 12},
};

TEST(StaticShaderConstantsTest, RegistryHoldsTheStaticsInConstructionOrder) {
  std::vector<const CGlobalShaderConstant*> statics;  // newest first
  VisitGlobalShaderConstants([&](const CGlobalShaderConstant& constant) {
    // Run-time constants share this registry, so without the filter one still held elsewhere in
    // the process would shift the positions compared below.
    if (constant.IsStatic()) statics.push_back(&constant);
  });
  // Must stop the test on a mismatch: with fewer statics than table rows, the index below would
  // wrap under zero and read outside the vector.
  ASSERT_EQ(statics.size(), std::size(kStatics));
  for (size_t i = 0; i < std::size(kStatics); ++i) {
    const Expected& expected = kStatics[i];
    // With 94 entries, row 0 (tDrawPrimTexture) is compared with statics[93] and row 93
    // (k_vOverdrawColor) with statics[0].
    const CGlobalShaderConstant& constant = *statics[statics.size() - 1 - i];  // from the tail
    SCOPED_TRACE(expected.name);
    // The std::string makes this compare characters; two const char pointers would be compared by
    // address.
    EXPECT_EQ(std::string(constant.GetName()), expected.name);
    EXPECT_EQ(static_cast<uint32_t>(constant.GetType()), expected.type);
    EXPECT_EQ(constant.GetValueSize(), expected.bytes);
    // Compares addresses, so a second constant with an equal name, type and size would not pass
    // for the registered one.
    EXPECT_EQ(FindGlobalShaderConstant(expected.type, expected.name), &constant);
  }
}

}  // namespace
}  // namespace qv
