// A depth range pyramid step: the smallest and largest of a 2 x 2 block of tSourceScreen's first
// channel (depths), into red (smallest) and green (largest). k_vSourceBufferSize (w, h, 0, 0) is
// the source's size.
texture tSourceScreen < bool InstanceParam = true; >;
sampler2D sSourceScreenSampler = sampler_state {
  Texture = <tSourceScreen>;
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

glsl fragment PS_MinMax {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    vec2 texel = 0.5 / max(k_vSourceBufferSize.xy, vec2(1.0));
    float a = texture(sSourceScreenSampler, vUv + texel * vec2(-1.0, -1.0)).r;
    float b = texture(sSourceScreenSampler, vUv + texel * vec2(1.0, -1.0)).r;
    float c = texture(sSourceScreenSampler, vUv + texel * vec2(-1.0, 1.0)).r;
    float d = texture(sSourceScreenSampler, vUv + texel * vec2(1.0, 1.0)).r;
    outColor = vec4(min(min(a, b), min(c, d)), max(max(a, b), max(c, d)), 0.0, 1.0);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_MinMax;
  }
}
