// The deferred ambient light: one full-screen pass adding k_vAmbientColor times each pixel's
// albedo (tDeferredDiffuse) to the light accumulation.
texture tDeferredDiffuse;
sampler2D sDeferredDiffuseSampler = sampler_state {
  Texture = <tDeferredDiffuse>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
float3 k_vAmbientColor;

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_Ambient {
  in vec2 vUv;
  out vec4 outColor;
  void main() { outColor = vec4(texture(sDeferredDiffuseSampler, vUv).rgb * k_vAmbientColor, 1.0); }
}

technique Translucent_Rigid {
  pass P0 {
    VertexShader = VS_Screen;
    PixelShader = PS_Ambient;
  }
}
