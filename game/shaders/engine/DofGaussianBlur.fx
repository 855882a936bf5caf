// Depth of field, the blurs of the reduced scene (colour and near amount blurred alike).
// Technique 0: a 3 x 3 binomial blur, the medium blur. Technique 1: seven taps along rows spaced
// two texels apart; technique 2 the same along columns; 1 then 2 give the large blur.
// k_vSourceBufferSize (w, h, 0, 0) is the reduced size whose texel spaces the taps.
texture tSourceBuffer < bool InstanceParam = true; >;
sampler2D sSourceBufferSampler = sampler_state {
  Texture = <tSourceBuffer>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
float4 k_vSourceBufferSize < bool InstanceParam = true; > = {1, 1, 0, 0};

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_Medium {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    vec2 texel = 1.0 / max(k_vSourceBufferSize.xy, vec2(1.0));
    vec4 sum = vec4(0.0);
    for (int y = -1; y <= 1; ++y) {
      for (int x = -1; x <= 1; ++x) {
        float weight = (x == 0 ? 2.0 : 1.0) * (y == 0 ? 2.0 : 1.0);
        sum += texture(sSourceBufferSampler, vUv + texel * vec2(x, y)) * weight;
      }
    }
    outColor = sum / 16.0;
  }
}

glsl fragment PS_LargeRows {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    vec2 step = vec2(2.0, 0.0) / max(k_vSourceBufferSize.xy, vec2(1.0));
    vec4 sum = vec4(0.0);
    for (int i = -3; i <= 3; ++i) sum += texture(sSourceBufferSampler, vUv + step * float(i));
    outColor = sum / 7.0;
  }
}

glsl fragment PS_LargeColumns {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    vec2 step = vec2(0.0, 2.0) / max(k_vSourceBufferSize.xy, vec2(1.0));
    vec4 sum = vec4(0.0);
    for (int i = -3; i <= 3; ++i) sum += texture(sSourceBufferSampler, vUv + step * float(i));
    outColor = sum / 7.0;
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_Medium;
  }
}

technique Translucent_Rigid_MeshType1 {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_LargeRows;
  }
}

technique Translucent_Rigid_MeshType2 {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_LargeColumns;
  }
}
