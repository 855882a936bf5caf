#include "engine/model/instance/ModelInstanceSetup.h"

#include "engine/core/string/Strings.h"
#include "engine/model/file/ModelFile.h"
#include "engine/model/file/ModelFileCache.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/resource/files/EngineResourcePath.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "modules/console/ConsoleRepository.h"

namespace qv {

namespace {

CModelFile* LoadDefaultModel(CModelFileCache& cache) {
  char path[kMaxPathSize];
  if (FormatEngineResourcePath(kEngineResourceInternal, kDefaultModelFileName, path, sizeof(path)) < 0)
    return nullptr;
  return cache.FindOrLoad(path);
}

}  // namespace

bool SetUpModelInstance(CModelInstance& instance, const ObjectCreateParams& record, ModelSetupRule rule,
                        CModelFileCache& cache) {
  // The record may come from the game module with an unterminated field.
  char name[kCreateModelNameSize + 1];
  StrCopyN(name, record.modelFile, sizeof(name), kCreateModelNameSize);
  const CModelFile* shown = instance.GetModelFile();

  CModelFile* file = nullptr;
  if (name[0] == '\0') {
    if (shown != nullptr) return true;
  } else {
    if (rule == ModelSetupRule::kKeepShownModel && shown != nullptr && StrICompare(shown->Name(), name) == 0)
      return true;
    file = cache.FindOrLoad(name);
  }
  const bool named = file != nullptr || name[0] == '\0';
  if (file == nullptr) file = LoadDefaultModel(cache);
  // A game developer learns which model is missing; the object shows the fallback meanwhile.
  if (!named) {
    GetConsoleRepository().Print(kConsoleColourWarning, 0, "model instance: model \"%s\" could not be loaded; %s\n",
                                 name, file != nullptr ? "showing the engine's default model" : "nor could the default");
  }
  if (file == nullptr) return false;

  instance.SetModelFile(file, &record);
  // The instance may refuse the file (no memory for its block): that is a failed set-up too.
  const bool bound = instance.GetModelFile() == file;
  ReleaseModelRef(file);
  return bound;
}

void TearDownModelInstance(CModelInstance& instance) { instance.DetachModelFile(); }

}  // namespace qv
