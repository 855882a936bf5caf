/*
 * Turns a cursor file held in memory into one picture with its hotspot. The entry point checks the
 * size cap and looks at the leading tag: a RIFF file goes through a chunk walk that finds the
 * first frame and hands it to the container reader, and other input goes to that reader directly.
 * The container reader passes the first entry's bytes to DecodeCursorEntry, then adds the hotspot.
 * A failure sets the message where it is found and returns false up the chain, and the entry point
 * empties the picture.
 */
#include "engine/input/cursor/CursorFile.h"

#include <algorithm>
#include <cstring>

#include "engine/input/cursor/CursorBytes.h"

namespace qv {
namespace {

using cursorfile::Fits;
using cursorfile::U16;
using cursorfile::U32;

constexpr size_t kContainerHeader = 6;
constexpr size_t kContainerEntry = 16;
constexpr uint32_t kAnimationIconFlag = 1;

bool Fail(std::string& error, const char* text) {
  error = text;
  return false;
}

// The bounds test runs first, so probing for a tag near the end answers false and reads nothing.
bool HasTag(std::span<const uint8_t> bytes, size_t at, const char* tag) {
  return Fits(bytes, at, 4) && std::memcmp(bytes.data() + at, tag, 4) == 0;
}

bool DecodeContainer(std::span<const uint8_t> bytes, CursorImage& out, std::string& error) {
  if (bytes.size() < kContainerHeader) return Fail(error, "cursor file: shorter than its header");
  const uint16_t type = U16(bytes, 2);
  if (U16(bytes, 0) != 0 || (type != 1 && type != 2)) {
    return Fail(error, "cursor file: not an icon or cursor container");
  }
  const uint16_t count = U16(bytes, 4);
  if (count == 0) return Fail(error, "cursor file: no images");
  // The whole directory must fit although only its first entry is used, since image data has to
  // start behind all of it: with 3 entries, at 6 + 3 * 16 = 54 or later.
  if (!Fits(bytes, kContainerHeader, uint64_t{count} * kContainerEntry)) {
    return Fail(error, "cursor file: image directory runs past the end of the file");
  }
  const size_t entry = kContainerHeader;
  const uint32_t size = U32(bytes, entry + 8);
  const uint32_t offset = U32(bytes, entry + 12);
  if (offset < kContainerHeader + uint64_t{count} * kContainerEntry) {
    return Fail(error, "cursor file: image data overlaps the directory");
  }
  if (!Fits(bytes, offset, size)) return Fail(error, "cursor file: image data runs past the end of the file");
  if (!DecodeCursorEntry(bytes.subspan(offset, size), out, error)) return false;
  // Runs after decoding because the clamp needs the real size: a hotspot of 40 in a picture 32
  // wide becomes 31. A decoded picture is at least 1 by 1, so the subtraction cannot wrap.
  if (type == 2) {
    out.hotspotX = std::min<uint32_t>(U16(bytes, entry + 4), out.width - 1);
    out.hotspotY = std::min<uint32_t>(U16(bytes, entry + 6), out.height - 1);
  }
  return true;
}

// The first "icon" chunk of the "fram" list, or an error.
bool DecodeAnimation(std::span<const uint8_t> bytes, CursorImage& out, std::string& error) {
  // Finding this tag at byte 8 also proves that the size field read next is present.
  if (!HasTag(bytes, 8, "ACON")) return Fail(error, "animated cursor: not an ACON file");
  const uint32_t riffSize = U32(bytes, 4);
  // The size counts from byte 8 and includes the 4-byte form tag, hence the minimum of 4 and a
  // body that starts at 12 and is 4 shorter.
  if (riffSize < 4 || !Fits(bytes, 8, riffSize)) return Fail(error, "animated cursor: RIFF size runs past the end of the file");
  const std::span<const uint8_t> body = bytes.subspan(12, riffSize - 4);
  size_t at = 0;
  // Each pass needs a full 8-byte tag and size; a shorter tail is ignored.
  while (at + 8 <= body.size()) {
    const uint32_t chunkSize = U32(body, at + 4);
    if (!Fits(body, at + 8, chunkSize)) return Fail(error, "animated cursor: chunk runs past the end of the file");
    const std::span<const uint8_t> chunk = body.subspan(at + 8, chunkSize);
    if (HasTag(body, at, "anih")) {
      // The flags are the four bytes at 32, so the chunk must hold at least 36.
      if (chunkSize < 36) return Fail(error, "animated cursor: header too short");
      if ((U32(chunk, 32) & kAnimationIconFlag) == 0) {
        return Fail(error, "animated cursor: frames are raw bitmaps, not cursors");
      }
    } else if (HasTag(body, at, "LIST") && HasTag(chunk, 0, "fram")) {
      // Skips the list's own type tag. This branch always returns, so only the first frame list is
      // looked at.
      size_t inner = 4;
      while (inner + 8 <= chunk.size()) {
        const uint32_t frameSize = U32(chunk, inner + 4);
        if (!Fits(chunk, inner + 8, frameSize)) return Fail(error, "animated cursor: frame runs past its list");
        if (HasTag(chunk, inner, "icon")) return DecodeContainer(chunk.subspan(inner + 8, frameSize), out, error);
        // Odd sizes carry a pad byte: a 5-byte chunk advances by 8 + 5 + 1 = 14. The step is at
        // least 8, so the walk ends even on empty chunks.
        inner += 8 + uint64_t{frameSize} + (frameSize & 1);
      }
      return Fail(error, "animated cursor: frame list holds no frame");
    }
    at += 8 + uint64_t{chunkSize} + (chunkSize & 1);
  }
  return Fail(error, "animated cursor: no frame list");
}

}  // namespace

// Both outputs are reset first, so nothing from an earlier call survives and a success leaves the
// error text empty.
bool DecodeCursorFile(std::span<const uint8_t> bytes, CursorImage& out, std::string& error) {
  out = CursorImage{};
  error.clear();
  bool ok;
  if (bytes.size() > kMaxCursorFileSize) {
    ok = Fail(error, "cursor file: larger than 4 MB");
  } else if (HasTag(bytes, 0, "RIFF")) {
    ok = DecodeAnimation(bytes, out, error);
  } else {
    ok = DecodeContainer(bytes, out, error);
  }
  if (!ok) out = CursorImage{};
  return ok;
}

}  // namespace qv
