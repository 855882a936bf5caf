// Puts a saved copy of the view's colour (tCurrentDestination) back into the bound target, as it
// stands: no blending, no depth.
texture tCurrentDestination;
sampler2D sCurrentDestinationSampler = sampler_state {
  Texture = <tCurrentDestination>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_Restore {
  in vec2 vUv;
  out vec4 outColor;
  void main() { outColor = texture(sCurrentDestinationSampler, vUv); }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_Restore;
  }
}
