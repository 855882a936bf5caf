// The game module calls the draw primitives by position, and finds them through the engine
// client's slot 109. The Itanium ABI gives a virtual member pointer the value 1 + the byte offset
// of its vtable entry; the operations' numbers count one destructor entry where the ABI emits two,
// so an operation numbered n sits in entry n + 1.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "engine/client/EngineClientInterface.h"
#include "engine/core/registry/InterfaceRegistry.h"
#include "engine/render/drawprim/DrawPrimHandle.h"

namespace qv::test {
namespace {

template <class F>
size_t EntryOf(F member) {
  static_assert(sizeof(F) == 2 * sizeof(ptrdiff_t));
  ptrdiff_t words[2];
  std::memcpy(words, &member, sizeof(words));
  EXPECT_EQ(words[0] % static_cast<ptrdiff_t>(sizeof(void*)), 1) << "not a virtual member";
  return static_cast<size_t>(words[0] - 1) / sizeof(void*);
}

TEST(DrawPrimSlots, OperationsSitInTheirSlots) {
  struct Slot {
    size_t entry;
    size_t number;
  };
  const Slot slots[] = {
      {EntryOf(&IRenderDrawPrim::GetClassName), 1},
      {EntryOf(&IRenderDrawPrim::PushState), 2},
      {EntryOf(&IRenderDrawPrim::PopState), 3},
      {EntryOf(&IRenderDrawPrim::SetDepthMode), 4},
      {EntryOf(&IRenderDrawPrim::GetDepthMode), 5},
      {EntryOf(&IRenderDrawPrim::SetTexture), 6},
      {EntryOf(&IRenderDrawPrim::SetInterfaceTexture), 7},
      {EntryOf(&IRenderDrawPrim::SetVideoTexture), 8},
      {EntryOf(&IRenderDrawPrim::SetTargetTexture), 9},
      {EntryOf(&IRenderDrawPrim::ClearTexture), 10},
      {EntryOf(&IRenderDrawPrim::SetEffect), 11},
      {EntryOf(&IRenderDrawPrim::GetEffect), 12},
      {EntryOf(&IRenderDrawPrim::SetSpace), 13},
      {EntryOf(&IRenderDrawPrim::GetSpace), 14},
      {EntryOf(&IRenderDrawPrim::DrawLines), 15},
      {EntryOf(&IRenderDrawPrim::DrawQuads), 16},
      {EntryOf(&IRenderDrawPrim::DrawTexturedQuads), 17},
      {EntryOf(&IRenderDrawPrim::DrawTriangles), 18},
      {EntryOf(&IRenderDrawPrim::DrawTexturedTriangles), 19},
      {EntryOf(&IRenderDrawPrim::Begin), 20},
      {EntryOf(&IRenderDrawPrim::End), 21},
      {EntryOf(&IRenderDrawPrim::DrawMaterialTriangles), 22},
      {EntryOf(&IRenderDrawPrim::DrawMaterialQuads), 23},
      {EntryOf(&IRenderDrawPrim::DrawScreenPass), 24},
  };
  for (const Slot& slot : slots) EXPECT_EQ(slot.entry, slot.number + 1) << "operation " << slot.number;
}

TEST(DrawPrimSlots, EngineClientAnswersTheRegisteredHandle) {
  TInterfaceHolder<IEngineClient> client("IEngineClient.Default");
  ASSERT_NE(client.GetInterface(), nullptr);
  IRenderDrawPrim* drawPrim = client->GetRenderDrawPrim();
  ASSERT_NE(drawPrim, nullptr);
  EXPECT_EQ(drawPrim, &GetDrawPrimHandle());
  EXPECT_STREQ(drawPrim->GetClassName(), "DrawPrimHandle");
  EXPECT_EQ(GetCurrentDrawPrimRenderer(), &GetDrawPrimHandle().GetRenderer());
}

}  // namespace
}  // namespace qv::test
