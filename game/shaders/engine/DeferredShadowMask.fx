// The screen-space shadow mask of the outdoor light's cascades: one full-screen pass writing, per
// pixel, 1 where the sun reaches it and 0 where a caster in the cascaded shadow map hides it.
//
// What the constants mean here, with p0 the pixel in cascade 0's shadow space:
// - The pixel's view-space position v is rebuilt from tDepthMap with k_vFullViewPlane and
//   k_vPerspOrthoMask; k_mShadowMapMatrix (cascade 0's matrix x view to world) gives p0.
// - Cascade choice: with d2 = |v|^2 (the squared distance from the eye), the cascade index is the
//   sum over k of k_vShadowSplitDistSelect[k] where d2 > k_vShadowSplitDistSquared[k], capped at
//   the cascade count minus 1.
// - Cascade i's shadow space, per axis: p = scale x (p0 + s0 x move), with scale =
//   k_vShadowScaleX/Y/Z[i] (its scale over cascade 0's), move = k_vShadowMoveX/Y/Z[i] (its
//   translation over its scale, minus cascade 0's translation over cascade 0's scale) and s0
//   cascade 0's own scale, read back as the length of each of the first three rows of
//   k_mShadowMapMatrix (a rotation scaled per row). Cascade 0 has scale 1 and move 0.
// - The shadow map holds the cascades side by side: k_vShadowMapParams (slot count N, cascade
//   count, depth bias, slot size S), k_vShadowMapParams2 (1 / N, 0, 0, 1 / S); cascade i's strip
//   has its left edge at k_vShadowCascadeOffsetX[i] (i / N) and its centre at
//   k_vShadowCascadeOffsetZ[i] ((i + 0.5) / N). p.x and p.y (-1..1) map into the strip and the
//   slot's height; a pixel is lit where p.z minus the bias is at most the stored depth (2 x 2 taps
//   averaged, spread by one texel of cascade 0 seen through k_vShadowScaleXY[i], the mean of the
//   cascade's x and y relative scales, at least half a texel and at most two).
// - k_vShadowFalloffParams (1 / v, -t / v, 0, 0): the shadow fades out towards the end t of the
//   last cascade: its weight is clamp(-(distance / v - t / v), 0, 1), 1 up to t - v and 0 at t.
// tShadowMapPoint holds the cascaded shadow map (tShadowMapLinear is the same map, not read here).
texture tDepthMap;
sampler2D sDepthMapSampler = sampler_state {
  Texture = <tDepthMap>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
texture tShadowMapPoint;
sampler2D sShadowMapPointSampler = sampler_state {
  Texture = <tShadowMapPoint>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
float4 k_vFullViewPlane;
float2 k_vPerspOrthoMask;
float4x4 k_mShadowMapMatrix;
float4 k_vShadowMapParams;
float4 k_vShadowMapParams2;
float4 k_vShadowCascadeOffsetX;
float4 k_vShadowCascadeOffsetZ;
float4 k_vShadowSplitDistSquared;
float4 k_vShadowSplitDistSelect;
float4 k_vShadowFalloffParams;
float4 k_vShadowScaleX;
float4 k_vShadowScaleY;
float4 k_vShadowScaleZ;
float4 k_vShadowScaleXY;
float4 k_vShadowMoveX;
float4 k_vShadowMoveY;
float4 k_vShadowMoveZ;

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_Mask {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    float depth = texture(sDepthMapSampler, vUv).r;
    vec2 ray = k_vFullViewPlane.xy + vUv * k_vFullViewPlane.zw;
    vec3 view = vec3(ray * (depth * k_vPerspOrthoMask.x + k_vPerspOrthoMask.y), depth);
    float d2 = dot(view, view);
    float chosen = dot(vec4(greaterThan(vec4(d2), k_vShadowSplitDistSquared)), k_vShadowSplitDistSelect);
    int i = int(clamp(chosen, 0.0, max(k_vShadowMapParams.y - 1.0, 0.0)));
    vec4 clip = k_mShadowMapMatrix * vec4(view, 1.0);
    vec3 p0 = clip.xyz / clip.w;
    mat3 rows = transpose(mat3(k_mShadowMapMatrix));
    vec3 s0 = vec3(length(rows[0]), length(rows[1]), length(rows[2]));
    vec3 scale = vec3(k_vShadowScaleX[i], k_vShadowScaleY[i], k_vShadowScaleZ[i]);
    vec3 move = vec3(k_vShadowMoveX[i], k_vShadowMoveY[i], k_vShadowMoveZ[i]);
    vec3 p = scale * (p0 + s0 * move);
    float halfStrip = k_vShadowCascadeOffsetZ[i] - k_vShadowCascadeOffsetX[i];
    vec2 at = vec2(k_vShadowCascadeOffsetZ[i] + p.x * halfStrip, 0.5 - 0.5 * p.y);
    vec2 texel = vec2(2.0 * halfStrip, 1.0) * k_vShadowMapParams2.w;
    float spread = clamp(k_vShadowScaleXY[i], 0.5, 2.0);
    float left = k_vShadowCascadeOffsetX[i] + 0.5 * texel.x;
    float right = k_vShadowCascadeOffsetZ[i] + halfStrip - 0.5 * texel.x;
    float lit = 0.0;
    for (int k = 0; k < 4; ++k) {
      vec2 tap = at + texel * spread * (vec2(k & 1, k >> 1) - 0.5);
      tap.x = clamp(tap.x, left, right);
      lit += p.z - k_vShadowMapParams.z <= texture(sShadowMapPointSampler, tap).r ? 0.25 : 0.0;
    }
    float weight = clamp(-(sqrt(d2) * k_vShadowFalloffParams.x + k_vShadowFalloffParams.y), 0.0, 1.0);
    outColor = vec4(mix(1.0, lit, weight));
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_Mask;
  }
}
