// Texture animations: the "KVTA" reader's refusals, the frame at a time, and the whole path from a
// file through the resource manager to the frame's device texture.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/render/texture/TextureAnimation.h"
#include "engine/render/texture/TextureAnimationType.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceType.h"
#include "tests/resource/core/ResourceTestSupport.h"
#include "tools/txanm/TextureAnimationWriter.h"

namespace qv::test {
namespace {

// A file built field by field, so each case can break exactly one thing.
struct KvtaBytes {
  std::vector<uint8_t> bytes;
  KvtaBytes& U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
  }
  KvtaBytes& Text(const char* text, size_t length) {
    bytes.insert(bytes.end(), text, text + length);
    return *this;
  }
};

// magic, version, rate, S, N, block, offsets.
std::vector<uint8_t> Kvta(uint32_t magic, uint32_t version, uint32_t rate, uint32_t blockSize, uint32_t frames,
                          const char* block, size_t blockLength, std::vector<uint32_t> offsets) {
  KvtaBytes b;
  b.U32(magic).U32(version).U32(rate).U32(blockSize).U32(frames).Text(block, blockLength);
  for (uint32_t offset : offsets) b.U32(offset);
  return b.bytes;
}

constexpr uint32_t kKvta = 0x4154564B;  // "KVTA" as a little-endian word

bool ReadFrom(const std::vector<uint8_t>& bytes, CTextureAnimation& animation, std::string* why = nullptr) {
  static const uint8_t kNothing = 0;
  IStreamIn* stream = CreateMemoryStreamIn(bytes.empty() ? &kNothing : bytes.data(), static_cast<uint32_t>(bytes.size()));
  const bool read = animation.Read(*stream, why);
  stream->Release();
  return read;
}

std::vector<std::string> FrameNames(const CTextureAnimation& animation) {
  std::vector<std::string> names;
  for (uint32_t i = 0; i < animation.GetFrameCount(); ++i) names.emplace_back(animation.GetFrame(i)->GetName());
  return names;
}

class TextureAnimationReadTest : public testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(CountResourceHandles(), 0u) << "a frame handle was kept"; }
};

TEST_F(TextureAnimationReadTest, ReadsFramesInTheirOrderSharingRepeatedNames) {
  // "b" then "a" then "b" again: offsets 0, 7, 0 into "b.tex\0" "a.tex\0".
  static const char kBlock[] = "b.tex\0a.tex";
  {
    CTextureAnimation animation;
    ASSERT_TRUE(ReadFrom(Kvta(kKvta, 1, 10, sizeof kBlock, 3, kBlock, sizeof kBlock, {0, 6, 0}), animation));
    EXPECT_EQ(animation.GetFrameRate(), 10u);
    EXPECT_EQ(FrameNames(animation), (std::vector<std::string>{"b.tex", "a.tex", "b.tex"}));
    EXPECT_EQ(animation.GetFrame(0), animation.GetFrame(2)) << "one handle per name";
    EXPECT_EQ(animation.GetFrame(3), nullptr);
    EXPECT_EQ(animation.GetResourceSize(), 4u * 3 + 16);
    // Each frame slot holds one reference: two slots of "b.tex", one of "a.tex".
    EXPECT_EQ(animation.GetFrame(0)->GetRefCount(), 2);
    EXPECT_EQ(animation.GetFrame(1)->GetRefCount(), 1);
    animation.Unload();
    EXPECT_EQ(animation.GetFrameRate(), 1u);
    EXPECT_EQ(animation.GetFrameCount(), 0u);
    EXPECT_EQ(CountResourceHandles(), 0u);
  }
}

