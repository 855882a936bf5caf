// Draws: what they check of the bound state (as the GL device checks it) and what the log keeps
// of them and of locks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "tests/kits/device/null/NullDeviceFixture.h"

namespace devicekit::null {
namespace {

// Position (12 bytes) and colour (4) in stream 0, a texture coordinate (8) in stream 1.
class NullDraws : public NullDeviceTest {
 protected:
  // Binds a complete state that can draw, so a test can break one part of it and know what caused
  // the refusal. The base SetUp runs first because the objects are made through its device.
  void SetUp() override {
    NullDeviceTest::SetUp();
    const VertexElement elements[] = {{0, 0, decltype_::kFloat3, 0, declusage::kPosition, 0},
                                      {0, 12, decltype_::kColor, 0, declusage::kColor, 0},
                                      {1, 0, decltype_::kFloat2, 0, declusage::kTexCoord, 0},
                                      kDeclEnd};
    ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration_), kOk);
    // Ten vertices of 16 bytes. Stream 1 also holds ten, at 8 bytes each, so both streams end at
    // the same vertex and a draw may reach up to vertex 9.
    ASSERT_EQ(device_->CreateVertexBuffer(16 * 10, usage::kDynamic | usage::kWriteOnly, 0, Pool::Default,
                                          &stream0_),
              kOk);
    ASSERT_EQ(device_->CreateVertexBuffer(8 * 10, 0, 0, Pool::Managed, &stream1_), kOk);
    // Twelve indices of 2 bytes, enough for four triangles. A draw of four from start index 3
    // needs 3 + 12 = 15 and is refused.
    ASSERT_EQ(device_->CreateIndexBuffer(2 * 12, 0, Format::Index16, Pool::Managed, &indices_), kOk);
    ShaderProgramDesc desc;
    desc.vertexSource = desc.fragmentSource = "void main() {}";
    ASSERT_EQ(device_->CreateShaderProgram(desc, &program_, nullptr, 0), kOk);
    // Indices 2..7 twice over.
    void* data = nullptr;
    ASSERT_EQ(indices_->Lock(0, 0, &data, 0), kOk);
    const uint16_t values[12] = {2, 3, 4, 5, 6, 7, 2, 3, 4, 5, 6, 7};
    std::memcpy(data, values, sizeof values);
    ASSERT_EQ(indices_->Unlock(), kOk);
    ASSERT_EQ(device_->SetVertexDeclaration(declaration_), kOk);
    ASSERT_EQ(device_->SetStreamSource(0, stream0_, 0, 16), kOk);
    ASSERT_EQ(device_->SetStreamSource(1, stream1_, 0, 8), kOk);
    ASSERT_EQ(device_->SetIndices(indices_), kOk);
    ASSERT_EQ(device_->SetShaderProgram(program_), kOk);
    // Throws away the calls logged during setup, so a test that takes the log finds its own calls
    // from entry 0.
    control_->TakeLog();
  }

  // Releases the fixture's references before the base lets go of the device. The null checks
  // matter when an ASSERT stopped SetUp early and left some pointers unset.
  void TearDown() override {
    for (IObject* object :
         std::initializer_list<IObject*>{declaration_, stream0_, stream1_, indices_, program_}) {
      if (object != nullptr) object->Release();
    }
    NullDeviceTest::TearDown();
  }

  IVertexDeclaration* declaration_ = nullptr;
  IVertexBuffer* stream0_ = nullptr;
  IVertexBuffer* stream1_ = nullptr;
  IIndexBuffer* indices_ = nullptr;
  IShaderProgram* program_ = nullptr;
};

// The function may change the bound state before it draws; the result compared is that of the
// draw, its last call.
struct DrawCase {
  const char* name;
  std::function<HResult(IDevice*)> draw;
  HResult expected;
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }

class NullDrawTable : public NullDraws, public ::testing::WithParamInterface<DrawCase> {};

// SetUp binds everything anew for each case, so the state one case breaks does not carry over to
// another.
TEST_P(NullDrawTable, ChecksTheBoundState) { EXPECT_EQ(GetParam().draw(device_), GetParam().expected); }

