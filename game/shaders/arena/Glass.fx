// Glass and other see-through surfaces, drawn forward by the translucent passes (mesh type 0):
// the tint vGlassColour (alpha: how much it hides) lit without the G-buffer, then fogged.
//
// What the constants mean here:
// - k_vTranslucentLightCube: six colours of the light arriving from +x, -x, +y, -y, +z, -z
//   (world axes); a normal takes each axis's colour by the square of its component on that side.
// - k_vObjectLightColor (light colour, alpha): multiplies the cube's light and the alpha.
// - k_vObjectColor (the object's colour and fade alpha): tints the glass and fades it out.
// - The fog follows the fog overlay's rule (k_vFogParameters (a, 1 / b, c, d): amount
//   clamp(c + (t - a) / b, 0, 1) x d at eye distance t, measured in view space through
//   k_mObjectToView; fog off gives 0), in k_vFogColor.
// - The normal reaches world space through k_mObjectToWorld.
// Vertex kinds: Rigid meshes carry position, normal and texture coordinate; Skeletal ones also
// four blend indices (whole numbers, as floats) and four blend weights (summing to 1), and are
// placed by k_mModelObjectNodes (32 node matrices into the space k_mObjectToClip and
// k_mObjectToView start from): the position and normal are the weighted sums over the four nodes.
float4x4 k_mObjectToClip;
float4x3 k_mObjectToWorld;
float4x3 k_mObjectToView;
float4x3 k_mModelObjectNodes[32];
float4 k_vObjectColor;
float4 k_vObjectLightColor;
float4 k_vTranslucentLightCube[6];
float3 k_vFogColor;
float4 k_vFogParameters;

float4 vGlassColour < bool InstanceParam = true; > = {0.6, 0.8, 0.9, 0.3};

glsl vertex VS_GlassRigid {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_NORMAL0) in vec3 inNormal;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  out vec3 vWorldNormal;
  out vec3 vViewPosition;
  void main() {
    vec3 position = inPosition;
    vec3 normal = inNormal;
    gl_Position = k_mObjectToClip * vec4(position, 1.0);
    vWorldNormal = mat3(k_mObjectToWorld) * normal;
    vViewPosition = k_mObjectToView * vec4(position, 1.0);
  }
}

glsl vertex VS_GlassSkeletal {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_BLENDWEIGHT0) in vec4 inBlendWeights;
  layout(location = QV_ATTR_BLENDINDICES0) in vec4 inBlendIndices;
  layout(location = QV_ATTR_NORMAL0) in vec3 inNormal;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  out vec3 vWorldNormal;
  out vec3 vViewPosition;
  void main() {
    vec3 position = vec3(0.0);
    vec3 normal = vec3(0.0);
    for (int k = 0; k < 4; ++k) {
      int node = clamp(int(inBlendIndices[k] + 0.5), 0, 31);
      position += inBlendWeights[k] * (k_mModelObjectNodes[node] * vec4(inPosition, 1.0));
      normal += inBlendWeights[k] * (mat3(k_mModelObjectNodes[node]) * inNormal);
    }
    gl_Position = k_mObjectToClip * vec4(position, 1.0);
    vWorldNormal = mat3(k_mObjectToWorld) * normal;
    vViewPosition = k_mObjectToView * vec4(position, 1.0);
  }
}

glsl fragment PS_Glass {
  in vec3 vWorldNormal;
  in vec3 vViewPosition;
  out vec4 outColor;
  void main() {
    vec3 n = normalize(vWorldNormal + vec3(0.0, 1e-6, 0.0));
    vec3 positive = max(n, vec3(0.0));
    vec3 negative = max(-n, vec3(0.0));
    positive *= positive;
    negative *= negative;
    vec3 light = k_vTranslucentLightCube[0].rgb * positive.x + k_vTranslucentLightCube[1].rgb * negative.x +
                 k_vTranslucentLightCube[2].rgb * positive.y + k_vTranslucentLightCube[3].rgb * negative.y +
                 k_vTranslucentLightCube[4].rgb * positive.z + k_vTranslucentLightCube[5].rgb * negative.z;
    vec4 tint = vGlassColour * k_vObjectColor;
    vec3 colour = tint.rgb * light * k_vObjectLightColor.rgb;
    float distance = length(vViewPosition);
    float fog = clamp(k_vFogParameters.z + (distance - k_vFogParameters.x) * k_vFogParameters.y, 0.0, 1.0) *
                k_vFogParameters.w;
    outColor = vec4(mix(colour, k_vFogColor, fog), tint.a * k_vObjectLightColor.a);
  }
}

technique Translucent_Rigid_MeshType0 {
  pass P0 {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    ZWriteEnable = false;
    VertexShader = VS_GlassRigid;
    PixelShader = PS_Glass;
  }
}

technique Translucent_Skeletal_MeshType0 {
  pass P0 {
    AlphaBlendEnable = true;
    SrcBlend = SrcAlpha;
    DestBlend = InvSrcAlpha;
    BlendOp = Add;
    ZWriteEnable = false;
    VertexShader = VS_GlassSkeletal;
    PixelShader = PS_Glass;
  }
}
