// The saved physics state of a model instance, restored from arbitrary bytes into an instance of a
// three-body ragdoll whose bodies are in a simulation.
//
// Properties: a refused restore changes nothing (every body's transform, the follow scale and the
// state index stay exactly as they were); an accepted one leaves a state index inside the table, a
// finite follow scale and finite body transforms, and a step of the simulation afterwards keeps
// them finite. Each input starts from the same state: the instance's own save is restored after it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/animation/data/AnimationData.h"
#include "engine/animation/engine/AnimationEngine.h"
#include "engine/core/stream/MemoryStreamOut.h"
#include "engine/core/stream/Stream.h"
#include "engine/model/file/ModelFileCache.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/physics/body/RigidBody.h"
#include "engine/physics/world/PhysicsSimulation.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/side/SideServices.h"
#include "fuzz/common/FuzzCheck.h"
#include "tools/anim/loader/AnimationLoaderSwap.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"
#include "tools/model/ModelWriter.h"
#include "tools/model/files/MemoryFileMgr.h"

namespace {

using qv::fuzz::Check;

// The services handed to the model instance, of which the simulation is the one real one; the rest
// answer null, false or -1, or do nothing. World owns this object and initialises the instance
// with it, and the entry point steps the same simulation after an accepted restore, so the bodies
// it moves are the ones World::Bodies reads back.
class Side final : public qv::ISideServices {
 public:
  void OnRenderVariantChanged(qv::CEngineObject*) override {}
  qv::CQuadTree* GetQuadTree() override { return nullptr; }
  void NotifyObjectChanged(qv::CEngineObject*, uint32_t) override {}
  qv::CPhysicsSimulation* GetPhysicsSimulation() override { return &simulation; }
  qv::CObjectMgr* GetObjectMgr() override { return nullptr; }
  qv::CObjectClassTable* GetClassTable() override { return nullptr; }
  int32_t AllocStateHandle(qv::CEngineObject*) override { return -1; }
  void ReleaseStateHandle(int32_t) override {}
  void MarkStateHandleDirty(int32_t, uint32_t) override {}
  void UpdateAttachments(qv::CEngineObject*) override {}
  void NotifyNewObjects(qv::CWorld*, uint32_t) override {}
  void OnWorldBound(qv::CWorld*) override {}
  void OnWorldUnbound(qv::CWorld*) override {}
  qv::IGameInstance* CreateInstance(qv::GameObjectClass*) override { return nullptr; }
  bool DestroyInstance(qv::IGameInstance*, qv::GameObjectClass*) override { return false; }
  bool CreateObject(qv::IGameInstance*, qv::GameObjectClass*, const qv::ObjectCreateParams*, uint32_t,
                    qv::CEngineObject**) override {
    return false;
  }
  void RemoveObject(qv::CEngineObject*) override {}

  qv::CPhysicsSimulation simulation;
};

// Bones root, mid and end in a row with a sphere each, two states.
qv::tools::ModelFileDesc Ragdoll() {
  qv::tools::ModelFileDesc desc;
  desc.animation.skeleton.bones = {qv::tools::Bone("root", -1),
                                   qv::tools::Bone("mid", 0, qv::RigidTransform({40, 0, 0}, {})),
                                   qv::tools::Bone("end", 1, qv::RigidTransform({80, 0, 0}, {}))};
  qv::tools::AnimationClipDesc base;
  base.name = "base";
  base.keys = {{0, ""}, {100, ""}};
  base.channels.resize(3);
  desc.animation.clips = {base};
  // Body i sits on bone i, so the body order is the bone order.
  for (int bone = 0; bone < 3; ++bone) {
    qv::tools::ModelBodyDesc body;
    body.bone = bone;
    body.shape = qv::tools::SphereShapeBytes(12.0f, 5.0f);
    desc.bodies.push_back(body);
  }
  // "Limp" has an empty list, "Held" one entry for each of the three bodies. With two states the
  // highest index a restore may leave is 1.
  desc.states = {{"Limp", {}}, {"Held", {{false, 1, 0}, {true, 0.5f, 0}, {true, 0, 0}}}};
  return desc;
}

// Built once and shared by all inputs. The members point at one another (the cache at files, the
// loader at data, the instance at side), so a World must stay where it was constructed.
struct World {
  World() {
    engine = qv::GetAnimationEngine();
    swap = new qv::tools::AnimationLoaderSwap(*engine, &loader);
    const qv::tools::ModelFileDesc desc = Ragdoll();
    std::string why;
    // Both files come from one description, so the model and its animation data agree on the
    // skeleton.
    const qv::tools::ModelFileBytes model = qv::tools::WriteModelFile(desc, &why);
    const qv::tools::AnimationFileBytes keys = qv::tools::WriteAnimationFile(desc.animation, &why);
    qv::StreamInPtr in(qv::CreateMemoryStreamIn(keys.file.data(), static_cast<uint32_t>(keys.file.size())));
    Check(data.Load(*in));
    // Served under the model's own name and by address: data has to stay alive and in place as
    // long as the loader may hand it out.
    loader.Serve("ragdoll.mdl", &data);
    files.Serve("ragdoll.mdl", model.file);
    cache = new qv::CModelFileCache(&files, engine);
    qv::CModelFile* file = cache->FindOrLoad("ragdoll.mdl");
    Check(file != nullptr);
    qv::ObjectCreateParams params;
    params.position = {0, 100, 0};
    params.engineFlags = qv::kEngineFlagCollides | qv::kEngineFlagServerPhysics;
    instance.Init(&side, params);
    instance.SetModelFile(file, &params);
    // Without bodies every later check would pass on empty lists and prove nothing, so the setup
    // insists on them here.
    Check(instance.Physics().HasBodies() && instance.Physics().IsActive());
    // 4096 bytes is room for the save, not its size. The error check catches a save that does not
    // fit, and the last resize cuts the buffer to what was written, so a restore sees no trailing
    // zeros.
    baseline.resize(4096);
    qv::StreamOutPtr out(qv::CreateMemoryOutStream(baseline.data(), baseline.size()));
    instance.SaveState(out.get());
    Check(!out->HasError());
    baseline.resize(out->Tell());
  }

