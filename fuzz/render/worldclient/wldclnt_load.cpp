// A world client file from arbitrary bytes, loaded and finalised as the resource manager does
// (the "wldclnt" handler's Load on the loader thread, Finalize on the render thread) into a fresh
// scene context that already holds a reference on the world, so finalising activates it in the
// render world; then queries made from the rest of the input, then the handler's free.
//
// Input: u32 file length L (little-endian), L file bytes, then query records of 25 bytes {kind,
// six floats}: kind % 4 = 0 a box (min, max), 1 a sphere (centre, radius = the fourth float),
// 2 a point (the first three floats), 3 the render world's FindSection and VisitSections.
// Properties: every portal's points lie within its radius of its centre (to a float rounding);
// every reported section exists, is reported once per query and passes the overlap test; a found
// section contains the point; everything the load and finalise took is given back.
// Then visibility walks from the first few query records taken as eyes (the first three floats)
// looking along the last three: a view walk with occluders, a shadow walk from a sphere and a
// box query. Properties: no section is listed twice, and no walk leaves a mark behind.
// Then gathering, as a scene view does it: records 4 to 6 place custom meshes (kind bit 0: not
// placed; bit 2: a sphere, else a box; bounds as given, inverted, empty or not finite alike; the
// high four bits pick a draw distance from a table running from none through zero to infinity and
// not a number); the first few records again give eyes and camera rotations,
// each with the shape of the record after it (size, near, far, level-of-detail scale, width),
// and are gathered as a state-machine view (orthographic when the kind has bit 3), as a plain
// perspective view of those raw values, and as the same view forced to a box walk, each by
// object gathering, area culling, opaque batches into a render batch queue and its grouped order,
// then as an explicit list of the meshes. Properties: nothing is listed twice; only placed meshes
// of ours are listed; the kept counts are the lists' sizes; the ordered run is no longer than the
// queue; no walk leaves a mark behind.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/stream/Stream.h"
#include "engine/core/string/NameHash.h"
#include "engine/render/batch/EngineBatchBackend.h"
#include "engine/render/batch/RenderBatchQueue.h"
#include "engine/render/effect/ShaderEffect.h"
#include "engine/render/gather/GatherBatchSink.h"
#include "engine/render/gather/GatherView.h"
#include "engine/render/gather/OpaqueGathering.h"
#include "engine/render/gather/SceneGathering.h"
#include "engine/render/instances/NamedInstanceTable.h"
#include "engine/render/ring/RenderCommandQueue.h"
#include "engine/render/scene/SceneDescriptions.h"
#include "engine/render/scene/SceneMesh.h"
#include "engine/render/view/RenderStateMachine.h"
#include "engine/render/viewgather/SceneViewGathering.h"
#include "engine/render/scene/SceneContext.h"
#include "engine/render/visibility/VisibilityWalker.h"
#include "engine/render/world/RenderWorld.h"
#include "engine/render/worldclient/SectionOverlap.h"
#include "engine/render/worldclient/WorldClientData.h"
#include "engine/render/worldclient/WorldClientStore.h"
#include "engine/resource/core/HandleTable.h"
#include "engine/resource/core/ResourceType.h"
#include "fuzz/common/FuzzCheck.h"

