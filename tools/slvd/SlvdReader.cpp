#include "tools/slvd/SlvdReader.h"

#include <cstring>

namespace qv::tools::slvd {

namespace {

uint32_t U32At(std::span<const uint8_t> bytes, size_t offset) {
  return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

float F32At(std::span<const uint8_t> bytes, size_t offset) {
  const uint32_t bits = U32At(bytes, offset);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

constexpr size_t kHeader = 20;
constexpr size_t kRecord = 72;

}  // namespace

bool ReadFile(std::span<const uint8_t> bytes, File& out, std::string& error) {
  out = File{};
  if (bytes.size() < kHeader) {
    error = "shorter than the 20-byte header";
    return false;
  }
  if (std::memcmp(bytes.data(), "SLVD", 4) != 0) {
    error = "no \"SLVD\" magic";
    return false;
  }
  out.version = U32At(bytes, 4);
  if (out.version != 1) {
    error = "version " + std::to_string(out.version) + ", not 1";
    return false;
  }
  out.x = U32At(bytes, 8);
  out.y = U32At(bytes, 12);
  out.z = U32At(bytes, 16);
  // A volume has at least one point along each axis. Without this a grid of 0 x 4G x 4G would read
  // as a file of no records whose loops over y and z still run billions of times.
  if (out.x == 0 || out.y == 0 || out.z == 0) {
    error = "grid " + std::to_string(out.x) + " x " + std::to_string(out.y) + " x " + std::to_string(out.z) +
            " has no point along an axis";
    return false;
  }
  // The count fits in 64 bits (three 32-bit factors need up to 96), so check it step by step
  // against what the file can hold.
  const uint64_t available = (bytes.size() - kHeader) / kRecord;
  uint64_t count = out.x;
  bool tooMany = false;
  for (uint32_t factor : {out.y, out.z}) {
    if (factor != 0 && count > available / factor) {
      tooMany = true;
      break;
    }
    count *= factor;
  }
  if (tooMany || count > available) {
    error = "grid " + std::to_string(out.x) + " x " + std::to_string(out.y) + " x " + std::to_string(out.z) +
            " needs more records than the file holds";
    return false;
  }
  if (kHeader + count * kRecord != bytes.size()) {
    error = std::to_string(bytes.size() - kHeader - count * kRecord) + " bytes after the last record";
    return false;
  }
  out.records.resize(static_cast<size_t>(count));
  size_t offset = kHeader;
  for (Record& record : out.records) {
    for (Colour& colour : record.light) {
      colour.r = F32At(bytes, offset);
      colour.g = F32At(bytes, offset + 4);
      colour.b = F32At(bytes, offset + 8);
      offset += 12;
    }
  }
  return true;
}

const char* DirectionName(uint32_t direction) {
  static const char* const kNames[6] = {"-X", "-Y", "-Z", "+X", "+Y", "+Z"};
  return direction < 6 ? kNames[direction] : "?";
}

}  // namespace qv::tools::slvd
