// The fill-rate measurement's pass: a full-screen quad of one flat colour (vFillColour), written
// without blending or depth, so the time it takes is the time to write the pixels.
float4 vFillColour < bool InstanceParam = true; > = {0.5, 0.5, 0.5, 1.0};

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  void main() { gl_Position = vec4(inPosition, 0.0, 1.0); }
}

glsl fragment PS_Fill {
  out vec4 outColor;
  void main() { outColor = vFillColour; }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_Fill;
  }
}