namespace {

using qv::fuzz::Check;

constexpr char kName[] = "worlds\\fuzzed.wldclnt";
constexpr size_t kQueryBytes = 25;

struct Seen {
  qv::CWorldClientData* data;
  std::vector<uint8_t> marks;
  const qv::Aabb* box;
  const qv::Sphere* sphere;
};

void Report(qv::CWorldClientData& data, uint32_t section, void* user) {
  auto& seen = *static_cast<Seen*>(user);
  Check(&data == seen.data);
  Check(section < data.GetSectionCount());
  Check(seen.marks[section] == 0);
  seen.marks[section] = 1;
  const qv::SectionRecord& record = data.GetSection(section);
  const qv::SectionPlane* planes = data.GetSectionPlanes(record);
  if (seen.box != nullptr) Check(qv::SectionOverlapsBox(record, planes, *seen.box));
  if (seen.sphere != nullptr) Check(qv::SectionOverlapsSphere(record, planes, *seen.sphere));
}

void Visit(const qv::SectionRef& section, void* user) {
  auto* count = static_cast<uint32_t*>(user);
  ++*count;
  Check(qv::GetRenderWorld().ResolveSection(section) != nullptr);
}

float FloatAt(const uint8_t* at) {
  float f;
  std::memcpy(&f, at, 4);
  return f;
}

// The clipping shortcut trusts a portal's sphere: every point lies within its radius of its centre.
void CheckPortals(const qv::CWorldClientData& data) {
  for (uint32_t i = 0; i < data.GetPortalCount(); ++i) {
    const qv::SectionPortal& portal = data.GetPortal(i);
    Check(portal.pointCount <= qv::kMaxPortalPoints);
    for (uint32_t k = 0; k < portal.pointCount; ++k) {
      const qv::Vec4& p = portal.Points()[k];
      const double dx = double{p.x} - portal.centre.x, dy = double{p.y} - portal.centre.y,
                   dz = double{p.z} - portal.centre.z;
      Check(dx * dx + dy * dy + dz * dz <= double{portal.radius} * portal.radius * (1.0 + 1e-5));
    }
  }
}

void RunQueries(qv::CWorldClientData& data, const uint8_t* bytes, size_t size) {
  for (size_t at = 0; at + kQueryBytes <= size && at < 200 * kQueryBytes; at += kQueryBytes) {
    const uint8_t kind = bytes[at] % 4;
    float f[6];
    for (int i = 0; i < 6; ++i) f[i] = FloatAt(bytes + at + 1 + 4 * i);
    const qv::Vec3 a{f[0], f[1], f[2]};
    const qv::Vec3 b{f[3], f[4], f[5]};
    Seen seen{&data, std::vector<uint8_t>(data.GetSectionCount()), nullptr, nullptr};
    if (kind == 0) {
      const qv::Aabb box{a, b};
      seen.box = &box;
      data.QueryBox(box, Report, &seen);
    } else if (kind == 1) {
      const qv::Sphere sphere{a, f[3]};
      seen.sphere = &sphere;
      data.QuerySphere(sphere, Report, &seen);
    } else if (kind == 2) {
      const uint32_t found = data.FindSectionAt(a);
      if (found != qv::kNoIndex) {
        Check(found < data.GetSectionCount());
        const qv::SectionRecord& record = data.GetSection(found);
        Check(qv::SectionContainsPoint(record, data.GetSectionPlanes(record), a));
      }
    } else {
      qv::CRenderWorld& world = qv::GetRenderWorld();
      const qv::SectionRef found = world.FindSection(a);
      if (found.IsValid()) Check(world.ResolveSection(found) != nullptr);
      uint32_t visits = 0;
      world.VisitSections({a, b}, Visit, &visits);
    }
  }
}

void CheckNoMarks(const qv::CWorldClientData& data) {
  for (uint32_t i = 0; i < data.GetSectionCount(); ++i) {
    Check((data.GetSection(i).flags & (qv::kSectionBeingWalked | qv::kSectionListed)) == 0);
  }
  for (uint32_t i = 0; i < data.GetContentCount(); ++i) {
    const qv::ContentRecord& content = data.GetContent(i);
    const qv::ContentItem* items = data.GetContentItems(content);
    for (uint32_t k = 0; k < content.itemCount; ++k) Check((items[k].marks & qv::kContentListed) == 0);
  }
  for (uint32_t i = 0; i < data.GetInstanceCount(); ++i) {
    Check((data.GetInstance(i).marks & qv::kContentListed) == 0);
  }
}

void CheckOnce(const std::vector<qv::SectionRef>& sections) {
  for (size_t i = 0; i < sections.size(); ++i) {
    for (size_t k = i + 1; k < sections.size(); ++k) Check(!(sections[i] == sections[k]));
  }
}

void RunWalks(qv::CWorldClientData& data, const uint8_t* bytes, size_t size) {
  qv::CVisibilityWalker walker(qv::GetRenderWorld());
  qv::VisibilityFrameLists lists;
  for (size_t at = 0; at + kQueryBytes <= size && at < 4 * kQueryBytes; at += kQueryBytes) {
    float f[6];
    for (int i = 0; i < 6; ++i) f[i] = FloatAt(bytes + at + 1 + 4 * i);
    const qv::Vec3 eye{f[0], f[1], f[2]};
    const qv::Vec3 dir{f[3], f[4], f[5]};
    const qv::ViewVolume view = qv::ViewVolume::InitView(eye, dir, 1000.0f);
    const qv::Vec4 planes[2] = {
        view.nearPlane, {-view.nearPlane.x, -view.nearPlane.y, -view.nearPlane.z, -(view.nearPlane.w + 1000.0f)}};
    lists.Clear();
    walker.FindEyeSection(view, 2, planes, lists.Targets(), &lists.occluders, qv::WalkMode::kNormal);
    CheckOnce(lists.sections);
    CheckNoMarks(data);
    lists.Clear();
    const qv::ViewVolume sphere = qv::ViewVolume::InitSphere(eye, dir, 50.0f);
    walker.FindEyeSection(sphere, 0, nullptr, lists.Targets(), &lists.occluders, qv::WalkMode::kShadow);
    CheckOnce(lists.sections);
    CheckNoMarks(data);
    lists.Clear();
    walker.VisitVisibleSections(view, qv::Aabb{eye, dir}, 2, planes, lists.Targets(), qv::WalkMode::kNormal);
    CheckOnce(lists.sections);
    CheckNoMarks(data);
  }
}

template <typename T>
void CheckDistinct(const std::vector<T>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    for (size_t k = i + 1; k < list.size(); ++k) Check(!(list[i] == list[k]));
  }
}

