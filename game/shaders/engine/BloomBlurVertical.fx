// Bloom, one half of the separable blur: five taps along columns with binomial weights 1 4 6 4 1 over 16,
// spaced one source texel apart. k_vSourceBufferSize (width, height, 0, 0) is the blurred level's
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

glsl fragment PS_Blur {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    vec2 step = vec2(0.0, 1.0) / max(k_vSourceBufferSize.xy, vec2(1.0));
    vec3 sum = texture(sSourceScreenSampler, vUv).rgb * 6.0;
    sum += (texture(sSourceScreenSampler, vUv - step).rgb + texture(sSourceScreenSampler, vUv + step).rgb) * 4.0;
    sum += texture(sSourceScreenSampler, vUv - 2.0 * step).rgb + texture(sSourceScreenSampler, vUv + 2.0 * step).rgb;
    outColor = vec4(sum / 16.0, 1.0);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_Blur;
  }
}
