// What the state machine publishes to the global shader constants, seen through the seam an
// active effect implements (GlobalConstantTarget.h): each constant bound for the test's
// "effect" receives every commit with its size and bytes.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

#include "engine/render/shader/GlobalConstantTarget.h"
#include "engine/render/shader/StaticShaderConstants.h"
#include "tests/render/view/StateMachineFixture.h"
#include "tests/render/view/ViewOracle.h"

namespace qv {
namespace {

namespace sc = shader_constants;
using S = RenderMachineState;

// The commits an effect would receive, by binding index: the bytes of the latest one.
class CommitRecorder final : public IGlobalConstantTarget {
 public:
  // Copies the bytes, so a later change to the constant's storage does not alter what was
  // recorded. A second commit to the same index replaces the first.
  void SetGlobalValue(uint16_t index, const void* value, uint32_t size) override {
    const auto* bytes = static_cast<const uint8_t*>(value);
    commits[index].assign(bytes, bytes + size);
    ++count[index];
  }
  std::map<uint16_t, std::vector<uint8_t>> commits;
  std::map<uint16_t, int> count;
};

// Pairs a constant with the index it was bound under, which is the key its commits carry in the
// recorder.
struct Watched {
  CGlobalShaderConstant* constant;
  uint16_t index;
};

// Puts the recorder in the place of an active effect for the whole test. A typical test brings the
// machine to a state, calls Clear, runs one operation and then reads what that operation committed
// through Floats, CommitBytes or Pointer.
class ViewConstantsTest : public test::StateMachineTest {
 protected:
  void SetUp() override {
    test::StateMachineTest::SetUp();
    SetActiveGlobalConstantTarget(&recorder);
    uint16_t index = 0;
    // The constants have different types, and the casts give the list a single pointer type. They
    // get the indices 0 to 10 in this order. A constant that is not listed here looks uncommitted
    // to every helper below.
    for (CGlobalShaderConstant* constant : {static_cast<CGlobalShaderConstant*>(&sc::k_mViewToWorld),
                                            static_cast<CGlobalShaderConstant*>(&sc::k_mWorldToView),
                                            static_cast<CGlobalShaderConstant*>(&sc::k_vWorldSpaceCameraDir),
                                            static_cast<CGlobalShaderConstant*>(&sc::k_vPerspOrthoMask),
                                            static_cast<CGlobalShaderConstant*>(&sc::k_vFullViewPlane),
                                            static_cast<CGlobalShaderConstant*>(&sc::k_vScene_ZRange),
                                            static_cast<CGlobalShaderConstant*>(&sc::k_fTime),
                                            static_cast<CGlobalShaderConstant*>(&sc::tNoiseMap3D),
                                            static_cast<CGlobalShaderConstant*>(&sc::tDeferredNormals),
                                            static_cast<CGlobalShaderConstant*>(&sc::tDeferredDiffuse),
                                            static_cast<CGlobalShaderConstant*>(&sc::tDeferredSpecular)}) {
      constant->BindForEffect(index);
      watched.push_back({constant, index++});
    }
    // Drops whatever the set-up may have committed, so that a test starts with an empty record.
    Clear();
  }
  void TearDown() override {
    // Constants and target are global, so both have to be detached before the recorder is
    // destroyed. Doing it before the base TearDown also keeps the commits made while the machine
    // unwinds out of the recorder.
    for (const Watched& w : watched) w.constant->UnbindFromEffect();
    SetActiveGlobalConstantTarget(nullptr);
    test::StateMachineTest::TearDown();
  }

