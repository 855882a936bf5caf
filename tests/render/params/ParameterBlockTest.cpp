// Parameter blocks: the packed, key-sorted entries against a plain oracle, removal, the
// animated-texture count, running out of memory, references held by texture entries, and the
// override list.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/render/renderer/RenderServices.h"
#include "engine/render/params/ParameterBlock.h"
#include "engine/render/params/ParameterOverrideList.h"
#include "engine/render/texture/TextureRef.h"
#include "engine/resource/core/HandleTable.h"
#include "tests/core/memory/FailingMemory.h"
#include "tests/render/params/RawEntries.h"
#include "tests/render/params/TextureSourceFakes.h"

namespace qv {
namespace {

using test::FakeDynamicTexture;
using test::FakeMovie;
using test::FakeMovieMgr;
using test::FakeRenderTextureHandle;
using test::FakeTargetSet;
using test::FloatAt;
using test::Keys;
using test::KindAt;
using test::ObjectAt;
using test::RawEntry;
using test::ReadEntries;

// Bytes of a value by type, written out from the table of types (texture values keep a 64-bit
// pointer here, so 16).
uint32_t ExpectedSize(uint32_t type) {
  // The type is the top four bits of a key and the id the lower 28, so 0x50000007 is type 5 with
  // id 7. The matrices are sixteen floats (64 bytes) for type 9 and twelve (48 bytes) for type 10.
  switch (type) {
    case 1: return 16;
    case 2: return 12;
    case 3: return 16;
    case 4: case 5: case 6: return 4;
    case 9: return 64;
    case 10: return 48;
    case 11: return 8;
    // Types without a value still make entries, of header only.
    default: return 0;
  }
}

class ParameterBlockTest : public testing::Test {
 protected:
  // Runs after the test body's locals are gone, so any block declared there has already given back
  // its references, and a count above zero means one leaked.
  void TearDown() override { EXPECT_EQ(CountResourceHandles(), 0u) << "a resource handle reference was kept"; }

