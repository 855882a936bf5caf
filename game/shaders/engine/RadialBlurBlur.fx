// Radial blur, the rays: eight taps from the pixel towards the light's place on screen, each
// weaker than the one before.
// k_vRadialBlurLight (u, v, 0, 0) is the light in texture coordinates of the view.
// k_vRadialBlurParams (density, weight, decay, 0) [0.5, 1, 0.95, 0]: the taps span density x the
// way to the light; tap k counts weight x decay^k; the sum is divided by the eight taps.
texture tSourceScreen < bool InstanceParam = true; >;
sampler2D sSourceScreenSampler = sampler_state {
  Texture = <tSourceScreen>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
float4 k_vRadialBlurParams < bool InstanceParam = true; > = {0.5, 1, 0.95, 0};
float4 k_vRadialBlurLight < bool InstanceParam = true; > = {0.5, 0.5, 0, 0};

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_Rays {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    vec2 step = (k_vRadialBlurLight.xy - vUv) * k_vRadialBlurParams.x / 8.0;
    vec2 at = vUv;
    float weight = k_vRadialBlurParams.y;
    vec3 sum = vec3(0.0);
    for (int i = 0; i < 8; ++i) {
      sum += texture(sSourceScreenSampler, at).rgb * weight;
      weight *= k_vRadialBlurParams.z;
      at += step;
    }
    outColor = vec4(sum / 8.0, 1.0);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_Rays;
  }
}