  void Clear() {
    recorder.commits.clear();
    recorder.count.clear();
  }
  uint16_t IndexOf(const CGlobalShaderConstant& constant) const {
    for (const Watched& w : watched) {
      if (w.constant == &constant) return w.index;
    }
    // Not an index that SetUp hands out, so a lookup with it finds no commit.
    return 0xFFFF;
  }
  bool Committed(const CGlobalShaderConstant& constant) const {
    return recorder.commits.count(IndexOf(constant)) != 0;
  }
  // The committed floats of a constant (empty when it was not committed).
  std::vector<float> Floats(const CGlobalShaderConstant& constant) const {
    const auto found = recorder.commits.find(IndexOf(constant));
    if (found == recorder.commits.end()) return {};
    // A 48 byte commit gives 12 floats. The bytes are copied out because a byte vector is no float
    // array to be read through a cast.
    std::vector<float> floats(found->second.size() / sizeof(float));
    std::memcpy(floats.data(), found->second.data(), floats.size() * sizeof(float));
    return floats;
  }
  size_t CommitBytes(const CGlobalShaderConstant& constant) const {
    const auto found = recorder.commits.find(IndexOf(constant));
    return found == recorder.commits.end() ? 0 : found->second.size();
  }
  const void* Pointer(const CGlobalShaderConstant& constant) const {
    const auto found = recorder.commits.find(IndexOf(constant));
    // Starts at 1 so that a missing commit, or one of the wrong size, is told apart from a
    // committed null. The tests for unbound textures depend on this.
    const void* pointer = reinterpret_cast<const void*>(uintptr_t{1});
    if (found != recorder.commits.end() && found->second.size() == sizeof pointer)
      std::memcpy(&pointer, found->second.data(), sizeof pointer);
    return pointer;
  }