using Meshes = std::vector<std::unique_ptr<qv::CSceneMesh>>;

Meshes PlaceMeshes(const uint8_t* bytes, size_t size) {
  Meshes meshes;
  for (size_t at = 4 * kQueryBytes; at + kQueryBytes <= size && at < 7 * kQueryBytes; at += kQueryBytes) {
    float f[6];
    for (int i = 0; i < 6; ++i) f[i] = FloatAt(bytes + at + 1 + 4 * i);
    qv::SceneMeshDescription description;
    description.placed = (bytes[at] & 1) == 0;
    const bool sphere = (bytes[at] & 4) != 0;
    description.boundsKind = sphere ? qv::SceneMeshBoundsKind::kSphere : qv::SceneMeshBoundsKind::kBox;
    description.localSphere = {{f[0], f[1], f[2]}, f[3]};
    description.localBox = {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}};
    auto mesh = std::make_unique<qv::CSceneMesh>(description);
    mesh->SetSettingByte1(1);
    // Draw distances by the kind's high bits: none, then limits from zero to not a number.
    static const float kDistances[16] = {-1.0f, 0.0f, -0.0f, 1e-30f, 0.5f, 1.0f, 8.0f, 20.0f,
                                         100.0f, 1e19f, 3.4028235e38f, INFINITY, NAN, -INFINITY, 1e-3f, 5.0f};
    const float distance = kDistances[bytes[at] >> 4];
    if (distance < 0.0f) {
      mesh->ClearDrawDistance();
    } else {
      mesh->SetDrawDistance(distance);
    }
    meshes.push_back(std::move(mesh));
  }
  return meshes;
}

void CheckGathered(const qv::VisibilityFrameLists& lists, const Meshes& meshes) {
  CheckDistinct(lists.sections);
  CheckDistinct(lists.parts);
  CheckDistinct(lists.instances);
  CheckDistinct(lists.objects);
  for (const qv::CSceneObject* object : lists.objects) {
    Check(object != nullptr && (object->GetFlags() & qv::kSceneObjectPlaced) != 0);
    Check(std::any_of(meshes.begin(), meshes.end(), [&](const auto& mesh) { return mesh.get() == object; }));
  }
}

void GatherOne(qv::CWorldClientData& data, const qv::GatherViewSettings& view, qv::CVisibilityWalker& walker,
               qv::CRenderBatchQueue& queue, const Meshes& meshes) {
  qv::VisibilityFrameLists lists;
  const qv::SceneViewTally tally =
      qv::GatherSceneView(view, walker, lists, queue, qv::kPassGroupFullDeferred, nullptr);
  CheckGathered(lists, meshes);
  CheckNoMarks(data);
  Check(tally.sections == lists.sections.size() && tally.parts == lists.parts.size() &&
        tally.instances == lists.instances.size() && tally.objects == lists.objects.size());
  Check(tally.orderedBatches <= tally.batches && tally.batches == queue.GetBatchCount());
  queue.Clear();
  // The scene gathering alone answers the kept counts of its lists.
  lists.Clear();
  const qv::GatherSceneResult result = qv::GatherSceneObjects(view, walker, lists);
  Check(result.kept.parts == lists.parts.size() && result.kept.instances == lists.instances.size() &&
        result.kept.objects == lists.objects.size());
  Check(!view.orthographic || result.mode == qv::GatherMode::kBoxWalk);
  CheckGathered(lists, meshes);
  CheckNoMarks(data);
}

