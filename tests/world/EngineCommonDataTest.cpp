// The side-neutral data slots of the engine interfaces: console records, streams and block chains.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/blockchain/BlockChain.h"
#include "engine/core/console/ConsoleState.h"
#include "engine/core/memory/EngineMemory.h"
#include "engine/world/common/CommonOps.h"
#include "engine/world/common/SideDataOps.h"

namespace qv {
namespace {

// This is 65524 bytes. The tests work around that edge: 500 more needs a second block, and a
// stored length 1 above it must be refused.
constexpr uint32_t kGameChainData = 65536 - 12;  // data bytes of a class-4 block

// Counts the block-chain blocks the code under test takes and gives back.
class CountingMemory final : public IMemory {
 public:
  // Ordinary allocations are passed straight on and not counted, so buffers and stream objects do
  // not disturb the block balance.
  void* AllocTagged(size_t size, const MemTag& tag) override { return real_->AllocTagged(size, tag); }
  void* Alloc(size_t size) override { return real_->Alloc(size); }
  void* AllocAligned(size_t size, size_t alignment) override { return real_->AllocAligned(size, alignment); }
  void Free(void* block) override { real_->Free(block); }
  void* AllocBlock(int sizeClass, const MemTag& tag) override {
    // Goes up here and down in FreeBlock, so a test that ends at 0 has given back as many blocks
    // as it took.
    ++outstanding;
    lastTagLine = tag.line;
    return real_->AllocBlock(sizeClass, tag);
  }
  void FreeBlock(int sizeClass, void* block) override {
    --outstanding;
    real_->FreeBlock(sizeClass, block);
  }
  IMemoryPool* CreatePool(size_t elementSize, size_t elementsPerChunk, int flags) override {
    return real_->CreatePool(elementSize, elementsPerChunk, flags);
  }
  // The handler is dropped, not forwarded, so code under test cannot change the one on the real
  // allocator.
  void SetOutOfMemoryHandler(OutOfMemoryHandler, void*) override {}

  int outstanding = 0;
  int lastTagLine = -1;

 private:
  // Fetched when the object is constructed, which in these tests is before the override that puts
  // this object in place.
  IMemory* real_ = MemGetIMemoryFromModule();
};

// Answers an empty string when the file cannot be opened, so a missing file shows up as a content
// mismatch.
std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The first term repeats every 256 bytes, and the second changes every 512 so that distant
// stretches differ. Byte 0 is 0, while byte 512 is 0 ^ 1 = 1. Swapped or repeated blocks therefore
// do not compare equal.
std::vector<uint8_t> Pattern(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7) ^ (i >> 9));
  return bytes;
}

// A new game chain holding `bytes`, written through the slot's output stream.
BlockChainBlock* WriteGameChain(const std::vector<uint8_t>& bytes) {
  // The slot starts null, which makes the stream function start a new chain and store it there.
  // The caller owns the chain and frees it with common::FreeBlockChain.
  BlockChainBlock* chain = nullptr;
  IStreamOut* out = nullptr;
  EXPECT_EQ(common::CreateBlockChainOutStream(&chain, &out, 0), 0);
  if (out == nullptr) return chain;
  EXPECT_EQ(out->Write(bytes.data(), bytes.size()), 0);
  out->Release();
  return chain;
}

// Reading leaves the chain intact and still owned by the caller, so the same chain can be read
// again. The size comes from the caller, and an empty vector is returned if no stream could be
// made.
std::vector<uint8_t> ReadGameChain(BlockChainBlock* chain, size_t size) {
  std::vector<uint8_t> bytes(size);
  IStreamIn* in = nullptr;
  EXPECT_EQ(common::CreateBlockChainInStream(chain, &in, 0), 0);
  if (in == nullptr) return {};
  EXPECT_EQ(in->Read(bytes.data(), size), 0);
  in->Release();
  return bytes;
}

// Writes the low byte first whatever the host's byte order: 0x1234 becomes 34 12 00 00.
void AppendU32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The compressed form of one entry holding `data` (a zlib stream of its bytes).
void AppendEntry(std::vector<uint8_t>& out, const std::vector<uint8_t>& data) {
  // Data that does not compress grows slightly in zlib form, so the buffer gets 1024 bytes of
  // headroom. The entry is the packed length in four bytes followed by that many bytes, and a
  // length of 0 closes a chain.
  std::vector<uint8_t> packed(data.size() + 1024);
  uint32_t size = 0;
  ASSERT_EQ(common::CompressData(data.data(), static_cast<uint32_t>(data.size()), packed.data(),
                                 static_cast<uint32_t>(packed.size()), &size),
            0);
  AppendU32(out, size);
  out.insert(out.end(), packed.begin(), packed.begin() + size);
}

