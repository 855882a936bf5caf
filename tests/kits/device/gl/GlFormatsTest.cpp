// Formats as Direct3D reads them: absent channels read as 1 (R32F is (r, 1, 1, 1), L8 is
// (l, l, l, 1), A8 is (0, 0, 0, a)), bytes in Direct3D order, formats GL lacks converted at
// upload, compressed blocks; sRGB per sampler and per write state; and every vertex element
// type read in a shader.
#include <cmath>
#include <cstring>

#include "GlTestSupport.h"

namespace devicekit::gl::test {
namespace {

using FormatsTest = GlDeviceTest;

// Feeds known bytes to the device as texels or vertex elements, draws with them and compares the
// pixels read back with worked-out values. Each test walks a table of cases on the fixture's
// device, so states and bindings set in one case carry into the next unless reset. The texel test
// compares one pixel of a uniform image, while the sRGB test computes its expectation with the two
// formula helpers. The vertex test compares inside the fragment shader instead, because values
// such as 300 or -7 do not fit an 8-bit target.
TEST_F(FormatsTest, TexelsReadAsDirect3DReadsThem) {
  struct Case {
    const char* name;
    Format format;
    uint32_t edge;  // 1, or 4 for a compressed block
    std::vector<uint8_t> bytes;
    uint32_t expected;  // ARGB written by a shader returning the sample
  };
  // Splits a 16-bit pattern low byte first, so 0x3266 becomes {0x66, 0x32}.
  auto half = [](uint16_t bits) { return std::vector<uint8_t>{static_cast<uint8_t>(bits), static_cast<uint8_t>(bits >> 8)}; };
  auto floatBytes = [](float f) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &f, 4);
    return b;
  };
  // As a half, 0x3266 has exponent 12 and mantissa 614: 2^-3 x (1 + 614/1024) = 0.19995, which an
  // 8-bit target stores as 51 (0x33). The 0x38CD below gives 0.6001, stored as 153 (0x99).
  std::vector<uint8_t> g16r16f = half(0x3266);  // 0.2
  const std::vector<uint8_t> g = half(0x38CD);   // 0.6
  g16r16f.insert(g16r16f.end(), g.begin(), g.end());
  // DXT1: colour 0 red, colour 1 blue, every index 0. DXT5: alpha 0 = 128, every alpha index 0.
  const std::vector<uint8_t> dxt1 = {0x00, 0xF8, 0x1F, 0x00, 0, 0, 0, 0};
  // A DXT5 block is 16 bytes with the 8 alpha bytes first, so the colour block is appended after
  // them. Alpha 128 comes back as 0x80.
  std::vector<uint8_t> dxt5 = {128, 0, 0, 0, 0, 0, 0, 0};
  dxt5.insert(dxt5.end(), dxt1.begin(), dxt1.end());
  // Packed formats are listed low byte first: A4R4G4B4 {0x00, 0x8F} is the word 0x8F00, alpha 8
  // and red 15, and a 4-bit 8 widens to 0x88. In V8U8 the byte 0x81 is -127, so v is -1 and the
  // target clamps it to 0.
  const Case cases[] = {
      {"A8R8G8B8 is B, G, R, A in memory", Format::A8R8G8B8, 1, {10, 20, 30, 40}, 0x281E140Au},
      {"A8B8G8R8 is R, G, B, A", Format::A8B8G8R8, 1, {30, 20, 10, 40}, 0x281E140Au},
      {"X8R8G8B8 reads alpha 1", Format::X8R8G8B8, 1, {10, 20, 30, 0}, 0xFF1E140Au},
      {"R5G6B5", Format::R5G6B5, 1, {0x00, 0xF8}, 0xFFFF0000u},
      {"A1R5G5B5", Format::A1R5G5B5, 1, {0x1F, 0x80}, 0xFF0000FFu},
      {"X1R5G5B5 reads alpha 1", Format::X1R5G5B5, 1, {0x1F, 0x00}, 0xFF0000FFu},
      {"A4R4G4B4", Format::A4R4G4B4, 1, {0x00, 0x8F}, 0x88FF0000u},
      {"R32F is (r, 1, 1, 1)", Format::R32F, 1, floatBytes(0.2f), 0xFF33FFFFu},
      {"R16F is (r, 1, 1, 1)", Format::R16F, 1, half(0x3266), 0xFF33FFFFu},
      {"G16R16F is (r, g, 1, 1)", Format::G16R16F, 1, g16r16f, 0xFF3399FFu},
      {"G16R16 is (r, g, 1, 1)", Format::G16R16, 1, {0x33, 0x33, 0x99, 0x99}, 0xFF3399FFu},
      {"L8 is (l, l, l, 1)", Format::L8, 1, {100}, 0xFF646464u},
      {"A8 is (0, 0, 0, a)", Format::A8, 1, {100}, 0x64000000u},
      {"A8L8 is (l, l, l, a)", Format::A8L8, 1, {100, 200}, 0xC8646464u},
      {"V8U8 is (u, v, 1, 1)", Format::V8U8, 1, {127, 0x81}, 0xFFFF00FFu},
      {"R8G8B8, converted", Format::R8G8B8, 1, {10, 20, 30}, 0xFF1E140Au},
      {"A8R3G3B2, converted", Format::A8R3G3B2, 1, {0xE0, 0x80}, 0x80FF0000u},
      {"A4L4, converted", Format::A4L4, 1, {0x8F}, 0x88FFFFFFu},
      {"DXT1 block", Format::Dxt1, 4, dxt1, 0xFFFF0000u},
      {"DXT5 block", Format::Dxt5, 4, dxt5, 0x80FF0000u},
  };
  // Point filtering makes the sample one stored texel, with no blending in the way of an exact
  // comparison.
  device_->SetSamplerState(0, SamplerState::MinFilter, static_cast<uint32_t>(TextureFilter::Point));
  device_->SetSamplerState(0, SamplerState::MagFilter, static_cast<uint32_t>(TextureFilter::Point));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<ITexture> texture;
    ASSERT_EQ(device_->CreateTexture(c.edge, c.edge, 1, 0, c.format, Pool::Managed, texture.Out()), kOk);
    LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), kOk);
    // One copy is enough and the pitch can be ignored, because a 1 x 1 texture or a single 4 x 4
    // block occupies one row.
    std::memcpy(locked.bits, c.bytes.data(), c.bytes.size());
    ASSERT_EQ(texture->UnlockRect(0), kOk);
    // This grey is not the expected value of any case, so a draw that writes nothing fails the
    // comparison.
    device_->Clear(0, nullptr, clear::kTarget, 0xFF808080u, 1.0f, 0);
    device_->SetTexture(0, texture.Get());
    UseTextured();
    DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f);
    device_->SetTexture(0, nullptr);
    const std::vector<uint32_t> image = ReadBackBuffer();
    // The quad samples a texture of one colour, so the pixel at (32, 32) stands for the whole
    // image.
    EXPECT_EQ(image[32 * kSize + 32], c.expected) << std::hex << image[32 * kSize + 32];
    // The CPU copy keeps the bytes as written.
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, lock::kReadOnly), kOk);
    EXPECT_EQ(std::memcmp(locked.bits, c.bytes.data(), c.bytes.size()), 0);
    ASSERT_EQ(texture->UnlockRect(0), kOk);
  }
}

