// Depth of field, first step: the scene read at a quarter of its size (four bilinear taps) into
// the colour channels of the reduced target; its alpha is left for the near circle of confusion,
// written next. k_vSourceBufferSize (W, H, 0, 0) is the scene's size.
texture tSourceBuffer < bool InstanceParam = true; >;
sampler2D sSourceBufferSampler = sampler_state {
  Texture = <tSourceBuffer>;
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

glsl fragment PS_ColorDownsample {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    vec2 texel = 1.0 / max(k_vSourceBufferSize.xy, vec2(1.0));
    vec3 sum = texture(sSourceBufferSampler, vUv + texel * vec2(-1.0, -1.0)).rgb +
               texture(sSourceBufferSampler, vUv + texel * vec2(1.0, -1.0)).rgb +
               texture(sSourceBufferSampler, vUv + texel * vec2(-1.0, 1.0)).rgb +
               texture(sSourceBufferSampler, vUv + texel * vec2(1.0, 1.0)).rgb;
    outColor = vec4(sum * 0.25, 0.0);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    ColorWriteEnable = Red | Green | Blue;
    VertexShader = VS_Screen;
    PixelShader = PS_ColorDownsample;
  }
}
