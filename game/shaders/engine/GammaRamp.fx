// A gamma ramp drawn in a shader, for targets the device's own ramp does not reach: every colour
// channel of tSourceScreen raised to 1 / fGamma (the material's value, 1 = unchanged).
texture tSourceScreen < bool InstanceParam = true; >;
sampler2D sSourceScreenSampler = sampler_state {
  Texture = <tSourceScreen>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
float fGamma < bool InstanceParam = true; > = 1.0;

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_Gamma {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    vec4 colour = texture(sSourceScreenSampler, vUv);
    outColor = vec4(pow(max(colour.rgb, vec3(0.0)), vec3(1.0 / max(fGamma, 1e-3))), colour.a);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_Gamma;
  }
}
