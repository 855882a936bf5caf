/*
 * Measures the pixel fill rate by timing a known amount of drawing between two event queries.
 * MeasureFillRateFromCaller brings the work to the render thread, MeasureFillRate makes the
 * queries and the target and wraps each attempt in a frame, and FillMeasurement does the timing.
 * RunFillRatePasses decides how many attempts to make and how to combine their rates; it sees the
 * device only through a callback from list count to seconds. Negative seconds mark an invalid
 * attempt, and one reserved value ends the whole run.
 */
#include "engine/render/hardware/FillRate.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "engine/render/device/RenderDevice.h"
#include "engine/render/drawprim/DrawPrimRenderer.h"
#include "engine/render/material/Material.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/system/RenderLoadWait.h"
#include "engine/render/system/SystemResources.h"
#include "engine/render/targets/RenderTargetSetCreation.h"
#include "engine/render/view/RenderStateMachine.h"

namespace qv {

namespace {

constexpr double kPixelsPerList = double{kFillQuadsPerList} * kFillTargetSize * kFillTargetSize;
constexpr double kShortestElapsed = 1e-6;
constexpr uint32_t kCombinedFromPass = 6;
constexpr double kFillLoadWaitSeconds = 5.0;
constexpr uint32_t kFillLoadStepMs = 100;

double NowSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One pass: the rate of its first valid attempt, or a negative number when none was valid;
// `abandoned` when an attempt ended the measurement.
double RunPass(const FillRateAttempt& attempt, FillRateRun& run) {
  uint32_t lists = 2;
  uint32_t made = 0;
  for (;;) {
    const double elapsed = attempt(lists);
    ++made;
    ++run.attempts;
    // This test must come before the threshold: the reserved value is negative too and would
    // otherwise be retried as a plain invalid attempt.
    if (elapsed == kFillAttemptAbandoned) {
      run.abandoned = true;
      return -1.0;
    }
    // A NaN compares false here and so counts as invalid. Two lists in 0.01 s give 2 x 16777216 /
    // 0.01, about 3.36e9 pixels a second.
    if (elapsed >= kShortestElapsed) return lists * kPixelsPerList / elapsed;
    // The list counts 2, 4, 8, 16 and 32 get four attempts each, so a pass gives up after 20
    // invalid ones, when the count reaches 64.
    if (made % 4 == 0) lists *= 2;
    if (lists > kFillMostLists) return -1.0;
  }
}

// Polls the event query until it signals; false when it fails or never answers (`stuck`).
bool WaitForQuery(devicekit::IQuery* query, bool* stuck) {
  const double giveUp = NowSeconds() + kFillQueryWaitLimitSeconds;
  for (;;) {
    uint32_t signalled = 0;
    const devicekit::HResult answer = query->GetData(&signalled, sizeof signalled, devicekit::kGetDataFlush);
    if (devicekit::Failed(answer)) return false;
    // A successful answer is not enough by itself: polling goes on until the answer is kOk and the
    // value is non-zero.
    if (answer == devicekit::kOk && signalled != 0) return true;
    if (NowSeconds() > giveUp) {
      *stuck = true;
      return false;
    }
    std::this_thread::yield();
  }
}

}  // namespace

// Makes 1024 vertices, four a quad. FillMeasurement builds them once and reuses them for each
// list, which keeps this work out of the timed part.
std::vector<DrawPrimMaterialVertex> MakeFillRateQuads() {
  const float size = static_cast<float>(kFillTargetSize);
  const float corners[4][4] = {{0, 0, 0, 0}, {size, 0, 1, 0}, {size, size, 1, 1}, {0, size, 0, 1}};
  std::vector<DrawPrimMaterialVertex> vertices;
  vertices.reserve(kFillQuadsPerList * 4);
  for (uint32_t quad = 0; quad < kFillQuadsPerList; ++quad) {
    for (const auto& corner : corners) {
      DrawPrimMaterialVertex vertex;
      vertex.x = corner[0];
      vertex.y = corner[1];
      vertex.z = 0.0f;
      vertex.colour = 0xFFFFFFFFu;
      vertex.u = corner[2];
      vertex.v = corner[3];
      vertex.normal[2] = 1.0f;
      vertex.tangent[1] = 1.0f;
      vertex.binormal[0] = 1.0f;
      vertices.push_back(vertex);
    }
  }
  return vertices;
}

namespace {

// Borrows the queries, the renderer and the material; MeasureFillRate releases the queries once
// the passes are over.
class FillMeasurement {
 public:
  FillMeasurement(devicekit::IQuery* a, devicekit::IQuery* b, CDrawPrimRenderer& draws,
                  ResourceHandle* material)
      : a_(a), b_(b), draws_(draws), material_(material), quads_(MakeFillRateQuads()) {}