  // False when no stream could be made or when LoadState refuses; the caller holds both to the
  // same rule, that nothing changed.
  bool Restore(const uint8_t* bytes, size_t size) {
    qv::StreamInPtr in(qv::CreateMemoryStreamIn(bytes, static_cast<uint32_t>(size)));
    return in && instance.LoadState(in.get());
  }

  // A snapshot by value in body index order, so two of them compare element by element.
  std::vector<qv::RigidTransform> Bodies() const {
    std::vector<qv::RigidTransform> out(instance.GetPhysicsBodyCount());
    for (uint32_t i = 0; i < out.size(); ++i) instance.GetPhysicsBody(i)->GetTransform(out[i]);
    return out;
  }

  // Never torn down: the process ends with the fuzzer.
  qv::IAnimationEngine* engine = nullptr;
  qv::tools::MemoryAnimationLoader loader;
  qv::tools::AnimationLoaderSwap* swap = nullptr;
  qv::tools::MemoryFileMgr files;
  qv::AnimationData data;
  qv::CModelFileCache* cache = nullptr;
  Side side;
  qv::CModelInstance instance;
  std::vector<uint8_t> baseline;
};

bool Finite(const qv::RigidTransform& t) {
  const float v[] = {t.position.x, t.position.y, t.position.z, t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w};
  for (float f : v)
    if (!std::isfinite(f)) return false;
  return true;
}

bool Same(const std::vector<qv::RigidTransform>& a, const std::vector<qv::RigidTransform>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(qv::RigidTransform)) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static World* world = new World();
  qv::CModelPhysics& physics = world->instance.Physics();
  const std::vector<qv::RigidTransform> before = world->Bodies();
  const float scale = physics.FollowScale();
  const int32_t state = physics.GetPhysicsState();

  if (!world->Restore(data, size)) {
    Check(Same(world->Bodies(), before));
    // Exact on purpose, with no tolerance: a refused restore must not touch the value at all.
    Check(physics.FollowScale() == scale);
    Check(physics.GetPhysicsState() == state);
  } else {
    Check(std::isfinite(physics.FollowScale()));
    // The index is signed and kNoPhysicsState is its lowest legal value. The cast keeps the upper
    // comparison signed too; against an unsigned count a negative index would turn into a huge
    // number and fail.
    Check(physics.GetPhysicsState() >= qv::kNoPhysicsState &&
          physics.GetPhysicsState() < static_cast<int32_t>(world->instance.GetModelFile()->PhysicsStateCount()));
    // Checked before the step as well, which tells a bad transform that was loaded from one the
    // simulation produced.
    for (const qv::RigidTransform& t : world->Bodies()) Check(Finite(t));
    // Restored state that the transforms do not show can still spoil them once the bodies move;
    // one step brings that out.
    world->side.simulation.Step(1.0f / 60, 1.0f / 60, 1);
    for (const qv::RigidTransform& t : world->Bodies()) Check(Finite(t));
  }
  // Runs after a refusal too, and is a check in itself: the instance must accept its own save
  // whatever state the input left it in.
  Check(world->Restore(world->baseline.data(), world->baseline.size()));
  return 0;
}
