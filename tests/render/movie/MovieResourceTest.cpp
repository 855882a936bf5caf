// The "vid" resource type's reading of outside files.
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/stream/Stream.h"
#include "engine/render/movie/MovieResource.h"
#include "tools/video/VidWriter.h"

namespace qv::test {
namespace {

// Feeds byte images of vid files, sound and damaged, to ReadMovieResource and checks which ones
// load and what the resource then reports. Read wraps the bytes in a memory stream and releases it
// before returning, so the resource is examined after its stream is gone. A refused file gives a
// null resource and a reason in why.
std::unique_ptr<CMovieResource> Read(const std::vector<uint8_t>& bytes, std::string* why) {
  IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
  std::unique_ptr<CMovieResource> resource = ReadMovieResource(*stream, why);
  stream->Release();
  return resource;
}

// Four magic bytes and a little-endian 32-bit version make the 8-byte header; only the low version
// byte is filled, so versions up to 255 fit.
std::vector<uint8_t> Header(uint32_t version) {
  return {'V', 'I', 'D', 'O', static_cast<uint8_t>(version), 0, 0, 0};
}

TEST(MovieResource, FilesAreCheckedBeforeTheyAreKept) {
  const std::vector<uint8_t> movie(40, 7);
  struct Row {
    const char* label;
    std::vector<uint8_t> bytes;
    bool loads;
    bool file;
  };
  std::vector<uint8_t> badMagic = tools::WriteVidMemory(movie);
  badMagic[3] = 'X';
  std::vector<uint8_t> unterminated = tools::WriteVidFile("movies\\intro.mkv");
  // Drops the zero that ends the file name.
  unterminated.pop_back();
  std::vector<uint8_t> shortPayload = Header(5);
  // These 8 payload bytes are one too few; the extra byte added below makes 9, the shortest
  // payload the table accepts.
  shortPayload.insert(shortPayload.end(), {9, 0, 0, 0, 0, 0, 0, 0});
  std::vector<uint8_t> nineBytes = shortPayload;
  nineBytes.push_back(1);
  const Row rows[] = {
      {"memory payload", tools::WriteVidMemory(movie), true, false},
      {"file payload", tools::WriteVidFile("movies\\intro.mkv"), true, true},
      {"a payload of exactly 9 bytes", nineBytes, true, false},
      {"wrong magic", badMagic, false, false},
      {"version 4", tools::WriteVidMemory(movie, 4), false, false},
      {"version 6", tools::WriteVidMemory(movie, 6), false, false},
      {"header only", Header(5), false, false},
      {"payload of 8 bytes", shortPayload, false, false},
      {"truncated header", {'V', 'I', 'D', 'O', 5}, false, false},
      {"name without terminator", unterminated, false, false},
      {"empty name", tools::WriteVidFile(""), false, false},
      {"name going up", tools::WriteVidFile("movies\\..\\..\\secret.mkv"), false, false},
      {"absolute name", tools::WriteVidFile("/etc/passwd"), false, false},
      {"drive name", tools::WriteVidFile("c:\\movies\\intro.mkv"), false, false},
      {"network name", tools::WriteVidFile("\\\\server\\intro.mkv"), false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    std::string why;
    std::unique_ptr<CMovieResource> resource = Read(row.bytes, &why);
    ASSERT_EQ(resource != nullptr, row.loads) << why;
    if (resource == nullptr) {
      EXPECT_FALSE(why.empty());
      continue;
    }
    // The 8 is the header: the nine-byte row is 17 bytes long and must keep 9.
    EXPECT_EQ(resource->payload->size(), row.bytes.size() - 8) << "the whole rest of the file is the payload";
    EXPECT_EQ(resource->IsFile(), row.file);
    if (row.file) EXPECT_STREQ(resource->GetFileName(), "movies\\intro.mkv");
  }
}

TEST(MovieResource, TheMemorySizeIsThePayloadsFirstWord) {
  std::string why;
  // Four different bytes make up the size, so a swapped byte order would give 0x04030201 and fail.
  std::unique_ptr<CMovieResource> resource = Read(tools::WriteVidMemory(std::vector<uint8_t>(20), 5, 0x01020304), &why);
  ASSERT_NE(resource, nullptr) << why;
  EXPECT_EQ(resource->GetMemorySize(), 0x01020304u);
}

}  // namespace
}  // namespace qv::test
