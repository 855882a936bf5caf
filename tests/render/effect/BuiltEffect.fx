// An effect source that the test build compiles with qv-fxbuild: four techniques over global
// constants and material parameters, so that the null device and GL can be compared on the
// tables the engine builds from it.
float4x3 k_mObjectToWorld;
float4x4 k_mObjectToClip;
float4 k_vObjectColor;

float4 vMaterialColour < bool InstanceParam = true; > = {1, 0.5, 0.25, 1};
float fGloss < bool InstanceParam = true; bool UseAtRuntime = false; > = 0.5;
float fRimPower < bool InstanceParam = true; bool UseAtRuntime = true; > = 2;
texture tDiffuse < bool InstanceParam = true; >;
sampler2D sDiffuseSampler = sampler_state {
  Texture = <tDiffuse>;
  MinFilter = Point;
  MagFilter = Point;
};

glsl vertex VS_Rigid {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  out vec2 vTexCoord;
  void main() {
    gl_Position = k_mObjectToClip * vec4(k_mObjectToWorld * vec4(inPosition, 1.0), 1.0);
    vTexCoord = inTexCoord;
  }
}

glsl vertex VS_Skeletal {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  out vec2 vTexCoord;
  void main() {
    gl_Position = k_mObjectToClip * vec4(inPosition * fRimPower, 1.0);
    vTexCoord = inTexCoord;
  }
}

glsl fragment PS_Textured {
  in vec2 vTexCoord;
  out vec4 outColor;
  void main() { outColor = texture(sDiffuseSampler, vTexCoord) * vMaterialColour; }
}

glsl fragment PS_Deferred {
  in vec2 vTexCoord;
  out vec4 outColor;
  void main() { outColor = k_vObjectColor * vMaterialColour; }
}

glsl fragment PS_Depth {
  out vec4 outColor;
  void main() { outColor = vec4(1.0); }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = true;
    VertexShader = VS_Rigid;
    PixelShader = PS_Textured;
  }
}

technique Translucent_Skeletal_MeshType2 {
  pass P0 {
    VertexShader = VS_Skeletal;
    PixelShader = PS_Textured;
  }
}

technique FullDeferred_Rigid {
  pass P0 {
    VertexShader = VS_Rigid;
    PixelShader = PS_Deferred;
  }
}

technique Depth_Rigid {
  pass P0 {
    VertexShader = VS_Rigid;
    PixelShader = PS_Depth;
  }
}

container {
  k_nSolidSortIndex = 6;
}
