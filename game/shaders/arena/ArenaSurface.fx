// The arena rooms' surfaces: a flat albedo and specular colour set by each surface's material,
// drawn by every opaque pass of the scene (mesh type 0, the sample's meshes):
// - Depth: the view-space depth (k_mObjectToView's z) into the linear-depth target, which the
//   lights, fog, ambient occlusion and depth of field read back.
// - FullDeferred: the G-buffer. Target 0 (the scene colour) gets the surface's own glow, albedo x
//   k_vObjectLightColor (the frame sets it to (0, 0, 0, 1): no glow); target 1 the view-space
//   normal as n x 0.5 + 0.5; target 2 the albedo, vSurfaceColour x k_vObjectColor (the object's
//   tint); target 3 vSurfaceSpecular (colour, alpha the gloss).
// - ShadowMap: the shadow clip depth (z / w) into the shadow map's R32F slot; depth bias comes
//   from the device states.
// - ShadowMapDebug: the caster debug view, the albedo as it stands.
// Vertex kinds: Rigid meshes carry position, normal and texture coordinate; Skeletal ones also
// four blend indices (whole numbers, as floats) and four blend weights (summing to 1), and are
// placed by k_mModelObjectNodes (32 node matrices into the space k_mObjectToClip and
// k_mObjectToView start from): the position and normal are the weighted sums over the four nodes.
float4x4 k_mObjectToClip;
float4x3 k_mObjectToView;
float4x3 k_mModelObjectNodes[32];
float4 k_vObjectColor;
float4 k_vObjectLightColor;

float4 vSurfaceColour < bool InstanceParam = true; > = {0.5, 0.5, 0.5, 1.0};
float4 vSurfaceSpecular < bool InstanceParam = true; > = {0.1, 0.1, 0.1, 0.3};

glsl vertex VS_DepthRigid {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_NORMAL0) in vec3 inNormal;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  out float vDepth;
  void main() {
    vec3 position = inPosition;
    vec3 normal = inNormal;
    gl_Position = k_mObjectToClip * vec4(position, 1.0);
    vDepth = (k_mObjectToView * vec4(position, 1.0)).z;
  }
}

glsl vertex VS_DepthSkeletal {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_BLENDWEIGHT0) in vec4 inBlendWeights;
  layout(location = QV_ATTR_BLENDINDICES0) in vec4 inBlendIndices;
  layout(location = QV_ATTR_NORMAL0) in vec3 inNormal;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  out float vDepth;
  void main() {
    vec3 position = vec3(0.0);
    vec3 normal = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
      int node = clamp(int(inBlendIndices[k] + 0.5), 0, 31);
      position += inBlendWeights[k] * (k_mModelObjectNodes[node] * vec4(inPosition, 1.0));
      normal += inBlendWeights[k] * (mat3(k_mModelObjectNodes[node]) * inNormal);
    }
    gl_Position = k_mObjectToClip * vec4(position, 1.0);
    vDepth = (k_mObjectToView * vec4(position, 1.0)).z;
  }
}

glsl vertex VS_GBufferRigid {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_NORMAL0) in vec3 inNormal;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  out vec3 vNormal;
  void main() {
    vec3 position = inPosition;
    vec3 normal = inNormal;
    gl_Position = k_mObjectToClip * vec4(position, 1.0);
    vNormal = mat3(k_mObjectToView) * normal;
  }
}

glsl vertex VS_GBufferSkeletal {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_BLENDWEIGHT0) in vec4 inBlendWeights;
  layout(location = QV_ATTR_BLENDINDICES0) in vec4 inBlendIndices;
  layout(location = QV_ATTR_NORMAL0) in vec3 inNormal;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  out vec3 vNormal;
  void main() {
    vec3 position = vec3(0.0);
    vec3 normal = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
      int node = clamp(int(inBlendIndices[k] + 0.5), 0, 31);
      position += inBlendWeights[k] * (k_mModelObjectNodes[node] * vec4(inPosition, 1.0));
      normal += inBlendWeights[k] * (mat3(k_mModelObjectNodes[node]) * inNormal);
    }
    gl_Position = k_mObjectToClip * vec4(position, 1.0);
    vNormal = mat3(k_mObjectToView) * normal;
  }
}

glsl vertex VS_ShadowRigid {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_NORMAL0) in vec3 inNormal;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  out vec2 vDepth;
  void main() {
    vec3 position = inPosition;
    vec3 normal = inNormal;
    gl_Position = k_mObjectToClip * vec4(position, 1.0);
    vDepth = gl_Position.zw;
  }
}