// What an 8-bit channel stores for a linear value written with sRGB encoding, and what an sRGB
// byte decodes to (the plain formulas).
double SrgbEncode(double linear) {
  // Takes and returns values in 0..1. The two pieces meet at 0.0031308 x 12.92 = 0.04045, which is
  // the threshold SrgbDecode uses.
  return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1.0 / 2.4) - 0.055;
}
// Inverse of SrgbEncode, also on 0..1.
double SrgbDecode(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

// The same texture reads raw or decoded by the sampler's state, and the same target stores raw
// or encoded by the write state.
TEST_F(FormatsTest, SrgbIsChosenPerSamplerAndPerWriteState) {
  const uint8_t texel = 200;
  // An opaque grey, 0xFFC8C8C8: with equal colour channels, checking red alone is enough later.
  Ref<ITexture> texture(MakeTexture(1, 1, {0xFF000000u | texel << 16 | texel << 8 | texel}));
  struct Case {
    uint32_t srgbTexture;
    uint32_t srgbWrite;
  };
  const Case cases[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sampler sRGB " << c.srgbTexture << ", write sRGB " << c.srgbWrite);
    double value = texel / 255.0;
    // Decoding comes first because sampling happens before the write. For 200 the four cases
    // expect 200, 147 (decoded only), 229 (encoded only) and 200 again, where the two conversions
    // cancel.
    if (c.srgbTexture != 0) value = SrgbDecode(value);
    if (c.srgbWrite != 0) value = SrgbEncode(value);
    const int expected = static_cast<int>(std::lround(value * 255.0));
    device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
    device_->SetSamplerState(0, SamplerState::SrgbTexture, c.srgbTexture);
    device_->SetRenderState(RenderState::SrgbWriteEnable, c.srgbWrite);
    device_->SetTexture(0, texture.Get());
    UseTextured();
    DrawQuad(-1.0f, 1.0f, 1.0f, -1.0f);
    device_->SetTexture(0, nullptr);
    const int red = static_cast<int>((ReadBackBuffer()[0] >> 16) & 0xFF);
    // GL's conversions may round the last bit differently; raw bytes pass through exactly.
    const int tolerance = c.srgbTexture != 0 || c.srgbWrite != 0 ? 1 : 0;
    EXPECT_LE(std::abs(red - expected), tolerance) << "red " << red << " expected " << expected;
  }
  // The last case leaves both conversions on, so they are switched off here.
  device_->SetRenderState(RenderState::SrgbWriteEnable, 0);
  device_->SetSamplerState(0, SamplerState::SrgbTexture, 0);
}

// Repacks a float's bits as a half: the sign moves from bit 31 to bit 15, the exponent bias
// changes from 127 to 15, and the top 10 mantissa bits are kept while the lower 13 are dropped.
// 1.5f (0x3FC00000) keeps exponent 15 and mantissa 0x200, giving 0x3E00. The argument must have a
// magnitude from 2^-14 to below 65536; zero is outside that range, since its rebiased exponent
// would be negative.
uint16_t Half(float value) {
  // Exact for the values below (normal halves).
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t sign = (bits >> 16) & 0x8000;
  const int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
  const uint32_t mantissa = (bits >> 13) & 0x3FF;
  return static_cast<uint16_t>(sign | static_cast<uint32_t>(exponent) << 10 | mantissa);
}

// Each element type feeds its attribute the value Direct3D gives it.
TEST_F(FormatsTest, EveryVertexElementTypeReadsItsValue) {
  struct Case {
    const char* name;
    uint8_t type;
    std::vector<uint8_t> bytes;
    float expected[4];
    float mask[4];  // components compared
  };
  // Takes ints so that signed, unsigned and half patterns share one helper; the cast keeps the low
  // 16 bits. -7 becomes 0xFFF9, stored as F9, FF.
  auto shorts = [](std::initializer_list<int> values) {
    std::vector<uint8_t> b;
    for (int v : values) {
      const auto u = static_cast<uint16_t>(v);
      b.push_back(static_cast<uint8_t>(u));
      b.push_back(static_cast<uint8_t>(u >> 8));
    }
    return b;
  };
  auto floats = [](std::initializer_list<float> values) {
    std::vector<uint8_t> b(values.size() * 4);
    std::memcpy(b.data(), values.begin(), b.size());
    return b;
  };
  // Lays a packed 32-bit element out low byte first.
  auto word = [](uint32_t v) {
    return std::vector<uint8_t>{static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
                                static_cast<uint8_t>(v >> 24)};
  };
  // Components a type lacks are expected as 0, 0, 1 in y, z, w, so FLOAT1 reads (0.25, 0, 0, 1).
  // Signed normalised shorts divide by 32767 and unsigned ones by 65535, hence 13107 is 0.2. In
  // DEC3N, 513 is a 10-bit two's complement number, 513 - 1024 = -511, which reads as -1.
  const Case cases[] = {
      {"FLOAT1", decltype_::kFloat1, floats({0.25f}), {0.25f, 0, 0, 1}, {1, 1, 1, 1}},
      {"FLOAT2", decltype_::kFloat2, floats({0.25f, -2.0f}), {0.25f, -2.0f, 0, 1}, {1, 1, 1, 1}},
      {"FLOAT3", decltype_::kFloat3, floats({1, 2, 3}), {1, 2, 3, 1}, {1, 1, 1, 1}},
      {"FLOAT4", decltype_::kFloat4, floats({1, 2, 3, 4}), {1, 2, 3, 4}, {1, 1, 1, 1}},
      {"D3DCOLOR: bytes B, G, R, A", decltype_::kColor, {0x10, 0x20, 0x30, 0x40},
       {0x30 / 255.0f, 0x20 / 255.0f, 0x10 / 255.0f, 0x40 / 255.0f}, {1, 1, 1, 1}},
      {"UBYTE4", decltype_::kUByte4, {1, 2, 3, 255}, {1, 2, 3, 255}, {1, 1, 1, 1}},
      {"SHORT2: not normalised", decltype_::kShort2, shorts({300, -7}), {300, -7, 0, 1}, {1, 1, 1, 1}},
      {"SHORT4", decltype_::kShort4, shorts({1, -2, 3, -4}), {1, -2, 3, -4}, {1, 1, 1, 1}},
      {"UBYTE4N", decltype_::kUByte4N, {0, 51, 102, 255}, {0, 0.2f, 0.4f, 1}, {1, 1, 1, 1}},
      {"SHORT2N", decltype_::kShort2N, shorts({16384, -32767}), {16384 / 32767.0f, -1, 0, 1}, {1, 1, 1, 1}},
      {"SHORT4N", decltype_::kShort4N, shorts({32767, 0, -16384, 8192}),
       {1, 0, -16384 / 32767.0f, 8192 / 32767.0f}, {1, 1, 1, 1}},
      {"USHORT2N", decltype_::kUShort2N, shorts({65535, 13107}), {1, 0.2f, 0, 1}, {1, 1, 1, 1}},
      {"USHORT4N", decltype_::kUShort4N, shorts({0, 65535, 13107, 65535}), {0, 1, 0.2f, 1}, {1, 1, 1, 1}},
      // x 511 (1.0), y -511 (-1.0), z 256: the fourth value is left to the shader's .xyz.
      {"DEC3N: .xyz", decltype_::kDec3N, word(511u | (513u << 10) | (256u << 20)), {1, -1, 256 / 511.0f, 0},
       {1, 1, 1, 0}},
      {"UDEC3: .xyz", decltype_::kUDec3, word(1u | (2u << 10) | (1023u << 20)), {1, 2, 1023, 0}, {1, 1, 1, 0}},
      {"FLOAT16_2", decltype_::kFloat16x2, shorts({Half(1.5f), Half(-2.0f)}), {1.5f, -2, 0, 1}, {1, 1, 1, 1}},
      {"FLOAT16_4", decltype_::kFloat16x4, shorts({Half(0.5f), Half(0.25f), Half(2.0f), Half(4.0f)}),
       {0.5f, 0.25f, 2, 4}, {1, 1, 1, 1}},
  };
  // The value is passed flat, so interpolation cannot alter it. The fragment shader writes green
  // when each masked difference is within 1e-4 times the larger of 1 and the expected vector's
  // length, otherwise red. For UDEC3 that allows about 0.1, still well under one integer step. A
  // mask of 0 turns that component's difference into 0, so it passes.
  Ref<IShaderProgram> program(MakeProgram(R"(
layout(location = QV_ATTR_POSITION0) in vec4 position;
layout(location = QV_ATTR_TEXCOORD0) in vec4 value;
flat out vec4 vValue;
void main() {
  gl_Position = position;
  vValue = value;
}
)",
                                          R"(
uniform vec4 expected;
uniform vec4 mask;
flat in vec4 vValue;
out vec4 result;
void main() {
  bvec4 near = lessThanEqual(abs(vValue - expected) * mask, vec4(1.0e-4 * max(1.0, length(expected))));
  result = all(near) ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, 1.0);
}
)"));
  ASSERT_TRUE(program);
  Ref<IVertexBuffer> buffer;
  // Four vertices of 32 bytes: a 16-byte position and up to 16 bytes for the tested element, the
  // size of FLOAT4. The buffer is shared by all cases.
  ASSERT_EQ(device_->CreateVertexBuffer(4 * 32, 0, 0, Pool::Managed, buffer.Out()), kOk);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VertexElement elements[] = {
        {0, 0, decltype_::kFloat4, kDeclMethodDefault, declusage::kPosition, 0},
        {0, 16, c.type, kDeclMethodDefault, declusage::kTexCoord, 0},
        kDeclEnd,
    };
    Ref<IVertexDeclaration> declaration;
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, declaration.Out()), kOk);
    // Strip order: top left, top right, bottom left, bottom right, so two triangles fill the
    // target.
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    uint8_t* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, reinterpret_cast<void**>(&data), 0), kOk);
    // Clears the previous case's bytes; otherwise a 4-byte element after FLOAT4 would be followed
    // by stale data.
    std::memset(data, 0, 4 * 32);
    for (int v = 0; v < 4; ++v) {
      const float position[4] = {corners[v][0], corners[v][1], 0.5f, 1.0f};
      std::memcpy(data + v * 32, position, 16);
      // All four vertices carry the same element bytes, so it does not matter which one supplies
      // the flat value.
      std::memcpy(data + v * 32 + 16, c.bytes.data(), c.bytes.size());
    }
    ASSERT_EQ(buffer->Unlock(), kOk);
    program->SetFloats(program->FindUniform("expected"), c.expected, 4);
    program->SetFloats(program->FindUniform("mask"), c.mask, 4);
    // Black is neither the pass nor the fail colour, so pixels the draw misses also count as
    // different from green.
    device_->Clear(0, nullptr, clear::kTarget, 0xFF000000u, 1.0f, 0);
    device_->SetShaderProgram(program.Get());
    device_->SetVertexDeclaration(declaration.Get());
    device_->SetStreamSource(0, buffer.Get(), 0, 32);
    ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 0, 2), kOk);
    EXPECT_EQ(CountDifferent(ReadBackBuffer(), kSize, 0, 0, kSize, kSize, 0xFF00FF00u), 0u);
    // Detaches the buffer and the declaration, whose local reference ends with this iteration,
    // before the next case locks the buffer again.
    device_->SetStreamSource(0, nullptr, 0, 0);
    device_->SetVertexDeclaration(nullptr);
  }
}

}  // namespace
}  // namespace devicekit::gl::test
