// Bloom, further levels: the previous level read at a quarter of its size (four bilinear taps,
// each the mean of 2 x 2 texels). k_vSourceBufferSize (width, height, 0, 0) is the source level's
// size.
texture tSourceScreen < bool InstanceParam = true; >;
sampler2D sSourceScreenSampler = sampler_state {
  Texture = <tSourceScreen>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
float4 k_vSourceBufferSize < bool InstanceParam = true; > = {1, 1, 0, 0};

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_Downsample {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    vec2 texel = 1.0 / max(k_vSourceBufferSize.xy, vec2(1.0));
    vec3 sum = texture(sSourceScreenSampler, vUv + texel * vec2(-1.0, -1.0)).rgb +
               texture(sSourceScreenSampler, vUv + texel * vec2(1.0, -1.0)).rgb +
               texture(sSourceScreenSampler, vUv + texel * vec2(-1.0, 1.0)).rgb +
               texture(sSourceScreenSampler, vUv + texel * vec2(1.0, 1.0)).rgb;
    outColor = vec4(sum * 0.25, 1.0);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_Downsample;
  }
}
