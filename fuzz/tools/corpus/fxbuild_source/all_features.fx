/* Every kind of declaration. */
container {
  k_nSolidSortIndex = 12;
  k_bUnsupportedShader = true;
  k_sEventTracker = "tracker";
  Scale = -2.5e-1;
}
float a = 0.5;
float2 b = {1, -2.5f};
int c = -3;
int4 d = {1, 2, 0x10, -0x7FFFFFFF};
bool e = true;
float4x3 m = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
float3x4 n;
float2x2 o = {1, 0, 0, 1};
shared literal float4x4 w : WORLD < bool InstanceParam = true; bool UseAtRuntime = false; int k = -2; float f = .25; string s = "x\"y\\z\n"; >;
float4 arr[3] : ARRAYSEM = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
texture t;
texture2D t2;
texture3D t3;
textureCUBE tc;
sampler2D sT = sampler_state { Texture = <t>; MinFilter = Linear; MagFilter = Point; MipFilter = None; AddressU = Wrap; AddressV = MirrorOnce; BorderColor = 0xFF00FF00; SRGBTexture = true; MipMapLodBias = -0.5; MaxMipLevel = 2; MaxAnisotropy = 8; };
sampler2D sT2 = sampler_state { Texture = (t2); };
sampler3D sT3 = sampler_state { Texture = t3; AddressW = Border; };
samplerCUBE sTC = sampler_state { Texture = <tc>; };
sampler2D sNone = sampler_state { };
glsl vertex VS {
  layout(location = QV_ATTR_POSITION0) in vec3 p;
  out vec2 uv; // a, b, c in a comment do not count
  void main() {
    gl_Position = w * vec4(m * vec4(p, 1.0), 1.0) + arr[2] * a + vec4(b, float(c), float(d.x)) + vec4(n[0].x + o[0].x);
    uv = p.xy;
  }
}
glsl fragment PS {
  in vec2 uv;
  out vec4 color;
  void main() {
    color = texture(sT, uv) + texture(sT2, uv) + texture(sT3, vec3(uv, 0.0)) + texture(sTC, vec3(uv, 1.0)) + texture(sNone, uv);
    if (e) color *= 0.5;
  }
}
glsl fragment PSFlat { out vec4 color; void main() { color = vec4(1.0); } }
technique Translucent_Rigid < string k = "v"; int n = 3; > {
  pass P0 < bool b = false; > {
    AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha; BlendOp = Add;
    ColorWriteEnable = Red | Green | Blue; CullMode = CCW; FillMode = Solid; ZEnable = true; ZWriteEnable = false;
    ZFunc = LessEqual; AlphaTestEnable = true; AlphaRef = 128; AlphaFunc = Greater; DepthBias = -0.001;
    StencilEnable = true; StencilFunc = Always; StencilPass = Replace; StencilRef = 1; StencilMask = 0xFF;
    TwoSidedStencilMode = true; CcwStencilPass = Decr; SeparateAlphaBlendEnable = true; SrcBlendAlpha = One;
    DestBlendAlpha = Zero; BlendOpAlpha = Max; SrgbWriteEnable = true; ScissorTestEnable = false;
    VertexShader = VS; PixelShader = PS;
  }
  pass P1 { VertexShader = VS; PixelShader = PSFlat; }
}
technique Depth_Skeletal_MeshType3 { pass P0 { ColorWriteEnable = 0; VertexShader = VS; PixelShader = PSFlat; } };
