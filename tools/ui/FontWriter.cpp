/*
 * Builds a TrueType font in memory, table by table, and joins the tables behind a directory. One
 * pass over the glyphs fills glyf, loca and hmtx and gathers the extremes that head, hhea and maxp
 * record, so it has to run before those three are written. The character map is made once and
 * shared by cmap and kern, which keeps their glyph indices in step. The directory's offsets are
 * worked out before any table data is appended, and the checksum adjustment inside head is patched
 * last because it depends on the rest of the file.
 */
#include "tools/ui/FontWriter.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace qv::tools {
namespace {

// Big-endian bytes.
class CBigEndian {
 public:
  void U8(uint8_t v) { bytes.push_back(v); }
  void U16(uint16_t v) {
    U8(static_cast<uint8_t>(v >> 8));
    U8(static_cast<uint8_t>(v));
  }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void U32(uint32_t v) {
    U16(static_cast<uint16_t>(v >> 16));
    U16(static_cast<uint16_t>(v));
  }
  void Bytes(const std::vector<uint8_t>& v) { bytes.insert(bytes.end(), v.begin(), v.end()); }
  // Pads relative to the start of this buffer, so it aligns file positions only if the buffer
  // itself starts on a multiple of four.
  void PadTo4() {
    while (bytes.size() % 4 != 0) U8(0);
  }
  // Overwrites bytes already written and never grows the buffer: at + 3 must be inside it.
  void PutU32At(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
  }
  std::vector<uint8_t> bytes;
};

// Adds the data as big-endian 32-bit words, modulo 2^32, reading missing bytes of the last word as
// zero. An unpadded table therefore has the same sum as its padded copy: 01 02 03 04 05 gives
// 0x01020304 + 0x05000000 = 0x06020304.
uint32_t Checksum(const std::vector<uint8_t>& data) {
  uint32_t sum = 0;
  for (size_t i = 0; i < data.size(); i += 4) {
    uint32_t word = 0;
    for (size_t k = 0; k < 4; ++k) word = (word << 8) | (i + k < data.size() ? data[i + k] : 0u);
    sum += word;
  }
  return sum;
}

// The largest power of two not above n (n >= 1), and its exponent.
std::pair<uint16_t, uint16_t> PowerBelow(size_t n) {
  // Feeds the binary-search fields of cmap, kern and the table directory; n = 11 gives 8 and 3.
  uint16_t power = 1;
  uint16_t exponent = 0;
  while (static_cast<size_t>(power) * 2 <= n) {
    power = static_cast<uint16_t>(power * 2);
    ++exponent;
  }
  return {power, exponent};
}

struct SBox {
  int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

// Off-curve points count as well, and a glyph without points gets a box of zeros.
SBox BoxOf(const FontGlyph& glyph) {
  SBox box;
  bool first = true;
  for (const auto& contour : glyph.contours) {
    for (const FontPoint& p : contour) {
      // The first point seeds the box; starting from zeros would stretch the box of a glyph that
      // lies away from the origin.
      if (first) {
        box = SBox{p.x, p.y, p.x, p.y};
        first = false;
      }
      box.xMin = std::min(box.xMin, p.x);
      box.yMin = std::min(box.yMin, p.y);
      box.xMax = std::max(box.xMax, p.x);
      box.yMax = std::max(box.yMax, p.y);
    }
  }
  return box;
}

// Contours without points do not count as an outline.
bool HasOutline(const FontGlyph& glyph) {
  for (const auto& contour : glyph.contours) {
    if (!contour.empty()) return true;
  }
  return false;
}

std::vector<uint8_t> GlyphData(const FontGlyph& glyph) {
  CBigEndian out;
  // No bytes at all, not a header with zero contours: two equal neighbours in loca mark a glyph
  // that draws nothing.
  if (!HasOutline(glyph)) return {};
  const SBox box = BoxOf(glyph);
  uint16_t contours = 0;
  // Empty contours are left out here and in the end-point list below, so the count matches the
  // list's length.
  for (const auto& contour : glyph.contours) contours += contour.empty() ? 0 : 1;
  out.I16(static_cast<int16_t>(contours));
  out.I16(box.xMin);
  out.I16(box.yMin);
  out.I16(box.xMax);
  out.I16(box.yMax);
  uint16_t points = 0;
  for (const auto& contour : glyph.contours) {
    if (contour.empty()) continue;
    points = static_cast<uint16_t>(points + contour.size());
    // Each entry is the index of a contour's last point, counted across the glyph: contours of 5
    // and 4 points give 4 and 8.
    out.U16(static_cast<uint16_t>(points - 1));
  }
  out.U16(static_cast<uint16_t>(glyph.instructions.size()));
  out.Bytes(glyph.instructions);
  // One flag a point, every coordinate a 16-bit delta from the one before.
  for (const auto& contour : glyph.contours) {
    // The bits for one-byte or repeated coordinates stay clear, so a reader expects exactly two
    // bytes for each x and each y.
    for (const FontPoint& p : contour) out.U8(p.onCurve ? 0x01 : 0x00);
  }
  // The format wants the x deltas of the whole glyph before the y deltas. The previous value
  // carries over from one contour to the next: x values 50, 50, 450, 450 are stored as 50, 0, 400,
  // 0.
  int16_t previous = 0;
  for (const auto& contour : glyph.contours) {
    for (const FontPoint& p : contour) {
      out.I16(static_cast<int16_t>(p.x - previous));
      previous = p.x;
    }
  }
  previous = 0;
  for (const auto& contour : glyph.contours) {
    for (const FontPoint& p : contour) {
      out.I16(static_cast<int16_t>(p.y - previous));
      previous = p.y;
    }
  }
  // Keeps the next glyph's offset in loca a multiple of four.
  out.PadTo4();
  return out.bytes;
}

// Character to glyph index for the characters the map can hold.
std::map<uint16_t, uint16_t> CharacterMap(const FontDesc& font) {
  // The ordered map yields characters in rising order, which cmap's segments need. Glyph 0 is
  // skipped because it stands for missing characters, and emplace keeps the first glyph of a
  // duplicated character. 0xFFFF is excluded as a character because the closing segment uses it.
  std::map<uint16_t, uint16_t> map;
  for (size_t i = 1; i < font.glyphs.size() && i < 0xFFFF; ++i) {
    const char32_t c = font.glyphs[i].character;
    if (c == 0 || c >= 0xFFFF) continue;
    map.emplace(static_cast<uint16_t>(c), static_cast<uint16_t>(i));
  }
  return map;
}

std::vector<uint8_t> CmapTable(const std::map<uint16_t, uint16_t>& map) {
  // One segment a character, then the closing 0xFFFF segment.
  std::vector<std::pair<uint16_t, uint16_t>> segments(map.begin(), map.end());
  // The closing segment is counted too: five characters make 6 segments, a length of 16 + 48 = 64
  // bytes and search fields 8, 2 and 4.
  const size_t segCount = segments.size() + 1;
  const auto [power, exponent] = PowerBelow(segCount);
  CBigEndian sub;
  sub.U16(4);
  // Fourteen bytes of header, two of padding between the end and start codes, and four 2-byte
  // arrays with one entry a segment.
  sub.U16(static_cast<uint16_t>(16 + 8 * segCount));
  sub.U16(0);
  sub.U16(static_cast<uint16_t>(2 * segCount));
  sub.U16(static_cast<uint16_t>(2 * power));
  sub.U16(exponent);
  sub.U16(static_cast<uint16_t>(2 * segCount - 2 * power));
  // End codes come first, then the padding word, then the start codes; the two lists are equal
  // because a segment covers one character.
  for (const auto& [c, glyph] : segments) sub.U16(c);
  sub.U16(0xFFFF);
  sub.U16(0);
  for (const auto& [c, glyph] : segments) sub.U16(c);
  sub.U16(0xFFFF);
  // A reader adds the delta to the character modulo 65536: "A" (65) at glyph 2 stores 65473, and
  // 65 + 65473 wraps to 2.
  for (const auto& [c, glyph] : segments) sub.U16(static_cast<uint16_t>(glyph - c));
  // 0xFFFF + 1 wraps to 0, so the closing segment leads to the missing glyph.
  sub.U16(1);
  // A zero range offset tells the reader to use the delta instead of a glyph array.
  for (size_t i = 0; i < segCount; ++i) sub.U16(0);

  CBigEndian out;
  out.U16(0);
  out.U16(1);
  out.U16(3);  // Windows
  out.U16(1);  // Unicode BMP
  // The subtable follows the 4-byte table header and this one 8-byte encoding record.
  out.U32(12);
  out.Bytes(sub.bytes);
  return out.bytes;
}

std::vector<uint8_t> KernTable(const FontDesc& font, const std::map<uint16_t, uint16_t>& map) {
  std::map<uint32_t, int16_t> pairs;
  for (const FontKernPair& pair : font.kerning) {
    // Tested before the narrowing casts, which would otherwise turn 0x10041 into "A".
    if (pair.left >= 0xFFFF || pair.right >= 0xFFFF) continue;
    const auto left = map.find(static_cast<uint16_t>(pair.left));
    const auto right = map.find(static_cast<uint16_t>(pair.right));
    if (left == map.end() || right == map.end()) continue;
    // With the left glyph in the high half, the map's order is the sorted order a binary search of
    // the pairs needs. The first value given for a pair wins.
    pairs.emplace((uint32_t{left->second} << 16) | right->second, pair.value);
  }
  // An empty result makes WriteFont leave the table out.
  if (pairs.empty()) return {};
  const auto [power, exponent] = PowerBelow(pairs.size());
  CBigEndian out;
  out.U16(0);  // version
  out.U16(1);  // one subtable
  out.U16(0);  // subtable version
  // A 14-byte subtable header and six bytes a pair; two pairs give 26, with search fields 12, 1
  // and 0.
  out.U16(static_cast<uint16_t>(14 + 6 * pairs.size()));
  out.U16(0x0001);  // horizontal kerning values, format 0
  out.U16(static_cast<uint16_t>(pairs.size()));
  out.U16(static_cast<uint16_t>(6 * power));
  out.U16(exponent);
  out.U16(static_cast<uint16_t>(6 * pairs.size() - 6 * power));
  for (const auto& [key, value] : pairs) {
    out.U32(key);
    out.I16(value);
  }
  return out.bytes;
}

std::string StyleName(const FontDesc& font) {
  if (font.bold && font.italic) return "Bold Italic";
  if (font.bold) return "Bold";
  if (font.italic) return "Italic";
  return "Regular";
}

std::vector<uint8_t> NameTable(const FontDesc& font) {
  const std::string style = StyleName(font);
  std::string postScript;
  for (char c : font.family + "-" + style) {
    // PostScript names may not hold spaces: family "My Font" in bold italic becomes
    // "MyFont-BoldItalic".
    if (c != ' ') postScript.push_back(c);
  }
  // Kept in rising order of name id, as the format requires of records that share a platform,
  // encoding and language.
  const std::array<std::pair<uint16_t, std::string>, 4> names = {
      {{1, font.family},
       {2, style},
       {4, style == "Regular" ? font.family : font.family + " " + style},
       {6, postScript}}};
  CBigEndian records;
  CBigEndian strings;
  for (const auto& [id, text] : names) {
    const size_t offset = strings.bytes.size();
    // UTF-16BE; the writer's names are ASCII, anything else shows as "?".
    for (char c : text) strings.U16(static_cast<unsigned char>(c) < 0x80 ? static_cast<uint16_t>(c) : u'?');
    records.U16(3);
    records.U16(1);
    records.U16(0x0409);
    records.U16(id);
    // Length and offset are in bytes, two a character, so "Bold" has length 8; the offset counts
    // from the start of the string storage.
    records.U16(static_cast<uint16_t>(strings.bytes.size() - offset));
    records.U16(static_cast<uint16_t>(offset));
  }
  CBigEndian out;
  out.U16(0);
  out.U16(static_cast<uint16_t>(names.size()));
  // String storage begins after the 6-byte header and four 12-byte records, at 54.
  out.U16(static_cast<uint16_t>(6 + records.bytes.size()));
  out.Bytes(records.bytes);
  out.Bytes(strings.bytes);
  return out.bytes;
}

}  // namespace

std::vector<uint8_t> WriteFont(const FontDesc& font) {
  // A description without glyphs still gets an empty glyph 0, so the tables never describe zero
  // glyphs.
  const size_t glyphCount = std::max<size_t>(font.glyphs.size(), 1);
  const std::map<uint16_t, uint16_t> map = CharacterMap(font);

  // glyf, loca and hmtx together; with them the extremes head, hhea and maxp give.
  CBigEndian glyf;
  CBigEndian loca;
  CBigEndian hmtx;
  SBox all;
  bool any = false;
  uint16_t advanceMax = 0;
  int16_t minLeft = 0, minRight = 0, maxExtent = 0;
  uint16_t maxPoints = 0, maxContours = 0, maxInstructions = static_cast<uint16_t>(font.prep.size());
  for (size_t i = 0; i < glyphCount; ++i) {
    const FontGlyph glyph = i < font.glyphs.size() ? font.glyphs[i] : FontGlyph{};
    // Taken before the glyph's data is appended, so entry i is where glyph i starts.
    loca.U32(static_cast<uint32_t>(glyf.bytes.size()));
    glyf.Bytes(GlyphData(glyph));
    const SBox box = BoxOf(glyph);
    hmtx.U16(glyph.advance);
    hmtx.I16(box.xMin);
    advanceMax = std::max(advanceMax, glyph.advance);
    // Glyphs that draw nothing keep their metrics and count towards the widest advance, but their
    // zero box must not affect the extremes below.
    if (!HasOutline(glyph)) continue;
    all = any ? SBox{std::min(all.xMin, box.xMin), std::min(all.yMin, box.yMin), std::max(all.xMax, box.xMax),
                     std::max(all.yMax, box.yMax)}
              : box;
    any = true;
    minLeft = std::min(minLeft, box.xMin);
    // The space right of the outline: an advance of 500 with xMax 450 leaves 50.
    minRight = std::min<int16_t>(minRight, static_cast<int16_t>(glyph.advance - box.xMax));
    maxExtent = std::max(maxExtent, box.xMax);
    uint16_t points = 0;
    for (const auto& contour : glyph.contours) points = static_cast<uint16_t>(points + contour.size());
    maxPoints = std::max(maxPoints, points);
    maxContours = std::max(maxContours, static_cast<uint16_t>(glyph.contours.size()));
    maxInstructions = std::max(maxInstructions, static_cast<uint16_t>(glyph.instructions.size()));
  }
  // One entry more than there are glyphs; a reader gets a glyph's length by subtracting its entry
  // from the next.
  loca.U32(static_cast<uint32_t>(glyf.bytes.size()));

  CBigEndian head;
  head.U32(0x00010000);
  head.U32(0x00010000);  // font revision
  // Must be zero while the checksums are taken; it sits at byte 8 of the table, where the patch at
  // the end goes.
  head.U32(0);           // checksum adjustment, set last
  head.U32(0x5F0F3CF5);
  head.U16(0x0001);  // baseline at y = 0
  head.U16(font.unitsPerEm);
  for (int i = 0; i < 4; ++i) head.U32(0);  // created, modified
  head.I16(all.xMin);
  head.I16(all.yMin);
  head.I16(all.xMax);
  head.I16(all.yMax);
  head.U16(static_cast<uint16_t>((font.bold ? 0x1 : 0) | (font.italic ? 0x2 : 0)));
  head.U16(8);  // smallest readable size
  head.I16(2);
  // Has to agree with loca, which is written with 32-bit offsets.
  head.I16(1);  // long loca offsets
  head.I16(0);

  CBigEndian hhea;
  hhea.U32(0x00010000);
  hhea.I16(font.ascender);
  hhea.I16(font.descender);
  hhea.I16(font.lineGap);
  hhea.U16(advanceMax);
  hhea.I16(minLeft);
  hhea.I16(minRight);
  hhea.I16(maxExtent);
  hhea.I16(1);                              // caret slope rise
  hhea.I16(0);                              // run
  for (int i = 0; i < 5; ++i) hhea.I16(0);  // caret offset, reserved
  hhea.I16(0);                              // metric data format
  // Each glyph has its own advance in hmtx, so this equals the glyph count.
  hhea.U16(static_cast<uint16_t>(glyphCount));

  CBigEndian maxp;
  maxp.U32(0x00010000);
  maxp.U16(static_cast<uint16_t>(glyphCount));
  maxp.U16(maxPoints);
  maxp.U16(maxContours);
  maxp.U16(0);   // composite points
  maxp.U16(0);   // composite contours
  maxp.U16(2);   // zones
  maxp.U16(0);   // twilight points
  maxp.U16(0);   // storage
  maxp.U16(0);   // function definitions
  maxp.U16(0);   // instruction definitions
  maxp.U16(16);  // stack elements
  maxp.U16(maxInstructions);
  maxp.U16(0);  // component elements
  maxp.U16(0);  // component depth

  CBigEndian post;
  post.U32(0x00030000);
  // Degrees in 16.16 fixed point: -12 is stored as 0xFFF40000.
  post.U32(font.italic ? static_cast<uint32_t>(-12 * 65536) : 0);  // italic angle
  post.I16(-75);
  post.I16(50);
  for (int i = 0; i < 5; ++i) post.U32(0);

  // In the order of their tags, as the table directory lists them.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> tables = {
      {"cmap", CmapTable(map)},  {"glyf", glyf.bytes},           {"head", head.bytes}, {"hhea", hhea.bytes},
      {"hmtx", hmtx.bytes},      {"kern", KernTable(font, map)}, {"loca", loca.bytes}, {"maxp", maxp.bytes},
      {"name", NameTable(font)}, {"post", post.bytes},           {"prep", font.prep}};
  // Drops kern and prep when they have no bytes. glyf stays even when no glyph draws, since loca
  // refers to it.
  std::erase_if(tables, [](const auto& table) { return table.second.empty() && table.first != "glyf"; });

