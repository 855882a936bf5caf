// Ambient occlusion, one half of the separable blur of the occlusion term: five taps along columns with
// binomial weights 1 4 6 4 1 over 16. tFrameMap is the occlusion target read;
// k_vRenderTargetSize (w, h, 0, 0) is the reduced size whose texel spaces the taps.
texture tFrameMap < bool InstanceParam = true; >;
sampler2D sFrameMapSampler = sampler_state {
  Texture = <tFrameMap>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
float4 k_vRenderTargetSize < bool InstanceParam = true; > = {1, 1, 0, 0};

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
    vec2 step = vec2(0.0, 1.0) / max(k_vRenderTargetSize.xy, vec2(1.0));
    float sum = texture(sFrameMapSampler, vUv).r * 6.0;
    sum += (texture(sFrameMapSampler, vUv - step).r + texture(sFrameMapSampler, vUv + step).r) * 4.0;
    sum += texture(sFrameMapSampler, vUv - 2.0 * step).r + texture(sFrameMapSampler, vUv + 2.0 * step).r;
    outColor = vec4(sum / 16.0);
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
