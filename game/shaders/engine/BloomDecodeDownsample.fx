// Bloom, first level: the scene read at a quarter of its size (four bilinear taps, each the mean
// of 2 x 2 texels, so every source texel of the 4 x 4 block counts once) and its bright part kept.
//
// What the constants mean here
// - k_vHDRLuminanceWeights (0.3 / e, 0.59 / e, 0.11 / e, L) with e the exposure: the scene's
//   colour is taken as its value times the range k_vHDRBloomParams.w (16) over the exposure, so
//   Y = dot(rgb, weights.rgb) x range is the decoded luminance. What lies above Y = 1 blooms:
//   the colour is kept scaled by (Y - 1) / Y.
// - k_vSourceBufferSize (source width, height, 0, 0) gives the source texel.
texture tSourceScreen < bool InstanceParam = true; >;
sampler2D sSourceScreenSampler = sampler_state {
  Texture = <tSourceScreen>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
float4 k_vSourceBufferSize < bool InstanceParam = true; > = {1, 1, 0, 0};
float4 k_vHDRLuminanceWeights;
float4 k_vHDRBloomParams;

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_DecodeDownsample {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    vec2 texel = 1.0 / max(k_vSourceBufferSize.xy, vec2(1.0));
    vec3 sum = texture(sSourceScreenSampler, vUv + texel * vec2(-1.0, -1.0)).rgb +
               texture(sSourceScreenSampler, vUv + texel * vec2(1.0, -1.0)).rgb +
               texture(sSourceScreenSampler, vUv + texel * vec2(-1.0, 1.0)).rgb +
               texture(sSourceScreenSampler, vUv + texel * vec2(1.0, 1.0)).rgb;
    vec3 colour = sum * 0.25;
    float luminance = dot(colour, k_vHDRLuminanceWeights.rgb) * k_vHDRBloomParams.w;
    float kept = max(luminance - 1.0, 0.0) / max(luminance, 1e-4);
    outColor = vec4(colour * kept, 1.0);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_DecodeDownsample;
  }
}