TEST(EngineCommonConsole, OnlyTheExactTextTrueReadsTrue) {
  CConsoleState state;
  struct Case {
    const char* text;
    bool expected;
  };
  const Case cases[] = {{"True", true}, {"true", false}, {"True ", false}, {"TRUE", false},
                        {"1", false},   {"", false},     {" True", false}, {"False", false}};
  for (const Case& c : cases) {
    // The same record is reused for every text. Going from "True" to "true" through the state
    // alone would leave "True" in place, and the second case would wrongly read true.
    CConsoleValue* value = state.SetValueString("Flag", c.text);
    value->SetString(c.text);  // the state skips texts equal ignoring case
    EXPECT_EQ(common::GetConsoleVarBool(value), c.expected) << '"' << c.text << '"';
  }
  // A null value is accepted by all three getters. The string getter answers an empty string and
  // not null, so its result can be used without a check.
  EXPECT_FALSE(common::GetConsoleVarBool(nullptr));
  EXPECT_EQ(common::GetConsoleVarFloat(nullptr), 0.0f);
  EXPECT_STREQ(common::GetConsoleVarString(nullptr), "");

  CConsoleValue* number = state.SetValueString("Number", "2.5");
  EXPECT_EQ(common::GetConsoleVarFloat(number), 2.5f);
  EXPECT_STREQ(common::GetConsoleVarString(number), "2.5");
}

TEST(EngineCommonStreams, NullArgumentsAnswer60) {
  IStreamOut* out = nullptr;
  IStreamIn* in = nullptr;
  BlockChainBlock* chain = nullptr;
  const uint8_t byte = 1;
  struct Case {
    const char* what;
    int32_t result;
  };
  // The calls run while this table is being built, so the results are complete before the loop
  // looks at them. The case with a null out passes an address that is not a real block, which is
  // harmless only as long as the arguments are checked before the block is read.
  const Case cases[] = {
      {"file: null path", common::OpenFileOutStream(nullptr, kFileOutCreate, &out)},
      {"file: null out", common::OpenFileOutStream("x.bin", kFileOutCreate, nullptr)},
      {"file: unknown mode", common::OpenFileOutStream("x.bin", 2, &out)},
      {"memory: null data with a size", common::CreateMemoryStreamIn(nullptr, 4, &in)},
      {"memory: null out", common::CreateMemoryStreamIn(&byte, 1, nullptr)},
      {"chain out: null slot", common::CreateBlockChainOutStream(nullptr, &out, 0)},
      {"chain out: null out", common::CreateBlockChainOutStream(&chain, nullptr, 0)},
      {"chain in: null block", common::CreateBlockChainInStream(nullptr, &in, 0)},
      {"chain in: null out",
       common::CreateBlockChainInStream(reinterpret_cast<BlockChainBlock*>(&chain), nullptr, 0)},
      {"free: null", common::FreeBlockChain(nullptr)},
      {"compress: null chain", common::CompressBlockChain(nullptr, &chain)},
      {"decompress: null stream", common::DecompressBlockChain(nullptr, &chain)},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, 60) << c.what;
  // A refused call must leave the outputs as they were, and here they all started null.
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(in, nullptr);
  EXPECT_EQ(chain, nullptr);
}

TEST(EngineCommonStreams, FailuresAnswer1AndTouchNothing) {
  // Starts as a non-null junk value, so the null check below proves that a failed open clears the
  // output.
  IStreamOut* out = reinterpret_cast<IStreamOut*>(1);
  EXPECT_EQ(common::OpenFileOutStream("/nonexistent-folder-qv/x.bin", kFileOutCreate, &out), 1);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(common::OpenFileOutStream("", kFileOutAppend, &out), 1);

  // A chain of another size class is neither read nor freed into the game's pool.
  BlockChainBlock* small = AllocBlockChainBlock(0, nullptr);
  ASSERT_NE(small, nullptr);
  IStreamIn* in = nullptr;
  // The block is of size class 0 while the game's chains use class 4, so each of the game's calls
  // must refuse it with 1.
  EXPECT_EQ(common::CreateBlockChainInStream(small, &in, 0), 1);
  EXPECT_EQ(in, nullptr);
  EXPECT_EQ(common::FreeBlockChain(small), 1);
  BlockChainBlock* packed = nullptr;
  EXPECT_EQ(common::CompressBlockChain(small, &packed), 1);
  EXPECT_EQ(packed, nullptr);
  // Freed through the engine's own function with its true class. That this succeeds also shows the
  // refused calls left the block alone.
  EXPECT_EQ(FreeBlockChain(0, small), 0);
}