// A list of 3 from vertex 1 ends at 1 + 9 = 10 and fits; from vertex 2 it needs 11. A strip of 6
// takes 8 vertices, and a line strip of 10 takes 11. Indexed draws are checked by their announced
// range: base 3 gives 3 + 2 + 6 = 11, too far; base -2 starts at vertex 0; base -3 starts at -1.
// Announcing 9 vertices from 2 is refused although the stored indices stop at 7.
const DrawCase kDrawCases[] = {
    {"ListFillsBothBuffers", [](IDevice* d) { return d->DrawPrimitive(PrimitiveType::TriangleList, 1, 3); },
     kOk},
    {"ListOneVertexTooFar", [](IDevice* d) { return d->DrawPrimitive(PrimitiveType::TriangleList, 2, 3); },
     kErrInvalidCall},
    {"StripOfEight", [](IDevice* d) { return d->DrawPrimitive(PrimitiveType::TriangleStrip, 2, 6); }, kOk},
    {"LineStripPastEnd", [](IDevice* d) { return d->DrawPrimitive(PrimitiveType::LineStrip, 0, 10); },
     kErrInvalidCall},
    {"ZeroPrimitivesDrawNothing",
     [](IDevice* d) { return d->DrawPrimitive(PrimitiveType::PointList, 100, 0); }, kOk},
    {"UnknownType", [](IDevice* d) { return d->DrawPrimitive(static_cast<PrimitiveType>(7), 0, 1); },
     kErrInvalidCall},
    {"IndexedInRange",
     [](IDevice* d) { return d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 2, 6, 0, 4); }, kOk},
    {"IndexedBaseVertexShiftsPastEnd",
     [](IDevice* d) { return d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 3, 2, 6, 0, 2); },
     kErrInvalidCall},
    {"IndexedNegativeBaseVertex",
     [](IDevice* d) { return d->DrawIndexedPrimitive(PrimitiveType::TriangleList, -2, 2, 6, 0, 2); }, kOk},
    {"IndexedBaseVertexBelowZero",
     [](IDevice* d) { return d->DrawIndexedPrimitive(PrimitiveType::TriangleList, -3, 2, 6, 0, 2); },
     kErrInvalidCall},
    {"IndexedPastIndexBuffer",
     [](IDevice* d) { return d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 2, 6, 3, 4); },
     kErrInvalidCall},
    {"IndexedAnnouncedRangePastEnd",
     [](IDevice* d) { return d->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 2, 9, 0, 2); },
     kErrInvalidCall},
    {"StreamMissing",
     [](IDevice* d) {
       // The declaration still reads its texture coordinate from stream 1, so even a single point
       // cannot be drawn.
       d->SetStreamSource(1, nullptr, 0, 0);
       return d->DrawPrimitive(PrimitiveType::PointList, 0, 1);
     },
     kErrInvalidCall},
    {"StrideShorterThanElements",
     [](IDevice* d) {
       IVertexBuffer* buffer = nullptr;
       uint32_t offset = 0;
       uint32_t stride = 0;
       // GetStreamSource hands back a reference of its own, so the buffer is released once it is
       // bound again. Just the stride changes; the buffer and the zero offset stay as SetUp had
       // them.
       d->GetStreamSource(0, &buffer, &offset, &stride);
       d->SetStreamSource(0, buffer, 0, 12);  // the colour ends at 16
       buffer->Release();
       return d->DrawPrimitive(PrimitiveType::PointList, 0, 1);
     },
     kErrInvalidCall},
    {"NoProgram",
     [](IDevice* d) {
       d->SetShaderProgram(nullptr);
       return d->DrawPrimitive(PrimitiveType::PointList, 0, 1);
     },
     kErrInvalidCall},
    {"NoDeclaration",
     [](IDevice* d) {
       d->SetVertexDeclaration(nullptr);
       return d->DrawPrimitive(PrimitiveType::PointList, 0, 1);
     },
     kErrInvalidCall},
    {"StrideZero",
     [](IDevice* d) {
       IVertexBuffer* buffer = nullptr;
       uint32_t offset = 0;
       uint32_t stride = 0;
       d->GetStreamSource(1, &buffer, &offset, &stride);
       // A stride of 0 is not taken as one value shared by all vertices: it is shorter than the 8
       // bytes the texture coordinate needs.
       d->SetStreamSource(1, buffer, 0, 0);
       buffer->Release();
       return d->DrawPrimitive(PrimitiveType::PointList, 0, 1);
     },
     kErrInvalidCall},
    {"NoProgramEvenForNoPrimitives",
     [](IDevice* d) {
       // The state is checked before the empty draw is let through: with a program bound, zero
       // primitives return kOk even from vertex 100.
       d->SetShaderProgram(nullptr);
       return d->DrawPrimitive(PrimitiveType::PointList, 0, 0);
     },
     kErrInvalidCall},
};

