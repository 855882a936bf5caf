// The object set-up of model instances: binds the model an object's create record names, the way
// the init hooks of object kind 1 do on the engine server and the engine client.
//
// Rules
// - A record that names a model loads it through the model cache (FindOrLoad) and attaches it
//   (CModelInstance::SetModelFile with the record, which also builds the bodies), then drops the
//   set-up's own reference: the instance holds the one that keeps the file.
// - A record that names none keeps the model the instance already shows.
// - kKeepShownModel (the client's rule) also keeps the shown model when the record names it again
//   (names compare ignoring case), so a repeated record neither reloads nor restarts trackers.
// - When the record names none and the instance shows none, or the named model cannot be
//   loaded, the engine's fallback model "default.mdl" from its internal folder is bound instead
//   (a console warning names the model that failed). When that fails too, set-up fails and the
//   instance is left as it was.
// - A model name is read only up to the record's field size, terminated or not.
//
// Threads: main thread only (the model cache's thread).
#pragma once

namespace qv {

class CModelFileCache;
class CModelInstance;
struct ObjectCreateParams;

enum class ModelSetupRule { kBindNamedModel, kKeepShownModel };

// The fallback model's file name inside the engine's internal folder.
inline constexpr const char kDefaultModelFileName[] = "default.mdl";

// True when the instance shows a model afterwards (the named one, the one it kept or the
// fallback); false when neither the named model nor the fallback could be bound.
bool SetUpModelInstance(CModelInstance& instance, const ObjectCreateParams& record, ModelSetupRule rule,
                        CModelFileCache& cache);

// Detaches the instance's model (the kind's term hook).
void TearDownModelInstance(CModelInstance& instance);

}  // namespace qv
