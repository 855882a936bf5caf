// Bloom: the combined bloom and the radial blur added over the scene (blending one, one).
// k_vHDRImageWeight (1 - t, t, 0, I), t the image blend: the bloom counts with 1 - t and the
// radial blur (empty while it is off) with 1; I scales the whole addition.
texture tBloomResult < bool InstanceParam = true; >;
texture tRadialBlurResult < bool InstanceParam = true; >;
sampler2D sBloomResultSampler = sampler_state {
  Texture = <tBloomResult>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler2D sRadialBlurResultSampler = sampler_state {
  Texture = <tRadialBlurResult>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
float4 k_vHDRImageWeight;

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
    vec3 bloom = texture(sBloomResultSampler, vUv).rgb * k_vHDRImageWeight.x;
    vec3 radial = texture(sRadialBlurResultSampler, vUv).rgb;
    outColor = vec4((bloom + radial) * k_vHDRImageWeight.w, 1.0);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = true;
    SrcBlend = One;
    DestBlend = One;
    BlendOp = Add;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_Blend;
  }
}