INSTANTIATE_TEST_SUITE_P(Cases, NullDrawTable, ::testing::ValuesIn(kDrawCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Makes two lock and unlock pairs, an indexed draw, then a draw between two markers: eight calls.
// The locks are therefore entries 0 and 2, the draws 4 and 6, and the markers 5 and 7.
TEST_F(NullDraws, LogKeepsDrawArgumentsAndLockFlags) {
  void* data = nullptr;
  ASSERT_EQ(stream0_->Lock(0, 64, &data, lock::kDiscard), kOk);
  ASSERT_EQ(stream0_->Unlock(), kOk);
  ASSERT_EQ(stream0_->Lock(64, 0, &data, lock::kNoOverwrite), kOk);
  ASSERT_EQ(stream0_->Unlock(), kOk);
  // Base -2 and lowest index 2 start at vertex 0, and two triangles from start index 6 use indices
  // 6 to 11, the last in the buffer.
  ASSERT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, -2, 2, 6, 6, 2), kOk);
  device_->BeginMarker("Shadows");
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleStrip, 4, 2), kOk);
  device_->EndMarker();
  const std::vector<Call> log = control_->TakeLog();
  // An ASSERT, because the checks below index up to entry 7 and must not run on a shorter log.
  ASSERT_EQ(log.size(), 8u);
  EXPECT_EQ(log[0].kind, CallKind::LockResource);
  EXPECT_EQ(log[0].object, stream0_);
  EXPECT_EQ(log[0].args[1], 64u);
  EXPECT_EQ(log[0].args[2], lock::kDiscard);
  EXPECT_EQ(log[2].args[0], 64u);
  EXPECT_EQ(log[2].args[1], 0u);  // size 0 stays 0: the whole rest
  EXPECT_EQ(log[2].args[2], lock::kNoOverwrite);
  EXPECT_EQ(log[4].kind, CallKind::DrawIndexedPrimitive);
  // The cast brings back the sign, since the 32-bit pattern of -2 reads as 4294967294 when
  // unsigned.
  EXPECT_EQ(static_cast<int32_t>(log[4].args[1]), -2);
  EXPECT_EQ(log[4].args[4], 6u);
  EXPECT_EQ(log[4].args[5], 2u);
  EXPECT_EQ(log[5].kind, CallKind::BeginMarker);
  EXPECT_EQ(log[5].text, "Shadows");
  EXPECT_EQ(log[6].kind, CallKind::DrawPrimitive);
  EXPECT_EQ(log[6].args[0], static_cast<uint32_t>(PrimitiveType::TriangleStrip));
  EXPECT_EQ(log[6].args[1], 4u);
  EXPECT_EQ(log[7].kind, CallKind::EndMarker);

  // With logging off the draw still runs and is still checked; it just leaves no entry.
  control_->SetLogging(false);
  ASSERT_EQ(device_->DrawPrimitive(PrimitiveType::PointList, 0, 1), kOk);
  EXPECT_TRUE(control_->TakeLog().empty());
}

// The draw-call count (a diagnostic of frames): only draws that drew count, logging or not.
TEST_F(NullDraws, DrawCallCountHoldsOnlyDrawsThatDrew) {
  // The test compares against this starting value, so it does not depend on the count being 0
  // after setup.
  const uint64_t before = device_->GetDrawCallCount();
  EXPECT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleList, 1, 3), kOk);
  EXPECT_EQ(device_->DrawPrimitive(PrimitiveType::PointList, 100, 0), kOk);  // nothing drawn
  EXPECT_EQ(device_->DrawPrimitive(PrimitiveType::TriangleList, 2, 3), kErrInvalidCall);
  EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 2, 6, 3, 4), kErrInvalidCall);
  EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 2, 6, 0, 0), kOk);  // nothing
  // The draw after this must still be counted, which shows that the count is not taken from the
  // log.
  control_->SetLogging(false);
  EXPECT_EQ(device_->DrawIndexedPrimitive(PrimitiveType::TriangleList, 0, 2, 6, 0, 4), kOk);
  // The two are the first list and the last indexed draw. Of the four between them, two had no
  // primitives and two were refused.
  EXPECT_EQ(device_->GetDrawCallCount() - before, 2u);
}

TEST_F(NullDraws, DeclarationElementsComeBack) {
  VertexElement elements[4];
  // On the way in, count is the room in the array; on the way out, it is the number of elements.
  // Two is too small for three elements and the end marker.
  uint32_t count = 2;
  EXPECT_EQ(declaration_->GetDeclaration(elements, &count), kErrInvalidCall);
  EXPECT_EQ(count, 4u);
  // The refused call has already set count to 4, so the same variable now gives the right room for
  // the second try.
  ASSERT_EQ(declaration_->GetDeclaration(elements, &count), kOk);
  EXPECT_EQ(elements[1].offset, 12u);
  EXPECT_EQ(elements[3], kDeclEnd);
}

}  // namespace
}  // namespace devicekit::null
