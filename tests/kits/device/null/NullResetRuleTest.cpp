// The reset rule and the scripted loss cycle.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/kits/device/null/NullDeviceFixture.h"

namespace devicekit::null {
namespace {

using NullResetRule = NullDeviceTest;

// Each blocker alone keeps Reset refused until it is released; Managed and SystemMem resources
// never block.
TEST_F(NullResetRule, ResetRefusedUntilEveryBlockerIsReleased) {
  // A kind of resource that blocks Reset, with a label for failure messages and a function that
  // makes it and passes its one reference to the caller.
  struct Blocker {
    const char* what;
    std::function<IObject*(IDevice*)> make;
  };
  // Each function must leave exactly one reference outstanding, because the loop releases once and
  // then expects no blockers. Return codes are not checked here; a failed creation leaves null,
  // which the loop catches.
  const Blocker blockers[] = {
      {"render target texture",
       [](IDevice* d) {
         ITexture* t = nullptr;
         d->CreateTexture(16, 16, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, &t);
         return static_cast<IObject*>(t);
       }},
      {"dynamic vertex buffer",
       [](IDevice* d) {
         IVertexBuffer* b = nullptr;
         d->CreateVertexBuffer(4096, usage::kDynamic | usage::kWriteOnly, 0, Pool::Default, &b);
         return static_cast<IObject*>(b);
       }},
      {"depth surface",
       [](IDevice* d) {
         ISurface* s = nullptr;
         d->CreateDepthStencilSurface(16, 16, Format::D24S8, 0, 0, true, &s);
         return static_cast<IObject*>(s);
       }},
      {"event query",
       [](IDevice* d) {
         IQuery* q = nullptr;
         d->CreateQuery(QueryType::Event, &q);
         return static_cast<IObject*>(q);
       }},
      {"back buffer reference",
       [](IDevice* d) {
         ISurface* s = nullptr;
         // The device's own back buffer does not block by itself; the reference this call adds for
         // the caller does.
         d->GetBackBuffer(&s);
         return static_cast<IObject*>(s);
       }},
      {"depth surface reference",
       [](IDevice* d) {
         ISurface* s = nullptr;
         d->GetDepthStencilSurface(&s);
         return static_cast<IObject*>(s);
       }},
      {"level of a render target texture",
       [](IDevice* d) {
         ITexture* t = nullptr;
         // Only the level's reference is handed back. It blocks because it keeps the render target
         // texture alive on the caller's behalf.
         d->CreateTexture(16, 16, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, &t);
         ISurface* level = nullptr;
         t->GetSurfaceLevel(0, &level);
         t->Release();  // the level keeps it
         return static_cast<IObject*>(level);
       }},
  };
  // Resources that never block, held throughout.
  ITexture* managed = nullptr;
  ASSERT_EQ(device_->CreateTexture(16, 16, 0, 0, Format::Dxt1, Pool::Managed, &managed), kOk);
  ISurface* readback = nullptr;
  ASSERT_EQ(device_->CreateOffscreenPlainSurface(64, 48, Format::A8R8G8B8, Pool::SystemMem, &readback), kOk);
  IVertexBuffer* staticBuffer = nullptr;
  ASSERT_EQ(device_->CreateVertexBuffer(256, 0, 0, Pool::Managed, &staticBuffer), kOk);
  IVertexDeclaration* declaration = nullptr;
  const VertexElement elements[] = {{0, 0, decltype_::kFloat3, 0, declusage::kPosition, 0}, kDeclEnd};
  ASSERT_EQ(device_->CreateVertexDeclaration(elements, &declaration), kOk);

  // The four resources above stay held through the loop, so counts of exactly 1 and 0 also show
  // that they are not counted as blockers.
  for (const Blocker& blocker : blockers) {
    SCOPED_TRACE(blocker.what);
    IObject* object = blocker.make(device_);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(control_->CountResetBlockers(), 1u);
    PresentParameters parameters = WindowedParameters(32, 32);
    EXPECT_EQ(device_->Reset(parameters), kErrInvalidCall);
    // A failed Reset leaves the device waiting for one that succeeds.
    EXPECT_EQ(device_->TestCooperativeLevel(), kErrDeviceNotReset);
    EXPECT_EQ(device_->Present(), kErrDeviceLost);
    object->Release();
    EXPECT_EQ(control_->CountResetBlockers(), 0u);
    // These are the same parameters that were refused above, so the released reference is what
    // made the difference.
    EXPECT_EQ(device_->Reset(parameters), kOk);
    EXPECT_EQ(device_->TestCooperativeLevel(), kOk);
    Viewport viewport;
    // A successful Reset sets the viewport to the new back buffer, 32 wide here.
    ASSERT_EQ(device_->GetViewport(&viewport), kOk);
    EXPECT_EQ(viewport.width, 32u);
  }
  managed->Release();
  readback->Release();
  staticBuffer->Release();
  declaration->Release();
}

// What the caller released but the device still binds does not block; Reset drops the binding.
TEST_F(NullResetRule, BoundButReleasedResourcesDoNotBlockAndResetUnbindsThem) {
  ITexture* target = nullptr;
  ASSERT_EQ(device_->CreateTexture(16, 16, 1, usage::kRenderTarget, Format::A8R8G8B8, Pool::Default, &target),
            kOk);
  ISurface* level = nullptr;
  ASSERT_EQ(target->GetSurfaceLevel(0, &level), kOk);
  // The texture is bound twice, through its level as target 1 and directly at stage 3, and Reset
  // has to drop both for it to die.
  ASSERT_EQ(device_->SetRenderTarget(1, level), kOk);
  ASSERT_EQ(device_->SetTexture(3, target), kOk);
  level->Release();
  // Release returns the caller's references only. It reaches 0 while the object lives on, because
  // the device's bindings are counted apart.
  EXPECT_EQ(target->Release(), 0u);
  EXPECT_EQ(control_->CountResetBlockers(), 0u);
  EXPECT_EQ(control_->CountLiveObjects(), 1u);  // kept by the bindings
  // Empties the log so that the destructions counted below are those made by Reset.
  control_->TakeLog();
  PresentParameters parameters = WindowedParameters();
  ASSERT_EQ(device_->Reset(parameters), kOk);
  EXPECT_EQ(control_->CountLiveObjects(), 0u);
  EXPECT_EQ(TakeCalls(CallKind::DestroyResource).size(), 1u + 2u);  // the texture, the old swap surfaces
  ISurface* surface = nullptr;
  // An empty target slot answers kErrNotFound, while an empty texture stage answers kOk with a
  // null pointer.
  EXPECT_EQ(device_->GetRenderTarget(1, &surface), kErrNotFound);
  IBaseTexture* bound = nullptr;
  ASSERT_EQ(device_->GetTexture(3, &bound), kOk);
  EXPECT_EQ(bound, nullptr);
}

// Walks a device through loss and recovery: presents succeed until the scripted one fails, polls
// answer lost for the scripted number of times, then not reset, and a successful Reset brings it
// back.
TEST_F(NullResetRule, ScriptedLossCycle) {
  NullScript script;
  // Presents are counted from 1, so two succeed and the third is lost. The failed one is not added
  // to PresentCount, which stays at 2.
  script.lostAtPresent = 3;
  script.lostPolls = 2;
  MakeDevice(script);
  EXPECT_EQ(device_->Present(), kOk);
  EXPECT_EQ(device_->Present(), kOk);
  EXPECT_EQ(device_->TestCooperativeLevel(), kOk);
  EXPECT_EQ(device_->Present(), kErrDeviceLost);
  EXPECT_EQ(control_->PresentCount(), 2u);
  // Lost for the scripted polls, then resettable; a Reset before then fails as lost.
  PresentParameters parameters = WindowedParameters();
  EXPECT_EQ(device_->TestCooperativeLevel(), kErrDeviceLost);
  // A Reset made too early does not use up a poll: of the two lost polls, one comes before it and
  // one after, and the third answers not reset.
  EXPECT_EQ(device_->Reset(parameters), kErrDeviceLost);
  EXPECT_EQ(device_->TestCooperativeLevel(), kErrDeviceLost);
  EXPECT_EQ(device_->TestCooperativeLevel(), kErrDeviceNotReset);
  // Further polling changes nothing; the device waits here until a Reset succeeds.
  EXPECT_EQ(device_->TestCooperativeLevel(), kErrDeviceNotReset);
  EXPECT_EQ(device_->Present(), kErrDeviceLost);
  IQuery* query = nullptr;
  // A query can still be created and ended while the device waits for its Reset; the loss shows
  // when its data is read.
  ASSERT_EQ(device_->CreateQuery(QueryType::Event, &query), kOk);
  ASSERT_EQ(query->Issue(issue::kEnd), kOk);
  uint32_t signalled = 0;
  EXPECT_EQ(query->GetData(&signalled, 4, kGetDataFlush), kErrDeviceLost);
  // An outstanding query blocks Reset, so it has to go before the next line can succeed.
  query->Release();
  EXPECT_EQ(device_->Reset(parameters), kOk);
  EXPECT_EQ(device_->TestCooperativeLevel(), kOk);
  // The loss came once: later presents go on.
  EXPECT_EQ(device_->Present(), kOk);
  // Two presents before the loss and one after the Reset.
  EXPECT_EQ(control_->PresentCount(), 3u);

  // A loss made by the test runs the same way, with the polls of the script now.
  control_->Script().lostPolls = 0;
  control_->LoseDevice();
  EXPECT_EQ(device_->TestCooperativeLevel(), kErrDeviceNotReset);
  // The device is ready for a Reset here, so the failure comes from the switch alone, and clearing
  // it lets the same call through.
  control_->Script().refuseReset = true;
  EXPECT_EQ(device_->Reset(parameters), kErrDeviceLost);
  control_->Script().refuseReset = false;
  EXPECT_EQ(device_->Reset(parameters), kOk);

  std::vector<uint32_t> resets;
  // A recorded Reset carries its result as the first argument, and refused ones are recorded too.
  // The four are the early attempt, the recovery, the scripted refusal and the last success.
  for (const Call& call : TakeCalls(CallKind::Reset)) resets.push_back(call.args[0]);
  EXPECT_EQ(resets, (std::vector<uint32_t>{static_cast<uint32_t>(kErrDeviceLost), 0u,
                                           static_cast<uint32_t>(kErrDeviceLost), 0u}));
}

// The lost polls are counted exactly: all 21 answer lost, and the next one answers not reset.
TEST_F(NullResetRule, TwentyOneLostPollsStayLost) {
  NullScript script;
  script.lostPolls = 21;
  MakeDevice(script);
  control_->LoseDevice();
  for (int poll = 0; poll < 21; ++poll) ASSERT_EQ(device_->TestCooperativeLevel(), kErrDeviceLost) << poll;
  EXPECT_EQ(device_->TestCooperativeLevel(), kErrDeviceNotReset);
}

}  // namespace
}  // namespace devicekit::null
