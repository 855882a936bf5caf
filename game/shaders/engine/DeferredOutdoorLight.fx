// The deferred outdoor light: the scene's sun, one full-screen pass adding parallel light over the
// whole view, shaded in world space.
//
// - The pixel's view-space position is rebuilt from tDepthMap with k_vFullViewPlane and
//   k_vPerspOrthoMask, then taken to world space by k_mViewToWorld; k_vObjectSpaceEyePos (the eye
//   in world space) gives the way to the eye. Normal (view space, n x 0.5 + 0.5), albedo and
//   specular colour (alpha: gloss) come from tDeferredNormals, tDeferredDiffuse and
//   tDeferredSpecular.
// - k_vDirectional_Dir is the way the light travels (world space, normalised).
// - k_vObjectLightColor (colour x intensity x alpha; w, the light's parameter, is not read) times
//   albedo x N.L; k_vSpecularColor (rgb) times a half-vector highlight of power 2^(1 + 10 x gloss).
// Techniques: 1 (_MeshType1) multiplies by the cascaded shadow mask bound to tShadowMapLinear
// (its first channel: 1 lit, 0 shadowed); 3 (_MeshType3) draws unshadowed.
texture tDepthMap;
sampler2D sDepthMapSampler = sampler_state {
  Texture = <tDepthMap>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
texture tDeferredNormals;
sampler2D sDeferredNormalsSampler = sampler_state {
  Texture = <tDeferredNormals>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
texture tDeferredDiffuse;
sampler2D sDeferredDiffuseSampler = sampler_state {
  Texture = <tDeferredDiffuse>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
texture tDeferredSpecular;
sampler2D sDeferredSpecularSampler = sampler_state {
  Texture = <tDeferredSpecular>;
  MinFilter = Point;
  MagFilter = Point;
  AddressU = Clamp;
  AddressV = Clamp;
};
texture tShadowMapLinear;
sampler2D sShadowMapLinearSampler = sampler_state {
  Texture = <tShadowMapLinear>;
  MinFilter = Linear;
  MagFilter = Linear;
  AddressU = Clamp;
  AddressV = Clamp;
};
float4 k_vFullViewPlane;
float2 k_vPerspOrthoMask;
float4x3 k_mViewToWorld;
float3 k_vObjectSpaceEyePos;
float3 k_vDirectional_Dir;
float4 k_vObjectLightColor;
float4 k_vSpecularColor;

glsl vertex VS_Screen {
  layout(location = QV_ATTR_POSITION0) in vec2 inPosition;
  out vec2 vUv;
  void main() {
    gl_Position = vec4(inPosition, 0.0, 1.0);
    vUv = vec2(0.5 + 0.5 * inPosition.x, 0.5 - 0.5 * inPosition.y);
  }
}

glsl fragment PS_Unshadowed {
  in vec2 vUv;
  out vec4 outColor;
  vec3 Sun(vec2 uv) {
    float depth = texture(sDepthMapSampler, uv).r;
    vec2 ray = k_vFullViewPlane.xy + uv * k_vFullViewPlane.zw;
    vec3 view = vec3(ray * (depth * k_vPerspOrthoMask.x + k_vPerspOrthoMask.y), depth);
    vec3 world = k_mViewToWorld * vec4(view, 1.0);
    vec3 normal = normalize(mat3(k_mViewToWorld) * (texture(sDeferredNormalsSampler, uv).xyz * 2.0 - 1.0));
    vec3 toLight = -k_vDirectional_Dir;
    vec3 toEye = normalize(k_vObjectSpaceEyePos - world + vec3(0.0, 0.0, 1e-6));
    vec4 specular = texture(sDeferredSpecularSampler, uv);
    float nDotL = max(dot(normal, toLight), 0.0);
    float highlight = pow(max(dot(normal, normalize(toLight + toEye)), 0.0), exp2(1.0 + 10.0 * specular.a)) * nDotL;
    return texture(sDeferredDiffuseSampler, uv).rgb * k_vObjectLightColor.rgb * nDotL +
           specular.rgb * k_vSpecularColor.rgb * highlight;
  }
  void main() { outColor = vec4(Sun(vUv), 1.0); }
}

glsl fragment PS_Masked {
  in vec2 vUv;
  out vec4 outColor;
  vec3 Sun(vec2 uv) {
    float depth = texture(sDepthMapSampler, uv).r;
    vec2 ray = k_vFullViewPlane.xy + uv * k_vFullViewPlane.zw;
    vec3 view = vec3(ray * (depth * k_vPerspOrthoMask.x + k_vPerspOrthoMask.y), depth);
    vec3 world = k_mViewToWorld * vec4(view, 1.0);
    vec3 normal = normalize(mat3(k_mViewToWorld) * (texture(sDeferredNormalsSampler, uv).xyz * 2.0 - 1.0));
    vec3 toLight = -k_vDirectional_Dir;
    vec3 toEye = normalize(k_vObjectSpaceEyePos - world + vec3(0.0, 0.0, 1e-6));
    vec4 specular = texture(sDeferredSpecularSampler, uv);
    float nDotL = max(dot(normal, toLight), 0.0);
    float highlight = pow(max(dot(normal, normalize(toLight + toEye)), 0.0), exp2(1.0 + 10.0 * specular.a)) * nDotL;
    return texture(sDeferredDiffuseSampler, uv).rgb * k_vObjectLightColor.rgb * nDotL +
           specular.rgb * k_vSpecularColor.rgb * highlight;
  }
  void main() {
    float lit = texture(sShadowMapLinearSampler, vUv).r;
    outColor = vec4(Sun(vUv) * lit, 1.0);
  }
}

technique Translucent_Rigid_MeshType1 {
  pass P0 {
    VertexShader = VS_Screen;
    PixelShader = PS_Masked;
  }
}

technique Translucent_Rigid_MeshType3 {
  pass P0 {
    VertexShader = VS_Screen;
    PixelShader = PS_Unshadowed;
  }
}
