// Model descriptions (the text qv-model reads) over arbitrary bytes. A refused description says
// why; a built one is written, and the written file is read through the model file cache without
// harm, and when it loads it holds the description's bodies, constraints, states and pieces.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/animation/engine/AnimationEngineImpl.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/file/ModelFileCache.h"
#include "fuzz/common/FuzzCheck.h"
#include "tools/anim/loader/MemoryAnimationLoader.h"
#include "tools/model/ModelDescription.h"
#include "tools/model/files/MemoryFileMgr.h"

namespace {

using qv::fuzz::Check;

struct World {
  World() { engine.SetLoader(&loader); }
  ~World() { engine.SetLoader(nullptr); }
  qv::AnimationEngineImpl engine;
  qv::tools::MemoryAnimationLoader loader;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  qv::tools::ModelFileDesc desc;
  std::string error;
  if (!qv::tools::BuildModelFileDesc(text, desc, error)) {
    Check(!error.empty());
    return 0;
  }
  const qv::tools::ModelFileBytes bytes = qv::tools::WriteModelFile(desc, &error);
  if (bytes.file.empty()) {
    Check(!error.empty());
    return 0;
  }
  static World world;
  qv::tools::MemoryFileMgr files;
  files.Serve("described.mdl", bytes.file);
  {
    qv::CModelFileCache cache(&files, &world.engine);
    qv::CModelFile* file = cache.FindOrLoad("described.mdl");
    if (file != nullptr) {
      Check(file->BodyCount() == desc.bodies.size() && file->ConstraintCount() == desc.constraints.size());
      Check(file->PhysicsStateCount() == desc.states.size() && file->PieceCount() == desc.pieces.size());
      file->Release();
    }
  }
  Check(world.engine.GetSetCount() == 0);
  return 0;
}
