// The render proxy on the process ring in single-thread mode (each post runs as it is kicked): the
// keys its setters make, removal by name, counted arguments and their references, names inline in
// the command, and the final release.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/string/NameHash.h"
#include "engine/render/params/ParameterBlock.h"
#include "engine/render/proxy/RenderProxy.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/texture/TextureRef.h"
#include "engine/resource/core/HandleTable.h"
#include "tests/render/params/RawEntries.h"
#include "tests/render/params/TextureSourceFakes.h"

namespace qv {
namespace {

using test::ExtraAt;
using test::FakeDynamicTexture;
using test::FakeRenderTextureHandle;
using test::FakeTargetSet;
using test::Keys;
using test::KindAt;
using test::ObjectAt;
using test::RawEntry;
using test::ReadEntries;

// Each test calls setters on a fresh proxy and then reads the proxy's parameter block back, either
// as a list of keys or as raw entries. Since a posted command has already run when the setter
// returns, the block is checked on the next line without a sync. A key holds the value's type in
// its top four bits and the id's low 28 bits below, so a float under id 1 is 0x50000001. Expected
// keys built from name hashes go through the sort here, because their order is not evident from
// the source.
std::vector<uint32_t> Sorted(std::vector<uint32_t> keys) {
  std::sort(keys.begin(), keys.end());
  return keys;
}

class RenderProxyTest : public testing::Test {
 protected:
  // A fatal failure here skips the test body, which would otherwise read the block before its
  // commands had run.
  void SetUp() override { ASSERT_TRUE(GetRenderCommandQueue().IsSingleThreadMode()); }
  void TearDown() override {
    // Null when a test made the final release itself. The release comes before the count because
    // the block's texture entries hold resource handles.
    if (proxy != nullptr) proxy->Release();
    EXPECT_EQ(CountResourceHandles(), 0u);
  }
  // Reads through the proxy, so it may not be called once a test has set the pointer to null.
  const CParameterBlock& Block() const { return *proxy->GetBlock(); }