  double Attempt(uint32_t lists) {
    std::this_thread::yield();
    bool stuck = false;
    // Waiting here first lets the device finish earlier work, so that it does not run into the
    // timed part.
    bool ok = Issue(a_) && WaitForQuery(a_, &stuck);
    if (ok) {
      draws_.Begin();
      // With 2 lists the warm-up is 1 list. Query A is issued after it, so t0 marks the end of the
      // warm-up and t1 the end of the full lists.
      DrawLists(lists / 2);
      ok = Issue(a_);
      DrawLists(lists);
      // Issue stands on the left so that B is issued even when A failed, while the earlier failure
      // is still kept in ok. Nothing returns early between Begin and End, so the two stay paired.
      ok = Issue(b_) && ok;
      draws_.End();
    }
    double t0 = 0.0;
    double t1 = 0.0;
    if (ok) {
      ok = WaitForQuery(a_, &stuck);
      t0 = NowSeconds();
    }
    if (ok) {
      ok = WaitForQuery(b_, &stuck);
      t1 = NowSeconds();
    }
    // A stuck query also clears ok, so it has to be told apart before the plain invalid answer.
    if (stuck) return kFillAttemptAbandoned;
    return ok ? t1 - t0 : -1.0;
  }

 private:
  static bool Issue(devicekit::IQuery* query) {
    return devicekit::Succeeded(query->Issue(devicekit::issue::kEnd));
  }

  void DrawLists(uint32_t lists) {
    for (uint32_t i = 0; i < lists; ++i) {
      draws_.DrawQuadList(quads_.data(), kFillQuadsPerList, material_, nullptr, 0, 0);
    }
  }