void RunGathers(qv::CWorldClientData& data, const uint8_t* bytes, size_t size) {
  const Meshes meshes = PlaceMeshes(bytes, size);
  std::vector<qv::CSceneObject*> objects;
  for (const auto& mesh : meshes) objects.push_back(mesh.get());
  qv::CVisibilityWalker walker(qv::GetRenderWorld());
  qv::CEngineBatchBackend backend;
  qv::CRenderBatchQueue queue(backend);
  for (size_t at = 0; at + kQueryBytes <= size && at < 3 * kQueryBytes; at += kQueryBytes) {
    float f[6];
    for (int i = 0; i < 6; ++i) f[i] = FloatAt(bytes + at + 1 + 4 * i);
    float g[6] = {1.0f, 1.0f, 0.1f, 1000.0f, 1.0f, 640.0f};
    if (at + 2 * kQueryBytes <= size) {
      for (int i = 0; i < 6; ++i) g[i] = FloatAt(bytes + at + kQueryBytes + 1 + 4 * i);
    }
    const qv::Vec3 eye{f[0], f[1], f[2]};
    const qv::Vec3 dir{f[3], f[4], f[5]};

    // A state-machine view: the camera turned by the record's last three floats as a quaternion.
    qv::RigidTransform camera;
    camera.position = eye;
    const float length = std::sqrt(f[3] * f[3] + f[4] * f[4] + f[5] * f[5] + 1.0f);
    if (std::isfinite(length)) camera.rotation = {f[3] / length, f[4] / length, f[5] / length, 1.0f / length};
    qv::PixelRect rect;
    rect.left = 0;
    rect.top = 0;
    rect.right = static_cast<int32_t>(std::clamp(std::isfinite(g[5]) ? g[5] : 0.0f, 1.0f, 8192.0f));
    rect.bottom = rect.right;
    const qv::ViewMode mode = (bytes[at] & 8) != 0 ? qv::ViewMode::kOrthographic : qv::ViewMode::kPerspective;
    qv::CViewState state;
    qv::GatherViewSettings view;
    if (state.Build(camera, {g[0], g[1]}, {}, rect, mode, g[2], g[3]) &&
        qv::MakeGatherViewFromState(state, g[4], &view)) {
      GatherOne(data, view, walker, queue, meshes);
      // Drawn as a pass would (every batch's resources are missing here, so nothing draws).
      qv::CQueueBatchSink sink(queue);
      qv::VisibilityFrameLists lists;
      qv::GatherSceneObjects(view, walker, lists);
      qv::GatherOpaqueBatches(view, lists, sink, &lists.occluders);
      queue.Draw(state, qv::kPassGroupFullDeferred, nullptr, nullptr);
      queue.Clear();
    }

    // The raw values, unchecked, as a tool might pass them.
    view = qv::MakePerspectiveGatherView(eye, dir, {0.0f, 1.0f, 0.0f}, g[0], g[1], g[2], g[3], g[5]);
    view.lodScale = g[4];
    GatherOne(data, view, walker, queue, meshes);
    view.orthographic = true;
    GatherOne(data, view, walker, queue, meshes);

    // The explicit list: only the placed ones, nothing else.
    if (objects.empty()) continue;
    view.orthographic = false;
    view.explicitObjects = objects.data();
    view.explicitObjectCount = static_cast<uint32_t>(objects.size());
    qv::VisibilityFrameLists lists;
    const qv::GatherSceneResult result = qv::GatherSceneObjects(view, walker, lists);
    Check(result.mode == qv::GatherMode::kExplicitList);
    Check(lists.sections.empty() && lists.parts.empty() && lists.instances.empty());
    CheckGathered(lists, meshes);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1u << 20) return 0;
  // The engine's main thread owns the process ring (scene objects post their links through it).
  static const bool claimed = [] {
    qv::GetRenderCommandQueue().ClaimProducer();
    return true;
  }();
  Check(claimed);
  uint32_t length = 0;
  if (size >= 4) std::memcpy(&length, data, 4);
  const uint8_t* file = size >= 4 ? data + 4 : data;
  const size_t available = size >= 4 ? size - 4 : 0;
  if (length > available) length = static_cast<uint32_t>(available);
  const size_t handlesBefore = qv::CountResourceHandles();
  {
    qv::CScopedSceneContext scene;
    qv::CRenderWorld& world = qv::GetRenderWorld();
    const uint32_t id = qv::ComputeNameHash(kName);
    world.AddWorldRef(id);
    qv::CResourceType* type = qv::CreateWorldClientResourceType();
    static const uint8_t kNothing = 0;
    qv::IStreamIn* stream = qv::CreateMemoryStreamIn(length != 0 ? file : &kNothing, length);
    Check(stream != nullptr);
    void* loaded = type->Load(*stream);
    stream->Release();
    if (loaded != nullptr) {
      auto* finalised = static_cast<qv::CWorldClientData*>(type->Finalize(loaded, kName));
      Check(finalised != nullptr);
      Check(finalised->GetWorldId() == id);
      Check(world.GetActiveSetCount() == 1 && world.GetActiveSetData(0) == finalised);
      Check(type->GetSize(finalised) >= finalised->GetArenaBytes());
      CheckPortals(*finalised);
      RunQueries(*finalised, file + length, available - length);
      RunWalks(*finalised, file + length, available - length);
      RunGathers(*finalised, file + length, available - length);
      type->Destroy(finalised);
      Check(world.GetActiveSetCount() == 0);
      Check(world.GetAggregateCount() == 0);
    }
    world.ReleaseWorldRef(id);
    type->Release();
  }
  Check(qv::WorldClientStore::CountLive() == 0);
  Check(qv::CountResourceHandles() == handlesBefore);
  qv::GetNamedInstanceTable().Clear();
  return 0;
}
