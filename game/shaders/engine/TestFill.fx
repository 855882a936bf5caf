// The fill-rate measurement's pass: draw-primitive quads of one flat colour (vFillColour), written
// without blending or depth, so the time they take is the time to write the pixels. The quads come
// in the view's pixels, which the draw primitives' material bracket turns to clip space with
// k_mObjectToClip.
float4x4 k_mObjectToClip;
float4 vFillColour < bool InstanceParam = true; > = {0.5, 0.5, 0.5, 1.0};

glsl vertex VS_Fill {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  void main() { gl_Position = k_mObjectToClip * vec4(inPosition, 1.0); }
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
    VertexShader = VS_Fill;
    PixelShader = PS_Fill;
  }
}
