/*
 * Makes the input for the decompressor tests and reads streams back. Content comes from seeded
 * generators, so a failing case can be repeated with the same bytes. The builder turns content
 * into chunks, each with two lengths, a payload and padding, and the file class writes the result
 * between unrelated bytes. Handles opened on that file stand at the member's first byte, ready for
 * a stream.
 */
#include "tests/resource/decompress/support/MemberBytes.h"

#include <libdeflate.h>

#include <algorithm>
#include <fstream>
#include <random>

namespace qv::test {
namespace {

// The constructor writes this many bytes ahead of the member and Open() seeks past them, so both
// must use the same value.
constexpr size_t kBytesBefore = 1234;
// More than a full chunk with its header, so a reader that runs past the member meets plausible
// bytes instead of the end of the file.
constexpr size_t kBytesAfter = 70000;

// Lowest byte first: 65537 becomes 01 00 01 00.
void AppendU32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
}

}  // namespace

std::vector<uint8_t> CompressibleBytes(size_t size, uint32_t seed) {
  static const char* const kWords[] = {"arena ", "team ",   "rocket ", "shield ", "spawn ",
                                       "flag ",  "health ", "armour ", "\n",      "score "};
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes;
  bytes.reserve(size + 8);
  while (bytes.size() < size) {
    const char* word = kWords[random() % std::size(kWords)];
    bytes.insert(bytes.end(), word, word + std::char_traits<char>::length(word));
    if (random() % 7 == 0) bytes.push_back(static_cast<uint8_t>('0' + random() % 10));
  }
  // The last word may overshoot by up to seven bytes, which the reserve above allows for; the cut
  // gives the exact size.
  bytes.resize(size);
  return bytes;
}

std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(random());
  return bytes;
}

std::vector<uint8_t> Deflate(std::span<const uint8_t> data) {
  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  // The bound is the worst case for this size, so the output always fits; the resize then drops
  // the unused end.
  std::vector<uint8_t> out(libdeflate_zlib_compress_bound(compressor, data.size()));
  out.resize(libdeflate_zlib_compress(compressor, data.data(), data.size(), out.data(), out.size()));
  libdeflate_free_compressor(compressor);
  return out;
}

MemberBuilder& MemberBuilder::Stored(std::span<const uint8_t> data) {
  return Raw(static_cast<uint32_t>(data.size()), static_cast<uint32_t>(data.size()), data);
}

MemberBuilder& MemberBuilder::Compressed(std::span<const uint8_t> data) {
  const std::vector<uint8_t> packed = Deflate(data);
  return Raw(static_cast<uint32_t>(packed.size()), static_cast<uint32_t>(data.size()), packed);
}

// Never compares the lengths with the payload, which is what lets tests build broken chunks.
MemberBuilder& MemberBuilder::Raw(uint32_t packed, uint32_t unpacked, std::span<const uint8_t> payload) {
  AppendU32(bytes_, packed);
  AppendU32(bytes_, unpacked);
  bytes_.insert(bytes_.end(), payload.begin(), payload.end());
  while (bytes_.size() % 4 != 0) bytes_.push_back(0);
  return *this;
}

MemberFile::MemberFile(const std::vector<uint8_t>& member, size_t fileBytes) {
  path_ = folder_.Native("member.bin");
  std::ofstream out(path_, std::ios::binary);
  const std::vector<uint8_t> before = NoiseBytes(kBytesBefore, 1);
  out.write(reinterpret_cast<const char*>(before.data()), static_cast<std::streamsize>(before.size()));
  const size_t kept = std::min(fileBytes, member.size());
  out.write(reinterpret_cast<const char*>(member.data()), static_cast<std::streamsize>(kept));
  // A cut member gets nothing after it, so the file really ends inside it.
  if (kept == member.size()) {
    const std::vector<uint8_t> after = NoiseBytes(kBytesAfter, 2);
    out.write(reinterpret_cast<const char*>(after.data()), static_cast<std::streamsize>(after.size()));
  }
}

CArchiveFile* MemberFile::Open() const {
  auto file = std::make_unique<CArchiveFile>();
  // On failure the unique_ptr closes over the handle's lifetime and deletes it; on success the
  // caller owns it.
  if (!file->Open(path_.c_str()) || !file->Seek(kBytesBefore)) return nullptr;
  return file.release();
}

// Frees the handles it was given, so streams using this owner must be released first.
RecordingOwner::~RecordingOwner() {
  for (CArchiveFile* file : returned_) delete file;
}

void RecordingOwner::ReturnFile(CArchiveFile* file) { returned_.push_back(file); }

// `pieces` must not be empty. With pieces 100 and 250, a stream of 300 bytes is read as 100, then
// 200.
bool ReadAll(IStreamIn& stream, std::span<const size_t> pieces, std::vector<uint8_t>& out) {
  out.clear();
  const uint64_t size = stream.Size();
  for (size_t i = 0; out.size() < size; ++i) {
    const size_t piece = std::min<uint64_t>(pieces[i % pieces.size()], size - out.size());
    const size_t at = out.size();
    out.resize(at + piece);
    if (stream.Read(out.data() + at, piece) != 0) {
      // Drops the failed piece, leaving only bytes from successful reads.
      out.resize(at);
      return false;
    }
  }
  return true;
}

}  // namespace qv::test