  CBigEndian out;
  const auto [power, exponent] = PowerBelow(tables.size());
  out.U32(0x00010000);
  out.U16(static_cast<uint16_t>(tables.size()));
  // With eleven tables the search fields are 128, 3 and 48.
  out.U16(static_cast<uint16_t>(16 * power));
  out.U16(exponent);
  out.U16(static_cast<uint16_t>(16 * tables.size() - 16 * power));
  // Data starts after the 12-byte header and one 16-byte record a table; eleven tables put it at
  // 188.
  size_t offset = 12 + 16 * tables.size();
  size_t headOffset = 0;
  for (const auto& [tag, data] : tables) {
    for (char c : tag) out.U8(static_cast<uint8_t>(c));
    out.U32(Checksum(data));
    out.U32(static_cast<uint32_t>(offset));
    out.U32(static_cast<uint32_t>(data.size()));
    if (tag == "head") headOffset = offset;
    // The record holds the unpadded length, while the offset moves on by the padded one: 54 bytes
    // take up 56.
    offset += (data.size() + 3) / 4 * 4;
  }
  // Same order and same padding as in the loop above, or the recorded offsets would point at the
  // wrong data.
  for (const auto& [tag, data] : tables) {
    out.Bytes(data);
    out.PadTo4();
  }
  // The sum is taken with the field still zero, so that once the difference is stored the whole
  // file adds up to 0xB1B0AFBA.
  out.PutU32At(headOffset + 8, 0xB1B0AFBAu - Checksum(out.bytes));
  return out.bytes;
}