TEST(EngineCommonStreams, MemoryAndFileStreamsCarryTheBytes) {
  const std::vector<uint8_t> bytes = Pattern(100);
  IStreamIn* in = nullptr;
  ASSERT_EQ(common::CreateMemoryStreamIn(bytes.data(), 100, &in), 0);
  std::vector<uint8_t> back(100);
  EXPECT_EQ(in->Read(back.data(), 100), 0);
  EXPECT_EQ(back, bytes);
  in->Release();

  // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char folder[] = "/tmp/qv-common-data-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/out.bin";
  IStreamOut* out = nullptr;
  ASSERT_EQ(common::OpenFileOutStream(path.c_str(), kFileOutCreate, &out), 0);
  EXPECT_EQ(out->Write("abc", 3), 0);
  out->Release();
  ASSERT_EQ(common::OpenFileOutStream(path.c_str(), kFileOutAppend, &out), 0);
  EXPECT_EQ(out->Write("de", 2), 0);
  out->Release();
  // Opening for append and closing without a write must not shorten the file, so "abcde" is still
  // expected afterwards.
  ASSERT_EQ(common::OpenFileOutStream(path.c_str(), kFileOutAppend, &out), 0);
  out->Release();
  EXPECT_EQ(ReadFile(path), "abcde");
  // A new whole file replaces the old one.
  ASSERT_EQ(common::OpenFileOutStream(path.c_str(), kFileOutCreate, &out), 0);
  EXPECT_EQ(out->Write("z", 1), 0);
  out->Release();
  EXPECT_EQ(ReadFile(path), "z");
  // The file goes first because rmdir removes only an empty folder.
  std::remove(path.c_str());
  rmdir(folder);
}

TEST(EngineCommonStreams, ChainsRoundTripThroughStreamsAndCompression) {
  CountingMemory memory;
  {
    // The inner scope ends the override before the balance is checked, and every chain made inside
    // is also freed inside, through the same allocator.
    ScopedEngineMemoryOverride use(&memory);
    const std::vector<uint8_t> bytes = Pattern(kGameChainData + 500);  // two blocks
    BlockChainBlock* chain = WriteGameChain(bytes);
    ASSERT_NE(chain, nullptr);
    EXPECT_EQ(ReadGameChain(chain, bytes.size()), bytes);

    // Writing again through a slot that holds the chain overwrites it from its first block.
    BlockChainBlock* slot = chain;
    IStreamOut* out = nullptr;
    ASSERT_EQ(common::CreateBlockChainOutStream(&slot, &out, 0x51), 0);
    EXPECT_EQ(slot, chain);
    EXPECT_EQ(out->Write("xyz", 3), 0);
    out->Release();
    std::vector<uint8_t> expected = bytes;
    // Three bytes are replaced and the rest stays, including the second block: writing through an
    // existing chain does not cut it to the new length.
    std::memcpy(expected.data(), "xyz", 3);
    EXPECT_EQ(ReadGameChain(chain, bytes.size()), expected);

    BlockChainBlock* packed = nullptr;
    ASSERT_EQ(common::CompressBlockChain(chain, &packed), 0);
    ASSERT_NE(packed, nullptr);
    IStreamIn* in = nullptr;
    ASSERT_EQ(common::CreateBlockChainInStream(packed, &in, 0), 0);
    BlockChainBlock* unpacked = nullptr;
    // Decompression takes a stream and not a chain, so the packed chain is first opened for
    // reading. An entry has to inflate to a whole data area, so the result may be longer than the
    // 66024 bytes compared here.
    ASSERT_EQ(common::DecompressBlockChain(in, &unpacked), 0);
    in->Release();
    EXPECT_EQ(ReadGameChain(unpacked, expected.size()), expected);

    // Compressing and decompressing leave their source alone, so there are three separate chains
    // to free.
    EXPECT_EQ(common::FreeBlockChain(chain), 0);
    EXPECT_EQ(common::FreeBlockChain(packed), 0);
    EXPECT_EQ(common::FreeBlockChain(unpacked), 0);
  }
  EXPECT_EQ(memory.outstanding, 0);
}