TEST_F(TextureAnimationReadTest, RefusesDamagedFilesAndStaysEmpty) {
  static const char kBlock[] = "a.tex";  // 6 bytes with its zero
  const uint32_t s = sizeof kBlock;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> truncatedOffsets = Kvta(kKvta, 1, 10, s, 2, kBlock, s, {0, 0});
  truncatedOffsets.pop_back();
  const Case cases[] = {
      {"empty", {}},
      {"header cut", Kvta(kKvta, 1, 10, s, 1, kBlock, 0, {})},
      {"bad magic", Kvta(0x41545648, 1, 10, s, 1, kBlock, s, {0})},
      {"version 0", Kvta(kKvta, 0, 10, s, 1, kBlock, s, {0})},
      {"version 2", Kvta(kKvta, 2, 10, s, 1, kBlock, s, {0})},
      {"offset at S", Kvta(kKvta, 1, 10, s, 1, kBlock, s, {s})},
      {"offset far past S", Kvta(kKvta, 1, 10, s, 1, kBlock, s, {0xFFFFFFF0u})},
      {"no terminator in the block", Kvta(kKvta, 1, 10, 5, 1, "a.tex", 5, {0})},
      // The offset table right after the block starts with zero bytes: a reader that looked past S
      // for the terminator would find one there.
      {"terminator only past the block", Kvta(kKvta, 1, 10, 3, 1, "a.t", 3, {0})},
      {"empty name", Kvta(kKvta, 1, 10, 1, 1, "", 1, {0})},
      {"a frame that is an animation", Kvta(kKvta, 1, 10, 8, 1, "a.txanm", 8, {0})},
      {"a frame of another type", Kvta(kKvta, 1, 10, 6, 1, "a.mat", 6, {0})},
      {"a frame without an extension", Kvta(kKvta, 1, 10, 4, 1, "tex", 4, {0})},
      {"S beyond the stream", Kvta(kKvta, 1, 10, 0xFFFFFFFFu, 1, kBlock, s, {0})},
      {"N beyond the stream", Kvta(kKvta, 1, 10, s, 0x40000000u, kBlock, s, {0})},
      {"frame table cut", truncatedOffsets},
  };
  for (const Case& c : cases) {
    CTextureAnimation animation;
    std::string why;
    EXPECT_FALSE(ReadFrom(c.bytes, animation, &why)) << c.what;
    EXPECT_FALSE(why.empty()) << c.what;
    EXPECT_EQ(animation.GetFrameCount(), 0u) << c.what;
    EXPECT_EQ(animation.GetFrameRate(), 1u) << c.what;
    EXPECT_EQ(CountResourceHandles(), 0u) << c.what << ": a refused file kept handles";
  }
}

TEST_F(TextureAnimationReadTest, NoFramesReadsButShowsNothing) {
  CTextureAnimation animation;
  ASSERT_TRUE(ReadFrom(Kvta(kKvta, 1, 10, 0, 0, "", 0, {}), animation));
  uint32_t index = 77;
  EXPECT_FALSE(animation.GetFrameIndexAtTime(250, &index));
  EXPECT_EQ(animation.GetFrameAtTime(250), nullptr);
  EXPECT_EQ(animation.GetFrameTexture(250), nullptr);
}

TEST_F(TextureAnimationReadTest, FrameAtTimeWrapsInUnsigned32Bits) {
  struct Case {
    uint32_t rate;
    uint32_t frames;
    uint32_t ms;
    uint32_t expected;
  };
  // Expected values worked out by hand: (uint32(ms * rate) / 1000) % frames.
  const Case cases[] = {
      {10, 4, 0, 0},
      {10, 4, 99, 0},
      {10, 4, 100, 1},
      {10, 4, 250, 2},
      {10, 4, 399, 3},
      {10, 4, 400, 0},
      {0, 4, 123456, 0},
      // 429496730 x 10 = 4294967300 = 2^32 + 4: wraps to 4 -> 4 / 1000 = 0.
      {10, 4, 429496730u, 0},
      // Without the wrap this would be frame (429496729 x 10 / 1000) % 4 = 4294967 % 4 = 3;
      // 429496729 x 10 = 4294967290 still fits.
      {10, 4, 429496729u, 3},
      // 0xFFFFFFFF x 3 = 3 x 2^32 - 3 wraps to 2^32 - 3 = 4294967293 -> 4294967 % 5 = 2.
      {3, 5, 0xFFFFFFFFu, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < c.frames; ++i) names.push_back("frame" + std::to_string(i) + ".tex");
    CTextureAnimation animation;
    ASSERT_TRUE(ReadFrom(tools::WriteTextureAnimation(c.rate, names), animation));
    uint32_t index = 99;
    ASSERT_TRUE(animation.GetFrameIndexAtTime(c.ms, &index));
    EXPECT_EQ(index, c.expected) << c.rate << " fps, " << c.frames << " frames, " << c.ms << " ms";
    EXPECT_EQ(animation.GetFrameAtTime(c.ms), animation.GetFrame(c.expected));
  }
}

// ---- Through the resource manager ----

// What a loaded "tex" stands for here: a device texture token.
struct FakeLoadedTexture final : ILoadedTexture {
  explicit FakeLoadedTexture(IDeviceTexture* t) : texture(t) {}
  IDeviceTexture* GetDeviceTexture() const override { return texture; }
  IDeviceTexture* texture;
};

