// What a texture value gives a draw, kind by kind: objects asked with the draw's context, loaded
// texture resources and animations through the resource manager (not loaded yet: null, and the
// load is asked for), and the texture reference's kinds.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>

#include "engine/render/params/ParameterValue.h"
#include "engine/render/texture/TextureRef.h"
#include "tests/render/params/TextureSourceFakes.h"
#include "tests/resource/core/ResourceTestSupport.h"

namespace qv {
namespace {

using test::FakeDynamicTexture;
using test::FakeLoadedTexture;
using test::FakeMovie;
using test::FakeRenderObject;
using test::FakeRenderTextureHandle;
using test::FakeTargetSet;
using test::FakeTextureAnimation;
using test::Tokens;

// Every row sets a fresh value, asks it once and releases it, so the checks after the loop see the
// sum of all rows. The target set and the render texture both expect token 8 because both end at
// the same fake set, one directly and one through its handle.
TEST(ParameterValueGetTexture, EachKindAsksItsObjectWithTheDrawContext) {
  FakeMovie movie;
  FakeTargetSet set;
  // Token 9 differs from the default 8 of the asked set, so an answer taken from the rendered set
  // by mistake shows up as a wrong pointer.
  FakeTargetSet rendered(9);
  FakeRenderTextureHandle renderTexture(&set);
  FakeRenderTextureHandle unbacked(nullptr);
  FakeDynamicTexture dynamic;
  const ParameterDrawContext context{&rendered, 5000};

  struct Row {
    const char* label;
    std::function<void(CParameterValue&)> set;
    IDeviceTexture* expected;
  };
  const Row rows[] = {
      {"None", [](CParameterValue&) {}, nullptr},
      {"MoviePlane", [&](CParameterValue& v) { v.SetMovie(&movie, 2); }, Tokens()[2]},
      {"TargetTexture", [&](CParameterValue& v) { v.SetTargetTexture(&set, 5); }, Tokens()[8]},
      {"RenderTexture", [&](CParameterValue& v) { v.SetRenderTexture(&renderTexture); }, Tokens()[8]},
      {"RenderTextureWithoutASet", [&](CParameterValue& v) { v.SetRenderTexture(&unbacked); }, nullptr},
      {"DynamicTexture", [&](CParameterValue& v) { v.SetDynamicTexture(&dynamic); }, Tokens()[10]},
  };
  // Row order matters: the target texture row leaves kind 5 in the shared set, and the later
  // render texture row overwrites it with the 0 checked below.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    CParameterValue value;
    row.set(value);
    EXPECT_EQ(value.GetTexture(context, nullptr), row.expected);
    // Gives back the reference the setter took; without this the final counts would not be back at
    // the 1 each fake starts with.
    value.Release();
  }
  EXPECT_EQ(set.askedRendered, &rendered);
  EXPECT_EQ(set.askedKind, 0u) << "a render texture asks its set for target kind 0 (asked last)";
  EXPECT_EQ(renderTexture.marks, 1);
  // The handle is marked as used even when it has no target set and the answer is null.
  EXPECT_EQ(unbacked.marks, 1);
  for (int count : {movie.Count(), set.Count(), renderTexture.Count(), unbacked.Count(), dynamic.Count()}) {
    EXPECT_EQ(count, 1);
  }
}

// The fake's kind starts at 0xFFFFFFFF, so reading 5 shows that the set really was asked and with
// the stored kind.
TEST(ParameterValueGetTexture, TargetTextureKeepsItsTargetKind) {
  FakeTargetSet set;
  CParameterValue value;
  value.SetTargetTexture(&set, 5);
  EXPECT_EQ(value.GetExtra(), 5u);
  value.GetTexture(ParameterDrawContext{}, nullptr);
  EXPECT_EQ(set.askedKind, 5u);
  EXPECT_EQ(set.askedRendered, nullptr);
  value.Release();
}

TEST(ParameterValueSetters, NullObjectsLeaveTheValueCleared) {
  FakeDynamicTexture dynamic;
  CParameterValue value;
  value.SetDynamicTexture(&dynamic);
  // The value still holds the dynamic texture here, so a null object must both give that reference
  // back and leave index 0, not the 3 passed in.
  value.SetMovie(nullptr, 3);
  EXPECT_EQ(value.GetKind(), CParameterValue::kNone);
  EXPECT_EQ(value.GetIndex(), 0u);
  EXPECT_EQ(value.GetObject(), nullptr);
  EXPECT_EQ(dynamic.Count(), 1);
  EXPECT_TRUE(value.SetTextureResource(nullptr));
  EXPECT_EQ(value.GetKind(), CParameterValue::kNone);
}

// A resource type that ignores the file's bytes and makes one fake per load. The data travels as
// void*, so each method must cast from exactly the type the previous step stored: Loaded* after
// Load, Interface* after Finalize.
template <class Loaded, class Interface>
class FakeLoadedType final : public CResourceType {
 public:
  void* Load(IStreamIn&) override {
    ++live;
    return new Loaded;
  }
  void* Finalize(void* data, const char*) override {
    return static_cast<Interface*>(static_cast<Loaded*>(data));
  }
  // Takes the pointer as Load returned it, before Finalize, hence the direct cast to Loaded.
  void Discard(void* data) override { Delete(static_cast<Loaded*>(data)); }
  // Takes the finalized pointer, so it goes back through Interface first; null is accepted and
  // leaves the count alone.
  void Destroy(void* data) override {
    if (data != nullptr) Delete(static_cast<Loaded*>(static_cast<Interface*>(data)));
  }
  uint32_t GetSize(void*) override { return 1; }
  // Objects made and not destroyed yet.
  std::atomic<int> live{0};

