// Model files over arbitrary bytes, read through the model file cache and an in-memory file
// manager. The input is the file "model"; every child name it gives is served the same bytes,
// except "child_a.mdl" and "child_b.mdl", which are small fixed children (child_a names child_b).
//
// Properties of a loaded file: every table index stays inside its table (bone-to-body entries
// and parent bodies name bodies, constraint bones lie inside the skeleton and carry bodies, state
// and piece names are strings inside the string block), the bone table answers only bones, the
// child list holds each file once and its length counts its nodes. After the release every file
// and every animation set is gone.
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/animation/skeleton/Skeleton.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/file/ModelFileCache.h"
#include "fuzz/common/FuzzCheck.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"
#include "tools/model/ModelWriter.h"
#include "tools/model/files/MemoryFileMgr.h"

namespace {

using qv::fuzz::Check;

struct World {
  World() {
    engine.SetLoader(&loader);
    for (const auto& child : qv::tools::ModelSeedChildren()) files.Serve(child.name, child.bytes);
  }
  // The loader goes before the engine that holds it.
  ~World() { engine.SetLoader(nullptr); }
  qv::AnimationEngineImpl engine;
  qv::tools::MemoryAnimationLoader loader;
  qv::tools::MemoryFileMgr files;
};

void CheckFile(const qv::CModelFile& file) {
  const qv::Skeleton* skeleton = file.GetSkeleton();
  Check(skeleton != nullptr);
  const uint32_t bones = skeleton->BoneCount();
  for (uint32_t bone = 0; bone < 256; ++bone) {
    const uint8_t body = file.GetPhysicsBodyIndex(bone);
    Check(body == qv::kModelNoBody || (bone < bones && body < file.BodyCount()));
  }
  for (uint32_t i = 0; i < file.BodyCount(); ++i) {
    const qv::ModelPhysicsBody& body = file.Bodies()[i];
    Check(body.shape != nullptr && body.bone < bones);
    Check(body.parentBody == qv::kModelNoBody || body.parentBody < file.BodyCount());
  }
  for (uint32_t i = 0; i < file.ConstraintCount(); ++i) {
    const qv::ModelPhysicsConstraint& c = file.Constraints()[i];
    Check(c.data != nullptr && c.boneA < bones && c.boneB < bones);
    Check(file.GetPhysicsBodyIndex(c.boneA) != qv::kModelNoBody && file.GetPhysicsBodyIndex(c.boneB) != qv::kModelNoBody);
  }
  for (uint32_t i = 0; i < file.PhysicsStateCount(); ++i) {
    int32_t index = -2;
    Check(file.FindPhysicsState(file.PhysicsStates()[i].name, &index) != nullptr && index >= 0 &&
          static_cast<uint32_t>(index) <= i);
  }
  for (uint32_t i = 0; i < file.PieceCount(); ++i) Check(std::strlen(file.PieceNames()[i]) < 0x7FFFFFFF);
  for (uint32_t bone = 0; bone <= file.BoneTableCount(); ++bone) {
    const int32_t remap = file.GetBoneRemap(bone);
    Check(remap == -1 || (bone < file.BoneTableCount() && static_cast<uint32_t>(remap) < bones));
  }
  std::set<const qv::CModelFile*> seen;
  uint32_t nodes = 0;
  for (const qv::ModelChildNode* node = file.ChildList(); node != nullptr; node = node->next) {
    Check(seen.insert(node->file).second);
    ++nodes;
  }
  Check(nodes == file.ChildListLength());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  static World world;
  // Every name not served otherwise gets the input itself.
  static const uint8_t kNothing = 0;
  world.files.ServeFallback(size != 0 ? data : &kNothing, static_cast<uint32_t>(size));
  {
    qv::CModelFileCache cache(&world.files, &world.engine);
    qv::CModelFile* file = cache.FindOrLoad("model");
    if (file != nullptr) {
      CheckFile(*file);
      for (const qv::ModelChildNode* node = file->ChildList(); node != nullptr; node = node->next) CheckFile(*node->file);
      file->Release();
    }
    cache.PurgeUnused();
    Check(cache.Count() == 0);
  }
  Check(world.engine.GetSetCount() == 0);
  world.files.ServeFallback(nullptr, 0);
  return 0;
}
