#include "engine/server/ObjectTypeHooks.h"

#include <iterator>

#include "engine/model/file/ModelFileCache.h"
#include "engine/model/instance/ModelInstance.h"
#include "engine/model/instance/ModelInstanceSetup.h"
#include "engine/world/object/EngineObject.h"
#include "engine/world/object/ObjectCreateParams.h"
#include "engine/world/worldmodel/WorldModel.h"

namespace qv {

namespace {

constexpr int32_t kServerModelSetupFailed = 22;

using InitHook = int32_t (*)(CEngineObject* object, const ObjectCreateParams& params);
using TermHook = void (*)(CEngineObject* object);

struct KindHooks {
  InitHook init = nullptr;
  TermHook term = nullptr;
};

// Binds the record's model (or keeps the shown one when the record names none), falling back to
// the engine's default model (ModelInstanceSetup.h).
int32_t InitModelInstance(CEngineObject* object, const ObjectCreateParams& params) {
  return SetUpModelInstance(*static_cast<CModelInstance*>(object), params, ModelSetupRule::kBindNamedModel,
                            GetModelFileCache())
             ? 0
             : kServerModelSetupFailed;
}
void TermModelInstance(CEngineObject* object) { TearDownModelInstance(*static_cast<CModelInstance*>(object)); }
// Binds the element; the record's position is the model origin, so the object moves on to the
// centre of its element's box.
int32_t InitWorldModel(CEngineObject* object, const ObjectCreateParams& params) {
  auto* model = static_cast<CWorldModel*>(object);
  if (!InitWorldModelPhysics(*model, params)) return 1;
  model->SetPosition(model->GetPosition() + model->GetRotation().RotateVector(model->GetPhysicsOffset()));
  return 0;
}
void TermWorldModel(CEngineObject* object) { static_cast<CWorldModel*>(object)->DestroyBody(); }

constexpr KindHooks kHooks[] = {
    {nullptr, nullptr},                        // plain
    {&InitModelInstance, &TermModelInstance},  // model instance
    {&InitWorldModel, &TermWorldModel},       // world model
};

}  // namespace

int32_t RunServerInitHook(CEngineObject* object, const ObjectCreateParams& params) {
  if (object == nullptr || object->GetKind() >= std::size(kHooks)) return 0;
  const InitHook init = kHooks[object->GetKind()].init;
  return init != nullptr ? init(object, params) : 0;
}

void RunServerTermHook(CEngineObject* object) {
  if (object == nullptr || object->GetKind() >= std::size(kHooks)) return;
  if (const TermHook term = kHooks[object->GetKind()].term) term(object);
}

}  // namespace qv
