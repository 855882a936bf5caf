// Fog laid over the lit scene by the view's linear depth (blending source alpha, inverse source
// alpha). The translucent surfaces fog themselves with the same rule.
//
// What the constants mean here, with t the distance from the eye to the pixel:
// - k_vFogParameters (a, 1 / b, c, d): the fog amount f = clamp(c + (t - a) / b, 0, 1) x d: a is
//   where the fog starts, b the distance over which it thickens fully, c the amount already there
//   at the start and d the most it hides. Fog off sets (far, 0, 0, 1): f = 0.
// - k_vFogLightParameters (a, 1 / b, c, d): the same rule gives the amount g of the fog light.
// - k_vFogColor, k_vFogLightColor: the fog's colour, and the colour it takes where the view looks
//   towards the fog light: colour = mix(fog colour, light colour, g x max(0, -dot(view ray,
//   k_vFogLightDir))), with k_vFogLightDir the way the light travels, in world space.
// - The pixel's view-space position is rebuilt from tDepthMap with k_vFullViewPlane and
//   k_vPerspOrthoMask; k_mViewToWorld turns the view ray into world space.
texture tDepthMap;
sampler2D sDepthMapSampler = sampler_state {
  Texture = <tDepthMap>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
float4 k_vFullViewPlane;
float2 k_vPerspOrthoMask;
float4x3 k_mViewToWorld;
float3 k_vFogColor;
float3 k_vFogLightColor;
float3 k_vFogLightDir;
float4 k_vFogParameters;
float4 k_vFogLightParameters;

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_Fog {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    float depth = texture(sDepthMapSampler, vUv).r;
    vec2 ray = k_vFullViewPlane.xy + vUv * k_vFullViewPlane.zw;
    vec3 position = vec3(ray * (depth * k_vPerspOrthoMask.x + k_vPerspOrthoMask.y), depth);
    float distance = length(position);
    float fog = clamp(k_vFogParameters.z + (distance - k_vFogParameters.x) * k_vFogParameters.y, 0.0, 1.0) *
                k_vFogParameters.w;
    float light = clamp(k_vFogLightParameters.z + (distance - k_vFogLightParameters.x) * k_vFogLightParameters.y,
                        0.0, 1.0) * k_vFogLightParameters.w;
    vec3 worldRay = normalize(mat3(k_mViewToWorld) * position + vec3(0.0, 0.0, 1e-6));
    float towards = max(0.0, -dot(worldRay, k_vFogLightDir));
    outColor = vec4(mix(k_vFogColor, k_vFogLightColor, light * towards), fog);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_Fog;
  }
}
