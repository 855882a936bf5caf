/*
 * Builds cursor and icon files in memory as little-endian bytes appended to vectors. A picture is
 * first encoded into one entry, either a bitmap with an AND mask or a PNG made by libpng. Entries
 * then go into a container behind a directory of sizes and offsets, and whole containers can
 * become the frames of a RIFF animation. Only the returned vectors link these stages, so a caller
 * has to check for an empty result after encoding: the container writer stores whatever bytes it
 * is given.
 */
#include "tools/cursor/CursorWriter.h"

#include <png.h>

#include <algorithm>
#include <cstring>

namespace qv::tools {
namespace {

void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xffff);
  Put16(out, v >> 16);
}
void PutTag(std::vector<uint8_t>& out, const char* tag) { out.insert(out.end(), tag, tag + 4); }

// Rows are padded to whole 32-bit words. A row of 12 pixels takes 4 bytes at 1 bit, 8 at 4 bits
// (48 bits round up to 64) and 36 at 24 bits.
uint32_t RowBytes(uint32_t width, uint32_t bits) { return (width * bits + 31) / 32 * 4; }

// The stored size counts the body alone, not the tag, the size word or the padding. A body of 5
// bytes stores 5 and takes 14 bytes, as the next chunk must start at an even offset.
void PutChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& body) {
  PutTag(out, tag);
  Put32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2 != 0) out.push_back(0);
}

bool HoldsItsPixels(const CursorPicture& picture, std::string& error) {
  // Widening to 64 bits before multiplying keeps a 65536 x 65536 picture from wrapping to a needed
  // size of 0.
  if (picture.rgba.size() < uint64_t{picture.width} * picture.height * 4) {
    error = "the picture holds fewer than width * height * 4 bytes";
    return false;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> EncodeBitmapEntry(const CursorPicture& picture, uint16_t bits, std::string& error) {
  if (!HoldsItsPixels(picture, error)) return {};
  if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
    error = "unsupported bit depth";
    return {};
  }
  const uint32_t w = picture.width, h = picture.height;
  auto pixel = [&](uint32_t x, uint32_t y) { return &picture.rgba[(size_t{y} * w + x) * 4]; };
  auto opaque = [&](uint32_t x, uint32_t y) { return pixel(x, y)[3] >= 128; };
  auto bgr = [&](uint32_t x, uint32_t y) {
    const uint8_t* p = pixel(x, y);
    // Clear pixels become black because a reader XORs the colour onto the screen where the AND bit
    // is set, and black leaves the screen as it was.
    return opaque(x, y) ? static_cast<uint32_t>(p[2] | (p[1] << 8) | (p[0] << 16)) : 0u;
  };

  std::vector<uint32_t> palette;
  if (bits <= 8) {
    // Black goes in first so that index 0 is there for clear pixels even when no opaque pixel is
    // black. It uses up a slot: at 1 bit, one other colour fits.
    palette.push_back(0);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        if (std::find(palette.begin(), palette.end(), bgr(x, y)) == palette.end()) palette.push_back(bgr(x, y));
    if (palette.size() > (1u << bits)) {
      error = "too many colours for the bit depth";
      return {};
    }
  }

  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, w);
  // The height counts the colour rows and the mask rows together, so a picture 9 rows high stores
  // 18.
  Put32(out, h * 2);
  Put16(out, 1);
  Put16(out, bits);
  Put32(out, 0);  // uncompressed
  // For 12 x 9 at 4 bits this is (8 + 4) * 9 = 108 bytes, both parts with their row padding.
  Put32(out, (RowBytes(w, bits) + RowBytes(w, 1)) * h);
  Put32(out, 0);
  Put32(out, 0);
  // Must equal the number of colours written just below, since the pixel rows follow them
  // directly. It is 0 at 24 and 32 bits.
  Put32(out, static_cast<uint32_t>(palette.size()));
  Put32(out, 0);
  for (uint32_t colour : palette) Put32(out, colour);

  for (uint32_t row = 0; row < h; ++row) {
    const uint32_t y = h - 1 - row;  // bottom-up
    std::vector<uint8_t> line(RowBytes(w, bits), 0);
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = pixel(x, y);
      if (bits == 32) {
        // Takes the picture's bytes directly instead of going through bgr, which would turn pixels
        // with low alpha black.
        const uint8_t bgra[4] = {p[2], p[1], p[0], p[3]};
        std::memcpy(&line[x * 4], bgra, 4);
      } else if (bits == 24) {
        const uint32_t c = bgr(x, y);
        line[x * 3] = static_cast<uint8_t>(c);
        line[x * 3 + 1] = static_cast<uint8_t>(c >> 8);
        line[x * 3 + 2] = static_cast<uint8_t>(c >> 16);
      } else {
        // The search always succeeds: the palette was filled from the same bgr values over the
        // same pixels.
        const uint32_t index =
            static_cast<uint32_t>(std::find(palette.begin(), palette.end(), bgr(x, y)) - palette.begin());
        const uint32_t bit = x * bits;
        // The leftmost pixel takes the highest bits of a byte. At 4 bits, x = 0 shifts its index
        // by 4 and x = 1 by 0; at 8 bits the shift is 0.
        line[bit / 8] |= static_cast<uint8_t>(index << (8 - bits - bit % 8));
      }
    }
    out.insert(out.end(), line.begin(), line.end());
  }
  // The mask follows the colour rows, in the same bottom-up order, and is written at 32 bits too.
  for (uint32_t row = 0; row < h; ++row) {
    const uint32_t y = h - 1 - row;
    std::vector<uint8_t> line(RowBytes(w, 1), 0);
    for (uint32_t x = 0; x < w; ++x)
      if (!opaque(x, y)) line[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    out.insert(out.end(), line.begin(), line.end());
  }
  return out;
}

