/*
 * Decodes UTF-8 one character at a time, counts its UTF-16 units against a budget and encodes it
 * again, so a cut never splits a character. Utf16UnitsOfCleanText skips the decoding and therefore
 * needs text that is already well-formed.
 */
#include "engine/app/errors/ErrorTextUnits.h"

#include "engine/core/string/UtfCodec.h"

namespace qv::error_detail {

std::string CleanUtf8(std::string_view text, size_t maxUnits) {
  std::string out;
  size_t units = 0;
  for (size_t at = 0, used = 0; at < text.size() && text[at] != '\0'; at += used) {
    const char32_t code = utf::DecodeUtf8(text.data() + at, text.size() - at, &used);
    units += utf::Utf16Units(code);
    if (units > maxUnits) break;
    char encoded[4];
    utf::EncodeUtf8(code, encoded);
    out.append(encoded, utf::Utf8Units(code));
  }
  return out;
}

size_t CleanUtf8Into(std::string_view text, size_t maxUnits, char* out, size_t outSize) {
  if (out == nullptr || outSize == 0) return 0;
  size_t units = 0;
  size_t written = 0;
  for (size_t at = 0, used = 0; at < text.size() && text[at] != '\0'; at += used) {
    const char32_t code = utf::DecodeUtf8(text.data() + at, text.size() - at, &used);
    units += utf::Utf16Units(code);
    // The last byte is kept for the terminator: with outSize 4, one three-byte character fits and
    // the next is dropped whole.
    if (units > maxUnits || written + utf::Utf8Units(code) > outSize - 1) break;
    utf::EncodeUtf8(code, out + written);
    written += utf::Utf8Units(code);
  }
  out[written] = '\0';
  return written;
}

size_t Utf16UnitsOfCleanText(std::string_view text) {
  size_t units = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) != 0x80) ++units;  // each lead byte starts a character
    // F0 9F 98 80 counts 2: one as a lead byte, one here, none for the continuation bytes.
    if (byte >= 0xF0) ++units;           // four-byte characters take a surrogate pair
  }
  return units;
}

}  // namespace qv::error_detail
