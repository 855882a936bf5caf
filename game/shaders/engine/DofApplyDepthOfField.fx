// Depth of field, last step: the blurred scene laid over the sharp one by blending (source alpha,
// inverse source alpha), so the sharp scene is never read here.
//
// What the constants mean here (the blur amount b runs from 0, sharp, to 1, the large blur):
// - tDownsampleMedium: the medium blur, its alpha the near amount; tDownsampleLarge: the large
//   blur. The view's linear depth comes from tDepthMap.
// - k_fNearDOFParams (start, 1 / (end - start), value, unused): the near amount is the blurred
//   alpha of the medium target (the near step wrote it); the value is not read.
// - k_fFarDOFParams (start, 1 / (end - start), value, unused): the far amount is
//   clamp((depth - start) / (end - start), 0, 1). Off: (0, 1, 0).
// - b = max(near, far); the colour is the medium blur up to b = 0.5, then the large blur.
// Technique 1 also:
// - k_fBoxBlurParams (start, 1 / (end - start), value 1, value 2): with r the distance from the
//   view's centre (0 at the centre, 1 at the middle of an edge), the edge blur
//   clamp((r - start) / (end - start), 0, 1) x value 1 raises b. Off: (2, 1, 0, 1): none.
// - k_fVignetteParams (start, 1 / (end - start), value, unused) and k_fVignetteColor (red, green,
//   blue): the vignette v = clamp((r - start) / (end - start), 0, 1) x value draws the colour over
//   the result. Off: (2, 1, 1): none.
// The blend's alpha a = 1 - (1 - b)(1 - v) and colour (blur x b x (1 - v) + colour x v) / a give
// exactly the sharp scene blurred by b, then the vignette over it.
texture tDownsampleMedium < bool InstanceParam = true; >;
texture tDownsampleLarge < bool InstanceParam = true; >;
sampler2D sDownsampleMediumSampler = sampler_state {
  Texture = <tDownsampleMedium>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler2D sDownsampleLargeSampler = sampler_state {
  Texture = <tDownsampleLarge>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
texture tDepthMap;
sampler2D sDepthMapSampler = sampler_state {
  Texture = <tDepthMap>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
float4 k_fFarDOFParams < bool InstanceParam = true; > = {0, 1, 0, 0};
float4 k_fBoxBlurParams < bool InstanceParam = true; > = {2, 1, 0, 1};
float4 k_fVignetteParams < bool InstanceParam = true; > = {2, 1, 1, 0};
float3 k_fVignetteColor < bool InstanceParam = true; > = {0, 0, 0};

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_DepthOfField {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    vec4 medium = texture(sDownsampleMediumSampler, vUv);
    vec3 large = texture(sDownsampleLargeSampler, vUv).rgb;
    float depth = texture(sDepthMapSampler, vUv).r;
    float far = clamp((depth - k_fFarDOFParams.x) * k_fFarDOFParams.y, 0.0, 1.0);
    float blur = max(medium.a, far);
    vec3 blurred = mix(medium.rgb, large, clamp(blur * 2.0 - 1.0, 0.0, 1.0));
    outColor = vec4(blurred, blur);
  }
}

glsl fragment PS_DepthOfFieldEdges {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    vec4 medium = texture(sDownsampleMediumSampler, vUv);
    vec3 large = texture(sDownsampleLargeSampler, vUv).rgb;
    float depth = texture(sDepthMapSampler, vUv).r;
    float far = clamp((depth - k_fFarDOFParams.x) * k_fFarDOFParams.y, 0.0, 1.0);
    float r = length(vUv * 2.0 - 1.0);
    float edge = clamp((r - k_fBoxBlurParams.x) * k_fBoxBlurParams.y, 0.0, 1.0) * k_fBoxBlurParams.z;
    float blur = clamp(max(max(medium.a, far), edge), 0.0, 1.0);
    vec3 blurred = mix(medium.rgb, large, clamp(blur * 2.0 - 1.0, 0.0, 1.0));
    float vignette = clamp(clamp((r - k_fVignetteParams.x) * k_fVignetteParams.y, 0.0, 1.0) * k_fVignetteParams.z,
                           0.0, 1.0);
    float alpha = 1.0 - (1.0 - blur) * (1.0 - vignette);
    vec3 colour = (blurred * blur * (1.0 - vignette) + k_fVignetteColor * vignette) / max(alpha, 1e-4);
    outColor = vec4(colour, alpha);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_DepthOfField;
  }
}

technique Translucent_Rigid_MeshType1 {
  pass P0 {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_DepthOfFieldEdges;
  }
}