  FakeMovieMgr movies;
  // Declared after the manager it points at, so the registration ends before the manager does.
  CInterfaceRegistration movieRegistration{&movies, kRenderMovieMgrName};
};

// One row of the edge case table: the steps run on a fresh block, then the keys are compared in
// stored order together with the animated-texture count.
struct EdgeRow {
  const char* label;
  std::function<void(CParameterBlock&)> steps;
  std::vector<uint32_t> keys;
  int animated;
  // Null where the keys and the count already say everything.
  std::function<void(const std::vector<RawEntry>&)> check;
};

TEST_F(ParameterBlockTest, EdgeCases) {
  const EdgeRow rows[] = {
      {"SettingAnIdTwiceReplacesTheValueInPlace",
       [](CParameterBlock& b) {
         b.SetFloat(7, 1.0f);
         // 0xF0000007 masked to 28 bits is 7, and the float type puts 5 on top, so both calls
         // address the key 0x50000007.
         b.SetFloat(0xF0000007, 2.5f);  // the id's top bits are not part of the key
       },
       {0x50000007}, 0, [](const std::vector<RawEntry>& e) { EXPECT_EQ(FloatAt(e[0].value), 2.5f); }},
      {"FloatAndFloat4OfOneIdAreTwoEntriesOrderedByType",
       [](CParameterBlock& b) {
         b.SetFloat(7, 1.0f);
         // Float4 is type 3 and float is type 5, so the entry added second is stored first.
         b.SetFloat4(7, 1, 2, 3, 4);
       },
       {0x30000007, 0x50000007}, 0, nullptr},
      {"KeysCompareUnsignedSoMatricesSortLast",
       [](CParameterBlock& b) {
         // Keys from 0x80000000 up would be negative in a signed comparison and sort first. The
         // type outweighs the id: 0xA0000001 follows 0x90000002 although its id is smaller.
         b.SetFloat4x4(2, ParameterFloat4x4{});
         b.SetFloat(2, 1.0f);
         b.SetTextureName(2, "a.tex");
         b.SetFloat4x3(1, ParameterFloat4x3{});
       },
       {0x10000002, 0x50000002, 0x90000002, 0xA0000001}, 0, nullptr},
      {"RemovingByIdRemovesTheFirstEntryOfAnyType",
       [](CParameterBlock& b) {
         b.SetFloat(9, 1.0f);
         b.SetInt(9, 5);
         b.SetFloat(3, 1.0f);
         // The type bits passed here are ignored and only id 9 counts. The int entry 0x40000009
         // comes before the float entry 0x50000009, so it alone is removed.
         b.RemoveParameter(0x30000009);
       },
       {0x50000003, 0x50000009}, 0, nullptr},
      {"RemovingAnAbsentIdChangesNothing",
       [](CParameterBlock& b) {
         b.SetFloat(1, 1.0f);
         b.RemoveParameter(2);
       },
       {0x50000001}, 0, nullptr},
      {"RemovingTheLastEntryLeavesNoBuffer",
       [](CParameterBlock& b) {
         b.SetFloat(1, 1.0f);
         // With no entries left, the loop below also expects a null buffer and a byte size of 0.
         b.RemoveParameter(1);
       },
       {}, 0, nullptr},
      {"AnAnimationNameCountsOneAnimatedTexture", [](CParameterBlock& b) { b.SetTextureName(4, "fx\\fire.txanm"); },
       {0x10000004}, 1, [](const std::vector<RawEntry>& e) { EXPECT_EQ(KindAt(e[0].value), 2); }},
      {"ATextureNameReplacingAnAnimationBringsTheCountBack",
       [](CParameterBlock& b) {
         b.SetTextureName(4, "fx\\fire.txanm");
         // The kind goes from 2 (animation) to 1 (plain texture) in the same entry, so the count
         // must drop as the old value is released.
         b.SetTextureName(4, "fx\\fire.tex");
       },
       {0x10000004}, 0, [](const std::vector<RawEntry>& e) { EXPECT_EQ(KindAt(e[0].value), 1); }},
      {"RemovingAnAnimatedEntryLowersTheCount",
       [](CParameterBlock& b) {
         b.SetTextureName(4, "a.txanm");
         b.SetTextureName(5, "b.txanm");
         b.RemoveParameter(4);
       },
       {0x10000005}, 1, nullptr},
      {"AnotherKindReplacingAnAnimationBringsTheCountBack",
       [](CParameterBlock& b) {
         b.SetTextureName(4, "a.txanm");
         // A null object is accepted: the entry keeps its key and its kind becomes 0, the cleared
         // state.
         b.SetDynamicTexture(4, nullptr);
       },
       {0x10000004}, 0, [](const std::vector<RawEntry>& e) { EXPECT_EQ(KindAt(e[0].value), 0); }},
  };
  for (const EdgeRow& row : rows) {
    SCOPED_TRACE(row.label);
    CParameterBlock block;
    row.steps(block);
    EXPECT_EQ(Keys(block), row.keys);
    EXPECT_EQ(block.GetAnimatedTextureCount(), row.animated);
    if (row.keys.empty()) {
      EXPECT_EQ(block.GetBuffer(), nullptr);
      EXPECT_EQ(block.GetByteSize(), 0u);
    }
    if (row.check) row.check(ReadEntries(block));
  }
}

TEST_F(ParameterBlockTest, NamesWithoutATextureExtensionAreRefusedAndLeaveTheEntryCleared) {
  // The near misses cover a missing dot, an extension that is not the last one, one letter too
  // many or too few, and an extension that belongs to the folder rather than the file.
  for (const char* name : {"a.png", "", "tex", "a.tex.bak", "a.texx", "a.vi", "a.txan", "folder.tex\\file"}) {
    SCOPED_TRACE(name);
    CParameterBlock block;
    // Starts from an animation so that the refused call has something to clear: both the kind and
    // the animated count must return to 0.
    ASSERT_TRUE(block.SetTextureName(4, "a.txanm"));
    EXPECT_FALSE(block.SetTextureName(4, name));
    const std::vector<RawEntry> entries = ReadEntries(block);
    ASSERT_EQ(entries.size(), 1u);  // the entry itself stays
    EXPECT_EQ(KindAt(entries[0].value), 0);
    EXPECT_EQ(block.GetAnimatedTextureCount(), 0);
  }
  CParameterBlock block;
  // Here the block was empty: a refused name still inserts the entry, and its key stays behind.
  EXPECT_FALSE(block.SetTextureName(4, nullptr));
  EXPECT_EQ(Keys(block), std::vector<uint32_t>{0x10000004});
}

TEST_F(ParameterBlockTest, TextureExtensionsIgnoreCase) {
  CParameterBlock block;
  EXPECT_TRUE(block.SetTextureName(1, "A.TEX"));
  EXPECT_TRUE(block.SetTextureName(2, "B.TxAnM"));
  // Only the .txanm name counts, whatever its case; the .tex name does not.
  EXPECT_EQ(block.GetAnimatedTextureCount(), 1);
}

// What the block should hold, kept in a std::map beside it.
struct OracleValue {
  std::vector<uint8_t> bytes;  // plain values
  // Non-null marks a texture entry, which is compared by object; otherwise the bytes are compared.
  const void* object = nullptr;  // texture values
};

TEST_F(ParameterBlockTest, RandomInsertsAndRemovalsKeepKeysStrictlyAscendingAndValuesIntact) {
  // A fixed seed replays the same sequence on each run, so a failing step can be reproduced.
  std::mt19937 random(20240611);
  // Declared outside the rounds so that they outlive each block, and their counts can be checked
  // after the last one.
  FakeDynamicTexture textures[3];
  for (int round = 0; round < 20; ++round) {
    CParameterBlock block;
    std::map<uint32_t, OracleValue> oracle;
    for (int step = 0; step < 150; ++step) {
      // Small ids collide often; the top bits the caller leaves in an id must not matter.
      const uint32_t id = (random() % 6) | (random() % 2 == 0 ? 0u : (random() % 16) << 28);
      // The oracle masks the id as the block is expected to: 0x30000004 and 4 name the same
      // parameter.
      const uint32_t id28 = id & 0x0FFFFFFF;
      float f[16];
      // Multiples of 1/8 below 125, which a float holds exactly.
      for (float& v : f) v = static_cast<float>(random() % 1000) / 8.0f;
      // Records a plain value under type and id, overwriting any earlier one, just as a setter
      // replaces a present key in place.
      auto plain = [&](uint32_t type, const void* bytes, size_t size) {
        const auto* b = static_cast<const uint8_t*>(bytes);
        oracle[type << 28 | id28] = {std::vector<uint8_t>(b, b + size), nullptr};
      };
      // Cases 0 to 7 set a value; 8 and 9 fall to the default and remove one, so blocks tend to
      // grow but also shrink.
      switch (random() % 10) {
        case 0: ASSERT_NE(block.SetFloat(id, f[0]), nullptr); plain(5, f, 4); break;
        case 1: {
          const uint32_t i = random();
          ASSERT_NE(block.SetInt(id, i), nullptr);
          plain(4, &i, 4);
          break;
        }
        case 2: {
          const uint32_t b = random();
          // A bool keeps only the low byte of its argument, widened to four bytes: 0x1200 is
          // stored as 0, and 0x12FF as 0xFF.
          const uint32_t stored = b & 0xFF;
          ASSERT_NE(block.SetBool(id, b), nullptr);
          plain(6, &stored, 4);
          break;
        }
        case 3: ASSERT_NE(block.SetFloat3(id, Vec3{f[0], f[1], f[2]}), nullptr); plain(2, f, 12); break;
        case 4: ASSERT_NE(block.SetFloat4(id, f[0], f[1], f[2], f[3]), nullptr); plain(3, f, 16); break;
        case 5: {
          ParameterFloat4x3 m;
          std::memcpy(m.values, f, sizeof(m.values));
          ASSERT_NE(block.SetFloat4x3(id, m), nullptr);
          plain(10, f, 48);
          break;
        }
        case 6: {
          ParameterFloat4x4 m;
          std::memcpy(m.values, f, sizeof(m.values));
          ASSERT_NE(block.SetFloat4x4(id, m), nullptr);
          plain(9, f, 64);
          break;
        }
        case 7: {
          // With three textures and six ids, an entry is sometimes given the object it already
          // holds and sometimes another, so both replacement paths get used.
          FakeDynamicTexture* texture = &textures[random() % 3];
          ASSERT_TRUE(block.SetDynamicTexture(id, texture));
          oracle[1u << 28 | id28] = {{}, texture};
          break;
        }
        default: {
          block.RemoveParameter(id);
          // The map is in ascending key order, so the first match on the id is the entry the block
          // should remove, whatever its type.
          for (auto it = oracle.begin(); it != oracle.end(); ++it) {
            if ((it->first & 0x0FFFFFFF) == id28) {
              oracle.erase(it);
              // One call removes one entry, and erasing has made the iterator invalid, so the loop
              // must stop here.
              break;
            }
          }
          break;
        }
      }
      const std::vector<RawEntry> entries = ReadEntries(block);
      ASSERT_EQ(entries.size(), oracle.size()) << "step " << step;
      // The map walks its unsigned keys in ascending order, so comparing position by position
      // checks the block's sorting as well as its contents.
      auto expected = oracle.begin();
      for (size_t i = 0; i < entries.size(); ++i, ++expected) {
        if (i > 0) {
          ASSERT_LT(entries[i - 1].key, entries[i].key);
        }
        ASSERT_EQ(entries[i].key, expected->first);
        ASSERT_EQ(entries[i].size, ExpectedSize(entries[i].key >> 28));
        if (expected->second.object != nullptr) {
          // Kind 6 is a dynamic texture, the only texture source this test uses.
          ASSERT_EQ(KindAt(entries[i].value), 6);
          ASSERT_EQ(ObjectAt(entries[i].value), expected->second.object);
        } else {
          ASSERT_EQ(entries[i].value, expected->second.bytes);
        }
      }
      // An empty block has no buffer, and a block with entries has one.
      ASSERT_EQ(block.GetByteSize() == 0, block.GetBuffer() == nullptr);
    }
    // Every texture entry still held is given back by the block's end.
  }
  // Only each texture's own first reference is left; a higher count would mean that a replacement,
  // removal or block end failed to release one.
  for (const FakeDynamicTexture& texture : textures) EXPECT_EQ(texture.Count(), 1);
}

TEST_F(ParameterBlockTest, FindOrInsertAnswersTheSameValueForAPresentKeyAndClearsNewTextureValues) {
  CParameterBlock block;
  // FindOrInsert takes the full key with its type bits, unlike the setters, which supply the type
  // themselves.
  void* value = block.FindOrInsert(0x10000003);
  ASSERT_NE(value, nullptr);
  const std::vector<RawEntry> entries = ReadEntries(block);
  EXPECT_EQ(entries[0].value, std::vector<uint8_t>(16, 0));
  // The key is present, so nothing is inserted and the value keeps its address.
  EXPECT_EQ(block.FindOrInsert(0x10000003), value);
  EXPECT_EQ(block.Find(0x10000003), value);
  // The same id under another type is a different key, and Find does not insert it.
  EXPECT_EQ(block.Find(0x50000003), nullptr);
  // Types without a value make entries of header only.
  ASSERT_NE(block.FindOrInsert(0x70000001), nullptr);
  // Index 1 because type 7 sorts after the texture entry of type 1.
  EXPECT_EQ(ReadEntries(block)[1].size, 0u);
}

TEST_F(ParameterBlockTest, InsertionWithoutMemoryLeavesTheBlockAsItWas) {
  CParameterBlock block;
  FakeDynamicTexture texture;
  block.SetFloat(1, 1.0f);
  block.SetTextureName(2, "a.txanm");
  // Both the bytes and the address are kept: a refused insertion must neither change the entries
  // nor swap the buffer.
  const std::vector<uint8_t> before(block.GetBuffer(), block.GetBuffer() + block.GetByteSize());
  const uint8_t* buffer = block.GetBuffer();
  {
    test::FailingMemory memory;
    // Declared after the failing memory, so the override is lifted before the object it points at
    // goes away.
    ScopedEngineMemoryOverride scoped(&memory);
    memory.FailAll(true);
    EXPECT_EQ(block.SetFloat(3, 2.0f), nullptr);
    // Id 1 is present, but only as a float; as a matrix it is the new key 0x90000001 and needs
    // room.
    EXPECT_EQ(block.SetFloat4x4(1, ParameterFloat4x4{}), nullptr);
    EXPECT_FALSE(block.SetDynamicTexture(3, &texture));
    EXPECT_FALSE(block.SetTextureName(4, "b.txanm"));
    EXPECT_EQ(texture.Count(), 1) << "a refused setter kept a reference";
    EXPECT_EQ(block.GetBuffer(), buffer);
    EXPECT_EQ(std::vector<uint8_t>(block.GetBuffer(), block.GetBuffer() + block.GetByteSize()), before);
    EXPECT_EQ(block.GetAnimatedTextureCount(), 1);
    // Replacing a present value needs no memory.
    EXPECT_NE(block.SetFloat(1, 3.0f), nullptr);
    // Index 1 because the texture entry 0x10000002 sorts before the float 0x50000001.
    EXPECT_EQ(FloatAt(ReadEntries(block)[1].value), 3.0f);
  }
  // The handle for b.txanm, whose entry could not be made, must have been given up too.
  EXPECT_EQ(CountResourceHandles(), 1u) << "only the animation the block holds";
}

TEST_F(ParameterBlockTest, RemovalWithoutMemoryClosesTheEntriesUpInTheOldBuffer) {
  CParameterBlock block;
  FakeDynamicTexture texture;
  block.SetFloat(1, 1.0f);
  block.SetDynamicTexture(2, &texture);
  block.SetTextureName(3, "a.txanm");
  block.SetFloat3(4, Vec3{1, 2, 3});
  {
    test::FailingMemory memory;
    ScopedEngineMemoryOverride scoped(&memory);
    memory.FailAll(true);
    // The texture entries 0x10000002 and 0x10000003 lie at the front, so each removal has to move
    // the entries behind them down.
    block.RemoveParameter(2);
    block.RemoveParameter(3);
  }
  EXPECT_EQ(Keys(block), (std::vector<uint32_t>{0x20000004, 0x50000001}));
  // The third component of the Float3, which shows that the moved value arrived whole.
  EXPECT_EQ(FloatAt(ReadEntries(block)[0].value, 2), 3.0f);
  EXPECT_EQ(texture.Count(), 1);
  EXPECT_EQ(block.GetAnimatedTextureCount(), 0);
  // The animation's handle is released even though no memory could be had during the removal.
  EXPECT_EQ(CountResourceHandles(), 0u);
  EXPECT_NE(block.SetInt(5, 1), nullptr);  // the block goes on normally
  EXPECT_EQ(Keys(block).size(), 3u);
}

// Each source of a texture value, with a way to read how many references its object has.
struct Source {
  const char* label;
  std::function<void(CParameterBlock&, uint32_t id)> set;
  std::function<int()> count;
};

TEST_F(ParameterBlockTest, TextureEntriesHoldOneReferenceUntilReplacedRemovedOrDestroyed) {
  FakeTargetSet set;
  FakeRenderTextureHandle renderTexture(&set);
  FakeDynamicTexture dynamic;
  FakeDynamicTexture other;
  ResourceHandleRef lookup;
  ASSERT_TRUE(GetResourceHandle("walls\\brick.tex", lookup));
  // Taken before the move below empties the lookup; the raw pointer serves only to read the count.
  ResourceHandle* handle = lookup.Get();
  auto* texture = new CTextureRef(std::move(lookup), false);  // takes the lookup's reference
  // The handle now has two references, the texture's and this one, and the TextureReference row
  // subtracts one so that it starts from 1 like the others.
  ASSERT_TRUE(GetResourceHandle("walls\\brick.tex", lookup));  // the test's own

  const Source sources[] = {
      {"TargetSet", [&](CParameterBlock& b, uint32_t id) { b.SetTexture(id, &set, 3); }, [&] { return set.Count(); }},
      {"RenderTexture", [&](CParameterBlock& b, uint32_t id) { b.SetRenderTexture(id, &renderTexture); },
       [&] { return renderTexture.Count(); }},
      {"DynamicTexture", [&](CParameterBlock& b, uint32_t id) { b.SetDynamicTexture(id, &dynamic); },
       [&] { return dynamic.Count(); }},
      {"MovieByName", [&](CParameterBlock& b, uint32_t id) { b.SetTextureName(id, "intro.vid"); },
       [&] { return movies.movie.Count(); }},
      {"TextureReference", [&](CParameterBlock& b, uint32_t id) { b.SetTextureResource(id, texture); },
       [&] { return handle->GetRefCount() - 1; }},
  };
  // A way for an entry to end. It takes the block pointer by reference because
  // ReleaseParameterBlockRef sets it to null.
  struct End {
    const char* label;
    std::function<void(CParameterBlock*&)> run;
  };
  const End ends[] = {
      {"ReplacedByAnotherObject", [&](CParameterBlock*& b) { b->SetDynamicTexture(7, &other); }},
      {"RemovedById", [](CParameterBlock*& b) { b->RemoveParameter(0x10000007); }},
      {"Destroyed", [](CParameterBlock*& b) { b->Destroy(); }},
      {"LastReferenceReleased", [](CParameterBlock*& b) { ReleaseParameterBlockRef(b); }},
  };
  for (const Source& source : sources) {
    for (const End& end : ends) {
      SCOPED_TRACE(std::string(source.label) + " " + end.label);
      auto* block = new CParameterBlock;
      // A second entry, so that removing the texture does not empty the block.
      block->SetFloat(1, 1.0f);
      source.set(*block, 7);
      // One reference of the object's own and one held by the entry.
      EXPECT_EQ(source.count(), 2);
      source.set(*block, 7);  // the object it already holds
      // Setting the same object again must neither add a reference nor lose the one held.
      EXPECT_EQ(source.count(), 2);
      end.run(block);
      EXPECT_EQ(source.count(), 1);
      // After LastReferenceReleased the pointer is already null and the call must accept that;
      // after Destroy the block object itself still exists and is freed here.
      ReleaseParameterBlockRef(block);
      EXPECT_EQ(block, nullptr);
    }
  }
  EXPECT_EQ(other.Count(), 1);
  // Gives back the texture's handle reference; the lookup drops the last one at the end of the
  // test, before TearDown counts.
  texture->Release();
}

TEST_F(ParameterBlockTest, MovieNamesOpenThroughTheMovieManagerInTheParameterMode) {
  CParameterBlock block;
  ASSERT_TRUE(block.SetTextureName(1, "movies\\intro.vid"));
  EXPECT_EQ(movies.opened, std::vector<std::string>{"movies\\intro.vid"});
  EXPECT_EQ(movies.openFlags, 6u);
  EXPECT_EQ(KindAt(ReadEntries(block)[0].value), 3);
  // The fake's own reference plus the entry's; a third would be the one the manager handed out on
  // opening.
  EXPECT_EQ(movies.movie.Count(), 2) << "the opener's reference was kept";
  movies.refuse = true;
  EXPECT_FALSE(block.SetTextureName(1, "movies\\other.vid"));
  EXPECT_EQ(KindAt(ReadEntries(block)[0].value), 0);
  // The refused name cleared the entry, which released the first movie.
  EXPECT_EQ(movies.movie.Count(), 1);
}

// Uses no fixture, so no movie manager is registered here. The entry is inserted all the same, as
// for other refused names.
TEST(ParameterBlockWithoutMovieManager, MovieNamesAreRefused) {
  CParameterBlock block;
  EXPECT_FALSE(block.SetTextureName(1, "intro.vid"));
  EXPECT_EQ(Keys(block), std::vector<uint32_t>{0x10000001});
}

TEST(ParameterOverrideList, PairsHoldTheirBlocksAndKeepTheirOrder) {
  auto* a = new CParameterBlock;
  auto* b = new CParameterBlock;
  {
    CParameterOverrideList list;
    EXPECT_TRUE(list.Add(0, a));
    // A pair is the key and the block together, so the same block under another key is a new pair
    // with its own reference.
    EXPECT_TRUE(list.Add(0x1234, a));
    EXPECT_TRUE(list.Add(0, b));
    // Adding a pair that is present still answers true, but the count and the references stay as
    // they were.
    EXPECT_TRUE(list.Add(0, a));  // present: nothing
    EXPECT_FALSE(list.Add(0, nullptr));
    EXPECT_EQ(list.Count(), 3u);
    // The creator's reference plus one for each of its two pairs.
    EXPECT_EQ(a->GetRefCount(), 3);
    EXPECT_EQ(b->GetRefCount(), 2);

    // Both key and block must match: (0x1234, a) and (0, b) stay, and they move up in their old
    // order.
    list.Remove(0, a);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list[0].key, 0x1234u);
    EXPECT_EQ(list[0].block, a);
    EXPECT_EQ(list[1].block, b);
    EXPECT_EQ(a->GetRefCount(), 2);
    list.Remove(0, a);  // absent
    EXPECT_EQ(list.Count(), 2u);

    list.Clear();
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(a->GetRefCount(), 1);
    EXPECT_EQ(b->GetRefCount(), 1);
    // Leaves one pair in the list so that its destructor has a reference to release.
    list.Add(7, b);
  }  // the list's end releases what it holds
  EXPECT_EQ(b->GetRefCount(), 1);
  RenderSharedRef::Release(a);
  RenderSharedRef::Release(b);
}

TEST(ParameterOverrideList, AddWithoutMemoryTakesNoReference) {
  auto* block = new CParameterBlock;
  CParameterOverrideList list;
  {
    test::FailingMemory memory;
    ScopedEngineMemoryOverride scoped(&memory);
    memory.FailAll(true);
    // The pair needs storage that cannot be had, so Add answers false, and the block must be left
    // with only its creator's reference.
    EXPECT_FALSE(list.Add(0, block));
  }
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(block->GetRefCount(), 1);
  RenderSharedRef::Release(block);
}

}  // namespace
}  // namespace qv
