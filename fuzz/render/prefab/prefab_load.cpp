// The "inst" resource type's real path on a memory stream: load (header, chunk, names, instances,
// strings, part records and further groups), finalise on the null device (children and materials
// by name, the chunk's buffers), then the walks the frame pipeline makes over a prefab: every
// group's level-of-detail chain for several metrics, its view and shadow runs drawn, its children
// offered. Whatever a loaded prefab holds must be in range, every chain must end, and destroying
// it must give back every resource handle it took.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/core/stream/Stream.h"
#include "engine/render/device/DeviceBackend.h"
#include "engine/render/device/RenderDevice.h"
#include "engine/render/dynamic/VertexLayoutCache.h"
#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/render/prefab/Prefab.h"
#include "engine/render/prefab/PrefabWalk.h"
#include "engine/render/thread/RendererRequest.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceType.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

qv::CResourceType* Setup() {
  qv::UseNullDeviceBackend(devicekit::null::NullScript());
  qv::RendererRequest request;
  request.settings.width = 64;
  request.settings.height = 64;
  qv::DeviceSettings result;
  if (!qv::GetRenderDevice().Create(request, true, result)) __builtin_trap();
  if (devicekit::null::INullControl* control = qv::GetNullDeviceControl()) control->SetLogging(false);
  return qv::CreatePrefabResourceType();
}

// Children are never loaded here (nothing serves their handles): each is reported, none entered.
class Walker final : public qv::IPrefabWalkVisitor {
 public:
  void VisitGroup(const qv::CPrefabData& prefab, uint32_t group, uint32_t depth) override {
    Check(depth == 0 && group < prefab.GetGroupCount());
  }
  bool EnterChild(const qv::CPrefabData&, const qv::PrefabInstance&, const qv::CPrefabData&, uint32_t,
                  float&) override {
    Check(false);
    return false;
  }
  void ChildNotLoaded(const qv::PrefabInstance& child) override {
    Check(child.prefab.Get() != nullptr);
    ++reported;
  }
  uint32_t reported = 0;
};

void Draw(const qv::CPrefabData& prefab, qv::PrefabPartRun run) {
  const qv::CGeometryChunk& chunk = prefab.GetChunk();
  Check(run.first <= run.end && run.end <= chunk.drawCount);
  for (uint32_t part = run.first; part < run.end; ++part) {
    const qv::MeshDrawRecord& draw = chunk.draws[part];
    Check(prefab.GetMaterial(draw.materialSlot) != nullptr);
    qv::DrawMeshRecord(chunk, draw, draw.GetPrimitiveCount(), draw.vertexCount);
  }
}

void Examine(const qv::CPrefabData& prefab) {
  const uint32_t groups = prefab.GetGroupCount();
  const uint32_t n = prefab.GetPartSlotCount();
  Check(n <= groups && groups <= qv::kPrefabNoGroup);
  for (uint32_t i = 0; i < prefab.GetInstanceCount(); ++i) {
    Check(prefab.GetInstance(i).prefab.Get() != nullptr);
    Check(prefab.GetInstance(i).flags <= 7);
  }
  const float metrics[] = {0.0f, 1.0f, 1e6f, std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
  for (uint32_t g = 0; g < groups; ++g) {
    const qv::PrefabLodGroup& group = prefab.GetGroup(g);
    Check(group.firstPart <= group.runEnds[0] && group.runEnds[0] <= group.runEnds[1] &&
          group.runEnds[1] <= group.runEnds[2] && group.runEnds[2] <= group.runEnds[3]);
    Check(group.finer == qv::kPrefabNoGroup || (group.finer >= n && group.finer < groups));
    Check(uint32_t{group.firstChild} + group.childCount <= prefab.GetInstanceCount());
    Check(group.finerDistance >= 0.0f && group.fadeStart > 0.0f);
    // Every chain ends: followed by hand, it leaves the groups within their number.
    uint32_t at = g;
    uint32_t steps = 0;
    while (prefab.GetGroup(at).finer != qv::kPrefabNoGroup) {
      at = prefab.GetGroup(at).finer;
      Check(++steps < groups);
    }
    for (float metric : metrics) {
      const uint32_t chosen = prefab.SelectGroup(g, metric);
      Check(chosen < groups);
      const qv::PrefabLodGroup& node = prefab.GetGroup(chosen);
      Draw(prefab, qv::CPrefabData::GetViewRun(node));
      for (uint32_t level = 0; level < 3; ++level) Draw(prefab, qv::CPrefabData::GetShadowRun(node, level));
      Walker walker;
      const qv::PrefabWalkResult result = qv::WalkPrefab(prefab, g, metric, walker);
      Check(result.groupsVisited == 1 && !result.nestingCut);
      Check(walker.reported == node.childCount);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::CResourceType* type = Setup();
  if (size > (1u << 22)) return 0;
  // Part ids and root nodes number from 0 for every input.
  qv::GetNamedInstanceTable().Clear();
  static const uint8_t kNothing = 0;  // an empty input may come without a buffer
  qv::IStreamIn* stream = qv::CreateMemoryStreamIn(size != 0 ? data : &kNothing, static_cast<uint32_t>(size));
  Check(stream != nullptr);
  void* loaded = type->Load(*stream);
  stream->Release();
  Check(qv::CountResourceHandles() == 0);
  if (loaded == nullptr) return 0;
  void* prefab = type->Finalize(loaded, "prefabs\\fuzzed.inst");
  if (prefab != nullptr) {
    Examine(*static_cast<qv::CPrefabData*>(prefab));
    type->GetSize(prefab);
    type->Destroy(prefab);
  }
  // Fuzzed layouts are each new: the shared cache would keep every one of them.
  qv::GetVertexLayoutCache().Free();
  Check(qv::CountResourceHandles() == 0);
  return 0;
}