class FakeTexType final : public CResourceType {
 public:
  char tokens[4] = {};
  void* Load(IStreamIn& stream) override {
    char digit = 0;
    if (stream.Read(&digit, 1) != 0 || digit < '0' || digit > '3') return nullptr;
    auto* texture = new FakeLoadedTexture(reinterpret_cast<IDeviceTexture*>(&tokens[digit - '0']));
    return static_cast<ILoadedTexture*>(texture);
  }
  void* Finalize(void* data, const char*) override { return data; }
  void Discard(void* data) override { Destroy(data); }
  void Destroy(void* data) override {
    delete static_cast<FakeLoadedTexture*>(static_cast<ILoadedTexture*>(data));
  }
  uint32_t GetSize(void*) override { return 1; }
};

class TextureAnimationResourceTest : public ResourceCoreTest {
 protected:
  void SetUp() override {
    ResourceCoreTest::SetUp();
    tex = new FakeTexType;
    ASSERT_TRUE(GetResourceTypeRegistry().Add("tex", tex, kFinalizeQueueRender));
    CResourceType* animations = CreateTextureAnimationResourceType();
    ASSERT_TRUE(GetResourceTypeRegistry().Add("txanm", animations, kFinalizeQueueRender));
    animations->Release();
  }
  void TearDown() override {
    ResourceCoreTest::TearDown();
    GetResourceTypeRegistry().Remove("txanm");
    GetResourceTypeRegistry().Remove("tex");
    tex->Release();
  }
  void WriteBytes(const char* name, const std::vector<uint8_t>& bytes) {
    folder.WriteFile(name, std::string(bytes.begin(), bytes.end()));
  }
  FakeTexType* tex = nullptr;
};

TEST_F(TextureAnimationResourceTest, DrawsTheFrameOfTheTimeOnceItsTextureLoaded) {
  for (int i = 0; i < 4; ++i) folder.WriteFile(("f" + std::to_string(i) + ".tex").c_str(), std::to_string(i));
  WriteBytes("spin.txanm", tools::WriteTextureAnimation(10, {"f0.tex", "f1.tex", "f2.tex", "f3.tex"}));
  ResourceHandle* handle = Lock("spin.txanm");
  Serve();
  Finalise(-1.0, kFinalizeQueueRender);
  ASSERT_EQ(handle->GetFlags(), ResourceHandle::kLoaded);
  auto* animation = static_cast<ILoadedTextureAnimation*>(handle->PeekData());
  ASSERT_NE(animation, nullptr);
  EXPECT_EQ(handle->GetDataSize(), 4u * 4 + 16);

  // Frame 2 at 250 ms: nothing loaded yet, so the first draw asks for the frame's texture.
  GetResourceMgr().SetAcceptRequests(true);
  EXPECT_EQ(animation->GetFrameTexture(250), nullptr);
  Serve();
  Finalise(-1.0, kFinalizeQueueRender);
  EXPECT_EQ(animation->GetFrameTexture(250), reinterpret_cast<IDeviceTexture*>(&tex->tokens[2]));
  EXPECT_EQ(animation->GetFrameTexture(0), nullptr) << "frame 0 was never asked for";
  GetResourceMgr().UnlockQueued();
}

// A frame's name decides the type its handle loads as; a draw reads a frame's data as a texture,
// so a frame that names an animation (this one or another) or any other type must not load: its
// data would be read as what it is not.
TEST_F(TextureAnimationResourceTest, AFrameThatIsNoTextureFileRefusesTheAnimation) {
  folder.WriteFile("f0.tex", "0");
  WriteBytes("inner.txanm", tools::WriteTextureAnimation(10, {"f0.tex"}));
  WriteBytes("outer.txanm", tools::WriteTextureAnimation(10, {"inner.txanm"}));
  ResourceHandle* inner = Lock("inner.txanm");
  ResourceHandle* outer = Lock("outer.txanm");
  Serve();
  Finalise(-1.0, kFinalizeQueueRender);
  ASSERT_EQ(inner->GetFlags(), ResourceHandle::kLoaded);
  EXPECT_EQ(outer->GetFlags(), ResourceHandle::kLoaded | ResourceHandle::kFailed);
  if (auto* animation = static_cast<ILoadedTextureAnimation*>(outer->PeekData())) {
    // Reached only while the fault lives: the frame's data is an animation, read as a texture.
    EXPECT_EQ(animation->GetFrameTexture(0), nullptr);
  }
}

TEST_F(TextureAnimationResourceTest, ADamagedFileFailsToLoad) {
  WriteBytes("bad.txanm", Kvta(kKvta, 1, 10, 5, 1, "a.tex", 5, {0}));
  ResourceHandle* handle = Lock("bad.txanm");
  Serve();
  Finalise(-1.0, kFinalizeQueueRender);
  EXPECT_EQ(handle->GetFlags(), ResourceHandle::kLoaded | ResourceHandle::kFailed);
  EXPECT_EQ(handle->PeekData(), nullptr);
}

}  // namespace
}  // namespace qv::test
