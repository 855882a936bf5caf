// Draw primitives: the texture times the vertex colour, blended over the target by its alpha.
// The vertex's position to clip space: the draw primitives write the view's pixel-to-clip matrix
// (screen space) or world-to-clip matrix (world space) here before they draw.
float4x4 k_mDrawPrimToClip;

texture tDrawPrimTexture;
sampler2D sDrawPrimTextureSampler = sampler_state {
  Texture = <tDrawPrimTexture>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};

// The draw primitives' 24-byte vertex: position, colour (D3DCOLOR), texture coordinate.
glsl vertex VS_DrawPrim {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_COLOR0) in vec4 inColor;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  out vec4 vColor;
  out vec2 vTexCoord;

  void main() {
    gl_Position = k_mDrawPrimToClip * vec4(inPosition, 1.0);
    vColor = inColor;
    vTexCoord = inTexCoord;
  }
}

glsl fragment PS_DrawPrimModulate {
  in vec4 vColor;
  in vec2 vTexCoord;
  out vec4 outColor;

  void main() {
    outColor = texture(sDrawPrimTextureSampler, vTexCoord) * vColor;
  }
}

// Depth states come from the draw primitives' depth mode, never from here.
technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = true;
    BlendOp = Add;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    VertexShader = VS_DrawPrim;
    PixelShader = PS_DrawPrimModulate;
  }
}
