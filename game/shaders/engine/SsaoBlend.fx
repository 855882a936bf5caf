// Ambient occlusion, last step: the blurred occlusion term multiplied into the lit scene
// (blending zero, source colour). tAmbientOcclusion is the blurred term (1 = open).
texture tAmbientOcclusion < bool InstanceParam = true; >;
sampler2D sAmbientOcclusionSampler = sampler_state {
  Texture = <tAmbientOcclusion>;
  MinFilter = Linear;
  MagFilter = Linear;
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

glsl fragment PS_Blend {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    float open = texture(sAmbientOcclusionSampler, vUv).r;
    outColor = vec4(open, open, open, 1.0);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = true;
    SrcBlend = Zero;
    DestBlend = SrcColor;
    BlendOp = Add;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_Blend;
  }
}
