// Radial blur, first step: the bloom's first level, where the scene is bright, scaled by the
// filter scale. tSourceScreen is the bloom level; tSourceMask the full scene, whose luminance
// masks it (dark parts of the scene send out no rays). k_fFilterScale scales what passes.
texture tSourceScreen < bool InstanceParam = true; >;
texture tSourceMask < bool InstanceParam = true; >;
sampler2D sSourceScreenSampler = sampler_state {
  Texture = <tSourceScreen>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler2D sSourceMaskSampler = sampler_state {
  Texture = <tSourceMask>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
float k_fFilterScale < bool InstanceParam = true; > = 0.2;

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_Filter {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    vec3 source = texture(sSourceScreenSampler, vUv).rgb;
    float mask = dot(texture(sSourceMaskSampler, vUv).rgb, vec3(0.3, 0.59, 0.11));
    outColor = vec4(source * mask * k_fFilterScale, 1.0);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_Filter;
  }
}
