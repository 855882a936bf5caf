// The "fxo" kind: the loader reads the whole stream into one block {u32 length, bytes}; the
// finalisation hands bytes, length and name to the effect creation and frees the block; streams
// that cannot be a file, cannot be read or cannot be held are refused without a crash.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/memory/EngineMemory.h"
#include "engine/core/stream/Stream.h"
#include "engine/core/stream/StreamBase.h"
#include "engine/render/thread/FxoResourceType.h"
#include "engine/render/thread/RenderServiceSteps.h"
#include "engine/render/thread/RenderStandInSteps.h"
#include "engine/resource/core/ResourceType.h"

namespace qv::test {
namespace {

// Records what the effect creation received; answers `effect` (null: refused).
class EffectRecorder final : public CStandInRenderServiceSteps {
 public:
  void* CreateEffect(const uint8_t* bytes, uint32_t length, const char* name) override {
    received.assign(reinterpret_cast<const char*>(bytes), length);
    receivedLength = length;
    receivedName = name != nullptr ? name : "(null)";
    ++creates;
    return effect;
  }
  void DestroyEffect(void* destroyedEffect) override { destroyed.push_back(destroyedEffect); }

  void* effect = nullptr;
  std::string received;
  uint32_t receivedLength = 0;
  std::string receivedName;
  int creates = 0;
  std::vector<void*> destroyed;
};

// A stream of a stated size whose reads fail.
class UnreadableStream final : public CStreamInBase {
 public:
  explicit UnreadableStream(uint64_t size) : size_(size) {}
  void Release() override {}
  int Read(void* buffer, size_t length) override { return FailRead(buffer, length); }
  bool CanSeek() const override { return true; }
  int Seek(uint64_t) override { return 1; }
  uint64_t Tell() override { return 0; }
  uint64_t Size() override { return size_; }

 private:
  uint64_t size_;
};

// Refuses tagged allocations of `limit` bytes or more and remembers the largest request.
class LimitedMemory final : public IMemory {
 public:
  explicit LimitedMemory(size_t limit) : limit_(limit) {}
  void* AllocTagged(size_t size, const MemTag& tag) override {
    if (size > largest) largest = size;
    return size >= limit_ ? nullptr : real_->AllocTagged(size, tag);
  }
  void* Alloc(size_t size) override { return real_->Alloc(size); }
  void* AllocAligned(size_t size, size_t alignment) override { return real_->AllocAligned(size, alignment); }
  void Free(void* block) override { real_->Free(block); }
  void* AllocBlock(int sizeClass, const MemTag& tag) override { return real_->AllocBlock(sizeClass, tag); }
  void FreeBlock(int sizeClass, void* block) override { real_->FreeBlock(sizeClass, block); }
  IMemoryPool* CreatePool(size_t elementSize, size_t elementsPerChunk, int flags) override {
    return real_->CreatePool(elementSize, elementsPerChunk, flags);
  }
  void SetOutOfMemoryHandler(OutOfMemoryHandler, void*) override {}

  size_t largest = 0;

 private:
  size_t limit_;
  IMemory* real_ = MemGetIMemoryFromModule();
};

class FxoResourceTypeTest : public ::testing::Test {
 protected:
  void SetUp() override { SetRenderServiceSteps(&effects); }
  void TearDown() override {
    SetRenderServiceSteps(nullptr);
    type->Release();
  }

  void* LoadBytes(const std::string& bytes) {
    IStreamIn* stream = CreateMemoryStreamIn(bytes.data(), static_cast<uint32_t>(bytes.size()));
    EXPECT_NE(stream, nullptr);
    void* data = type->Load(*stream);
    stream->Release();
    return data;
  }

  EffectRecorder effects;
  CResourceType* type = CreateFxoResourceType();
};

TEST_F(FxoResourceTypeTest, LoadKeepsTheWholeStreamAndCreationGetsBytesLengthAndName) {
  std::string large(70000, '\0');
  for (size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 31 + 7);
  const std::string samples[] = {std::string(), std::string("fx\0o", 4), large};
  int token = 0;
  effects.effect = &token;
  for (const std::string& bytes : samples) {
    SCOPED_TRACE(bytes.size());
    void* data = LoadBytes(bytes);
    ASSERT_NE(data, nullptr);
    // One block: the length as a little-endian u32, the bytes right behind it.
    const auto* block = static_cast<const uint8_t*>(data);
    const uint32_t length = block[0] | block[1] << 8 | block[2] << 16 | static_cast<uint32_t>(block[3]) << 24;
    EXPECT_EQ(length, bytes.size());
    EXPECT_EQ(std::memcmp(block + 4, bytes.data(), bytes.size()), 0);

    EXPECT_EQ(type->Finalize(data, "shaders\\lit.fxo"), &token);
    EXPECT_EQ(effects.receivedLength, bytes.size());
    EXPECT_EQ(effects.received, bytes);
    EXPECT_EQ(effects.receivedName, "shaders\\lit.fxo");
    EXPECT_EQ(type->GetSize(&token), 0u);
    type->Destroy(&token);
  }
  EXPECT_EQ(effects.destroyed, std::vector<void*>(3, &token));
}

TEST_F(FxoResourceTypeTest, RefusedEffectFinalisesAsNullAndNothingIsDestroyedLater) {
  void* data = LoadBytes("effect");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(type->Finalize(data, "a.fxo"), nullptr);  // the block is freed all the same
  EXPECT_EQ(effects.creates, 1);
  type->Destroy(nullptr);
  EXPECT_TRUE(effects.destroyed.empty());
  // Loaded data that is never finalised goes through Discard.
  type->Discard(LoadBytes("unused"));
}

TEST_F(FxoResourceTypeTest, StreamsThatCannotBeHeldOrReadAreRefused) {
  struct Case {
    const char* what;
    uint64_t size;
    size_t memoryLimit;
    bool allocates;  // whether the load should even ask for the block
  };
  const Case cases[] = {
      {"larger than a 32-bit block", 0x1'0000'0000ull, SIZE_MAX, false},
      {"just too large for the header", 0xFFFF'FFFCull, SIZE_MAX, false},
      {"more than memory gives", 4096, 1024, true},
      {"unreadable", 16, SIZE_MAX, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LimitedMemory memory(c.memoryLimit);
    ScopedEngineMemoryOverride useMemory(&memory);
    UnreadableStream stream(c.size);
    EXPECT_EQ(type->Load(stream), nullptr);
    EXPECT_EQ(memory.largest != 0, c.allocates);
  }
}

}  // namespace
}  // namespace qv::test
