// Depth of field, second step: the near blur amount of each reduced pixel, from the reduced linear
// depth (tSourceBuffer), written into the alpha channel only (the colour the first step left
// stays).
// k_fNearDOFParams (start, 1 / (end - start), value, unused): nearer than the start the blur is
// full (1), beyond the end none (0), linear between; the value is not read here (the apply step
// uses the amount as it is). Off: (0, 1, 0), which blurs nothing in front of the eye.
texture tSourceBuffer < bool InstanceParam = true; >;
sampler2D sSourceBufferSampler = sampler_state {
  Texture = <tSourceBuffer>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
float4 k_fNearDOFParams < bool InstanceParam = true; > = {0, 1, 0, 0};

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_NearCircle {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    float depth = texture(sSourceBufferSampler, vUv).r;
    float amount = clamp(1.0 - (depth - k_fNearDOFParams.x) * k_fNearDOFParams.y, 0.0, 1.0);
    outColor = vec4(0.0, 0.0, 0.0, amount);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    ColorWriteEnable = Alpha;
    VertexShader = VS_Screen;
    PixelShader = PS_NearCircle;
  }
}
