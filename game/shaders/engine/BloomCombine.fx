// Bloom: the three blurred levels added into one at the first level's size.
// k_vHDRBloomParams2 (x, y, z, 0) holds the scene parameters' bloom values: x weighs level 0
// (a quarter of the view), y level 1 (a sixteenth) and z level 2 (a sixty-fourth).
texture tBloomResult0 < bool InstanceParam = true; >;
texture tBloomResult1 < bool InstanceParam = true; >;
texture tBloomResult2 < bool InstanceParam = true; >;
sampler2D sBloomResult0Sampler = sampler_state {
  Texture = <tBloomResult0>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler2D sBloomResult1Sampler = sampler_state {
  Texture = <tBloomResult1>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
sampler2D sBloomResult2Sampler = sampler_state {
  Texture = <tBloomResult2>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
float4 k_vHDRBloomParams2;

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_Combine {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    vec3 sum = texture(sBloomResult0Sampler, vUv).rgb * k_vHDRBloomParams2.x +
               texture(sBloomResult1Sampler, vUv).rgb * k_vHDRBloomParams2.y +
               texture(sBloomResult2Sampler, vUv).rgb * k_vHDRBloomParams2.z;
    outColor = vec4(sum, 1.0);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = false;
    ZWriteEnable = false;
    VertexShader = VS_Screen;
    PixelShader = PS_Combine;
  }
}
