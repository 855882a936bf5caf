// Ambient occlusion: how much of the hemisphere around each pixel the neighbouring depths hide,
// read from the reduced linear depth. Eight taps on a ring whose screen radius shrinks with depth
// (a fixed world radius); a tap nearer than the pixel by more than a small threshold but within
// the radius occludes it, weighted down as the difference grows. Written as the light left
// (1 = open, 0 = closed) into all channels.
// k_vRenderTargetSize (w, h, 0, 0) is the reduced size, whose texel spaces the taps and scales
// the ring.
texture tDownscaledDepthMap < bool InstanceParam = true; >;
sampler2D sDownscaledDepthMapSampler = sampler_state {
  Texture = <tDownscaledDepthMap>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
float4 k_vRenderTargetSize < bool InstanceParam = true; > = {1, 1, 0, 0};

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_Occlusion {
  in vec2 vUv;
  out vec4 outColor;
  const float kRadius = 32.0;     // world units the ring reaches
  const float kThreshold = 0.5;   // depth differences below it are the surface itself
  void main() {
    vec2 texel = 1.0 / max(k_vRenderTargetSize.xy, vec2(1.0));
    float depth = texture(sDownscaledDepthMapSampler, vUv).r;
    // The ring's radius in reduced texels: the world radius seen at this depth, 1 to 8 texels.
    float pixels = clamp(kRadius * k_vRenderTargetSize.y / max(depth, 1.0), 1.0, 8.0);
    float hidden = 0.0;
    for (int i = 0; i < 8; ++i) {
      float angle = float(i) * 0.785398;
      vec2 offset = vec2(cos(angle), sin(angle)) * pixels * (0.5 + 0.0625 * float(i));
      float difference = depth - texture(sDownscaledDepthMapSampler, vUv + offset * texel).r;
      if (difference > kThreshold && difference < kRadius) hidden += 1.0 - difference / kRadius;
    }
    outColor = vec4(1.0 - hidden / 8.0);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_Occlusion;
  }
}
