// The server's object-type hooks: an init and a term operation per engine object kind, run by the
// server's object creation and removal. A kind without a hook answers 0.
//
// Models and world-model physics data are not loaded yet: model instances bind no model file and
// world models no physics data, so every hook answers 0 and the object keeps its own placement.
//
// Threads: main thread only.
#pragma once

#include <cstdint>

namespace qv {

class CEngineObject;
struct ObjectCreateParams;

// 0, or the kind's failure code (22 when a model instance cannot get even "default.mdl").
int32_t RunServerInitHook(CEngineObject* object, const ObjectCreateParams& params);
void RunServerTermHook(CEngineObject* object);

}  // namespace qv
