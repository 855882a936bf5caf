// Rebuilds the depth buffer from a linear depth texture (tFastDepthRestore, view-space depth as
// the depth pre-pass writes it), writing depth only (every pixel passes; colour writes off).
// k_vScene_ZRange (near, far) turns a view depth d into the device's depth, 0 at the near plane
// and 1 at the far one: far / (far - near) x (1 - near / d) in a perspective view, (d - near) /
// (far - near) in an orthographic one (k_vPerspOrthoMask (perspective, orthographic) picks).
texture tFastDepthRestore;
sampler2D sFastDepthRestoreSampler = sampler_state {
  Texture = <tFastDepthRestore>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
float2 k_vScene_ZRange;
float2 k_vPerspOrthoMask;

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_RestoreDepth {
  in vec2 vUv;
  out vec4 outColor;
  void main() {
    float near = k_vScene_ZRange.x;
    float far = max(k_vScene_ZRange.y, near + 1e-3);
    float d = max(texture(sFastDepthRestoreSampler, vUv).r, near);
    float perspective = far / (far - near) * (1.0 - near / max(d, 1e-6));
    float orthographic = (d - near) / (far - near);
    gl_FragDepth = clamp(perspective * k_vPerspOrthoMask.x + orthographic * k_vPerspOrthoMask.y, 0.0, 1.0);
    outColor = vec4(0.0);
  }
}

technique Translucent_Rigid {
  pass P0 {
    AlphaBlendEnable = false;
    ZEnable = true;
    ZWriteEnable = true;
    ZFunc = Always;
    ColorWriteEnable = None;
    VertexShader = VS_Screen;
    PixelShader = PS_RestoreDepth;
  }
}