std::vector<uint8_t> EncodePngEntry(const CursorPicture& picture, std::string& error) {
  if (!HoldsItsPixels(picture, error)) return {};
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer libpng only works out the size needed; the second call does the writing. A
  // row stride of 0 means tightly packed rows.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, picture.rgba.data(), 0, nullptr)) {
    error = image.message;
    return {};
  }
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, picture.rgba.data(), 0, nullptr)) {
    error = image.message;
    return {};
  }
  // The second call sets size to the bytes it wrote, so the vector is cut to that length.
  out.resize(size);
  return out;
}

std::vector<uint8_t> WriteCursorContainer(const std::vector<CursorFileEntry>& entries, uint16_t type) {
  std::vector<uint8_t> out;
  Put16(out, 0);
  Put16(out, type);
  Put16(out, static_cast<uint32_t>(entries.size()));
  // The data starts after the 6-byte header and 16 bytes for each directory entry: with two
  // entries, at offset 38.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(entries.size());
  for (const CursorFileEntry& e : entries) {
    out.push_back(e.width);
    out.push_back(e.height);
    out.push_back(0);
    out.push_back(0);
    Put16(out, e.hotspotX);
    Put16(out, e.hotspotY);
    Put32(out, static_cast<uint32_t>(e.data.size()));
    Put32(out, offset);
    offset += static_cast<uint32_t>(e.data.size());
  }
  // Has to keep the order of the directory loop, which added up the offsets in that order.
  for (const CursorFileEntry& e : entries) out.insert(out.end(), e.data.begin(), e.data.end());
  return out;
}

std::vector<uint8_t> WriteAnimatedCursor(const std::vector<std::vector<uint8_t>>& frames, uint32_t flags) {
  std::vector<uint8_t> header;
  // The header's length includes this word: nine 32-bit words make 36 bytes.
  Put32(header, 36);
  Put32(header, static_cast<uint32_t>(frames.size()));  // frames
  // Steps equal frames because no sequence chunk is written, so the frames play once each in file
  // order.
  Put32(header, static_cast<uint32_t>(frames.size()));  // steps
  for (int i = 0; i < 4; ++i) Put32(header, 0);          // width, height, bit count, planes
  Put32(header, 10);                                     // display rate in sixtieths
  Put32(header, flags);

  std::vector<uint8_t> list;
  // The list type is the first four bytes of the chunk's body and counts towards its size, as
  // "ACON" does below.
  PutTag(list, "fram");
  for (const std::vector<uint8_t>& frame : frames) PutChunk(list, "icon", frame);

  std::vector<uint8_t> body;
  PutTag(body, "ACON");
  PutChunk(body, "anih", header);
  PutChunk(body, "LIST", list);

  std::vector<uint8_t> out;
  PutChunk(out, "RIFF", body);
  return out;
}

}  // namespace qv::tools