  // Starts with one reference, owned by the fixture; googletest builds a new fixture, and so a new
  // proxy, for each test.
  CRenderProxy* proxy = new CRenderProxy;
};

TEST_F(RenderProxyTest, OneIdWithTwoTypesMakesTwoEntriesAndRemoveByNameTakesTheFirst) {
  // Setters take the id as it is (the proxy keeps its low 28 bits); Remove hashes a name.
  const uint32_t id = ComputeNameHash("Material.Tint");
  const uint32_t low = id & 0x0FFFFFFF;
  proxy->SetFloat(id, 1.5f);
  proxy->SetInt(id, 7);
  proxy->SetFloat(ComputeNameHash("Other"), 2.0f);
  const uint32_t other = ComputeNameHash("Other") & 0x0FFFFFFF;
  // Type 4 is the int and 5 the float, so one id set with both types holds two entries side by
  // side.
  EXPECT_EQ(Keys(Block()), Sorted({0x40000000 | low, 0x50000000 | low, 0x50000000 | other}));
  // One call removes one entry: the int goes first, as 0x4 sorts below 0x5 for the same low bits.
  proxy->Remove("MATERIAL.TINT");  // names hash without regard to case
  EXPECT_EQ(Keys(Block()), Sorted({0x50000000 | low, 0x50000000 | other}));
  proxy->Remove("Material.Tint");
  EXPECT_EQ(Keys(Block()), (std::vector<uint32_t>{0x50000000 | other}));
  // Neither a name with no entry left nor a null name changes the block.
  proxy->Remove("Material.Tint");
  proxy->Remove(nullptr);
  EXPECT_EQ(Keys(Block()), (std::vector<uint32_t>{0x50000000 | other}));
}

TEST_F(RenderProxyTest, EachValueSetterStoresItsTypeAndValue) {
  float sixteen[16];
  // Quarters are exact in a float, and the rows below expect the first 12, 16, 48 or 64 bytes of
  // this one array.
  for (int i = 0; i < 16; ++i) sixteen[i] = static_cast<float>(i) + 0.25f;
  auto bytes = [](const void* data, size_t size) {
    const auto* b = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(b, b + size);
  };
  const float one = 1.5f;
  // All four bytes are compared, so the upper three must be stored as zero.
  const uint32_t word = 0xAB;
  const uint32_t integer = 0xFFFFFFF0;
  struct Row {
    const char* label;
    std::function<void()> set;
    uint32_t type;
    std::vector<uint8_t> value;
  };
  const Row rows[] = {
      {"Float", [&] { proxy->SetFloat(1, one); }, 5, bytes(&one, 4)},
      {"BoolKeepsTheByteInAWord", [&] { proxy->SetBool(1, 0xAB); }, 6, bytes(&word, 4)},
      {"Int", [&] { proxy->SetInt(1, integer); }, 4, bytes(&integer, 4)},
      {"Float3", [&] { proxy->SetFloat3(1, Vec3{0.25f, 1.25f, 2.25f}); }, 2, bytes(sixteen, 12)},
      {"Float4", [&] { proxy->SetFloat4(1, 0.25f, 1.25f, 2.25f, 3.25f); }, 3, bytes(sixteen, 16)},
      {"Float4x3", [&] { proxy->SetFloat4x3(1, sixteen); }, 10, bytes(sixteen, 48)},
      {"Float4x4", [&] { proxy->SetFloat4x4(1, sixteen); }, 9, bytes(sixteen, 64)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // The rows share id 1 but differ in type, so without this their entries would pile up and the
    // size check would fail.
    proxy->Clear();
    row.set();
    const std::vector<RawEntry> entries = ReadEntries(Block());
    ASSERT_EQ(entries.size(), 1u);
    // The shift binds tighter than the or: type 10 with id 1 gives 0xA0000001.
    EXPECT_EQ(entries[0].key, row.type << 28 | 1);
    EXPECT_EQ(entries[0].value, row.value);
  }
  proxy->Clear();
  // A null matrix adds no entry, so the block stays as empty as the clear left it.
  proxy->SetFloat4x3(1, nullptr);
  proxy->SetFloat4x4(1, nullptr);
  EXPECT_EQ(Block().GetByteSize(), 0u);
}

TEST_F(RenderProxyTest, CountedArgumentsTravelWithAReferenceGivenBackAfterTheirCommand) {
  FakeDynamicTexture dynamic;
  FakeTargetSet set;
  FakeRenderTextureHandle renderTexture(&set);
  struct Row {
    const char* label;
    std::function<void()> set;
    test::TFakeCounted<IRenderTargetSet>* setObject;  // one of the three is used per row
    test::TFakeCounted<IRenderTextureHandle>* handleObject;
    test::TFakeCounted<IDynamicTexture>* dynamicObject;
    uint16_t kind;
  };
  const Row rows[] = {
      {"TextureObject", [&] { proxy->SetTextureObject(3, &dynamic); }, nullptr, nullptr, &dynamic, 6},
      {"TargetSet", [&] { proxy->SetTargetSet(3, &set); }, &set, nullptr, nullptr, 4},
      {"TextureSource", [&] { proxy->SetTextureSource(3, &renderTexture); }, nullptr, &renderTexture, nullptr, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    // Picks the row's one non-null fake; the three pointers are needed because the fakes count
    // different interfaces.
    auto changes = [&] {
      if (row.setObject) return row.setObject->Changes();
      if (row.handleObject) return row.handleObject->Changes();
      return row.dynamicObject->Changes();
    };
    row.set();
    // The post's reference, the entry's, then the post's given back after the block's setter ran.
    EXPECT_EQ(changes(), (std::vector<std::string>{"+2", "+3", "-2"}));
    const std::vector<RawEntry> entries = ReadEntries(Block());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(KindAt(entries[0].value), row.kind);
    EXPECT_EQ(ExtraAt(entries[0].value), 0u);
    // Drops the entry while the fakes are alive; they are locals and are gone before TearDown
    // releases the proxy. The number after the sign is the count reached, so -1 leaves just the
    // test's own reference.
    proxy->Clear();
    EXPECT_EQ(changes().back(), "-1");
  }
}

TEST_F(RenderProxyTest, ATextureReferenceTravelsCountedAndTheEntryKeepsItsHandle) {
  ResourceHandleRef lookup;
  ASSERT_TRUE(GetResourceHandle("fx\\smoke.txanm", lookup));
  // Taken before the move below, which hands the lookup's reference to the texture.
  ResourceHandle* handle = lookup.Get();
  auto* texture = new CTextureRef(std::move(lookup), true);
  proxy->SetTexture(2, texture);
  // The post's reference is already given back and the entry took none on the texture; it holds
  // the handle instead, whose count is therefore 2.
  EXPECT_EQ(texture->GetRefCount(), 1);
  EXPECT_EQ(handle->GetRefCount(), 2);
  const std::vector<RawEntry> entries = ReadEntries(Block());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(KindAt(entries[0].value), 2);
  EXPECT_EQ(ObjectAt(entries[0].value), handle);
  EXPECT_EQ(Block().GetAnimatedTextureCount(), 1);
  texture->Release();
  // A null texture keeps the entry and turns it to kind 0, so there is still an entry to read at
  // index 0.
  proxy->SetTexture(2, nullptr);
  EXPECT_EQ(KindAt(ReadEntries(Block())[0].value), 0);
  EXPECT_EQ(Block().GetAnimatedTextureCount(), 0);
}

TEST_F(RenderProxyTest, NamesTravelInlineAndOneTooLongForTheRingIsDroppedWhole) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  const std::string longName = std::string(4000, 'd') + "\\wall.tex";
  proxy->SetTextureName(1, longName.c_str());
  const std::vector<RawEntry> entries = ReadEntries(Block());
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(static_cast<const ResourceHandle*>(ObjectAt(entries[0].value))->GetName(), longName);

  // The ring is shared by the whole process, so the test compares against the count before its own
  // refusal.
  const uint64_t refusedBefore = ring.GetRefusedCount();
  // The name alone is longer than the largest allocation, so no command is written and id 2 gets
  // no entry.
  const std::string tooLong = std::string(ring.MaxAllocation(), 'd') + ".tex";
  proxy->SetTextureName(2, tooLong.c_str());
  EXPECT_EQ(ring.GetRefusedCount(), refusedBefore + 1);
  EXPECT_EQ(Keys(Block()), std::vector<uint32_t>{0x10000001});
  proxy->SetFloat(2, 1.0f);  // the ring goes on
  EXPECT_EQ(Keys(Block()), (std::vector<uint32_t>{0x10000001, 0x50000002}));
}

TEST_F(RenderProxyTest, ClearRemovesEveryEntryAndGivesBackWhatTexturesHold) {
  FakeDynamicTexture dynamic;
  proxy->SetTextureObject(1, &dynamic);
  proxy->SetTextureName(2, "a.txanm");
  proxy->SetFloat(3, 1.0f);
  proxy->Clear();
  EXPECT_EQ(Block().GetByteSize(), 0u);
  EXPECT_EQ(Block().GetBuffer(), nullptr);
  EXPECT_EQ(Block().GetAnimatedTextureCount(), 0);
  EXPECT_EQ(dynamic.Count(), 1);
  EXPECT_EQ(CountResourceHandles(), 0u);
  proxy->SetFloat(3, 2.0f);  // still usable
  EXPECT_EQ(Keys(Block()).size(), 1u);
}

TEST_F(RenderProxyTest, TheFinalReleaseDeletesTheProxyAndReleasesItsBlockReference) {
  FakeDynamicTexture dynamic;
  proxy->SetTextureObject(1, &dynamic);
  proxy->AddRef();
  EXPECT_EQ(proxy->GetRefCount(), 2);
  proxy->Release();
  EXPECT_EQ(proxy->GetRefCount(), 1);

  // Fetched while the proxy still exists, since the release below deletes it.
  CParameterBlock* block = proxy->GetBlock();
  block->AddRef();  // another holder, as a draw or override would be
  proxy->Release();
  // Keeps TearDown from releasing the deleted proxy again.
  proxy = nullptr;
  EXPECT_EQ(block->GetRefCount(), 1);
  // The surviving block still holds its entry, and with it the second reference on the texture.
  EXPECT_EQ(dynamic.Count(), 2);
  ReleaseParameterBlockRef(block);
  EXPECT_EQ(dynamic.Count(), 1);
}

}  // namespace
}  // namespace qv
