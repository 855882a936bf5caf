// Draw primitives showing a movie frame: three planes (luma and the two chroma planes, each read
// from its first channel) turned into RGB, times the vertex colour, blended over the target by the
// vertex colour's alpha (1 draws the frame opaque).
// The vertex's position to clip space: the draw primitives write the view's pixel-to-clip matrix
// (screen space) or world-to-clip matrix (world space) here before they draw.
float4x4 k_mDrawPrimToClip;

texture tDrawPrimVideoYPlane;
texture tDrawPrimVideoRPlane;
texture tDrawPrimVideoBPlane;
sampler2D sDrawPrimVideoYPlaneSampler = sampler_state {
  Texture = <tDrawPrimVideoYPlane>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler2D sDrawPrimVideoRPlaneSampler = sampler_state {
  Texture = <tDrawPrimVideoRPlane>;
  MinFilter = Linear;
  MagFilter = Linear;
  MipFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler2D sDrawPrimVideoBPlaneSampler = sampler_state {
  Texture = <tDrawPrimVideoBPlane>;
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

// Movie planes are studio-range BT.601: luma 16-235, chroma 16-240 around 128.
glsl fragment PS_DrawPrimVideo {
  in vec4 vColor;
  in vec2 vTexCoord;
  out vec4 outColor;

  void main() {
    float y = (texture(sDrawPrimVideoYPlaneSampler, vTexCoord).r - 16.0 / 255.0) * (255.0 / 219.0);
    float cr = (texture(sDrawPrimVideoRPlaneSampler, vTexCoord).r - 128.0 / 255.0) * (255.0 / 224.0);
    float cb = (texture(sDrawPrimVideoBPlaneSampler, vTexCoord).r - 128.0 / 255.0) * (255.0 / 224.0);
    vec3 rgb = vec3(y + 1.402 * cr, y - 0.344136 * cb - 0.714136 * cr, y + 1.772 * cb);
    outColor = vec4(clamp(rgb, 0.0, 1.0), 1.0) * vColor;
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
    PixelShader = PS_DrawPrimVideo;
  }
}
