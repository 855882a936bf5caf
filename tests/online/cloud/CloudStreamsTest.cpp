/*
 * Checks the cloud read and write streams against an in-memory provider that keeps its files in a
 * map. The fixture registers that provider globally, so streams opened by name reach the map
 * without being handed it. Read tests fill the map and then open a stream; write tests look at the
 * map after the stream is released, because that is when the bytes arrive. The last test runs with
 * no provider set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/online/cloud/CloudStorage.h"

namespace qv {
namespace {

using Bytes = std::vector<uint8_t>;

class FakeCloud final : public ICloudStorageProvider {
 public:
  // A missing name and an empty file both give 0, so a reader cannot tell them apart by size.
  int64_t GetFileSize(const char* name) override {
    auto it = files.find(name);
    return it == files.end() ? 0 : static_cast<int64_t>(it->second.size());
  }
  int64_t ReadFile(const char* name, void* buffer, uint32_t size) override {
    // GetFileSize still reports the real size in this mode, so the stream meets a file of two
    // bytes whose read delivers none.
    if (failReads) return 0;
    const Bytes& file = files.at(name);
    const size_t count = std::min<size_t>(size, file.size());
    std::memcpy(buffer, file.data(), count);
    return static_cast<int64_t>(count);
  }
  bool WriteFile(const char* name, const void* data, uint32_t size) override {
    ++writes;
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Replaces the whole entry, and a size of 0 still creates one, which is how the unwritten
    // empty.cfg becomes visible.
    files[name] = Bytes(bytes, bytes + size);
    return true;
  }

  std::map<std::string, Bytes> files;
  bool failReads = false;
  int writes = 0;
};

class CloudStreamsTest : public ::testing::Test {
 protected:
  CloudStreamsTest() { SetCloudStorageProvider(&cloud); }
  // Members are destroyed after this body, so the provider is unset while cloud still exists and
  // no later test can reach a dead object.
  ~CloudStreamsTest() override { SetCloudStorageProvider(nullptr); }

  // The whole stream, or nothing when it cannot be opened.
  static std::optional<Bytes> ReadAll(const char* name) {
    StreamInPtr stream(CCloudReadStream::Open(name));
    if (!stream) return std::nullopt;
    Bytes bytes(stream->Size());
    if (stream->Read(bytes.data(), bytes.size()) != 0) return std::nullopt;
    return bytes;
  }

  FakeCloud cloud;
};

TEST_F(CloudStreamsTest, ReadOpensWholeFilesOfAtMostOneMegabyte) {
  // Ten bytes over the limit: the stream is expected to open with the first kCloudFileMaxBytes,
  // not to be refused.
  const Bytes big(kCloudFileMaxBytes + 10, 0x5a);
  cloud.files["small.cfg"] = {1, 2, 3};
  cloud.files["empty.cfg"] = {};
  cloud.files["big.sav"] = big;
  cloud.files["broken.sav"] = {4, 5};
  const struct {
    const char* name;
    bool failReads;
    std::optional<Bytes> expected;
  } cases[] = {
      {"small.cfg", false, Bytes{1, 2, 3}},
      {"missing.cfg", false, std::nullopt},
      {"empty.cfg", false, std::nullopt},
      {"big.sav", false, Bytes(big.begin(), big.begin() + kCloudFileMaxBytes)},
      {"broken.sav", true, std::nullopt},
      {nullptr, false, std::nullopt},
  };
  for (const auto& c : cases) {
    cloud.failReads = c.failReads;
    EXPECT_EQ(ReadAll(c.name), c.expected) << (c.name ? c.name : "(null)");
  }
}

TEST_F(CloudStreamsTest, ReadsPastTheEndFailAndStick) {
  cloud.files["a"] = {7, 8};
  StreamInPtr stream(CCloudReadStream::Open("a"));
  ASSERT_TRUE(stream);
  // Filled with 9 so that the zero checked below proves the failed read cleared the byte: neither
  // the old 9 nor the file's 7 is left.
  uint8_t bytes[3] = {9, 9, 9};
  EXPECT_EQ(stream->Read(bytes, 3), 1);
  EXPECT_EQ(bytes[0], 0);
  EXPECT_TRUE(stream->HasError());
  EXPECT_EQ(stream->Read(bytes, 1), 1);
}

TEST_F(CloudStreamsTest, WritesAreStoredWholeOnRelease) {
  {
    StreamOutPtr out(CCloudWriteStream::Open("settings.cfg"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Write("abcd", 4), 0);
    // A patch written after seeking back does not shorten the file.
    EXPECT_EQ(out->Seek(1), 0);
    EXPECT_EQ(out->Write("X", 1), 0);
    EXPECT_EQ(cloud.writes, 0);
  }
  EXPECT_EQ(cloud.files["settings.cfg"], Bytes({'a', 'X', 'c', 'd'}));

  CCloudWriteStream::Open("empty.cfg")->Release();
  ASSERT_EQ(cloud.files.count("empty.cfg"), 1u);
  EXPECT_TRUE(cloud.files["empty.cfg"].empty());
}

// Stream buffers are reused: bytes skipped by seeking past the end must not carry what an
// earlier stream wrote there into another file.
TEST_F(CloudStreamsTest, ASeekPastTheEndLeavesZeros) {
  const Bytes secret(64, 'S');
  // The temporary owner ends with this statement, so the stream is released before the next one
  // opens and its buffer can be reused.
  StreamOutPtr(CCloudWriteStream::Open("secret"))->Write(secret.data(), secret.size());
  {
    StreamOutPtr out(CCloudWriteStream::Open("sparse"));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->Write("ab", 2), 0);
    EXPECT_EQ(out->Seek(6), 0);
    EXPECT_EQ(out->Write("c", 1), 0);
  }
  EXPECT_EQ(cloud.files["sparse"], Bytes({'a', 'b', 0, 0, 0, 0, 'c'}));
}

TEST_F(CloudStreamsTest, AnOverflowingStreamStoresNothing) {
  cloud.files["save"] = {1};
  IStreamOut* out = CCloudWriteStream::Open("save");
  ASSERT_NE(out, nullptr);
  // One byte below the limit, so the first write fits and two more would end at kCloudFileMaxBytes
  // + 1.
  const Bytes chunk(kCloudFileMaxBytes - 1, 2);
  EXPECT_EQ(out->Write(chunk.data(), chunk.size()), 0);
  EXPECT_EQ(out->Write("xy", 2), 1);
  EXPECT_TRUE(out->HasError());
  out->Release();
  EXPECT_EQ(cloud.files["save"], Bytes({1}));
  EXPECT_EQ(cloud.writes, 0);
}

TEST_F(CloudStreamsTest, StreamsOpenAtOnceKeepTheirOwnBuffers) {
  std::vector<StreamOutPtr> outs;
  for (int i = 0; i < 4; ++i) {
    // The name string dies with this statement although storing happens at release, so the stream
    // cannot rely on the caller's pointer.
    outs.emplace_back(CCloudWriteStream::Open(("f" + std::to_string(i)).c_str()));
    ASSERT_TRUE(outs.back());
  }
  for (int i = 0; i < 4; ++i) {
    const uint8_t value = static_cast<uint8_t>(i);
    outs[i]->Write(&value, 1);
  }
  outs.clear();
  for (int i = 0; i < 4; ++i) EXPECT_EQ(cloud.files["f" + std::to_string(i)], Bytes({static_cast<uint8_t>(i)}));
}

TEST(CloudStreamsWithoutProvider, OpenAnswersNull) {
  SetCloudStorageProvider(nullptr);
  EXPECT_EQ(CCloudReadStream::Open("settings.cfg"), nullptr);
  EXPECT_EQ(CCloudWriteStream::Open("settings.cfg"), nullptr);
}

}  // namespace
}  // namespace qv