FontDesc SampleBlockFont(std::string family, bool bold, bool italic) {
  FontDesc font;
  font.family = std::move(family);
  font.bold = bold;
  font.italic = italic;
  // Outer contours run clockwise, holes counter-clockwise.
  font.glyphs = {
      {0, 500, {{{50, 0}, {50, 700}, {450, 700}, {450, 0}}}, {}},
      {U' ', 300, {}, {}},
      {U'A', 600, {{{0, 0}, {300, 700}, {600, 0}}}, {}},
      {U'V', 600, {{{0, 700}, {600, 700}, {300, 0}}}, {}},
      {U'o',
       500,
       {{{50, 0}, {50, 500}, {250, 600, false}, {450, 500}, {450, 0}},
        {{150, 100}, {350, 100}, {350, 400}, {150, 400}}},
       {}},
      // PUSHB[0] 0, POP: a program that runs and changes nothing.
      {U'l', 200, {{{50, 0}, {50, 750}, {150, 750}, {150, 0}}}, {0xB0, 0x00, 0x21}},
  };
  // Both characters of a pair need a glyph above, or KernTable skips the pair.
  font.kerning = {{U'A', U'V', -80}, {U'V', U'A', -80}};
  // Pushes 1 and pops it again, leaving the stack as it was.
  font.prep = {0xB0, 0x01, 0x21};
  return font;
}

}  // namespace qv::tools
