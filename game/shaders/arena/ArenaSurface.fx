// The arena rooms' surfaces: a flat colour set by each surface's material. Its one technique is
// the opaque G-buffer pass of rigid world meshes, so the rooms' parts become batches of the
// scene's opaque gathering; the frame pipeline draws them.
float4x4 k_mObjectToClip;

float4 vSurfaceColour < bool InstanceParam = true; > = {0.5, 0.5, 0.5, 1.0};

glsl vertex VS_ArenaSurface {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;

  void main() { gl_Position = k_mObjectToClip * vec4(inPosition, 1.0); }
}

glsl fragment PS_ArenaSurface {
  out vec4 outColor;

  void main() { outColor = vSurfaceColour; }
}

technique FullDeferred_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    VertexShader = VS_ArenaSurface;
    PixelShader = PS_ArenaSurface;
  }
}
