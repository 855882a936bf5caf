/*
 * Turns a colour or a depth and stencil value into the bytes of a single pixel. EncodeColor splits
 * the ARGB value into 8-bit channels, then packs them through Scale, widens them to 16 bits, or
 * converts them to floats and halves. Put16 and Put32 store the low byte first whatever the host's
 * byte order. WriteDepthStencil reads packed formats back first, so that depth and stencil can be
 * written separately. The caller supplies a pixel with room for the format's bytes.
 */
#include "kits/device/core/PixelEncoding.h"

#include <cmath>
#include <cstring>

namespace devicekit {

namespace {

// An 8-bit channel to `bits` bits, rounded.
uint32_t Scale(uint32_t channel, uint32_t bits) {
  const uint32_t max = (1u << bits) - 1;
  // Adding 127 before dividing rounds to nearest: 128 to 5 bits is (3968 + 127) / 255 = 16. The
  // ends are exact, 0 giving 0 and 255 giving the maximum.
  return (channel * max + 127) / 255;
}

void Put16(uint8_t* pixel, uint32_t value) {
  pixel[0] = static_cast<uint8_t>(value);
  pixel[1] = static_cast<uint8_t>(value >> 8);
}

void Put32(uint8_t* pixel, uint32_t value) {
  for (int i = 0; i < 4; ++i) pixel[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t Get32(const uint8_t* pixel) {
  return static_cast<uint32_t>(pixel[0]) | (static_cast<uint32_t>(pixel[1]) << 8) |
         (static_cast<uint32_t>(pixel[2]) << 16) | (static_cast<uint32_t>(pixel[3]) << 24);
}

void PutFloat(uint8_t* pixel, float value) { std::memcpy(pixel, &value, 4); }

}  // namespace

// Converts to a 16-bit half, rounding to nearest with ties to even. The exponent is rebiased from
// 127 to 15, so 1.0f gives halfExponent 15 and the result 0x3C00.
uint16_t FloatToHalf(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  const uint32_t sign = (bits >> 16) & 0x8000u;
  const uint32_t exponent = (bits >> 23) & 0xFFu;
  uint32_t mantissa = bits & 0x7FFFFFu;
  // Infinity keeps a zero mantissa, while NaN gets a mantissa bit so that it does not turn into
  // infinity. The NaN payload is dropped.
  if (exponent == 0xFF) return static_cast<uint16_t>(sign | 0x7C00u | (mantissa != 0 ? 0x200u : 0));
  const int32_t halfExponent = static_cast<int32_t>(exponent) - 127 + 15;
  // Too large for a half: 65536.0f has halfExponent 31 and becomes infinity with its sign.
  if (halfExponent >= 0x1F) return static_cast<uint16_t>(sign | 0x7C00u);
  if (halfExponent <= 0) {
    // Magnitudes below 2^-25 round to zero and keep the sign; zero and subnormal floats leave here
    // too.
    if (halfExponent < -10) return static_cast<uint16_t>(sign);
    // A subnormal half has no implied leading one, so the float's own is made explicit before
    // shifting. For 2^-24 the shift is 23 and the result is 1, the smallest nonzero half.
    mantissa |= 0x800000u;
    const uint32_t shift = static_cast<uint32_t>(14 - halfExponent);
    uint32_t half = mantissa >> shift;
    const uint32_t rest = mantissa & ((1u << shift) - 1);
    const uint32_t halfway = 1u << (shift - 1);
    if (rest > halfway || (rest == halfway && (half & 1) != 0)) ++half;
    return static_cast<uint16_t>(sign | half);
  }
  uint32_t half = (static_cast<uint32_t>(halfExponent) << 10) | (mantissa >> 13);
  // These are the 13 bits the shift dropped; 0x1000 is exactly halfway. A carry can reach
  // infinity: 65520.0f starts as 0x7BFF, ties on an odd value and becomes 0x7C00.
  const uint32_t rest = mantissa & 0x1FFFu;
  if (rest > 0x1000u || (rest == 0x1000u && (half & 1) != 0)) ++half;  // may carry into the exponent
  return static_cast<uint16_t>(sign | half);
}

bool EncodeColor(Format format, uint32_t argb, uint8_t* pixel) {
  const uint32_t a = argb >> 24;
  const uint32_t r = (argb >> 16) & 0xFF;
  const uint32_t g = (argb >> 8) & 0xFF;
  const uint32_t b = argb & 0xFF;
  const float rf = static_cast<float>(r) / 255.0f;
  const float gf = static_cast<float>(g) / 255.0f;
  const float bf = static_cast<float>(b) / 255.0f;
  const float af = static_cast<float>(a) / 255.0f;
  switch (format) {
    case Format::A8R8G8B8:
      Put32(pixel, argb);
      return true;
    case Format::X8R8G8B8:
      // The unused X bits are filled with ones here and in the other X formats, so they read as
      // opaque.
      Put32(pixel, argb | 0xFF000000u);
      return true;
    case Format::A8B8G8R8:
      Put32(pixel, (a << 24) | (b << 16) | (g << 8) | r);
      return true;
    case Format::X8B8G8R8:
      Put32(pixel, 0xFF000000u | (b << 16) | (g << 8) | r);
      return true;
    case Format::R8G8B8:
      pixel[0] = static_cast<uint8_t>(b);
      pixel[1] = static_cast<uint8_t>(g);
      pixel[2] = static_cast<uint8_t>(r);
      return true;
    case Format::R5G6B5:
      Put16(pixel, (Scale(r, 5) << 11) | (Scale(g, 6) << 5) | Scale(b, 5));
      return true;
    case Format::X1R5G5B5:
      Put16(pixel, 0x8000u | (Scale(r, 5) << 10) | (Scale(g, 5) << 5) | Scale(b, 5));
      return true;
    case Format::A1R5G5B5:
      // One bit of alpha: 128 and above is set, anything lower is clear.
      Put16(pixel, (a >= 128 ? 0x8000u : 0) | (Scale(r, 5) << 10) | (Scale(g, 5) << 5) | Scale(b, 5));
      return true;
    case Format::A4R4G4B4:
      Put16(pixel, (Scale(a, 4) << 12) | (Scale(r, 4) << 8) | (Scale(g, 4) << 4) | Scale(b, 4));
      return true;
    case Format::X4R4G4B4:
      Put16(pixel, 0xF000u | (Scale(r, 4) << 8) | (Scale(g, 4) << 4) | Scale(b, 4));
      return true;
    case Format::R3G3B2:
      pixel[0] = static_cast<uint8_t>((Scale(r, 3) << 5) | (Scale(g, 3) << 2) | Scale(b, 2));
      return true;
    case Format::A8R3G3B2:
      Put16(pixel, (a << 8) | (Scale(r, 3) << 5) | (Scale(g, 3) << 2) | Scale(b, 2));
      return true;
    case Format::A8:
      pixel[0] = static_cast<uint8_t>(a);
      return true;
    case Format::L8:
      // The luminance formats take red alone; green and blue are ignored rather than weighted.
      pixel[0] = static_cast<uint8_t>(r);
      return true;
    case Format::A8L8:
      Put16(pixel, (a << 8) | r);
      return true;
    case Format::A4L4:
      pixel[0] = static_cast<uint8_t>((Scale(a, 4) << 4) | Scale(r, 4));
      return true;
    case Format::L16:
      // Multiplying by 257 repeats the byte, 0xAB becoming 0xABAB, so 255 reaches exactly 65535.
      Put16(pixel, r * 257);
      return true;
    case Format::G16R16:
      Put32(pixel, ((g * 257) << 16) | (r * 257));
      return true;
    case Format::A16B16G16R16:
      Put16(pixel, r * 257);
      Put16(pixel + 2, g * 257);
      Put16(pixel + 4, b * 257);
      Put16(pixel + 6, a * 257);
      return true;
    case Format::A2R10G10B10:
      Put32(pixel, (Scale(a, 2) << 30) | (Scale(r, 10) << 20) | (Scale(g, 10) << 10) | Scale(b, 10));
      return true;
    case Format::A2B10G10R10:
      Put32(pixel, (Scale(a, 2) << 30) | (Scale(b, 10) << 20) | (Scale(g, 10) << 10) | Scale(r, 10));
      return true;
    case Format::R16F:
      Put16(pixel, FloatToHalf(rf));
      return true;
    case Format::G16R16F:
      Put16(pixel, FloatToHalf(rf));
      Put16(pixel + 2, FloatToHalf(gf));
      return true;
    case Format::A16B16G16R16F:
      Put16(pixel, FloatToHalf(rf));
      Put16(pixel + 2, FloatToHalf(gf));
      Put16(pixel + 4, FloatToHalf(bf));
      Put16(pixel + 6, FloatToHalf(af));
      return true;
    case Format::R32F:
      PutFloat(pixel, rf);
      return true;
    case Format::G32R32F:
      PutFloat(pixel, rf);
      PutFloat(pixel + 4, gf);
      return true;
    case Format::A32B32G32R32F:
      PutFloat(pixel, rf);
      PutFloat(pixel + 4, gf);
      PutFloat(pixel + 8, bf);
      PutFloat(pixel + 12, af);
      return true;
    default:
      return false;
  }
}

// Lists the formats WriteDepthStencil has a case for. Keep the two in step, since its default case
// writes nothing.
bool IsClearableDepthFormat(Format format) {
  switch (format) {
    case Format::D16:
    case Format::D16Lockable:
    case Format::D15S1:
    case Format::D24S8:
    case Format::D24X8:
    case Format::D24X4S4:
    case Format::D32:
    case Format::D32FLockable:
      return true;
    default:
      return false;
  }
}

void WriteDepthStencil(Format format, uint8_t* pixel, bool writeDepth, float z, bool writeStencil,
                       uint32_t stencil) {
  const double depth = z < 0.0f ? 0.0 : (z > 1.0f ? 1.0 : static_cast<double>(z));
  // Rounds depth to an integer of `bits` bits; 0.5 at 16 bits is 32767.5 + 0.5, so 32768. Double
  // is needed because a float cannot hold the 32-bit maximum exactly.
  auto quantise = [depth](uint32_t bits) {
    const double max = static_cast<double>((uint64_t{1} << bits) - 1);
    return static_cast<uint32_t>(std::floor(depth * max + 0.5));
  };
  switch (format) {
    case Format::D16:
    case Format::D16Lockable:
      if (writeDepth) Put16(pixel, quantise(16));
      return;
    case Format::D15S1: {
      // Stencil is bit 0 and depth the 15 bits above it, so the old word is read to keep whichever
      // part is not written.
      uint32_t word = static_cast<uint32_t>(pixel[0]) | (static_cast<uint32_t>(pixel[1]) << 8);
      if (writeDepth) word = (word & 0x1u) | (quantise(15) << 1);
      if (writeStencil) word = (word & ~0x1u) | (stencil & 0x1u);
      Put16(pixel, word);
      return;
    }
    case Format::D24S8:
    case Format::D24X8:
    case Format::D24X4S4: {
      // D24X8 gets an empty mask, which makes a stencil write leave the word as it was.
      const uint32_t stencilMask = format == Format::D24S8 ? 0xFFu : (format == Format::D24X4S4 ? 0xFu : 0u);
      uint32_t word = Get32(pixel);
      // Depth sits in the upper 24 bits; the whole low byte is kept, including the bits D24X4S4
      // does not use for stencil.
      if (writeDepth) word = (word & 0xFFu) | (quantise(24) << 8);
      if (writeStencil) word = (word & ~stencilMask) | (stencil & stencilMask);
      Put32(pixel, word);
      return;
    }
    case Format::D32:
      if (writeDepth) Put32(pixel, quantise(32));
      return;
    case Format::D32FLockable:
      if (writeDepth) PutFloat(pixel, static_cast<float>(depth));
      return;
    default:
      return;
  }
}

}  // namespace devicekit