glsl vertex VS_ShadowSkeletal {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_BLENDWEIGHT0) in vec4 inBlendWeights;
  layout(location = QV_ATTR_BLENDINDICES0) in vec4 inBlendIndices;
  layout(location = QV_ATTR_NORMAL0) in vec3 inNormal;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  out vec2 vDepth;
  void main() {
    vec3 position = vec3(0.0);
    vec3 normal = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
      int node = clamp(int(inBlendIndices[k] + 0.5), 0, 31);
      position += inBlendWeights[k] * (k_mModelObjectNodes[node] * vec4(inPosition, 1.0));
      normal += inBlendWeights[k] * (mat3(k_mModelObjectNodes[node]) * inNormal);
    }
    gl_Position = k_mObjectToClip * vec4(position, 1.0);
    vDepth = gl_Position.zw;
  }
}

glsl vertex VS_FlatRigid {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_NORMAL0) in vec3 inNormal;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  void main() {
    vec3 position = inPosition;
    vec3 normal = inNormal;
    gl_Position = k_mObjectToClip * vec4(position, 1.0);
  }
}

glsl vertex VS_FlatSkeletal {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_BLENDWEIGHT0) in vec4 inBlendWeights;
  layout(location = QV_ATTR_BLENDINDICES0) in vec4 inBlendIndices;
  layout(location = QV_ATTR_NORMAL0) in vec3 inNormal;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  void main() {
    vec3 position = vec3(0.0);
    vec3 normal = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
      int node = clamp(int(inBlendIndices[k] + 0.5), 0, 31);
      position += inBlendWeights[k] * (k_mModelObjectNodes[node] * vec4(inPosition, 1.0));
      normal += inBlendWeights[k] * (mat3(k_mModelObjectNodes[node]) * inNormal);
    }
    gl_Position = k_mObjectToClip * vec4(position, 1.0);
  }
}

glsl fragment PS_Depth {
  in float vDepth;
  out vec4 outColor;
  void main() { outColor = vec4(vDepth); }
}

glsl fragment PS_GBuffer {
  in vec3 vNormal;
  layout(location = 0) out vec4 outColor;
  layout(location = 1) out vec4 outNormal;
  layout(location = 2) out vec4 outDiffuse;
  layout(location = 3) out vec4 outSpecular;
  void main() {
    vec4 albedo = vSurfaceColour * k_vObjectColor;
    outColor = vec4(albedo.rgb * k_vObjectLightColor.rgb, 1.0);
    outNormal = vec4(normalize(vNormal) * 0.5 + 0.5, 1.0);
    outDiffuse = albedo;
    outSpecular = vSurfaceSpecular;
  }
}

glsl fragment PS_Shadow {
  in vec2 vDepth;
  out vec4 outColor;
  void main() { outColor = vec4(vDepth.x / vDepth.y); }
}

glsl fragment PS_Flat {
  out vec4 outColor;
  void main() { outColor = vSurfaceColour * k_vObjectColor; }
}

technique Depth_Rigid_MeshType0 {
  pass P0 {
    AlphaBlendEnable = false;
    VertexShader = VS_DepthRigid;
    PixelShader = PS_Depth;
  }
}

technique FullDeferred_Rigid_MeshType0 {
  pass P0 {
    AlphaBlendEnable = false;
    VertexShader = VS_GBufferRigid;
    PixelShader = PS_GBuffer;
  }
}

technique ShadowMap_Rigid_MeshType0 {
  pass P0 {
    AlphaBlendEnable = false;
    VertexShader = VS_ShadowRigid;
    PixelShader = PS_Shadow;
  }
}

technique ShadowMapDebug_Rigid_MeshType0 {
  pass P0 {
    AlphaBlendEnable = false;
    VertexShader = VS_FlatRigid;
    PixelShader = PS_Flat;
  }
}

technique Depth_Skeletal_MeshType0 {
  pass P0 {
    AlphaBlendEnable = false;
    VertexShader = VS_DepthSkeletal;
    PixelShader = PS_Depth;
  }
}

technique FullDeferred_Skeletal_MeshType0 {
  pass P0 {
    AlphaBlendEnable = false;
    VertexShader = VS_GBufferSkeletal;
    PixelShader = PS_GBuffer;
  }
}

technique ShadowMap_Skeletal_MeshType0 {
  pass P0 {
    AlphaBlendEnable = false;
    VertexShader = VS_ShadowSkeletal;
    PixelShader = PS_Shadow;
  }
}

technique ShadowMapDebug_Skeletal_MeshType0 {
  pass P0 {
    AlphaBlendEnable = false;
    VertexShader = VS_FlatSkeletal;
    PixelShader = PS_Flat;
  }
}