 private:
  void Delete(Loaded* object) {
    --live;
    delete object;
  }
};

using FakeTextureType = FakeLoadedType<FakeLoadedTexture, ILoadedTexture>;
using FakeAnimationType = FakeLoadedType<FakeTextureAnimation, ILoadedTextureAnimation>;

// Texture files in a mounted folder, read by fake "tex" and "txanm" kinds on the render queue.
class ParameterValueResourceTest : public test::ResourceCoreTest {
 protected:
  void SetUp() override {
    ResourceCoreTest::SetUp();
    textures = new FakeTextureType;
    animations = new FakeAnimationType;
    ASSERT_TRUE(GetResourceTypeRegistry().Add("tex", textures, kFinalizeQueueRender));
    ASSERT_TRUE(GetResourceTypeRegistry().Add("txanm", animations, kFinalizeQueueRender));
    folder.WriteFile("wall.tex", "pixels");
    folder.WriteFile("fire.txanm", "frames");
    GetResourceMgr().SetAcceptRequests(true);
  }
  // The value goes first so that its handle can be unloaded, and the render queue runs those
  // unloads while both types are still registered. The fixture's own references to the types are
  // dropped last, because the live counts are read from them after the base teardown.
  void TearDown() override {
    value.Release();
    GetResourceMgr().UnlockQueued();
    Finalise(-1.0, kFinalizeQueueRender);  // the unloads
    GetResourceTypeRegistry().Remove("tex");
    GetResourceTypeRegistry().Remove("txanm");
    ResourceCoreTest::TearDown();
    EXPECT_EQ(textures->live.load(), 0);
    EXPECT_EQ(animations->live.load(), 0);
    textures->Release();
    animations->Release();
  }
  // Valid only while the value holds a texture resource or an animation, whose object is a
  // resource handle; other kinds store other types behind the same pointer.
  ResourceHandle* Handle() const { return static_cast<ResourceHandle*>(value.GetObject()); }
  // Serving the requests is not enough: both types finalize on the render queue, so that queue has
  // to run before the data can be used.
  void LoadAll() {
    Serve();
    Finalise(-1.0, kFinalizeQueueRender);
  }

  FakeTextureType* textures = nullptr;
  FakeAnimationType* animations = nullptr;
  CParameterValue value;
};

// Setting the name alone does not load anything; the first GetTexture answers null and raises the
// request flag that LoadAll then serves.
TEST_F(ParameterValueResourceTest, ATextureNotLoadedYetGivesNullAndAsksForItsLoad) {
  ASSERT_TRUE(value.SetTextureName("wall.tex", 0));
  EXPECT_EQ(value.GetKind(), CParameterValue::kTextureResource);
  EXPECT_FALSE(Handle()->IsLoaded());
  EXPECT_EQ(value.GetTexture(ParameterDrawContext{}, nullptr), nullptr);
  EXPECT_NE(Handle()->GetFlags() & ResourceHandle::kLoadRequested, 0);
  LoadAll();
  EXPECT_EQ(value.GetTexture(ParameterDrawContext{}, nullptr), Tokens()[11]);
}

TEST_F(ParameterValueResourceTest, AnAnimationNotLoadedYetGivesNullAndAsksForItsLoad) {
  ASSERT_TRUE(value.SetTextureName("fire.txanm", 0));
  EXPECT_EQ(value.GetKind(), CParameterValue::kAnimatedTexture);
  EXPECT_EQ(value.GetTexture(ParameterDrawContext{nullptr, 100}, nullptr), nullptr);
  EXPECT_NE(Handle()->GetFlags() & ResourceHandle::kLoadRequested, 0);
  LoadAll();
  // Finalize stored an interface pointer as void*, so the cast goes to the interface first and
  // only then down to the fake.
  const auto* animation = static_cast<const FakeTextureAnimation*>(
      static_cast<ILoadedTextureAnimation*>(Handle()->PeekData()));
  ASSERT_NE(animation, nullptr);
  // Frames count from the render object's time base, from 0 without one.
  const FakeRenderObject object(1500);
  EXPECT_EQ(value.GetTexture(ParameterDrawContext{nullptr, 4000}, &object), Tokens()[12]);
  // 4000 of draw time less the object's base of 1500 gives 2500.
  EXPECT_EQ(animation->askedElapsed, 2500u);
  value.GetTexture(ParameterDrawContext{nullptr, 4000}, nullptr);
  EXPECT_EQ(animation->askedElapsed, 4000u);
}

TEST_F(ParameterValueResourceTest, ATextureReferenceGivesItsHandleWithTheKindOfItsName) {
  for (bool animated : {false, true}) {
    SCOPED_TRACE(animated);
    ResourceHandleRef handle;
    ASSERT_TRUE(GetResourceHandle(animated ? "fire.txanm" : "wall.tex", handle));
    // Kept because the move below empties the reference, while the count and identity checks still
    // need the handle.
    ResourceHandle* raw = handle.Get();
    auto* texture = new CTextureRef(std::move(handle), animated);
    EXPECT_TRUE(value.SetTextureResource(texture));
    EXPECT_EQ(value.GetKind(), animated ? CParameterValue::kAnimatedTexture : CParameterValue::kTextureResource);
    EXPECT_EQ(value.GetObject(), raw);
    // One reference belongs to the texture reference and one to the value.
    EXPECT_EQ(raw->GetRefCount(), 2);
    texture->Release();
    EXPECT_EQ(raw->GetRefCount(), 1) << "the value keeps the handle after the reference went";
    value.Release();
  }
}

}  // namespace
}  // namespace qv
