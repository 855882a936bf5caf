#include "engine/render/debug/DebugLineBatch.h"

#include <algorithm>
#include <span>

#include "engine/render/drawprim/DrawPrimRenderer.h"
#include "engine/render/ring/RenderCommandQueue.h"

namespace qv {
namespace {

// Points of one posted piece of an outline: 96 KB, far below the ring's largest command.
constexpr uint32_t kPointsPerCommand = 8192;

struct Batch {
  DrawPrimVertex vertices[CDebugLineBatch::kLineCapacity * 2];
  uint32_t lineCount = 0;
  // The shared line mode.
  uint32_t lineModeDepth = 0;
  uint32_t savedEffect = 0;
  uint32_t savedDepthMode = 0;
  uint32_t savedSpace = 0;
};

// Render thread only (constant-initialised: ready before any start-up code runs).
Batch g_batch;

DrawPrimVertex LineVertex(const Vec3& p, uint32_t colour) {
  DrawPrimVertex vertex;
  vertex.x = p.x;
  vertex.y = p.y;
  vertex.z = p.z;
  vertex.colour = colour;
  return vertex;
}

void AddLineNow(const Vec3& p0, const Vec3& p1, uint32_t colour0, uint32_t colour1) {
  if (g_batch.lineCount >= CDebugLineBatch::kLineCapacity) CDebugLineBatch::Flush();
  DrawPrimVertex* line = &g_batch.vertices[g_batch.lineCount * 2];
  line[0] = LineVertex(p0, colour0);
  line[1] = LineVertex(p1, colour1);
  ++g_batch.lineCount;
}

// The lines (p[0], p[1]), ..., (p[n-2], p[n-1]).
void AddPolylineNow(std::span<const Vec3> points, uint32_t colour) {
  for (size_t i = 1; i < points.size(); ++i) AddLineNow(points[i - 1], points[i], colour, colour);
}

void AddPolygonNow(std::span<const Vec3> points, uint32_t colour) {
  if (points.empty()) return;
  AddLineNow(points.back(), points.front(), colour, colour);
  AddPolylineNow(points, colour);
}

// How an argument reaches the routine when it runs at once: inline arrays as spans.
template <typename T>
const T& Direct(const T& argument) {
  return argument;
}
template <typename T>
std::span<const T> Direct(const RingArray<T>& array) {
  return {array.data, array.count};
}

// At once on the render thread, else posted and published (borrowing the ring when another
// thread owns it; a post refused for a pending refused command is tried once more).
template <typename... Params, typename... Args>
void RunOrPost(void (*routine)(Params...), const Args&... args) {
  CRenderCommandQueue& ring = GetRenderCommandQueue();
  if (ring.IsRenderThread()) {
    routine(Direct(args)...);
    return;
  }
  const bool borrowed = !ring.IsProducer();
  if (borrowed) ring.ClaimProducer();
  bool posted = false;
  for (int attempt = 0; attempt < 2 && !posted; ++attempt) {
    ring.PostCall(routine, args...);
    posted = ring.Kick();
  }
  if (borrowed) ring.ReleaseProducer();
}

void FlushNow() {
  if (g_batch.lineCount == 0) return;
  CDebugLineBatch::EnterLineMode();
  if (CDrawPrimRenderer* renderer = GetCurrentDrawPrimRenderer()) {
    renderer->DrawLines(std::span<const DrawPrimVertex>(g_batch.vertices, g_batch.lineCount * 2));
  }
  g_batch.lineCount = 0;
  CDebugLineBatch::LeaveLineMode();
}

}  // namespace

void CDebugLineBatch::AddLine(const Vec3& p0, const Vec3& p1, uint32_t colour0, uint32_t colour1) {
  RunOrPost(&AddLineNow, p0, p1, colour0, colour1);
}

void CDebugLineBatch::AddLineSameColour(const Vec3& p0, const Vec3& p1, uint32_t colour) {
  AddLine(p0, p1, colour, colour);
}

void CDebugLineBatch::AddPolygon(const Vec3* points, uint32_t count, uint32_t colour) {
  if (points == nullptr || count == 0) return;
  if (count <= kPointsPerCommand) {
    RunOrPost(&AddPolygonNow, RingArray<Vec3>{points, count}, colour);
    return;
  }
  // The closing line first, then the outline in pieces that share their end points.
  AddLineSameColour(points[count - 1], points[0], colour);
  for (uint32_t first = 0; first + 1 < count; first += kPointsPerCommand - 1) {
    const uint32_t pieceCount = std::min(kPointsPerCommand, count - first);
    RunOrPost(&AddPolylineNow, RingArray<Vec3>{points + first, pieceCount}, colour);
  }
}

void CDebugLineBatch::Flush() { RunOrPost(&FlushNow); }

void CDebugLineBatch::EnterLineMode() {
  if (g_batch.lineModeDepth++ > 0) return;
  CDrawPrimRenderer* renderer = GetCurrentDrawPrimRenderer();
  if (renderer == nullptr) return;
  g_batch.savedEffect = renderer->GetEffect();
  g_batch.savedDepthMode = renderer->GetDepthMode();
  g_batch.savedSpace = renderer->GetSpace();
  renderer->SetEffect(2);
  renderer->SetDepthMode(3);
  renderer->SetSpace(kDrawPrimSpaceWorld);
  renderer->PushState();
}

void CDebugLineBatch::LeaveLineMode() {
  if (g_batch.lineModeDepth == 0 || --g_batch.lineModeDepth > 0) return;
  CDrawPrimRenderer* renderer = GetCurrentDrawPrimRenderer();
  if (renderer == nullptr) return;
  renderer->PopState();
  renderer->SetEffect(g_batch.savedEffect);
  renderer->SetDepthMode(g_batch.savedDepthMode);
  renderer->SetSpace(g_batch.savedSpace);
}

uint32_t CDebugLineBatch::GetLineCount() { return g_batch.lineCount; }

const DrawPrimVertex* CDebugLineBatch::GetLineVertices() { return g_batch.vertices; }

uint32_t CDebugLineBatch::GetLineModeDepth() { return g_batch.lineModeDepth; }

}  // namespace qv
