// The sample's HUD panel: a flat fill inside a thin edge, both set by the panel's material. Drawn
// as a material quad in a screen view: the vertices are pixels of the view, which the draw
// primitives' material bracket turns to clip space with k_mObjectToClip.
float4x4 k_mObjectToClip;

float4 vPanelFill < bool InstanceParam = true; > = {0.2, 0.4, 0.6, 1.0};
float4 vPanelEdge < bool InstanceParam = true; > = {1.0, 1.0, 1.0, 1.0};
// The edge's width as a fraction of the panel's width and height.
float2 vPanelEdgeWidth < bool InstanceParam = true; > = {0.02, 0.05};

// The draw primitives' 60-byte material vertex; the panel reads its position and texture
// coordinate.
glsl vertex VS_HudPanel {
  layout(location = QV_ATTR_POSITION0) in vec3 inPosition;
  layout(location = QV_ATTR_TEXCOORD0) in vec2 inTexCoord;
  out vec2 vTexCoord;

  void main() {
    gl_Position = k_mObjectToClip * vec4(inPosition, 1.0);
    vTexCoord = inTexCoord;
  }
}

glsl fragment PS_HudPanel {
  in vec2 vTexCoord;
  out vec4 outColor;

  void main() {
    vec2 inside = min(vTexCoord, vec2(1.0) - vTexCoord);
    bool edge = inside.x < vPanelEdgeWidth.x || inside.y < vPanelEdgeWidth.y;
    outColor = edge ? vPanelEdge : vPanelFill;
  }
}

// The technique of screen draws (vertex kind 0, translucent pass group, mesh type 0). The panel is
// opaque: it replaces what lies under it.
technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    VertexShader = VS_HudPanel;
    PixelShader = PS_HudPanel;
  }
}
