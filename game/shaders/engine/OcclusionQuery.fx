// The occlusion query's stand-in for a mesh: its shape only, so that the query counts the pixels
// it covers. Nothing is written (no colour, no depth); the second draw of the query, with the
// depth test passing everywhere, counts all of them. The shape is drawn in the object's colour
// (k_vObjectColor) should colour writes be turned back on for a look at it.
// Every pass group that may draw the mesh has a technique, rigid and skeletal (mesh type 0).
// Vertex kinds: Rigid meshes carry position, normal and texture coordinate; Skeletal ones also
// four blend indices (whole numbers, as floats) and four blend weights (summing to 1), and are
// placed by k_mModelObjectNodes (32 node matrices into the space k_mObjectToClip and
// k_mObjectToView start from): the position and normal are the weighted sums over the four nodes.
float4x4 k_mObjectToClip;
float4x3 k_mModelObjectNodes[32];
float4 k_vObjectColor;

glsl vertex VS_ShapeRigid {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_NORMAL0) in vec3 inNormal;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  void main() {
    vec3 position = inPosition;
    vec3 normal = inNormal;
    gl_Position = k_mObjectToClip * vec4(position, 1.0);
  }
}

glsl vertex VS_ShapeSkeletal {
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

glsl fragment PS_Shape {
  out vec4 outColor;
  void main() { outColor = k_vObjectColor; }
}

technique Translucent_Rigid_MeshType0 {
  pass P0 {
    AlphaBlendEnable = false;
    ZWriteEnable = false;
    ColorWriteEnable = None;
    ColorWriteEnable1 = None;
    ColorWriteEnable2 = None;
    ColorWriteEnable3 = None;
    VertexShader = VS_ShapeRigid;
    PixelShader = PS_Shape;
  }
}

technique Translucent_Skeletal_MeshType0 {
  pass P0 {
    AlphaBlendEnable = false;
    ZWriteEnable = false;
    ColorWriteEnable = None;
    ColorWriteEnable1 = None;
    ColorWriteEnable2 = None;
    ColorWriteEnable3 = None;
    VertexShader = VS_ShapeSkeletal;
    PixelShader = PS_Shape;
  }
}

technique Depth_Rigid_MeshType0 {
  pass P0 {
    AlphaBlendEnable = false;
    ZWriteEnable = false;
    ColorWriteEnable = None;
    ColorWriteEnable1 = None;
    ColorWriteEnable2 = None;
    ColorWriteEnable3 = None;
    VertexShader = VS_ShapeRigid;
    PixelShader = PS_Shape;
  }
}

technique Depth_Skeletal_MeshType0 {
  pass P0 {
    AlphaBlendEnable = false;
    ZWriteEnable = false;
    ColorWriteEnable = None;
    ColorWriteEnable1 = None;
    ColorWriteEnable2 = None;
    ColorWriteEnable3 = None;
    VertexShader = VS_ShapeSkeletal;
    PixelShader = PS_Shape;
  }
}

technique FullDeferred_Rigid_MeshType0 {
  pass P0 {
    AlphaBlendEnable = false;
    ZWriteEnable = false;
    ColorWriteEnable = None;
    ColorWriteEnable1 = None;
    ColorWriteEnable2 = None;
    ColorWriteEnable3 = None;
    VertexShader = VS_ShapeRigid;
    PixelShader = PS_Shape;
  }
}

technique FullDeferred_Skeletal_MeshType0 {
  pass P0 {
    AlphaBlendEnable = false;
    ZWriteEnable = false;
    ColorWriteEnable = None;
    ColorWriteEnable1 = None;
    ColorWriteEnable2 = None;
    ColorWriteEnable3 = None;
    VertexShader = VS_ShapeSkeletal;
    PixelShader = PS_Shape;
  }
}