  devicekit::IQuery* a_;
  devicekit::IQuery* b_;
  CDrawPrimRenderer& draws_;
  ResourceHandle* material_;
  std::vector<DrawPrimMaterialVertex> quads_;
};

// The engine materials load with the renderer, their effects on first use: the measurement asks
// for what is missing (the material, then its effect) and finalises the loads until the effect is
// bound, for at most kFillLoadWaitSeconds. A request becomes pending only once the manager takes
// it, so one wait for pending loads could end before it starts: the wait repeats.
bool MaterialReady(ResourceHandle* material) {
  if (material == nullptr) return false;
  const double giveUp = NowSeconds() + kFillLoadWaitSeconds;
  for (;;) {
    CMaterialBinding* binding = GetLoadedMaterial(material);
    if (binding != nullptr && binding->GetBoundEffect() != nullptr) return true;
    // The first rounds ask for the material; once that is loaded, the next ones ask for its active
    // effect. A loaded material with no active effect has nothing to wait for and fails at once.
    ResourceHandle* missing = binding == nullptr ? material : binding->GetActiveEffect();
    if (missing == nullptr || NowSeconds() > giveUp) return false;
    if (!missing->IsLoaded()) missing->RequestLoad();
    WaitForRenderLoads(kFillLoadStepMs);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Accepts a null pointer, so the failure paths can call it for both queries even when the second
// was not created.
void ReleaseQuery(devicekit::IQuery*& query) {
  if (query != nullptr) query->Release();
  query = nullptr;
}

// The material is looked up when the command runs, on the thread that measures.
void RunPosted(FillRateRun* run) {
  MeasureFillRate(GetSystemResources().GetMaterial(EngineMaterial::kTestFill20), run);
}

}  // namespace

double RunFillRatePasses(const FillRateAttempt& attempt, FillRateRun* run) {
  FillRateRun local;
  FillRateRun& out = run != nullptr ? *run : local;
  // Only the counters are reset, because MeasureFillRate has already stored the thread kind in the
  // same run.
  out.passes = 0;
  out.attempts = 0;
  out.abandoned = false;
  constexpr double kNone = std::numeric_limits<double>::max();
  double result = kNone;
  for (uint32_t pass = 0; pass < kFillPasses; ++pass) {
    ++out.passes;
    const double rate = RunPass(attempt, out);
    if (out.abandoned) break;
    if (rate < 0.0) continue;
    // An invalid pass was skipped above, so the result can still be unset at pass 6 or later; the
    // rate is then taken as it is.
    if (pass < kCombinedFromPass || result == kNone) {
      result = std::min(result, rate);
      continue;
    }
    // With a result of 100, a rate of 100.5 ends the loop and leaves 100, 105 gives 102.5, 120
    // leaves 100 and 80 gives 80.
    const double change = std::fabs(rate - result) / result;
    if (change < 0.01) break;
    result = change < 0.1 ? (rate + result) / 2.0 : std::min(rate, result);
  }
  out.pixelsPerSecond = result == kNone ? 0.0 : result;
  return out.pixelsPerSecond;
}

double MeasureFillRate(ResourceHandle* material, FillRateRun* run) {
  FillRateRun local;
  FillRateRun& out = run != nullptr ? *run : local;
  // Clears everything, including a refusal left from an earlier run. The thread kind is set before
  // the checks, so a refused run reports it too.
  out = FillRateRun{};
  out.threadKind = CRenderCommandQueue::GetThreadKind();
  devicekit::IDevice* device = GetRenderDevice().GetDevice();
  CDrawPrimRenderer* draws = GetCurrentDrawPrimRenderer();
  CRenderStateMachine& machine = GetRenderStateMachine();
  if (device == nullptr || draws == nullptr) {
    out.refusal = "no device or draw primitives";
    return 0.0;
  }
  if (machine.GetState() != RenderMachineState::kDeviceReady) {
    out.refusal = "not between frames";
    return 0.0;
  }
  // Without the material's effect nothing would be drawn, and the time of nothing is no rate.
  if (!MaterialReady(material)) {
    out.refusal = "the fill material did not load";
    return 0.0;
  }
  devicekit::IQuery* a = nullptr;
  devicekit::IQuery* b = nullptr;
  if (devicekit::Failed(device->CreateQuery(devicekit::QueryType::Event, &a)) || a == nullptr ||
      devicekit::Failed(device->CreateQuery(devicekit::QueryType::Event, &b)) || b == nullptr) {
    ReleaseQuery(a);
    ReleaseQuery(b);
    out.refusal = "no event query";
    return 0.0;
  }
  CRenderTargetSet* set = nullptr;
  if (!CreateRenderTargetSet(kFillTargetSize, kFillTargetSize, 0, devicekit::Format::A8R8G8B8, set)) {
    ReleaseQuery(a);
    ReleaseQuery(b);
    out.refusal = "no target set";
    return 0.0;
  }
  FillMeasurement measurement(a, b, *draws, material);
  // Each attempt in a frame of its own: a frame's dynamic vertex buffer holds some 68 lists, and
  // an attempt ends only once the device has drawn it, so the next frame may reuse the buffer.
  RunFillRatePasses(
      [&](uint32_t lists) {
        // Each step is ended only if it began: a failed SetTarget skips EndTarget but still
        // reaches EndFrame. The elapsed time then stays -1, which counts as an invalid attempt.
        if (!machine.BeginFrame(0.0)) return -1.0;
        double elapsed = -1.0;
        if (machine.SetTarget(set, 0, 0, IntPair{}, 0)) {
          if (machine.SetScreenView(NormalisedRect{0.0f, 0.0f, 1.0f, 1.0f})) {
            elapsed = measurement.Attempt(lists);
            machine.EndView();
          }
          machine.EndTarget(0);
        }
        machine.EndFrame();
        return elapsed;
      },
      &out);
  // The set and the queries serve all passes, so they are released only after the last attempt.
  set->Release();
  ReleaseQuery(a);
  ReleaseQuery(b);
  return out.pixelsPerSecond;
}

FillRateRun MeasureFillRateFromCaller() {
  FillRateRun run;
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  if (ring.IsRenderThread()) {
    RunPosted(&run);
    return run;
  }
  // Remembers whether the caller already owned the ring, so that only a claim made here is given
  // back.
  const bool owned = ring.IsProducer();
  if (!owned) ring.ClaimProducer();
  // The command carries the address of a local variable, so this function must not return before
  // the command has run; the Sync below does that waiting.
  ring.PostCall(&RunPosted, &run);
  if (ring.Kick()) ring.Sync(true);
  if (!owned) ring.ReleaseProducer();
  return run;
}

}  // namespace qv
