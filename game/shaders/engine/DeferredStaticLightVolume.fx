// The deferred static light volume: baked light in a box, from three volume textures. For each
// axis, tStaticLightVolume_Pos holds the light arriving from the + side (red x, green y, blue z)
// and tStaticLightVolume_Neg from the - side; tStaticLightVolume_Color tints it. A surface takes
// each axis's light by how far its normal faces that side.
//
// The pixel: its place on screen from the interpolated clip position, its view-space position
// rebuilt from the linear depth (tDepthMap) with k_vFullViewPlane (the view rectangle's ray at
// texture (0, 0) and its span) and k_vPerspOrthoMask (perspective, orthographic); its normal (view
// space, stored as n x 0.5 + 0.5), albedo and specular colour (alpha: gloss) from tDeferredNormals,
// tDeferredDiffuse and tDeferredSpecular. This assumes the view fills its target set.
// Colours: k_vObjectLightColor (colour x intensity, the light's parameter) times albedo x N.L;
// k_vSpecularColor (specular colour x intensity, w unused) times a highlight whose power is
// 2^(1 + 10 x gloss).
// - k_vHalfDims (half size) scales the unit cube; k_mObjectToWorld (the volume's transform)
//   places it; k_mObjectToClip (world to clip) projects it.
// - k_mDirectional_ObjectToTex takes view space to the volume's texture space (0..1 inside);
//   k_mWorldToVolume (world to the volume's frame) turns the normal, brought to world space by
//   k_mViewToWorld, into the volume's axes. The specular colour is not used.
// Techniques: the draw primitives pick technique t as mesh type t, and the lights' renderers pass
// their selector there:
// - 0 (Translucent_Rigid): the stencil marking draw of the volume, position only; the renderer's
//   marking states write no colour.
// - 1 (_MeshType1) and 3 (_MeshType3): lit, times the first channel of tShadowMapLinear, which
//   holds the screen-space shadow mask for a light that receives shadows and a white texture for
//   one that does not (so the shadow flag needs no technique of its own).
// - 2 (_MeshType2): lit, shadowed by the light's own strip of the shadow map in tShadowMapPoint:
//   k_mShadowMapMatrix takes view space to the strip's clip space (x, y -1..1 across the strip,
//   depth z / w as the shadow pass wrote it); k_vShadowCascadeOffsetX.x is the strip's left edge
//   and k_vShadowCascadeOffsetZ.x its centre in texture coordinates of the whole map (so the strip
//   is twice their difference wide), k_vShadowMapParams.z the depth bias and k_vShadowMapParams2.w
//   1 / the map's height in texels (the slot size). A pixel is lit where its strip depth minus the
//   bias is at most the stored depth (2 x 2 taps a texel apart, averaged).
// The lit techniques draw only where the marking draw left the stencil at 0 (stencil function
// equal, reference 0, nothing written): pixels whose surface lies behind the whole volume are
// marked and skipped. With no marking draw the stencil holds 0 and every covered pixel is lit.
float4x3 k_mObjectToWorld;
float4x4 k_mObjectToClip;
float3 k_vHalfDims;
float4 k_vObjectLightColor;
float4x3 k_mDirectional_ObjectToTex;
float4x3 k_mWorldToVolume;
float4x3 k_mViewToWorld;
texture tStaticLightVolume_Neg;
texture tStaticLightVolume_Pos;
texture tStaticLightVolume_Color;
sampler3D sStaticLightVolume_NegSampler = sampler_state {
  Texture = <tStaticLightVolume_Neg>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
  AddressW = Clamp;
};
sampler3D sStaticLightVolume_PosSampler = sampler_state {
  Texture = <tStaticLightVolume_Pos>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
  AddressW = Clamp;
};
sampler3D sStaticLightVolume_ColorSampler = sampler_state {
  Texture = <tStaticLightVolume_Color>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
  AddressW = Clamp;
};
texture tDepthMap;
sampler2D sDepthMapSampler = sampler_state {
  Texture = <tDepthMap>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
texture tDeferredNormals;
sampler2D sDeferredNormalsSampler = sampler_state {
  Texture = <tDeferredNormals>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
texture tDeferredDiffuse;
sampler2D sDeferredDiffuseSampler = sampler_state {
  Texture = <tDeferredDiffuse>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
texture tDeferredSpecular;
sampler2D sDeferredSpecularSampler = sampler_state {
  Texture = <tDeferredSpecular>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
float4 k_vFullViewPlane;
float2 k_vPerspOrthoMask;
texture tShadowMapPoint;
sampler2D sShadowMapPointSampler = sampler_state {
  Texture = <tShadowMapPoint>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
texture tShadowMapLinear;
sampler2D sShadowMapLinearSampler = sampler_state {
  Texture = <tShadowMapLinear>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
float4x4 k_mShadowMapMatrix;
float4 k_vShadowMapParams;
float4 k_vShadowMapParams2;
float4 k_vShadowCascadeOffsetX;
float4 k_vShadowCascadeOffsetZ;

glsl vertex VS_Volume {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  out vec4 vClip;
  void main() {
    vec3 local = inPosition * k_vHalfDims;
    gl_Position = k_mObjectToClip * vec4(k_mObjectToWorld * vec4(local, 1.0), 1.0);
    vClip = gl_Position;
  }
}

glsl fragment PS_Mark {
  out vec4 outColor;
  void main() { outColor = vec4(0.0); }
}

glsl fragment PS_Masked {
  in vec4 vClip;
  out vec4 outColor;
  vec2 ScreenUv(vec4 clip) {
    vec2 ndc = clip.xy / clip.w;
    return vec2(0.5 + 0.5 * ndc.x, 0.5 - 0.5 * ndc.y);
  }
  vec3 ViewPosition(vec2 uv) {
    float depth = texture(sDepthMapSampler, uv).r;
    vec2 ray = k_vFullViewPlane.xy + uv * k_vFullViewPlane.zw;
    return vec3(ray * (depth * k_vPerspOrthoMask.x + k_vPerspOrthoMask.y), depth);
  }
  // The screen-space shadow mask (1 lit, 0 shadowed) at the pixel, or the white stand-in.
  float Shadow(vec2 uv, vec3 position) { return texture(sShadowMapLinearSampler, uv).r; }
  void main() {
    vec2 uv = ScreenUv(vClip);
    vec3 position = ViewPosition(uv);
    vec3 at = k_mDirectional_ObjectToTex * vec4(position, 1.0);
    bool inside = all(greaterThanEqual(at, vec3(0.0))) && all(lessThanEqual(at, vec3(1.0)));
    vec3 normal = normalize(texture(sDeferredNormalsSampler, uv).xyz * 2.0 - 1.0);
    vec3 axes = normalize(mat3(k_mWorldToVolume) * (mat3(k_mViewToWorld) * normal));
    vec3 fromPos = texture(sStaticLightVolume_PosSampler, at).rgb;
    vec3 fromNeg = texture(sStaticLightVolume_NegSampler, at).rgb;
    float received = dot(max(axes, vec3(0.0)), fromPos) + dot(max(-axes, vec3(0.0)), fromNeg);
    vec3 tint = texture(sStaticLightVolume_ColorSampler, at).rgb;
    vec3 albedo = texture(sDeferredDiffuseSampler, uv).rgb;
    vec3 light = inside ? albedo * tint * received * k_vObjectLightColor.rgb : vec3(0.0);
    outColor = vec4(light * Shadow(uv, position), 1.0);
  }
}

glsl fragment PS_OwnShadow {
  in vec4 vClip;
  out vec4 outColor;
  vec2 ScreenUv(vec4 clip) {
    vec2 ndc = clip.xy / clip.w;
    return vec2(0.5 + 0.5 * ndc.x, 0.5 - 0.5 * ndc.y);
  }
  vec3 ViewPosition(vec2 uv) {
    float depth = texture(sDepthMapSampler, uv).r;
    vec2 ray = k_vFullViewPlane.xy + uv * k_vFullViewPlane.zw;
    return vec3(ray * (depth * k_vPerspOrthoMask.x + k_vPerspOrthoMask.y), depth);
  }
  // The light's own strip of the shadow map: 2 x 2 depth compares, averaged.
  float Shadow(vec2 uv, vec3 position) {
    vec4 clip = k_mShadowMapMatrix * vec4(position, 1.0);
    vec3 p = clip.xyz / clip.w;
    float halfStrip = k_vShadowCascadeOffsetZ.x - k_vShadowCascadeOffsetX.x;
    vec2 at = vec2(k_vShadowCascadeOffsetZ.x + p.x * halfStrip, 0.5 - 0.5 * p.y);
    vec2 texel = vec2(2.0 * halfStrip, 1.0) * k_vShadowMapParams2.w;
    float left = k_vShadowCascadeOffsetX.x + 0.5 * texel.x;
    float right = k_vShadowCascadeOffsetZ.x + halfStrip - 0.5 * texel.x;
    float lit = 0.0;
    for (int i = 0; i < 4; ++i) {
      vec2 tap = at + texel * (vec2(i & 1, i >> 1) - 0.5);
      tap.x = clamp(tap.x, left, right);
      lit += p.z - k_vShadowMapParams.z <= texture(sShadowMapPointSampler, tap).r ? 0.25 : 0.0;
    }
    return lit;
  }
  void main() {
    vec2 uv = ScreenUv(vClip);
    vec3 position = ViewPosition(uv);
    vec3 at = k_mDirectional_ObjectToTex * vec4(position, 1.0);
    bool inside = all(greaterThanEqual(at, vec3(0.0))) && all(lessThanEqual(at, vec3(1.0)));
    vec3 normal = normalize(texture(sDeferredNormalsSampler, uv).xyz * 2.0 - 1.0);
    vec3 axes = normalize(mat3(k_mWorldToVolume) * (mat3(k_mViewToWorld) * normal));
    vec3 fromPos = texture(sStaticLightVolume_PosSampler, at).rgb;
    vec3 fromNeg = texture(sStaticLightVolume_NegSampler, at).rgb;
    float received = dot(max(axes, vec3(0.0)), fromPos) + dot(max(-axes, vec3(0.0)), fromNeg);
    vec3 tint = texture(sStaticLightVolume_ColorSampler, at).rgb;
    vec3 albedo = texture(sDeferredDiffuseSampler, uv).rgb;
    vec3 light = inside ? albedo * tint * received * k_vObjectLightColor.rgb : vec3(0.0);
    outColor = vec4(light * Shadow(uv, position), 1.0);
  }
}

technique Translucent_Rigid {
  pass P0 {
    VertexShader = VS_Volume;
    PixelShader = PS_Mark;
  }
}

technique Translucent_Rigid_MeshType1 {
  pass P0 {
    StencilFunc = Equal;
    StencilRef = 0;
    StencilPass = Keep;
    StencilFail = Keep;
    StencilZFail = Keep;
    VertexShader = VS_Volume;
    PixelShader = PS_Masked;
  }
}

technique Translucent_Rigid_MeshType2 {
  pass P0 {
    StencilFunc = Equal;
    StencilRef = 0;
    StencilPass = Keep;
    StencilFail = Keep;
    StencilZFail = Keep;
    VertexShader = VS_Volume;
    PixelShader = PS_OwnShadow;
  }
}

technique Translucent_Rigid_MeshType3 {
  pass P0 {
    StencilFunc = Equal;
    StencilRef = 0;
    StencilPass = Keep;
    StencilFail = Keep;
    StencilZFail = Keep;
    VertexShader = VS_Volume;
    PixelShader = PS_Masked;
  }
}