  CommitRecorder recorder;
  std::vector<Watched> watched;
};

void ExpectFloats(const std::vector<float>& actual, const std::vector<float>& expected,
                  float tolerance = 1e-5f) {
  // Guards the indexing below and also catches a constant that was not committed, for which Floats
  // returns an empty vector. It returns from this helper only; the calling test goes on.
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "float " << i;
}

TEST_F(ViewConstantsTest, APerspectiveViewPublishesItsCameraPlaneAndDepthRange) {
  // Turned 90 degrees about y: forward (+z of the camera) is world +x.
  const float half = static_cast<float>(std::sqrt(0.5));
  const RigidTransform camera(Vec3{5.0f, 6.0f, 7.0f}, Quaternion{0.0f, half, 0.0f, half});
  Reach(S::kTargetBound);
  Clear();
  ASSERT_TRUE(machine.SetView(camera, ViewPair{0.5f, 0.25f}, ViewPair{0.125f, -0.0625f},
                              PixelRect{0, 0, 64, 48}, ViewMode::kPerspective, 0.5f, 80.0f));
  // The camera's axes are its columns: x -> -z, y -> y, z -> x.
  ExpectFloats(Floats(sc::k_mViewToWorld), {0, 0, 1, 5, 0, 1, 0, 6, -1, 0, 0, 7});
  // The inverse of the matrix above: the rotation is transposed and the position is turned and
  // negated. The first row (0, 0, -1) with the position (5, 6, 7) gives -(-7) = 7.
  ExpectFloats(Floats(sc::k_mWorldToView), {0, 0, -1, 7, 0, 1, 0, -6, 1, 0, 0, -5});
  ExpectFloats(Floats(sc::k_vWorldSpaceCameraDir), {1, 0, 0});
  ExpectFloats(Floats(sc::k_vPerspOrthoMask), {1, 0});
  // The offset minus the half width, the offset plus the half height, the full width, and the full
  // height negated: -0.375, 0.1875, 1 and -0.5. The two last values lead from the first corner to
  // the opposite one.
  ExpectFloats(Floats(sc::k_vFullViewPlane), {0.125f - 0.5f, -0.0625f + 0.25f, 1.0f, -0.5f});
  ExpectFloats(Floats(sc::k_vScene_ZRange), {0.5f, 80.0f});
  EXPECT_EQ(CommitBytes(sc::k_mViewToWorld), 48u) << "float4x3: three rows of four floats";
}

TEST_F(ViewConstantsTest, TheMaskFollowsTheModeAndScreenViewsKeepThePlaneAndDepthRange) {
  Reach(S::kTargetBound);
  ASSERT_TRUE(machine.SetOrthoView(RigidTransform(), ViewPair{2.0f, 3.0f}, NormalisedRect{}, 1.0f, 4.0f));
  ExpectFloats(Floats(sc::k_vPerspOrthoMask), {0, 1});
  // The same formula with no offset: the half sizes 2 and 3 give the corner -2, 3 and the extents
  // 4 and -6.
  ExpectFloats(Floats(sc::k_vFullViewPlane), {-2.0f, 3.0f, 4.0f, -6.0f});
  ExpectFloats(Floats(sc::k_vScene_ZRange), {1.0f, 4.0f});
  ASSERT_TRUE(machine.EndView());
  // Without this the plane and range committed by the orthographic view would still be in the
  // record, and the checks for no commit would fail.
  Clear();
  ASSERT_TRUE(machine.SetScreenView(NormalisedRect{}));
  ExpectFloats(Floats(sc::k_vPerspOrthoMask), {0, 1});
  ExpectFloats(Floats(sc::k_vWorldSpaceCameraDir), {0, 0, 1});
  EXPECT_FALSE(Committed(sc::k_vFullViewPlane));
  EXPECT_FALSE(Committed(sc::k_vScene_ZRange));
  // Read from the constant itself, since the screen view commits no range for the recorder to
  // hold.
  const float* zRange = static_cast<const float*>(sc::k_vScene_ZRange.GetValue());
  EXPECT_EQ(zRange[0], 1.0f) << "the orthographic view's range stays";
  EXPECT_EQ(zRange[1], 4.0f);
}

TEST_F(ViewConstantsTest, FramesPublishTheirTimeAndNoiseAndTargetsClearTheDeferredTextures) {
  Reach(S::kDeviceReady);
  Clear();
  ASSERT_TRUE(machine.BeginFrame(1234.5));
  // 1234.5 seconds arrive as 234.5, so the published time leaves out the whole thousand. The frame
  // time in milliseconds is kept apart from this value.
  ExpectFloats(Floats(sc::k_fTime), {234.5f});
  EXPECT_TRUE(Committed(sc::tNoiseMap3D)) << "bound at the frame's start";
  EXPECT_EQ(CommitBytes(sc::tNoiseMap3D), sizeof(void*));

  ASSERT_TRUE(machine.SetTarget(set.Get(), 0, 0, IntPair{}, 0));
  // Only the commits of EndTarget may count, so a null published earlier by SetTarget cannot
  // satisfy the loop.
  Clear();
  ASSERT_TRUE(machine.EndTarget(0));
  for (const CGlobalShaderConstant* constant :
       {static_cast<const CGlobalShaderConstant*>(&sc::tDeferredNormals),
        static_cast<const CGlobalShaderConstant*>(&sc::tDeferredDiffuse),
        static_cast<const CGlobalShaderConstant*>(&sc::tDeferredSpecular)}) {
    SCOPED_TRACE(constant->GetName());
    EXPECT_EQ(Pointer(*constant), nullptr);
  }
  Clear();
  ASSERT_TRUE(machine.EndFrame());
  EXPECT_EQ(Pointer(sc::tNoiseMap3D), nullptr) << "unbound at the frame's end";
}

TEST_F(ViewConstantsTest, SetGlobalTextureConstantCommitsThePointerAndIgnoresOtherTypes) {
  // A made-up address that is only passed on and compared. It differs from null and from the 1
  // that Pointer uses for a missing commit.
  devicekit::IBaseTexture* texture = reinterpret_cast<devicekit::IBaseTexture*>(uintptr_t{0x1000});
  SetGlobalTextureConstant(texture, sc::tDeferredDiffuse);
  EXPECT_EQ(Pointer(sc::tDeferredDiffuse), texture);
  Clear();
  // k_fTime holds a float and not a texture. The call must leave both the record and the stored
  // value as they were, so the value is copied first.
  const float before = *static_cast<const float*>(sc::k_fTime.GetValue());
  SetGlobalTextureConstant(texture, sc::k_fTime);
  EXPECT_FALSE(Committed(sc::k_fTime));
  EXPECT_EQ(*static_cast<const float*>(sc::k_fTime.GetValue()), before);
}

}  // namespace
}  // namespace qv