TEST(EngineCommonStreams, TheGamesTagReachesTheAllocator) {
  CountingMemory memory;
  ScopedEngineMemoryOverride use(&memory);
  BlockChainBlock* chain = nullptr;
  IStreamOut* out = nullptr;
  ASSERT_EQ(common::CreateBlockChainOutStream(&chain, &out, 0x1234), 0);
  // The value started at -1, and no data has been written yet, so the tag must have come with the
  // block taken when the stream was created.
  EXPECT_EQ(memory.lastTagLine, 0x1234);
  out->Release();
  EXPECT_EQ(common::FreeBlockChain(chain), 0);
}

// A compressed chain that cannot be inflated answers 1, hands out no chain and leaves no block.
TEST(EngineCommonStreams, CorruptCompressedChainsFailWithoutLeaking) {
  // Exactly one data area long, so its entry is valid by itself. The vector named good lacks the
  // closing length, which each case adds or leaves out on purpose.
  const std::vector<uint8_t> area = Pattern(kGameChainData);
  std::vector<uint8_t> good;
  AppendEntry(good, area);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<Case> cases;
  {
    std::vector<uint8_t> bytes = good;  // a valid first entry, then a damaged second one
    const size_t second = bytes.size();
    AppendEntry(bytes, area);
    // Skips the 4 length bytes and lands 20 bytes into the packed data. An XOR with a nonzero
    // value always changes the byte. The first entry has inflated by then, so a block is already
    // held when the failure comes.
    bytes[second + 4 + 20] ^= 0x5A;
    AppendU32(bytes, 0);
    cases.push_back({"damaged zlib bytes", bytes});
  }
  {
    std::vector<uint8_t> bytes;
    AppendU32(bytes, kGameChainData + 1);
    // The promised number of bytes really follows, so this case is not just another stream that
    // ends too soon.
    bytes.resize(bytes.size() + kGameChainData + 1, 0);
    AppendU32(bytes, 0);
    cases.push_back({"length above a data area", bytes});
  }
  {
    std::vector<uint8_t> bytes = good;
    // These 10 bytes inflate without error but do not fill the 65524 bytes an entry must yield.
    AppendEntry(bytes, Pattern(10));
    AppendU32(bytes, 0);
    cases.push_back({"entry shorter than a data area", bytes});
  }
  {
    std::vector<uint8_t> bytes = good;  // no closing length: the stream ends first
    cases.push_back({"missing end", bytes});
  }
  {
    // The length in front still promises the whole entry, but only about half of the bytes are
    // there.
    std::vector<uint8_t> bytes(good.begin(), good.begin() + good.size() / 2);
    cases.push_back({"cut inside an entry", bytes});
  }
  for (const Case& c : cases) {
    // A new counter for each case, so a leaked block is reported under the name of the case that
    // caused it.
    CountingMemory memory;
    {
      ScopedEngineMemoryOverride use(&memory);
      IStreamIn* in = nullptr;
      ASSERT_EQ(common::CreateMemoryStreamIn(c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), &in), 0);
      // Starts as a non-null junk value, so the check shows that a failure writes null instead of
      // leaving the output untouched.
      BlockChainBlock* chain = reinterpret_cast<BlockChainBlock*>(&in);
      EXPECT_EQ(common::DecompressBlockChain(in, &chain), 1) << c.what;
      EXPECT_EQ(chain, nullptr) << c.what;
      in->Release();
    }
    EXPECT_EQ(memory.outstanding, 0) << c.what;
  }

  // The same bytes, properly closed, inflate.
  std::vector<uint8_t> closed = good;
  // The control case: adding four zero bytes is enough to make the entry acceptable, so the
  // failures above come from the damage and not from how the helper builds entries.
  AppendU32(closed, 0);
  IStreamIn* in = nullptr;
  ASSERT_EQ(common::CreateMemoryStreamIn(closed.data(), static_cast<uint32_t>(closed.size()), &in), 0);
  BlockChainBlock* chain = nullptr;
  EXPECT_EQ(common::DecompressBlockChain(in, &chain), 0);
  in->Release();
  EXPECT_EQ(ReadGameChain(chain, area.size()), area);
  EXPECT_EQ(common::FreeBlockChain(chain), 0);
}

}  // namespace
}  // namespace qv
