// Ambient occlusion, first step: the view's linear depth (tDepthMap, the view-space depth the
// depth pre-pass wrote) read at a quarter of its size into the R32F target: the nearest of four
// taps, so thin near objects survive the reduction.
// k_vSourceBufferSize (W, H, 0, 0) is the view's size.
texture tDepthMap;
sampler2D sDepthMapSampler = sampler_state {
  Texture = <tDepthMap>;
  MinFilter = Point;
  MagFilter = Point;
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

glsl fragment PS_DepthDownscale {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    vec2 texel = 1.0 / max(k_vSourceBufferSize.xy, vec2(1.0));
    float a = texture(sDepthMapSampler, vUv + texel * vec2(-1.0, -1.0)).r;
    float b = texture(sDepthMapSampler, vUv + texel * vec2(1.0, -1.0)).r;
    float c = texture(sDepthMapSampler, vUv + texel * vec2(-1.0, 1.0)).r;
    float d = texture(sDepthMapSampler, vUv + texel * vec2(1.0, 1.0)).r;
    outColor = vec4(min(min(a, b), min(c, d)));
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_DepthDownscale;
  }
}
